#include "support/Namespaces.h"
#include "support/RawNames.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "platform/Database.h"
#include "platform/DroppedFiles.h"
#include "platform/Paths.h"
#include "platform/RunNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// The environment of a start in a process of its own (startInASecondProcess) on the data
// folder under `share`, with the linkless shim refusing the calls `refuse` names.
QProcessEnvironment startEnvironment(const QString& share, const QString& refuse, const QString& log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSARIN_TEST_DATA_HOME", share);
    const QString preloaded = environment.value("LD_PRELOAD");
    environment.insert("LD_PRELOAD", QString(TESSARIN_LINKLESS_SHIM) + (preloaded.isEmpty() ? "" : ":" + preloaded));
    environment.insert("TESSARIN_SHIM_REFUSE", refuse);
    environment.insert("TESSARIN_SHIM_LOG", log);
    return environment;
}

// Whether the process `pid` waits for a flock() lock (the kernel's /proc/locks).
bool waitsForALock(qint64 pid)
{
    for (const QString& line : QString::fromLatin1(readAll("/proc/locks")).split('\n')) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.contains("->") && fields.contains("FLOCK") && fields.contains(QString::number(pid)))
            return true;
    }
    return false;
}

// The rows of the settings table in `file`, opened with the configured key; "" when it
// does not open.
QString settingsCount(const QString& file)
{
    platform::Database db;
    db.setEncryptionKey(platform::Config::databaseKey());
    db.setDatabaseFile(file);
    const auto rows = db.connect() ? db.select("SELECT count(*) FROM Settingz") : std::nullopt;
    return rows ? rows->at(0).at(0) : QString();
}

// The calls the shim refused, in order.
QStringList refusedCalls(const QString& log)
{
    return QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts);
}

// This host's name as the database build files carry it.
QString hostInName()
{
    return platform::RunNames::hostInName();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        removeDataFolder();
        platform::Config::clearOverrides();
        dialogs().clear();
    }
    void cleanup() { stopApplication(); }

    void startupRoutineRunsInOrderBeforeTheOpenEvents()
    {
        QCOMPARE(Startup::_Startup(), 0);
        QVERIFY(FileTypes::isInitialized());
        App* app = App::instance();
        QVERIFY(app);
        QVERIFY(MenuBar1::exists());
        QVERIFY(Window1::exists());
        // Nothing of the Open events has happened yet.
        QVERIFY(app->AppTitle.isEmpty() && app->dFdr.isEmpty() && !app->myDB2);
        QVERIFY(!QDir(dataFolder()).exists());
        QVERIFY(Window1::instance().windowTitle().isEmpty());
        QVERIFY(MenuBar1::instance().item("FileNew"));
        QVERIFY(app->answers("FileNew"));

        Startup::raiseOpenEvents();
        // The main window opened after the application object: it took the title from it.
        QCOMPARE(app->AppTitle, QString("Tessarin"));
        QCOMPARE(app->AppFolder, QString("Tessarin"));
        QCOMPARE(Window1::instance().windowTitle(), QString("Tessarin"));
        QVERIFY(Window1::instance().isVisible());
        QCOMPARE(Window1::instance().LoadFieldA1->text(), QString("1"));
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(!app->quitRequested());
        QVERIFY(app->MySound1);
        QCOMPARE(dialogs().messages, QStringList());
    }

    void firstStartCreatesTheDataFolderAndAnEncryptedDatabase()
    {
        App* app = startApplication();
        QCOMPARE(app->dFdr, dataFolder());
        QCOMPARE(app->dFdr2, preferencesFile());
        QCOMPARE(QFileInfo(dataFolder()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(QFileInfo(preferencesFile()).isFile());
        QCOMPARE(QFileInfo(preferencesFile()).size(), 0);
        QVERIFY(QFileInfo(databaseFile()).isFile());
        QVERIFY(!QFile::exists(databaseFile() + ".new"));
        QCOMPARE(QFileInfo(databaseFile()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(!readAll(databaseFile()).startsWith("SQLite format 3"));
        QVERIFY(app->myDB2->isOpen());
        QVERIFY(app->preferencesRead());

        const auto rows = settingsRows();
        QVERIFY(rows);
        QCOMPARE(int(rows->size()), 26);
        for (int i = 0; i < 26; ++i) {
            const QStringList& row = (*rows)[i];
            QCOMPARE(row.at(0), QStringLiteral("Set") + QChar('A' + i));
            QCOMPARE(row.size(), 21);
            for (int c = 1; c <= 20; ++c)
                QCOMPARE(row.at(c), QString());
        }
        // Empty text, never NULL.
        platform::Database db;
        db.setEncryptionKey(platform::Config::databaseKey());
        db.setDatabaseFile(databaseFile());
        QVERIFY(db.connect());
        const auto nulls = db.select("SELECT count(*) FROM Settingz WHERE dSet01 IS NULL OR dSet20 IS NULL");
        QCOMPARE(nulls->at(0).at(0), QString("0"));
    }

    void laterStartsKeepWhatIsThere_data()
    {
        QTest::addColumn<bool>("deletePreferences");
        QTest::addColumn<bool>("deleteDatabase");
        QTest::newRow("both present") << false << false;
        QTest::newRow("preferences deleted") << true << false;
        QTest::newRow("database deleted") << false << true;
    }
    void laterStartsKeepWhatIsThere()
    {
        QFETCH(bool, deletePreferences);
        QFETCH(bool, deleteDatabase);
        startApplication();
        App::instance()->myDB2->execute("UPDATE Settingz SET dSet03 = ? WHERE dName = ?",
                                        {QString("kept"), QString("SetB")});
        stopApplication();
        writeAll(preferencesFile(), "100\n200\n0\n");
        const QByteArray database = readAll(databaseFile());
        const QDateTime stamp = QFileInfo(databaseFile()).lastModified();
        if (deletePreferences)
            QFile::remove(preferencesFile());
        if (deleteDatabase)
            QFile::remove(databaseFile());

        App* app = startApplication();
        QVERIFY(!app->quitRequested());
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(readAll(preferencesFile()), deletePreferences ? QByteArray() : QByteArray("100\n200\n0\n"));
        const auto rows = settingsRows();
        QVERIFY(rows);
        QCOMPARE(int(rows->size()), 26);
        QCOMPARE(rows->at(1).at(3), deleteDatabase ? QString() : QString("kept"));
        if (!deleteDatabase) {
            QCOMPARE(readAll(databaseFile()), database);
            QCOMPARE(QFileInfo(databaseFile()).lastModified(), stamp);
        }
    }

    void aDatabaseThatDoesNotOpenStopsStartUp_data()
    {
        QTest::addColumn<QByteArray>("contents");   // empty: made with another key
        QTest::newRow("another key") << QByteArray();
        QTest::newRow("not a database") << QByteArray(4096, '\x5a');
        // Not what a start's copy cut short leaves (see aCopyThatAStartNeverFinishedIsRemoved).
        QTest::newRow("one page of zeros") << QByteArray(1024, '\0');
        QTest::newRow("a header, then zeros") << QByteArray("SQLite format 3", 16) + QByteArray(4080, '\0');
    }
    void aDatabaseThatDoesNotOpenStopsStartUp()
    {
        QFETCH(QByteArray, contents);
        startApplication();
        stopApplication();
        QFile::remove(preferencesFile());
        if (contents.isEmpty())
            platform::Config::setOverride("database/key", "111111");
        else
            writeAll(databaseFile(), contents);
        const QByteArray before = readAll(databaseFile());
        dialogs().clear();

        App* app = startApplication();
        QCOMPARE(dialogs().messages,
                 QStringList{"Database Error: 26\n\nfile is encrypted or is not a database"});
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QCOMPARE(readAll(databaseFile()), before);
        QVERIFY(!Window1::instance().isVisible());
        QVERIFY(Window1::instance().windowTitle().isEmpty());
    }

    // An empty file is no database: it is made afresh in its place, as if it were missing.
    void anEmptyDatabaseFileIsMadeAfresh()
    {
        startApplication();
        stopApplication();
        writeAll(preferencesFile(), "100\n200\n0\n");
        writeAll(databaseFile(), {});
        QCOMPARE(QFileInfo(databaseFile()).size(), 0);
        dialogs().clear();

        App* app = startApplication();
        QCOMPARE(dialogs().messages, QStringList());
        QVERIFY(!app->quitRequested());
        QVERIFY(app->preferencesRead());
        QVERIFY(app->myDB2->isOpen());
        QVERIFY(QFileInfo(databaseFile()).size() > 0);
        QVERIFY(!readAll(databaseFile()).startsWith("SQLite format 3"));
        QCOMPARE(QFileInfo(databaseFile()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(!QFile::exists(databaseFile() + ".new"));
        const auto rows = settingsRows();
        QVERIFY(rows);
        QCOMPARE(int(rows->size()), 26);
        // Save has its row to write to.
        QVERIFY(app->myDB2->execute("UPDATE Settingz SET dSet01 = ? WHERE dName = ?",
                                    {QString("x"), QString("SetA")}));
        QCOMPARE(app->myDB2->changes(), 1);
    }

    // A database that opens with the key but holds no settings table stops start-up as one
    // that does not open; the preferences are not read.
    void aDatabaseWithoutTheSettingsTableStopsStartUp()
    {
        QDir().mkpath(dataFolder());
        writeAll(preferencesFile(), "100\n200\n0\n");
        {
            platform::Database db;
            db.setEncryptionKey(platform::Config::databaseKey());
            db.setDatabaseFile(databaseFile());
            QVERIFY(db.create());
            QVERIFY(db.execute("CREATE TABLE Other (ID Integer)"));
        }
        const QByteArray before = readAll(databaseFile());

        App* app = startApplication();
        QCOMPARE(dialogs().messages, QStringList{"Database Error: 1\n\nno such table: Settingz"});
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QCOMPARE(app->MyText01, QString());
        QCOMPARE(readAll(databaseFile()), before);
        QVERIFY(!Window1::instance().isVisible());
        QCOMPARE(readAll(preferencesFile()), QByteArray("100\n200\n0\n"));
    }

    void aFailedCreationLeavesNothingAndQuits_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("file cannot be written") << "full";
    }
    void aFailedCreationLeavesNothingAndQuits()
    {
        QFETCH(QString, cause);
        // As a full disk would: no file may grow past a few bytes (root ignores modes).
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 512;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        App* app = startApplication();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(dialogs().messages,
                 QStringList{"Database Error\n\nThere was an error when creating a database."});
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QVERIFY(!QFile::exists(databaseFile()));
        QCOMPARE(QDir(dataFolder()).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY(!Window1::instance().isVisible());
    }

    // A first start that ended while building (killed, or the machine went down) leaves its
    // build files, named by its host and process, in the data folder or in a folder of its
    // own in the temporary folder: the next start on that host removes them, and only them.
    // A process that is gone here may still run on another host that shares the home.
    // Names of earlier versions, without a host, are judged as this host's, as the link
    // folders' are.
    void whatAGoneFirstStartLeftIsRemoved()
    {
        const QByteArray savedTemp = qgetenv("TMPDIR");
        const auto restoreTemp = qScopeGuard([&] {
            if (savedTemp.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", savedTemp);
        });
        const QString temp = home() + "/tmp";
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        QProcess gone;
        gone.start("/bin/true");
        QVERIFY(gone.waitForStarted(60000));
        const QString dead = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished(60000));
        QVERIFY(QDir().mkpath(dataFolder()));
        const QString base = dataFolder() + "/Tessarin.new-", here = base + hostInName() + "-";
        const QString elsewhere = base + "another-host.example-";
        QVERIFY(hostInName() != "another-host.example");
        const QStringList left{here + dead + "-0123abcd", here + dead + "-0123abcd-journal", base + dead + "-0123abcd"};
        const QStringList kept{here + QString::number(QCoreApplication::applicationPid()) + "-89abcdef",
                               here + "1-89abcdef", elsewhere + dead + "-0123abcd", elsewhere + dead + "-0123abcd-journal",
                               base + "1-0123abcd", dataFolder() + "/Tessarin.new-notes"};
        // In the temporary folder, only folders hold builds, and only the database's files.
        const QString tempHere = temp + "/Tessarin.new-" + hostInName() + "-";
        const QStringList leftInTemp{tempHere + dead + "-0123abcd/Tessarin", tempHere + dead + "-0123abcd/Tessarin-journal"};
        const QStringList keptInTemp{tempHere + dead + "-4567abcd/notes", tempHere + dead + "-89abcdef",
                                     tempHere + QString::number(QCoreApplication::applicationPid()) + "-0123abcd/Tessarin",
                                     temp + "/Tessarin.new-another-host.example-" + dead + "-0123abcd/Tessarin"};
        for (const QString& file : leftInTemp + keptInTemp)
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        for (const QString& file : left + kept + leftInTemp + keptInTemp + QStringList{tempHere + dead + "-4567abcd/Tessarin"})
            writeAll(file, "half built");
        App* app = startApplication();
        QVERIFY(app->myDB2->isOpen());
        for (const QString& file : left + leftInTemp)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        QVERIFY(!QFileInfo::exists(tempHere + dead + "-0123abcd"));
        QVERIFY(!QFile::exists(tempHere + dead + "-4567abcd/Tessarin"));
        for (const QString& file : kept + keptInTemp)
            QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    // Any host name makes names that the system takes and the next start reads back: a
    // first start on it ends with one working database and its link folder named for it,
    // and what gone runs of that host left is removed, never another host's.
    void aFirstStartWorksOnAnyHostName_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("letters, digits and dashes") << QByteArray("build-7.example");
        QTest::newRow("a percent sign, digits after a dash") << QByteArray("50%-12");
        QTest::newRow("UTF-8") << QByteArray("K\xC3\xBC" "che");
        // The longest name Linux takes, each byte U+FFFD as Qt reads it.
        QTest::newRow("64 bytes, none of them UTF-8") << QByteArray(64, '\xFF');
    }
    void aFirstStartWorksOnAnyHostName()
    {
        QFETCH(QByteArray, host);
        const QString shared = home() + "/shared", temp = shared + "/tmp";
        const auto remove = qScopeGuard([&shared] { removeRaw(QFile::encodeName(shared)); });
        const QString folder = shared + "/.local/share/Tessarin";
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(temp));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray dropped = QFile::encodeName(shared) + "/phot\xFF.png";
        QVERIFY(writeRaw(dropped, "a picture"));
        QProcess gone;
        gone.start("/bin/true");
        QVERIFY(gone.waitForStarted(60000));
        const qint64 dead = gone.processId();
        QVERIFY(gone.waitForFinished(60000));

        // What gone runs of this host and of another left: build files, a build folder and
        // a link folder.
        const QString named = platform::RunNames::hostInName(host), other = "another-host.example";
        QStringList left, kept;
        for (const QString& computer : {named, other}) {
            const auto name = [&](const QString& prefix, const QString& rest) {
                return platform::RunNames::make(prefix, computer, dead, rest);
            };
            QStringList& list = computer == named ? left : kept;
            list << folder + '/' + name("Tessarin.new", "0123abcd") << folder + '/' + name("Tessarin.new", "0123abcd-journal")
                 << temp + '/' + name("Tessarin.new", "4567abcd") << temp + '/' + name("tessarin", "a1B2c3");
            writeAll(list.at(0), "half built");
            writeAll(list.at(1), "half built");
            QVERIFY(QDir().mkpath(list.at(2)) && QDir().mkpath(list.at(3) + "/1"));
            writeAll(list.at(2) + "/Tessarin", "half built");
            QVERIFY(QFile::link(QFile::decodeName(dropped), list.at(3) + "/1/phot.png"));
        }

        QProcess start;
        QProcessEnvironment environment = startEnvironment(shared + "/.local/share", "", shared + "/refused");
        environment.insert("TMPDIR", temp);
        environment.insert("TESSARIN_TEST_HOST", QString::fromLatin1(host.toPercentEncoding()));
        environment.insert("TESSARIN_TEST_LINK_FILE", QString::fromLatin1(dropped.toPercentEncoding("/")));
        start.setProcessEnvironment(environment);
        if (!startInNamespaces(start, {"--uts"}, "startInASecondProcess"))
            QSKIP("no unshare here to name a computer with");
        QVERIFY(start.waitForStarted(60000));
        const qint64 runner = start.processId();   // unshare runs the test in its own place
        QVERIFY(start.waitForFinished(60000));
        const QByteArray out = start.readAllStandardOutput();
        if (!out.contains("instance: "))
            QSKIP(qPrintable("no namespace here to name a computer in: " + start.readAllStandardError()));
        QVERIFY2(out.contains("instance: running\n"), out.constData());
        const QString linkFolder = platform::RunNames::make("tessarin", named, runner, "");
        QVERIFY2(out.contains("link folder: " + QFile::encodeName(temp + '/' + linkFolder)), out.constData());
        QCOMPARE(settingsCount(folder + "/Tessarin"), QString("26"));
        for (const QString& path : left)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QDir(folder).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden),
                 (QStringList{"Tessarin", QFileInfo(kept.at(0)).fileName(), QFileInfo(kept.at(1)).fileName()}));
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
                 (QStringList{QFileInfo(kept.at(3)).fileName(), QFileInfo(kept.at(2)).fileName()}));
        QVERIFY(QFileInfo(kept.at(3) + "/1/phot.png").isSymLink());
    }

    // First starts at once, in processes of their own on one data folder: one whole
    // database, and each instance runs on it (or says clearly that it cannot), however the
    // data folder's file system puts it in place, and where it has no permissions to set
    // (FAT through FUSE refuses fchmod with ENOSYS).
    void firstStartsAtOnce_data()
    {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<int>("starts");
        QTest::newRow("links, two") << "" << 2;
        QTest::newRow("no links, two") << "link" << 2;
        QTest::newRow("no links, no rename flags, two") << "link renameat2" << 2;
        const QString fat = "link renameat2 fchmod";
        // fusefat: what is read back from a build just written is zeros; the build then goes
        // to the temporary folder, on another file system.
        const QString fusefat = "stale-reads exdev fchmod";
        QTest::newRow("builds read back zeros, two") << "stale-reads" << 2;
        for (int starts : {1, 2, 3}) {
            const QByteArray count = QByteArray::number(starts);
            QTest::newRow("no permissions, " + count) << "fchmod" << starts;
            QTest::newRow("no permissions, no links, no rename flags, " + count) << fat << starts;
            QTest::newRow("builds read back zeros, temporary folder elsewhere, " + count) << fusefat << starts;
        }
    }
    void firstStartsAtOnce()
    {
        QFETCH(QString, refuse);
        QFETCH(int, starts);
        const QString shared = home() + "/shared";
        for (int trial = 0; trial < 5; ++trial) {
            QDir(shared).removeRecursively();
            QVERIFY(QDir().mkpath(shared + "/.local/share") && QDir().mkpath(shared + "/tmp"));
            const QString folder = shared + "/.local/share/Tessarin";
            QProcessEnvironment environment = startEnvironment(shared + "/.local/share", refuse, shared + "/refused");
            environment.insert("TESSARIN_SHIM_TARGET", folder + "/Tessarin");
            environment.insert("TMPDIR", shared + "/tmp");
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int i = 0; i < starts; ++i) {
                processes.push_back(std::make_unique<QProcess>());
                processes.back()->setProcessEnvironment(environment);
                processes.back()->start(QCoreApplication::applicationFilePath(), {"startInASecondProcess"});
            }
            for (const auto& p : processes) {
                QVERIFY(p->waitForFinished(60000));
                const QByteArray out = p->readAllStandardOutput();
                // The whole line: "refused without one clear message" is no clear refusal.
                QVERIFY2(out.contains("instance: running\n") || out.contains("instance: refused\n"), out.constData());
            }
            QCOMPARE(QDir(folder).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden), QStringList{"Tessarin"});
            QCOMPARE(QDir(shared + "/tmp").entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden), QStringList());
            QCOMPARE(settingsCount(folder + "/Tessarin"), QString("26"));
            // The start that put its database in place went the way asked (the other may
            // have found it whole).
            const QStringList calls = refusedCalls(shared + "/refused");
            QCOMPARE(calls.contains("link"), refuse.contains("link"));
            QCOMPARE(calls.contains("renameat2 RENAME_NOREPLACE"), refuse.contains("renameat2"));
            QCOMPARE(calls.contains("fchmod"), refuse.contains("fchmod"));
            QCOMPARE(calls.contains("read zeros"), refuse.contains("stale-reads"));
            QCOMPARE(calls.contains("link across"), refuse.contains("exdev"));
        }
    }

    // Where the data folder's file system has no hard links (exFAT, vfat, some network
    // mounts), the first start puts its database in place by renameat2 without replacing;
    // where that has no flags either, it copies the database into a file it makes at the
    // name. Nothing at the name is ever replaced: a database another start put there
    // meanwhile stays as it is, an empty file is the database's place, and a failed copy
    // leaves the folder as it was.
    void aFirstStartPlacesItsDatabaseWithoutReplacingAnything_data()
    {
        QTest::addColumn<QString>("refuse");        // the calls the shim refuses
        QTest::addColumn<QVariant>("appears");      // what another start puts at the name meanwhile
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("refused");   // the calls refused, in order
        const QVariant nothing, empty(QByteArray("")), database(QByteArray("another start's database"));
        const QString noLinks = "link", neither = "link renameat2";
        const QStringList linkRefused{"link"}, bothRefused{"link", "renameat2 RENAME_NOREPLACE"};
        const QStringList exchangeRefused = bothRefused + QStringList{"renameat2 RENAME_EXCHANGE"};
        QTest::newRow("links") << "" << nothing << true << QStringList();
        QTest::newRow("no links") << noLinks << nothing << true << linkRefused;
        QTest::newRow("no links, no rename flags") << neither << nothing << true << bothRefused;
        QTest::newRow("links, an empty file appears") << "" << empty << true << QStringList();
        QTest::newRow("no links, an empty file appears") << noLinks << empty << true << linkRefused;
        QTest::newRow("no links, no rename flags, an empty file appears") << neither << empty << true << exchangeRefused;
        QTest::newRow("links, a database appears") << "" << database << false << QStringList();
        QTest::newRow("no links, a database appears") << noLinks << database << false << linkRefused;
        QTest::newRow("no links, no rename flags, a database appears") << neither << database << false << bothRefused;
        QTest::newRow("no links, no rename flags, the copy is not synced")
            << neither + " fsync" << nothing << false << bothRefused + QStringList{"fsync"};
        QTest::newRow("no links, no rename flags, an empty file appears, the copy is not synced")
            << neither + " fsync" << empty << false << exchangeRefused + QStringList{"fsync"};
    }
    void aFirstStartPlacesItsDatabaseWithoutReplacingAnything()
    {
        QFETCH(QString, refuse);
        QFETCH(QVariant, appears);
        QFETCH(bool, runs);
        QFETCH(QStringList, refused);
        const QString shared = home() + "/shared";
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(shared + "/.local/share"));
        const QString folder = shared + "/.local/share/Tessarin", file = folder + "/Tessarin";
        QProcessEnvironment environment = startEnvironment(shared + "/.local/share", refuse, shared + "/refused");
        environment.insert("TESSARIN_SHIM_TARGET", file);
        if (appears.isValid())
            environment.insert("TESSARIN_SHIM_PLANT", appears.toString());

        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(QCoreApplication::applicationFilePath(), {"startInASecondProcess"});
        QVERIFY(start.waitForFinished(60000));
        const QByteArray out = start.readAllStandardOutput();
        QCOMPARE(refusedCalls(shared + "/refused"), refused);
        const bool left = runs || appears.isValid();
        QCOMPARE(QDir(folder).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden),
                 left ? QStringList{"Tessarin"} : QStringList());
        if (!runs) {
            QVERIFY2(out.contains("instance: refused\nmessage: Database Error\n\nThere was an error when creating a database.\n"),
                     out.constData());
            if (appears.isValid())
                QCOMPARE(readAll(file), appears.toByteArray());
            return;
        }
        QVERIFY2(out.contains("instance: running\n"), out.constData());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(mode_t(st.st_mode & 07777), mode_t(0600));
        QCOMPARE(settingsCount(file), QString("26"));
    }

    // Where the file system has neither hard links nor renameat2's flags, a first start
    // copies its database into a file at the name, locked until it is whole: another
    // start waits for it, and runs on the whole database.
    void aStartWaitsForADatabaseBeingCopiedIn()
    {
        startApplication();
        stopApplication();
        const QByteArray database = readAll(databaseFile());
        const qint64 half = database.size() / 2;   // the first pages
        QVERIFY(half > 0);
        const QString shared = home() + "/shared";
        QDir(shared).removeRecursively();
        const QString folder = shared + "/.local/share/Tessarin", file = folder + "/Tessarin";
        QVERIFY(QDir().mkpath(folder));
        QFile copy(file);
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered));
        QCOMPARE(::flock(copy.handle(), LOCK_EX), 0);
        QCOMPARE(copy.write(database.left(half)), half);

        QProcess start;
        start.setProcessEnvironment(startEnvironment(shared + "/.local/share", "link renameat2", shared + "/refused"));
        start.start(QCoreApplication::applicationFilePath(), {"startInASecondProcess"});
        QVERIFY(start.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(waitsForALock(start.processId()), patienceMs);
        QCOMPARE(copy.write(database.mid(half)), database.size() - half);
        copy.close();

        QVERIFY(start.waitForFinished(60000));
        const QByteArray out = start.readAllStandardOutput();
        QVERIFY2(out.contains("instance: running\n"), out.constData());
        QCOMPARE(refusedCalls(shared + "/refused"), QStringList());   // it built nothing
        QCOMPARE(QDir(folder).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden), QStringList{"Tessarin"});
        QCOMPARE(readAll(file), database);
    }

    // A first start killed while it copied its database into place leaves a file whose
    // first page was never written: the next start removes it, as it does the killed
    // start's build files, and runs on a database of its own.
    void aCopyThatAStartNeverFinishedIsRemoved_data()
    {
        QTest::addColumn<QString>("refuse");   // what the next start's file system refuses
        QTest::newRow("next start with links") << "";
        QTest::newRow("next start without links or rename flags") << "link renameat2";
    }
    void aCopyThatAStartNeverFinishedIsRemoved()
    {
        QFETCH(QString, refuse);
        const QString shared = home() + "/shared";
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(shared + "/.local/share"));
        const QString folder = shared + "/.local/share/Tessarin", file = folder + "/Tessarin";
        QProcessEnvironment environment = startEnvironment(shared + "/.local/share", "link renameat2 kill-at-fsync", shared + "/refused");
        environment.insert("TESSARIN_SHIM_TARGET", file);
        QProcess killed;
        killed.setProcessEnvironment(environment);
        killed.start(QCoreApplication::applicationFilePath(), {"startInASecondProcess"});
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QByteArray partial = readAll(file);
        QVERIFY(partial.size() > 1024);
        QCOMPARE(partial.left(1024), QByteArray(1024, '\0'));
        QCOMPARE(QDir(folder).entryList({"Tessarin.new-*"}, QDir::Files | QDir::Hidden).size(), 1);

        QProcess next;
        next.setProcessEnvironment(startEnvironment(shared + "/.local/share", refuse, shared + "/refused"));
        next.start(QCoreApplication::applicationFilePath(), {"startInASecondProcess"});
        QVERIFY(next.waitForFinished(60000));
        const QByteArray out = next.readAllStandardOutput();
        QVERIFY2(out.contains("instance: running\n"), out.constData());
        QCOMPARE(QDir(folder).entryList({"Tessarin*"}, QDir::AllEntries | QDir::Hidden), QStringList{"Tessarin"});
        QCOMPARE(settingsCount(file), QString("26"));
    }

    // A start in a process of its own, for the tests above: what came of it, and what it said.
    void startInASecondProcess()
    {
        const QByteArray data = qgetenv("TESSARIN_TEST_DATA_HOME");
        if (data.isEmpty())
            QSKIP("only run by the tests that start a process of their own");
        qputenv("XDG_DATA_HOME", data);
        // In a namespace of its own: the computer's name given (percent-encoded).
        if (qEnvironmentVariableIsSet("TESSARIN_TEST_HOST")) {
            const QByteArray host = QByteArray::fromPercentEncoding(qgetenv("TESSARIN_TEST_HOST"));
            if (::sethostname(host.constData(), size_t(host.size())) != 0)
                QSKIP("no host name can be set here");
        }
        App* app = startApplication();
        const QString file = QString::fromLocal8Bit(data) + "/Tessarin/Tessarin";
        QByteArray state;
        if (app->quitRequested())
            state = dialogs().messages.size() == 1 ? "refused" : "refused without one clear message";
        else if (!app->myDB2->isOpen() || !QFile::exists(file) || !app->myDB2->select("SELECT count(*) FROM Settingz"))
            state = "running on a lost database";
        else
            state = "running";
        std::printf("instance: %s\n", state.constData());
        // A file named in other bytes, linked in a folder named for this computer.
        if (const QByteArray file = QByteArray::fromPercentEncoding(qgetenv("TESSARIN_TEST_LINK_FILE")); !file.isEmpty()) {
            const QString link = platform::DroppedFiles::path(QUrl(QString::fromLatin1("file://" + file.toPercentEncoding("/"))));
            // /proc/<pid>/fd/<folder>/<place>/<name>, the folder's descriptor a link to it.
            const QString reach = QFileInfo(QFileInfo(link).path()).path();
            std::printf("link folder: %s\n", QFile::encodeName(QFileInfo(reach).symLinkTarget()).constData());
        }
        for (const QString& message : dialogs().messages)
            std::printf("message: %s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
    }

    // The database key comes from the installation's settings file: without it the user is
    // told which file is missing or lacks the key, whether or not a database exists yet.
    void aSettingsFileWithoutTheKeyIsNamed_data()
    {
        QTest::addColumn<QByteArray>("conf");   // empty: no file at all
        QTest::addColumn<bool>("databaseExists");
        QTest::addColumn<QString>("message");
        const QString missing = "Tessarin cannot find its settings file.\n\n";
        const QString keyless = "Tessarin's settings file has no database key.\n\n";
        QTest::newRow("missing, first start") << QByteArray() << false << missing;
        QTest::newRow("missing, database made") << QByteArray() << true << missing;
        QTest::newRow("no key line") << QByteArray("[web]\nsite=https://site.test\n") << false << keyless;
        QTest::newRow("empty key, database made") << QByteArray("[database]\nkey=\n") << true << keyless;
    }
    void aSettingsFileWithoutTheKeyIsNamed()
    {
        QFETCH(QByteArray, conf);
        QFETCH(bool, databaseExists);
        QFETCH(QString, message);
        if (databaseExists) {
            startApplication();
            stopApplication();
        }
        QDir().mkpath(dataFolder());
        writeAll(preferencesFile(), "100\n200\n0\n");
        const QByteArray database = readAll(databaseFile());

        // A copy of the resource folder with the settings file changed.
        const QString resources = home() + "/Resources-copy";
        QDir(resources).removeRecursively();
        QDir().mkpath(resources);
        const QDir original(platform::Paths::resourceFolder());
        for (const QString& name : original.entryList(QDir::Files))
            QVERIFY(QFile::copy(original.filePath(name), resources + "/" + name));
        const QString confFile = resources + "/Tessarin.conf";
        QVERIFY(QFile::remove(confFile));
        if (!conf.isEmpty())
            writeAll(confFile, conf);
        platform::Paths::setResourceFolder(resources);

        App* app = startApplication();
        platform::Paths::setResourceFolder({});
        QCOMPARE(dialogs().messages, QStringList{message + QDir::toNativeSeparators(confFile)});
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QVERIFY(!Window1::instance().isVisible());
        QCOMPARE(readAll(databaseFile()), database);
        QCOMPARE(QFile::exists(databaseFile()), databaseExists);
    }

    // The data folder is there; the preferences file in it is what cannot be made.
    void aPreferencesFileThatCannotBeMadeIsNamed()
    {
        QDir().mkpath(dataFolder());
        QVERIFY(QFile::link(dataFolder() + "/nowhere/Preferences.txt", preferencesFile()));
        App* app = startApplication();
        QVERIFY2(shownOnceNamingFile("Tessarin cannot create its preferences file.", preferencesFile()),
                 qPrintable(dialogs().messages.join(" | ")));
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QFile::remove(preferencesFile());
    }

    void aDataFolderThatCannotBeMadeStopsStartUp()
    {
        const QString share = platform::Paths::applicationData();
        QDir(share).removeRecursively();
        writeAll(share, "not a folder");
        App* app = startApplication();
        QFile::remove(share);
        QDir().mkpath(share);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.at(0).startsWith("Tessarin cannot create its data folder."));
        QVERIFY(app->quitRequested());
        QVERIFY(!app->myDB2);
    }
};

TESSARIN_TEST_MAIN(TestStartup)
#include "test_startup.moc"
