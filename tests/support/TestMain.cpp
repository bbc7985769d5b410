#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace testsupport {

namespace {
std::unique_ptr<QTemporaryDir> homeDir;
}

QString prepareEnvironment()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    homeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessarin-test-XXXXXX"));
    const QString h = homeDir->path();
    QDir(h).mkpath(QStringLiteral(".local/share"));
    QDir(h).mkpath(QStringLiteral(".config"));
    QDir(h).mkpath(QStringLiteral(".cache"));
    QDir(h).mkpath(QStringLiteral("Desktop"));
    qputenv("HOME", h.toUtf8());
    qputenv("XDG_DATA_HOME", (h + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (h + QStringLiteral("/.cache")).toUtf8());
    QDir(h).mkpath(QStringLiteral(".runtime"));
    QFile::setPermissions(h + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (h + QStringLiteral("/.runtime")).toUtf8());
    qputenv("XDG_DESKTOP_DIR", (h + QStringLiteral("/Desktop")).toUtf8());
    return h;
}

bool useOffscreenScreens(const QString& folder, const QList<OffscreenScreen>& screens)
{
    QStringList described;
    for (const OffscreenScreen& screen : screens) {
        const QRect& r = screen.geometry;
        described << QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5})")
                         .arg(QLatin1String(screen.name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    const QString config = folder + QStringLiteral("/screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral(R"({"screens": [%1]})").arg(described.join(QStringLiteral(", "))).toUtf8()) < 0)
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return true;
}

QString home()
{
    return homeDir ? homeDir->path() : QString();
}

RecordingDialogs& dialogs()
{
    static RecordingDialogs recording;
    return recording;
}

} // namespace testsupport
