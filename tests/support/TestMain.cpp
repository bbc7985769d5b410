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
