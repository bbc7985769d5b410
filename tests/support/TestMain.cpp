/*
 * Sets up each test program's surroundings: an offscreen display, a fresh temporary HOME with its
 * XDG folders, an optional set of offscreen screens, and a split of the data rows into shares.
 * prepareEnvironment() must run before the application object is created, since the display
 * platform and the XDG locations are read from the environment. home() stays empty until it has
 * run. shareArguments() starts this same program with -datatags to list the rows before choosing
 * its own.
 */
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

#include <memory>

namespace testsupport {

namespace {
// Held for the whole run. QTemporaryDir removes the folder when it is destroyed at program exit.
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
    // Owner-only access, as the XDG base directory rules require for a runtime folder.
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
    // Replaces the plain "offscreen" set by prepareEnvironment(), so this only takes effect if
    // called before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return true;
}

QStringList shareArguments(const QObject& test, int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString share = qEnvironmentVariable("TESSARIN_TEST_SHARE");
    // Functions named on the command line win over the share.
    if (share.isEmpty() || argc > 1)
        return arguments;
    const auto fail = [&share](const char* why) {
        std::fprintf(stderr, "TESSARIN_TEST_SHARE=%s: %s\n", qPrintable(share), why);
        std::exit(1);
    };
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([1-9][0-9]?)/([1-9][0-9]?)$")).match(share);
    // Without a match both captures are empty and give 0, which is why hasMatch() is checked on
    // the next line.
    const int k = m.captured(1).toInt(), n = m.captured(2).toInt();
    if (!m.hasMatch() || k > n)
        fail("not k/n with 1 <= k <= n < 100");
    QProcess listing;
    listing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listing.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
    if (!listing.waitForFinished(-1) || listing.exitStatus() != QProcess::NormalExit || listing.exitCode() != 0)
        fail("the program's rows could not be listed");
    // Lines "<class> <function>" or "<class> <function> <row>"; rows are taken in turn,
    // so that each share holds some of every long table.
    const QByteArray prefix = QByteArray(test.metaObject()->className()) + ' ';
    const qsizetype function = prefix.size();
    int row = 0;
    const int before = arguments.size();
    for (const QByteArray& line : listing.readAllStandardOutput().split('\n')) {
        // Only this class's lines are counted. With share 2/3, the counter takes the values 0, 1,
        // 2, 3, 4 and so on, and the lines where it is 1, 4, 7 and so on are kept. The prefix
        // alone, with no function after it, is skipped without being counted.
        if (!line.startsWith(prefix) || line.size() == function || row++ % n != k - 1)
            continue;
        const qsizetype tag = line.indexOf(' ', function);
        // QTest takes a row as "function:row". For example, "T resize small" gives "resize:small",
        // while a function without rows stays bare.
        arguments << QString::fromUtf8(tag < 0 ? line.mid(function)
                                               : line.mid(function, tag - function) + ':' + line.mid(tag + 1));
    }
    // No function named would run them all.
    if (arguments.size() == before)
        fail("no rows for this share");
    return arguments;
}

QString home()
{
    return homeDir ? homeDir->path() : QString();
}

RecordingDialogs& dialogs()
{
    // One recorder for the whole program, built on first use. Tests share it and empty it
    // themselves with clear().
    static RecordingDialogs recording;
    return recording;
}

} // namespace testsupport
