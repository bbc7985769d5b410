#include "support/TestMain.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

class TestPlatformPaths : public QObject {
    Q_OBJECT
private slots:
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
