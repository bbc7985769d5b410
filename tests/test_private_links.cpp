// The private folder of links by which the app reads files whose names on disk are not
// UTF-8, in a temporary folder of these tests' own: what another user puts at its name
// once it has gone is never used nor touched, not even by a batch that was running, a
// link changed in it is not used again, and what a run leaves there goes when it ends,
// or at the next start of this computer when it was killed.
#include "support/Drops.h"
#include "support/PanelsSetup.h"
#include "support/RawNames.h"

#include "platform/DroppedFiles.h"
#include "platform/Pictures.h"
#include "platform/RunNames.h"
#include "tools/panels/Jobs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <climits>
#include <cstdio>

#include <signal.h>

using namespace testsupport;
using namespace panelstest;

namespace {

QUrl urlOf(const QByteArray& path)
{
    return QUrl(QString::fromLatin1("file://" + path.toPercentEncoding("/")));
}

QByteArray linkTarget(const QByteArray& path)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.constData(), target, sizeof target);
    return size < 0 ? QByteArray() : QByteArray(target, size);
}

// All that is at `path`, links never followed: each entry with its type and mode, its
// owner and where it points, so that any change to them shows.
QStringList tree(const QByteArray& path, const QByteArray& below = "")
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return {};
    QStringList all{QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(below.toPercentEncoding("/")))
                        .arg(st.st_mode, 0, 8)
                        .arg(st.st_uid)
                        .arg(QString::fromLatin1(linkTarget(path).toPercentEncoding("/")))};
    if (S_ISDIR(st.st_mode))
        for (const QByteArray& name : rawNamesIn(path))
            all += tree(path + '/' + name, below + '/' + name);
    return all;
}

// A user other than the one running the tests: only root can give them a folder.
constexpr uid_t kOtherUser = 65534;

// The app's path to its private folder in a link path() gave, /proc/<app>/fd/<folder>,
// and the rest, /<place>/<name>.
QByteArray reachOf(const QByteArray& link)
{
    qsizetype at = 0;
    for (int parts = 0; parts < 4 && at >= 0; ++parts)
        at = link.indexOf('/', at + 1);
    return at < 0 ? QByteArray() : link.left(at);
}
QByteArray insideOf(const QByteArray& link)
{
    return link.mid(reachOf(link).size());
}

// This computer's name as the app puts it in its folders' names.
QByteArray hostName()
{
    return platform::RunNames::hostInName().toLatin1();
}

} // namespace

class TestPrivateLinks : public QObject {
    Q_OBJECT
private:
    QByteArray temp;       // the temporary folder of these tests
    QByteArray pictures;   // the dropped files' folder
    QByteArray file;       // named in other bytes
    QByteArray other;      // a picture a link put in the app's place points at
    QByteArray elsewhere;  // a folder put where the app's links were, or a link to it
    QByteArray planted;    // what a test put at a name of the temporary folder
    qint64 dead = 0;       // a process that is gone

    // The private folder that holds `link`, by its name in the temporary folder.
    static QByteArray folderOf(const QByteArray& link)
    {
        return linkTarget(reachOf(link));
    }

    // The folder of links of this process in the temporary folder, by its name.
    QByteArray runFolder() const
    {
        const QByteArray process = '-' + QByteArray::number(::getpid()) + '-';
        for (const QByteArray& name : rawNamesIn(temp)) {
            struct stat st {};
            if (name.startsWith("tessarin-") && name.contains(process)
                && ::lstat((temp + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                return temp + '/' + name;
        }
        return {};
    }

    // The name the folders of process `runner` start with.
    QByteArray namedFor(const QByteArray& runner) const
    {
        return temp + "/tessarin-" + hostName() + '-' + runner + '-';
    }

    // A link path() gave for `file`: it points at the file, from a folder only this user
    // can enter, named for this computer and process, in the temporary folder, and is
    // reached through the app's descriptor of that folder; outputs go beside the file.
    void checkLink(const QByteArray& link)
    {
        QVERIFY2(link.startsWith("/proc/" + QByteArray::number(::getpid()) + "/fd/"), link.constData());
        QVERIFY2(folderOf(link).startsWith(namedFor(QByteArray::number(::getpid()))), folderOf(link).constData());
        QCOMPARE(linkTarget(link), file);
        QCOMPARE(readRaw(link), QByteArray("the dropped picture"));
        struct stat st {};
        QVERIFY(::lstat(folderOf(link).constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(platform::DroppedFiles::folderOf(QFile::decodeName(link)).value_or(QString()), QFile::decodeName(pictures));
    }

    QByteArray linkForFile()
    {
        return QFile::encodeName(platform::DroppedFiles::path(urlOf(file)));
    }

    // Puts at `path` a folder of this mode holding `inside`, a link to `other`.
    void plantFolder(const QByteArray& path, mode_t mode, const QByteArray& inside)
    {
        QVERIFY(makeRawFolder(path));
        QVERIFY(::chmod(path.constData(), mode) == 0);
        QVERIFY(makeRawFolder(path + inside.left(inside.lastIndexOf('/'))));
        QVERIFY(::symlink(other.constData(), (path + inside).constData()) == 0);
    }

    // Puts at `path` a folder as a run leaves it: numbered folders with links to the
    // dropped file and to its folder, and an empty one.
    void plantRun(const QByteArray& path)
    {
        QVERIFY(makeRawFolder(path));
        for (const char* place : {"/1", "/2", "/3"})
            QVERIFY(makeRawFolder(path + place));
        QVERIFY(::symlink(file.constData(), (path + "/1/phot" + QStringLiteral("\uFFFD").toUtf8() + ".png").constData()) == 0);
        QVERIFY(::symlink(pictures.constData(), (path + "/2/pictures").constData()) == 0);
    }

    // Gives what is at `path` to another user, links and all.
    void giveAway(const QByteArray& path)
    {
        QVERIFY(::lchown(path.constData(), kOtherUser, kOtherUser) == 0);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const QByteArray& name : rawNamesIn(path))
                giveAway(path + '/' + name);
    }

private slots:
    void initTestCase()
    {
        // linkInASecondProcess works in the temporary folder it was given.
        if (qEnvironmentVariableIsSet("TESSARIN_TEST_LINK_FILE"))
            return;
        temp = QFile::encodeName(home()) + "/temp";
        pictures = QFile::encodeName(home()) + "/pictures";
        elsewhere = QFile::encodeName(home()) + "/elsewhere";
        QVERIFY(makeRawFolder(temp));
        QVERIFY(makeRawFolder(pictures));
        qputenv("TMPDIR", temp);
        file = pictures + "/phot\xFF.png";
        other = pictures + "/other.png";
        QVERIFY(writeRaw(file, "the dropped picture"));
        QVERIFY(writeRaw(other, "another picture"));
        QProcess gone;
        gone.start("/bin/true");
        QVERIFY(gone.waitForStarted(patienceMs));
        dead = gone.processId();
        QVERIFY(gone.waitForFinished(patienceMs));
    }
    void cleanupTestCase()
    {
        removeRaw(pictures);   // a name Qt cannot remove
    }
    void cleanup()
    {
        removeRaw(planted);
        removeRaw(elsewhere);
        planted.clear();
    }

    // The app's folder cleared away (a cleaner of old temporary files) and a folder or
    // link put at its name, holding a link where the app's was, to another picture: the
    // next drop makes a fresh folder of its own, and what was put there stays as it was.
    void aFolderPutAtItsNameIsNotUsed_data()
    {
        QTest::addColumn<QString>("put");
        QTest::newRow("a link to another folder") << "link";
        QTest::newRow("a folder others can enter") << "open";
        QTest::newRow("a folder only its owner can enter") << "closed";
        if (::geteuid() == 0)
            QTest::newRow("another user's folder") << "another user's";
    }
    void aFolderPutAtItsNameIsNotUsed()
    {
        QFETCH(QString, put);
        const QByteArray first = linkForFile();
        checkLink(first);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(linkForFile(), first);
        planted = folderOf(first);
        removeRaw(planted);

        if (put == "link") {
            plantFolder(elsewhere, 0700, insideOf(first));
            QVERIFY(::symlink(elsewhere.constData(), planted.constData()) == 0);
        } else {
            plantFolder(planted, put == "open" ? 0755 : 0700, insideOf(first));
        }
        if (put == "another user's")
            giveAway(planted);
        const QStringList before = tree(planted) + tree(elsewhere);
        // What the app gave out before reaches nothing now, and never what was put there.
        QCOMPARE(readRaw(first), QByteArray());

        const QByteArray second = linkForFile();
        checkLink(second);
        QVERIFY(folderOf(second) != planted);
        QCOMPARE(readRaw(first), QByteArray());
        QCOMPARE(tree(planted) + tree(elsewhere), before);
        QCOMPARE(readRaw(other), QByteArray("another picture"));
    }

    // The app's folder taken away while a batch of files named in other bytes runs (a
    // cleaner of old temporary files), and another user's folder, or a link to a folder,
    // put at its name with other pictures where the app's links were: no file is read
    // through it. Each is read through the app's own folder, or fails with the reason.
    void aFolderPutAtItsNameMidBatchIsNotReadThrough_data()
    {
        QTest::addColumn<QString>("put");
        QTest::newRow("a link to another folder") << "link";
        if (::geteuid() == 0)
            QTest::newRow("another user's folder") << "another user's";
    }
    void aFolderPutAtItsNameMidBatchIsNotReadThrough()
    {
        QFETCH(QString, put);
        Window1* main = startPanels();
        const auto stop = qScopeGuard([] {
            Jobs::setStepWatcher(nullptr);
            Jobs::setWorkerLimit(0);
            stopPanels();
        });
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), QString("1"));
        const QByteArray folder = pictures + "/batch";
        QVERIFY(makeRawFolder(folder));
        const auto sources = qScopeGuard([&folder] { removeRaw(folder); });
        const QList<QColor> colours{QColor(40, 120, 200), QColor(30, 160, 60), QColor(200, 200, 40), QColor(120, 40, 160)};
        const QColor decoy(250, 20, 20);
        QList<QByteArray> files;
        for (qsizetype i = 0; i < colours.size(); ++i) {
            files << folder + '/' + char('a' + i) + "\xFF.png";
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(colours.at(i));
            QVERIFY(writeRawPicture(files.last(), picture));
        }
        makeReady('A');
        choose("PopupMenuA1", 10);   // TIFF
        tool('A').tick();
        QVERIFY(tool('A').ready());
        dialogs().clear();

        // Once the first file is in a tool's hands, one at a time.
        Jobs::setWorkerLimit(1);
        QStringList before;
        Jobs::setStepWatcher([&](qint64) {
            if (!planted.isEmpty())
                return;
            planted = runFolder();
            QVERIFY(!planted.isEmpty());
            const QByteArray putAt = put == "link" ? elsewhere : planted;
            QList<QByteArray> layout;
            for (const QByteArray& place : rawNamesIn(planted))
                for (const QByteArray& name : rawNamesIn(planted + '/' + place))
                    layout << '/' + place + '/' + name;
            removeRaw(planted);
            QImage other(64, 64, QImage::Format_RGB32);
            other.fill(decoy);
            QVERIFY(makeRawFolder(putAt));
            for (const QByteArray& inside : layout) {
                QVERIFY(makeRawFolder(putAt + inside.left(inside.lastIndexOf('/'))));
                QVERIFY(writeRawPicture(putAt + inside, other));
            }
            if (put == "link")
                QVERIFY(::symlink(elsewhere.constData(), planted.constData()) == 0);
            else
                giveAway(planted);
            before = tree(planted) + tree(elsewhere);
        });
        QVERIFY(dropAndRun(tool('A').canvas, *rawFileDrag(files)));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!planted.isEmpty());
        QVERIFY(before.size() > files.size());
        QCOMPARE(tree(planted) + tree(elsewhere), before);

        // Each file's output is its own picture, or the file failed: the first may have been
        // read before the folder went, the others were not.
        const QString message = dialogs().messages.value(0);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = QChar(char16_t(u'a' + i)) + QStringLiteral("\uFFFD");
            const QImage written = platform::readPicture(QFile::decodeName(folder) + '/' + name + "_x.tif");
            if (!written.isNull())
                QCOMPARE(written.pixelColor(10, 10), colours.at(i));
            const QString line = '\n' + name + ".png: ";
            QVERIFY2(written.isNull() == message.contains(line), qPrintable(message));
            if (i > 0)
                QVERIFY2(message.contains(line + "the link Tessarin read it by was taken from the temporary folder: "
                                                 "drop it again"),
                         qPrintable(message));
        }
        QCOMPARE(dialogs().messages.size(), 1);
    }

    // A link in the app's own folder that no longer points at the file, or whose numbered
    // folder is no longer a folder of the app's, is left alone and a new one made.
    void aLinkChangedInItsFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("pointing at another picture") << "other";
        QTest::newRow("removed") << "removed";
        QTest::newRow("its folder a link to another holding the same link") << "folder";
    }
    void aLinkChangedInItsFolderIsNotUsed()
    {
        QFETCH(QString, change);
        const QByteArray first = linkForFile();
        checkLink(first);
        if (QTest::currentTestFailed())
            return;
        const QByteArray place = first.left(first.lastIndexOf('/'));
        QVERIFY(::unlink(first.constData()) == 0);
        if (change == "other") {
            QVERIFY(::symlink(other.constData(), first.constData()) == 0);
        } else if (change == "folder") {
            QVERIFY(::rmdir(place.constData()) == 0);
            QVERIFY(makeRawFolder(elsewhere));
            QVERIFY(::symlink(file.constData(), (elsewhere + first.mid(place.size())).constData()) == 0);
            QVERIFY(::symlink(elsewhere.constData(), place.constData()) == 0);
        }
        const QStringList before = tree(place) + tree(elsewhere);

        const QByteArray second = linkForFile();
        checkLink(second);
        QVERIFY(second != first);
        QCOMPARE(folderOf(second), folderOf(first));
        QCOMPARE(tree(place) + tree(elsewhere), before);
    }

    // What a run that could not end as it should left in the temporary folder goes at the
    // next start: only a folder of this user named for a process that is gone, its links
    // removed, never followed.
    void whatAGoneRunLeftIsRemoved_data()
    {
        QTest::addColumn<QString>("name");   // <gone>: the gone process, <this>: this one
        QTest::addColumn<QString>("put");    // a folder as a run leaves it, or a link to one
        QTest::addColumn<bool>("removed");
        QTest::newRow("a gone run's") << "tessarin-<host>-<gone>-a1B2c3" << "folder" << true;
        QTest::newRow("this run's") << "tessarin-<host>-<this>-a1B2c3" << "folder" << false;
        QTest::newRow("process 1's") << "tessarin-<host>-1-a1B2c3" << "folder" << false;
        QTest::newRow("a link named as a gone run's") << "tessarin-<host>-<gone>-d4E5f6" << "link" << false;
        QTest::newRow("another name") << "tessarin-<host>-<gone>" << "folder" << false;
        QTest::newRow("another computer's") << "tessarin-elsewhere.example-<gone>-a1B2c3" << "folder" << false;
        QTest::newRow("another computer's, named as this one after a dash")
            << "tessarin-x-<host>-<gone>-a1B2c3" << "folder" << false;
        // Folders named before the computer's name was in them: judged as this computer's.
        QTest::newRow("a gone run's, no computer named") << "tessarin-<gone>-a1B2c3" << "folder" << true;
        QTest::newRow("this run's, no computer named") << "tessarin-<this>-a1B2c3" << "folder" << false;
        QTest::newRow("process 1's, no computer named") << "tessarin-1-a1B2c3" << "folder" << false;
        if (::geteuid() == 0)
            QTest::newRow("another user's, of a gone run") << "tessarin-<host>-<gone>-g7H8i9" << "another user's" << false;
    }
    void whatAGoneRunLeftIsRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, put);
        QFETCH(bool, removed);
        name.replace("<gone>", QString::number(dead)).replace("<this>", QString::number(::getpid()));
        planted = temp + '/' + QFile::encodeName(name.replace("<host>", QString::fromLatin1(hostName())));
        if (put == "link") {
            plantRun(elsewhere);
            QVERIFY(::symlink(elsewhere.constData(), planted.constData()) == 0);
        } else {
            plantRun(planted);
        }
        if (put == "another user's")
            giveAway(planted);
        const QStringList before = tree(planted);
        const QStringList outside = tree(pictures) + tree(elsewhere);

        platform::DroppedFiles::removeGoneRuns();
        QCOMPARE(tree(planted), removed ? QStringList() : before);
        QCOMPARE(tree(pictures) + tree(elsewhere), outside);
        QCOMPARE(readRaw(file), QByteArray("the dropped picture"));
    }

    // A run's folder goes when it ends; a killed run's at the next start.
    void theFolderGoesWithTheRun_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("ended") << false;
        QTest::newRow("killed") << true;
    }
    void theFolderGoesWithTheRun()
    {
        QFETCH(bool, killed);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARIN_TEST_LINK_FILE", QString::fromLatin1(file.toPercentEncoding("/")));
        if (killed)
            environment.insert("TESSARIN_TEST_KILL", "1");
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(), {"linkInASecondProcess"});
        QVERIFY(run.waitForStarted(patienceMs));
        const QByteArray runner = QByteArray::number(run.processId());
        QVERIFY(run.waitForFinished(patienceMs));
        QCOMPARE(run.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);
        const QByteArray out = run.readAllStandardOutput();
        const qsizetype at = out.indexOf("link: ");
        QVERIFY2(at >= 0, out.constData());
        const QList<QByteArray> said = out.mid(at + 6, out.indexOf('\n', at) - at - 6).split(' ');
        QCOMPARE(said.size(), 2);
        const QByteArray folder = said.at(1);
        QVERIFY2(folder.startsWith(namedFor(runner)), folder.constData());
        if (killed) {
            QCOMPARE(linkTarget(folder + insideOf(said.at(0))), file);
            platform::DroppedFiles::removeGoneRuns();
        }
        QCOMPARE(tree(folder), QStringList());
        QCOMPARE(readRaw(file), QByteArray("the dropped picture"));
    }

    // One side of theFolderGoesWithTheRun, run in a process of its own.
    void linkInASecondProcess()
    {
        const QByteArray dropped = QByteArray::fromPercentEncoding(qgetenv("TESSARIN_TEST_LINK_FILE"));
        if (dropped.isEmpty())
            QSKIP("only run by theFolderGoesWithTheRun");
        // The link, and its folder by name: its path leads through this process.
        const QByteArray link = QFile::encodeName(platform::DroppedFiles::path(urlOf(dropped)));
        std::printf("link: %s %s\n", link.constData(), folderOf(link).constData());
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("TESSARIN_TEST_KILL"))
            ::kill(::getpid(), SIGKILL);
    }
};

TESSARIN_TEST_MAIN(TestPrivateLinks)
#include "test_private_links.moc"
