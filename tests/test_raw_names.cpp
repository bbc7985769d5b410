// Files whose names on disk are not UTF-8, dropped on the main window's tools: each is
// read as the file system names it and converted, its outputs land in its own folder
// named after it (the bytes Qt cannot read replaced), the file itself untouched; a
// folder whose own name is not UTF-8 cannot hold "Same as file" outputs.
#include "support/Drops.h"
#include "support/Namespaces.h"
#include "support/PanelsSetup.h"
#include "support/RawNames.h"

#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/panels/Batch.h"

#include <QFile>

#include <cstdio>

#include <sys/mount.h>

using namespace testsupport;
using namespace panelstest;

namespace {

const QByteArray kReplaced = QStringLiteral("\uFFFD").toUtf8();

QImage square(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side / 3; ++x)
            image.setPixel(x, y, qRgb(240, 190, 30));
    return image;
}

} // namespace

class TestRawNames : public QObject {
    Q_OBJECT
private:
    Window1* main = nullptr;

private slots:
    void init()
    {
        main = startPanels();
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), QString("1"));
        WindowP::instance().DefaultFieldA2->setText(QString());
    }
    void cleanup()
    {
        removeRaw(QFile::encodeName(QDir(home()).filePath(QStringLiteral("pictures"))));
        stopPanels();
        main = nullptr;
        QVERIFY(!Batch::running());
    }

    void aFileNamedInOtherBytesIsConverted_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("format");
        QTest::addColumn<QList<QByteArray>>("outputs");   // in the file's folder, "~" for the replaced byte
        QTest::addColumn<int>("side");
        const QByteArray name = "phot\xFF.png";
        QTest::newRow("Format, PNG") << name << QChar('A') << 6 << QList<QByteArray>{"phot~_x.png"} << 512;
        QTest::newRow("Format, JPEG") << name << QChar('A') << 3 << QList<QByteArray>{"phot~_x.jpg"} << 512;
        QTest::newRow("Format, TIFF") << name << QChar('A') << 10 << QList<QByteArray>{"phot~_x.tif"} << 512;
        QTest::newRow("Sqr512, PNG") << name << QChar('F') << 6
                                     << QList<QByteArray>{"phot~/phot~_128.png", "phot~/phot~_16.png",
                                                          "phot~/phot~_256.png", "phot~/phot~_32.png",
                                                          "phot~/phot~_48.png"}
                                     << 256;
        // Each replaced byte takes three: the name is cut short to stay within the
        // system's 255 bytes, the extension kept.
        QTest::newRow("a long name") << QByteArray(120, '\xE9') + ".png" << QChar('A') << 6
                                     << QList<QByteArray>{QByteArray(83, '~') + "_x.png"} << 512;
    }
    void aFileNamedInOtherBytesIsConverted()
    {
        QFETCH(QByteArray, name);
        QFETCH(QChar, letter);
        QFETCH(int, format);
        QFETCH(QList<QByteArray>, outputs);
        QFETCH(int, side);
        const QByteArray folder = QFile::encodeName(panelstest::folder(QStringLiteral("pictures")));
        const QByteArray source = folder + '/' + name;
        QVERIFY(writeRawPicture(source, square(512)));
        const QByteArray before = readRaw(source);
        makeReady(letter);
        choose(letter == 'A' ? "PopupMenuA1" : "PopupMenuF1", format);
        if (letter == 'A')
            main->PopupMenuA2->setCurrentIndex(1);   // the JPEG quality, which JPEG needs
        tool(letter).tick();
        QVERIFY(tool(letter).ready());
        dialogs().clear();

        QVERIFY(dropAndRun(tool(letter).canvas, *rawFileDrag({source})));
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(readRaw(source), before);
        QList<QByteArray> expected{name, outputs.first().split('/').first().replace("~", kReplaced)};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(rawNamesIn(folder), expected);
        for (QByteArray output : outputs) {
            output.replace("~", kReplaced);
            const QImage written = platform::readPicture(QFile::decodeName(folder + '/' + output));
            QVERIFY2(!written.isNull(), output.constData());
            if (output.endsWith("_256.png") || outputs.size() == 1)
                QCOMPARE(written.size(), QSize(side, side));
        }
    }

    // The app's links cleared away between two drops (a cleaner of old temporary files):
    // the second drop makes them again.
    void aLinkClearedAwayIsMadeAgain()
    {
        const QByteArray folder = QFile::encodeName(panelstest::folder(QStringLiteral("pictures")));
        const QByteArray source = folder + "/phot\xFF.png";
        QVERIFY(writeRawPicture(source, square(64)));
        const QByteArray output = folder + "/phot" + kReplaced + "_x.png";
        makeReady('A');
        QVERIFY(tool('A').ready());
        QVERIFY(dropAndRun(tool('A').canvas, *rawFileDrag({source})));
        QVERIFY(!readRaw(output).isEmpty());
        const QString link = *tool('A').fileInHand;
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFile::decodeName(source));
        // The app reads the link through its own descriptor of the folder: the folder is
        // taken away by the name that descriptor shows.
        const QString reach = QFileInfo(QFileInfo(link).path()).path();
        QVERIFY(QFileInfo(reach).symLinkTarget().contains(QStringLiteral("/tessarin-")));
        removeRaw(QFile::encodeName(QFileInfo(reach).symLinkTarget()));
        QVERIFY(!QFileInfo::exists(link));
        removeRaw(output);

        QVERIFY(dropAndRun(tool('A').canvas, *rawFileDrag({source})));
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(platform::readPictureSize(QFile::decodeName(output)), QSize(64, 64));
    }

    // A folder named in other bytes: "Same as file" fails the file with its reason and
    // writes nothing; a destination of its own still takes the output.
    void aFolderNamedInOtherBytes_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("Same as file") << 1;
        QTest::newRow("Else") << 2;
    }
    void aFolderNamedInOtherBytes()
    {
        QFETCH(int, choice);
        const QByteArray folder = QFile::encodeName(panelstest::folder(QStringLiteral("pictures"))) + "/sc\xE9" "ans";
        QVERIFY(makeRawFolder(folder));
        const QByteArray source = folder + "/photo.png";
        QVERIFY(writeRawPicture(source, square(64)));
        const QString elsewhere = panelstest::folder(QStringLiteral("else"));
        makeReady('A');
        const Tool t = tool('A');
        t.radios[choice]->setChecked(true);
        t.destField->setText(elsewhere);
        *t.saveItem = elsewhere;
        t.tick();
        QVERIFY(t.ready());
        dialogs().clear();

        QVERIFY(dropAndRun(t.canvas, *rawFileDrag({source})));
        QCOMPARE(rawNamesIn(folder), QList<QByteArray>{"photo.png"});
        if (choice == 1) {
            QCOMPARE(dialogs().messages,
                     QStringList{Batch::failureMessage({"photo.png: the folder's name is not UTF-8"})});
            QCOMPARE(rawNamesIn(QFile::encodeName(elsewhere)), QList<QByteArray>());
        } else {
            QCOMPARE(dialogs().messages, QStringList());
            QCOMPARE(platform::readPictureSize(elsewhere + "/photo_x.png"), QSize(64, 64));
        }
    }

    // Names that are not UTF-8 are read through /proc: where it is missing (a container, a
    // private mount namespace), such a file fails saying so, and a file beside it that has
    // its name as Qt reads it is never read in its place.
    void aNameInOtherBytesWithoutProc_data()
    {
        QTest::addColumn<bool>("namesake");
        QTest::newRow("alone") << false;
        QTest::newRow("beside a file named as Qt reads its name") << true;
    }
    void aNameInOtherBytesWithoutProc()
    {
        QFETCH(bool, namesake);
        const QByteArray folder = QFile::encodeName(panelstest::folder(QStringLiteral("pictures")));
        const QByteArray source = folder + "/phot\xFF.png";
        QVERIFY(writeRawPicture(source, square(64)));
        QList<QByteArray> names{"phot\xFF.png"};
        if (namesake) {
            QVERIFY(writeRawPicture(folder + "/phot" + kReplaced + ".png", square(64)));
            names << "phot" + kReplaced + ".png";
        }
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARIN_TEST_RAW_FILE", QString::fromLatin1(source.toPercentEncoding("/")));
        run.setProcessEnvironment(environment);
        if (!startInNamespaces(run, {"--mount"}, "dropWithoutProcInASecondProcess"))
            QSKIP("no unshare here to go without /proc with");
        QVERIFY(run.waitForFinished(patienceMs));
        const QByteArray out = run.readAllStandardOutput();
        if (!out.contains("dropped\n"))
            QSKIP(qPrintable("no namespace here to go without /proc in: " + out + run.readAllStandardError()));
        const QString expected =
            Batch::failureMessage({QStringLiteral("phot\uFFFD.png: its name is not UTF-8, which needs /proc, missing here")});
        QVERIFY2(out.contains("message: " + expected.toUtf8().toPercentEncoding() + '\n'), out.constData());
        QCOMPARE(out.count("message: "), 1);
        std::sort(names.begin(), names.end());
        QCOMPARE(rawNamesIn(folder), names);
    }
    // One side of aNameInOtherBytesWithoutProc: a drop with /proc covered.
    void dropWithoutProcInASecondProcess()
    {
        const QByteArray source = QByteArray::fromPercentEncoding(qgetenv("TESSARIN_TEST_RAW_FILE"));
        if (source.isEmpty())
            QSKIP("only run by aNameInOtherBytesWithoutProc");
        if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            QSKIP("/proc cannot be covered here");
        makeReady('A');
        tool('A').tick();
        QVERIFY(tool('A').ready());
        dialogs().clear();
        QVERIFY(dropAndRun(tool('A').canvas, *rawFileDrag({source})));
        std::printf("dropped\n");
        for (const QString& message : dialogs().messages)
            std::printf("message: %s\n", message.toUtf8().toPercentEncoding().constData());
        std::fflush(stdout);
    }
};

TESSARIN_TEST_MAIN(TestRawNames)
#include "test_raw_names.moc"
