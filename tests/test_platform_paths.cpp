/*
 * Tests the platform helpers for install folders, home folders, settings, run names and the folder
 * to reveal for a path. The expected home is testsupport::home(), and the folders are placed
 * relative to the test executable.
 */
#include "support/TestMain.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/RunNames.h"

#include <QDir>
#include <QFile>

#include <climits>

class TestPlatformPaths : public QObject {
    Q_OBJECT
private slots:
    // Both folders sit beside the executable's folder: one level up, then Resources or tools. The
    // settings file must be in Resources.
    void foldersBesideTheExecutable()
    {
        QDir bin(QCoreApplication::applicationDirPath());
        bin.cdUp();
        QCOMPARE(platform::Paths::resourceFolder(), bin.absoluteFilePath("Resources"));
        QCOMPARE(platform::Paths::toolFolder(), bin.absoluteFilePath("tools"));
        QVERIFY(QFile::exists(platform::Paths::resourceFolder() + "/Tessarin.conf"));
    }
    void dataAndDesktopLiveInHome()
    {
        QCOMPARE(platform::Paths::applicationData(), testsupport::home() + "/.local/share");
        QCOMPARE(platform::Paths::desktop(), testsupport::home() + "/Desktop");
    }
    // An override set for "web/update" replaces the address from the settings file until
    // clearOverrides() is called.
    void configReadsTheSettingsFileAndOverrides()
    {
        const QString key = platform::Config::databaseKey();
        QCOMPARE(key.size(), 6);
        QVERIFY(std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); }));
        QVERIFY(platform::Config::updateAddress().startsWith("https://"));
        platform::Config::setOverride("web/update", "http://127.0.0.1:1/v");
        QCOMPARE(platform::Config::updateAddress(), QString("http://127.0.0.1:1/v"));
        platform::Config::clearOverrides();
        QVERIFY(platform::Config::updateAddress().startsWith("https://"));
    }
    // A run's name carries any host name whole, within the system's name length, and is
    // read back as made: for the build files with their journals and for the link folders.
    void aRunsNameIsReadBackAsMade_data()
    {
        // Host bytes and how they appear in a name. Percent and slash are escaped (%25, %2F), and
        // each byte that is not UTF-8 becomes %XX. More than 64 bytes are cut to 64 before
        // escaping, so 300 bytes give 64 escapes.
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("inName");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("letters, digits and dashes") << QByteArray("build-7.example") << "build-7.example";
        QTest::newRow("digits between dashes") << QByteArray("12-34") << "12-34";
        QTest::newRow("a percent sign and a slash") << QByteArray("50%/off") << "50%25%2Foff";
        QTest::newRow("UTF-8") << QByteArray("K\xC3\xBC" "che") << "K%C3%BCche";
        QTest::newRow("not UTF-8") << QByteArray("a\xFF\xFE-b") << "a%FF%FE-b";
        QTest::newRow("64 bytes, none of them UTF-8") << QByteArray(64, '\xFF') << QString("%FF").repeated(64);
        QTest::newRow("300 bytes, cut to 64") << QByteArray(300, '\xE9') << QString("%E9").repeated(64);
    }
    // Each name is built with make() and parsed back by the matching RunNames. Host, process and
    // rest must come back unchanged for both name kinds.
    void aRunsNameIsReadBackAsMade()
    {
        QFETCH(QByteArray, host);
        QFETCH(QString, inName);
        QCOMPARE(platform::RunNames::hostInName(host), inName);
        const platform::RunNames builds("Tessarin.new", "[0-9a-f]{8}(?:-journal|-wal|-shm)?");
        const platform::RunNames links("tessarin", "[A-Za-z0-9]{6}");
        const qint64 process = 4194304;   // the largest Linux gives
        for (const auto& [names, prefix, rest] : {std::tuple{&builds, QString("Tessarin.new"), QString("0123abcd-journal")},
                                                  std::tuple{&links, QString("tessarin"), QString("a1B2c3")}}) {
            const QString name = platform::RunNames::make(prefix, inName, process, rest);
            // Even 64 escaped bytes (192 characters) plus prefix, process and rest must fit one
            // file name.
            QVERIFY2(QFile::encodeName(name).size() <= NAME_MAX, qPrintable(name));
            const auto parsed = names->parse(name);
            QVERIFY2(parsed, qPrintable(name));
            QCOMPARE(parsed->host, std::optional(inName));
            QCOMPARE(parsed->process, process);
            QCOMPARE(parsed->rest, rest);
        }
        // Earlier versions named no host.
        const auto earlier = links.parse("tessarin-4194304-a1B2c3");
        // A name without a host field still parses, with no host and the process number kept.
        QVERIFY(earlier && !earlier->host && earlier->process == process);
        // An extra trailing field, or a missing rest, makes parse fail.
        QVERIFY(!links.parse("tessarin-" + inName + "-4194304-a1B2c3-x"));
        QVERIFY(!builds.parse("Tessarin.new-" + inName + "-4194304"));
    }
    // A file gives its folder and a folder gives itself. A path that does not exist, or an empty
    // one, gives an empty string.
    void revealTakesTheFolderOfAFile()
    {
        const QString home = testsupport::home();
        QFile f(home + "/file.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(platform::folderToReveal(home + "/file.txt"), home);
        QCOMPARE(platform::folderToReveal(home + "/Desktop"), home + "/Desktop");
        QCOMPARE(platform::folderToReveal(home + "/missing/x.png"), QString());
        QCOMPARE(platform::folderToReveal(QString()), QString());
    }
};

TESSARIN_TEST_MAIN(TestPlatformPaths)
#include "test_platform_paths.moc"
