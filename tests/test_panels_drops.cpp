// The drop areas of the main window's tools: what each accepts, the two gates with their
// beep, the per-file loop with each tool's size rule and messages, the completion sound,
// the batch's failure message, drops during a batch and a window closed mid-batch.
// Files are generated image files, dropped the way a file manager drops them.
#include "support/Drops.h"
#include "support/HeldReads.h"
#include "support/PanelsFixture.h"
#include "support/PanelsSetup.h"

#include "app/FileTypes.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <Magick++.h>
#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <functional>

#include <sys/stat.h>

using namespace testsupport;
using namespace panelstest;

namespace {

QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::yellow);
    return image;
}

// Writes a picture of the given size; the file's extension picks the format.
QString picture(const QString& name, int width, int height)
{
    const QString path = QDir(home()).filePath(QStringLiteral("pictures/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString ext = QFileInfo(name).suffix().toLower();
    const QImage image = sample(width, height);
    if (ext == "pdf") {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 50, 50), Qt::red);
    } else if (ext == "psd" || ext == "tga" || ext == "jp2" || ext == "pct" || ext == "gif") {
        platform::ensureMagickReady();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Magick::Image m(Magick::Blob(png.constData(), size_t(png.size())));
        m.magick(ext == "pct" ? "PICT" : ext.toUpper().toStdString());
        try {
            m.write(path.toStdString());
        } catch (const Magick::Exception&) {
            return QString();   // this ImageMagick can't write the format
        }
    } else {
        image.save(path);
    }
    return path;
}

// A file of an image type that holds no picture.
QString garbage(const QString& name)
{
    const QString path = QDir(home()).filePath(QStringLiteral("pictures/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeAll(path, "this is no picture at all");
    return path;
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

class TestPanelsDrops : public QObject {
    Q_OBJECT
private:
    Window1* main = nullptr;

    // What the export of a tool saw each time it was pushed.
    struct Push {
        QChar letter;
        QString file;
        QSize size;
        bool decoded;
    };
    QList<Push> pushes;
    QStringList failing;                 // file names the stand-in can't write
    std::function<void()> duringExport;  // runs once, inside the next push

    // Puts a stand-in in place of a tool's export: it records the push and "writes" the
    // file (sets the tool's completion flag) unless the file is listed as failing.
    void standIn(QChar letter)
    {
        const Tool t = tool(letter);
        QObject::disconnect(t.exportButton, &QAbstractButton::clicked, main, nullptr);
        connect(t.exportButton, &QAbstractButton::clicked, this, [this, letter] {
            const Tool t = tool(letter);
            pushes.push_back({letter, *t.fileInHand, main->p.size(), main->p.isDecoded()});
            if (failing.contains(nameOf(*t.fileInHand)))
                Batch::fail(*t.fileInHand, QStringLiteral("the disk is full"));
            else
                *t.complete = true;
            if (duringExport)
                std::exchange(duringExport, nullptr)();
        });
    }

    QStringList pushedNames(QChar letter = QChar()) const
    {
        QStringList names;
        for (const Push& p : pushes)
            if (letter.isNull() || p.letter == letter)
                names << nameOf(p.file);
        return names;
    }

    void soundOn(bool on) { WindowP::instance().EditFieldA4->setText(on ? "1" : "0"); }

private slots:
    void init()
    {
        pushes.clear();
        failing.clear();
        duringExport = nullptr;
        main = startPanels();
        for (QChar letter : kLetters)
            standIn(letter);
        // The preferences were read; the main window's timer says so.
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), QString("1"));
        soundOn(true);
        QVERIFY(App::instance()->MySound1);
    }
    void cleanup()
    {
        stopPanels();
        main = nullptr;
        QVERIFY(!Batch::running());
    }

    // ---- What each area takes.

    void everyAreaTakesImageFilesAndPictures()
    {
        for (QChar letter : kLetters) {
            const Tool t = tool(letter);
            QVERIFY(t.canvas->acceptsPictures());
            QCOMPARE(t.canvas->acceptedFileTypes(), letter == u'J' ? tiffDropTypes() : imageDropTypes());
        }
        QCOMPARE(imageDropTypes().size(), 16);
    }

    void theStandInReplacesTheExport()
    {
        const int before = main->eventsHandled();
        main->ExportButtonA1->push();
        QCOMPARE(main->eventsHandled(), before);
        QCOMPARE(pushes.size(), 1);
    }

    void xTiffTakesTiffOnly()
    {
        makeReady('J');
        const QString png = picture("flat.png", 8, 8);
        const QString tif = picture("pages.tif", 8, 8);
        QVERIFY(!dropFiles(main->CanvasJ1, {png}));
        QVERIFY(dropFiles(main->CanvasJ1, {png, tif}));
        QCOMPARE(pushedNames(), QStringList{"pages.tif"});
        // The other areas take PNG files, and not text files.
        makeReady('A');
        const QString text = QDir(home()).filePath("notes.txt");
        writeAll(text, "x");
        QVERIFY(!dropFiles(main->CanvasA1, {text}));
        QVERIFY(dropFiles(main->CanvasA1, {text, png}));
        QCOMPARE(pushedNames('A'), QStringList{"flat.png"});
    }

    // A file whose extension no registered type has is known by its content; a known
    // extension still decides.
    void filesAreKnownByContentWhereTheNameDoesNotTell()
    {
        const QString png = picture("flat.png", 8, 8), tif = picture("pages.tif", 8, 8);
        const QString folder = QFileInfo(png).absolutePath();
        for (const auto& [from, to] : {std::pair{png, "Logo"}, {png, "scan.0"}, {tif, "pages"}, {tif, "pages.png"}})
            QVERIFY(QFile::copy(from, folder + "/" + to));
        const QString text = folder + "/notes";
        writeAll(text, "a shopping list\n");
        makeReady('A');
        QVERIFY(!dropFiles(main->CanvasA1, {text}));
        QVERIFY(dropFiles(main->CanvasA1, {folder + "/Logo", text, folder + "/scan.0"}));
        QCOMPARE(pushedNames('A'), (QStringList{"Logo", "scan.0"}));
        makeReady('J');
        QVERIFY(!dropFiles(main->CanvasJ1, {folder + "/pages.png"}));
        QVERIFY(dropFiles(main->CanvasJ1, {folder + "/pages"}));
        QCOMPARE(pushedNames('J'), QStringList{"pages"});
    }

    // ---- The gates.

    void aDropBeforeThePreferencesWereReadBeeps_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::newRow("never set") << "";
        QTest::newRow("not read") << "0";
    }
    void aDropBeforeThePreferencesWereReadBeeps()
    {
        QFETCH(QString, flag);
        const QString png = picture("a.png", 8, 8);
        for (QChar letter : QStringLiteral("ABCFGHK")) {
            dialogs().clear();
            makeReady(letter);
            main->MasterField1->setText(flag);
            *tool(letter).complete = true;
            QVERIFY(dropFiles(tool(letter).canvas, {png}));
            QCOMPARE(dialogs().beeps, 1);
            QVERIFY(pushes.isEmpty());
            QVERIFY(*tool(letter).complete);
            QVERIFY(tool(letter).fileInHand->isEmpty());
            QVERIFY(dialogs().sounds.isEmpty() && dialogs().messages.isEmpty());
        }
    }

    void aDropOnAToolThatIsNoLongerReadyBeeps_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("field");   // emptied after the last tick
        QTest::newRow("Format") << QChar('A') << "SurfixFieldA1";
        QTest::newRow("Resize") << QChar('B') << "SizeFieldB2";
        QTest::newRow("Flip/Rotate") << QChar('C') << "RotateFieldC1";
        QTest::newRow("Icon128") << QChar('G') << "IconFieldG1";
        QTest::newRow("Icon512") << QChar('H') << "IconFieldH1";
        QTest::newRow("FavIcon") << QChar('K') << "IconFieldK1";
        QTest::newRow("xTiff") << QChar('J') << "FolderFieldJ1";
    }
    void aDropOnAToolThatIsNoLongerReadyBeeps()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, field);
        const Tool t = tool(letter);
        makeReady(letter);
        QVERIFY(t.ready() && t.canvas->isEnabled());
        // Changed since the last tick: the drop judges the options as they are now.
        control<QLineEdit>(field)->blockSignals(true);
        control<QLineEdit>(field)->setText(QString());
        control<QLineEdit>(field)->blockSignals(false);
        QVERIFY(t.ready());
        *t.complete = true;
        QVERIFY(dropFiles(t.canvas, {picture("a.tif", 8, 8)}));
        QCOMPARE(dialogs().beeps, 1);
        QVERIFY(pushes.isEmpty());
        QVERIFY(*t.complete);
        QVERIFY(!t.ready());
        // Now the area is closed: a drag is not even offered to it.
        QVERIFY(!t.canvas->isEnabled());
        const int before = main->eventsHandled();
        QVERIFY(!dropFiles(t.canvas, {picture("a.tif", 8, 8)}));
        QCOMPARE(main->eventsHandled(), before);
        QCOMPARE(dialogs().beeps, 1);
    }

    void aDropBeforeTheFirstTickIsJudgedAtOnce()
    {
        // The flag is "" until the first tick; the drop runs the check itself.
        main->ReadyFieldF1->setText(QString());
        main->CanvasF1_DropObject({QUrl::fromLocalFile(picture("sq.png", 512, 512))});
        QCOMPARE(dialogs().beeps, 1);
        QCOMPARE(main->ReadyFieldF1->text(), QString("0"));
        choose("PopupMenuF1", 6);
        main->ReadyFieldF1->setText(QString());
        main->CanvasF1_DropObject({QUrl::fromLocalFile(picture("sq.png", 512, 512))});
        QCOMPARE(dialogs().beeps, 1);
        QCOMPARE(pushedNames('F'), QStringList{"sq.png"});
    }

    void aPictureWithoutAFileDoesNothing()
    {
        makeReady('A');
        main->CompleteA = true;
        QMimeData mime;
        mime.setImageData(sample(16, 16));
        QVERIFY(dropAndRun(main->CanvasA1, mime));
        QCOMPARE(dialogs().beeps, 0);
        QVERIFY(pushes.isEmpty());
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(main->CompleteA);
    }

    // ---- The loops.

    void everyReadableFileIsExportedInDropOrder_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::newRow("Format") << QChar('A');
        QTest::newRow("Flip/Rotate") << QChar('C');
    }
    void everyReadableFileIsExportedInDropOrder()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        makeReady(letter);
        const QString first = picture("first.png", 300, 200);
        const QString broken = garbage("second.png");
        const QString third = picture("third.jpg", 40, 30);
        QVERIFY(dropFiles(t.canvas, {first, broken, third}));
        QCOMPARE(pushedNames(letter), (QStringList{"first.png", "third.jpg"}));
        QCOMPARE(pushes.at(0).size, QSize(300, 200));
        QCOMPARE(pushes.at(1).size, QSize(40, 30));
        // The size comes from the header: nobody decoded a pixel.
        QVERIFY(!pushes.at(0).decoded && !pushes.at(1).decoded);
        QVERIFY(!main->p.isDecoded());
        QCOMPARE(dialogs().beeps, 0);
        // The file that holds no picture is named, not passed over in silence.
        QCOMPARE(dialogs().messages,
                 QStringList{"1 file could not be written:\n\nsecond.png: no picture that can be read in it"});
        QCOMPARE(dialogs().sounds.size(), 1);
        QCOMPARE(dialogs().sounds.constFirst(), App::instance()->MySound1->path());
        QCOMPARE(*t.fileInHand, third);

        // The last file taken stays in hand, exported or not.
        dialogs().clear();
        QVERIFY(dropFiles(t.canvas, {first, broken}));
        QCOMPARE(*t.fileInHand, broken);
        QVERIFY(main->p.isNull());
        QCOMPARE(main->p.path(), broken);
    }

    void resizeTakesPicturesAtLeastAsLargeAsAsked()
    {
        makeReady('B');
        setText("SizeFieldB1", "800");
        setText("SizeFieldB2", "600");
        tool('B').tick();
        const QStringList files = {picture("large.png", 1024, 768), picture("small.png", 640, 480),
                                   picture("exact.png", 800, 600), picture("wide.png", 900, 500)};
        QVERIFY(dropFiles(main->CanvasB1, files));
        QCOMPARE(pushedNames('B'), (QStringList{"large.png", "exact.png"}));
        // The files left out are named as not made, with the sizes asked for.
        QCOMPARE(dialogs().messages, QStringList{"2 files were not made:\n\nsmall.png: smaller than 800 x 600\n"
                                                 "wide.png: smaller than 800 x 600"});
        QCOMPARE(dialogs().beeps, 0);
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(main->CompleteB);
    }

    void resizeReadsTheSizesAgainForEveryFile()
    {
        makeReady('B');
        setText("SizeFieldB1", "100");
        setText("SizeFieldB2", "100");
        tool('B').tick();
        // The user asks for more while the first file is exported.
        duringExport = [] { setText("SizeFieldB1", "2000"); };
        QVERIFY(dropFiles(main->CanvasB1, {picture("one.png", 200, 200), picture("two.png", 200, 200)}));
        QCOMPARE(pushedNames('B'), QStringList{"one.png"});
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, {"two.png: smaller than 2000 x 100"})});
    }

    void squareToolsTakeOneFileOfTheirSize_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("exported");
        QTest::addColumn<QString>("message");
        const QString not512 = "'dropped.png' is not a 512-pixel square-ratio image.";
        const QString not128 = "'dropped.png' is not a 128-pixel square-ratio image.";
        QTest::newRow("Sqr512, 512") << QChar('F') << 512 << 512 << true << "";
        QTest::newRow("Sqr512, 512x511") << QChar('F') << 512 << 511 << false << not512;
        QTest::newRow("Sqr512, 128") << QChar('F') << 128 << 128 << false << not512;
        QTest::newRow("Icon128, 128") << QChar('G') << 128 << 128 << true << "";
        QTest::newRow("Icon128, 512") << QChar('G') << 512 << 512 << false << not128;
        QTest::newRow("Icon512, 512") << QChar('H') << 512 << 512 << true << "";
        QTest::newRow("Icon512, 511x512") << QChar('H') << 511 << 512 << false << not512;
        QTest::newRow("Icon512, unreadable")
            << QChar('H') << 0 << 0 << false
            << "1 file could not be written:\n\ndropped.png: no picture that can be read in it";
    }
    void squareToolsTakeOneFileOfTheirSize()
    {
        QFETCH(QChar, letter);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, exported);
        QFETCH(QString, message);
        const Tool t = tool(letter);
        makeReady(letter);
        const QString first = width ? picture("dropped.png", width, height) : garbage("dropped.png");
        const QString second = picture("second.png", width ? width : 512, height ? height : 512);
        QVERIFY(dropFiles(t.canvas, {first, second}));
        // The first file only, whatever else came with it.
        QCOMPARE(pushedNames(), exported ? QStringList{"dropped.png"} : QStringList());
        QCOMPARE(dialogs().messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(dialogs().sounds.size(), exported ? 1 : 0);
        QCOMPARE(dialogs().beeps, 0);
        QCOMPARE(*t.fileInHand, first);
        QVERIFY(!*t.complete || exported);
    }

    // A beep for each picture FavIcon cannot use, and each named with why in the batch's
    // message: a machine without sound hears no beep.
    void favIconBeepsForEachPictureItCannotUse()
    {
        makeReady('K');
        const QStringList files = {picture("s16.png", 16, 16), picture("s15.png", 15, 15),
                                   picture("r32x16.png", 32, 16), garbage("broken.png"),
                                   picture("s48.bmp", 48, 48), picture("r8x20.png", 8, 20)};
        QVERIFY(dropFiles(main->CanvasK1, files));
        QCOMPARE(pushedNames('K'), (QStringList{"s16.png", "s48.bmp"}));
        QCOMPARE(dialogs().beeps, 3);   // none for the file that is no picture
        // The file that is no picture failed; the others were left out.
        QCOMPARE(dialogs().messages, QStringList{"1 file could not be written:\n\n"
                                                 "broken.png: no picture that can be read in it\n\n"
                                                 "3 files were not made:\n\n"
                                                 "s15.png: smaller than 16 x 16\nr32x16.png: not square\n"
                                                 "r8x20.png: smaller than 16 x 16"});
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(main->CompleteK);

        // None it can use: the beeps and the message, no sound, not complete.
        dialogs().clear();
        QVERIFY(dropFiles(main->CanvasK1, {files.at(2)}));
        QCOMPARE(dialogs().beeps, 1);
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, {"r32x16.png: not square"})});
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(!main->CompleteK);
    }

    void xTiffExportsTheFirstTiffWhateverItHolds()
    {
        makeReady('J');
        QVERIFY(dropFiles(main->CanvasJ1, {garbage("broken.tif"), picture("pages.tiff", 3, 7)}));
        QCOMPARE(pushedNames('J'), QStringList{"broken.tif"});
        pushes.clear();
        QVERIFY(dropFiles(main->CanvasJ1, {picture("pages.tiff", 3, 7), picture("more.tif", 9, 9)}));
        QCOMPARE(pushedNames('J'), QStringList{"pages.tiff"});
        QCOMPARE(pushes.at(0).size, QSize(3, 7));
    }

    void everyKindIsMeasuredWithoutDecoding_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.tif", "p.gif", "p.psd", "p.tga", "p.jp2", "p.pct", "p.pdf"})
            QTest::newRow(name) << QString(name);
    }
    void everyKindIsMeasuredWithoutDecoding()
    {
        QFETCH(QString, name);
        makeReady('A');
        const QString file = picture(name, 120, 90);
        if (file.isEmpty() || !QFileInfo::exists(file))
            QSKIP("ImageMagick here writes no such file");
        QVERIFY(dropFiles(main->CanvasA1, {file}));
        QCOMPARE(pushedNames('A'), QStringList{name});
        QCOMPARE(pushes.at(0).size, QSize(120, 90));
        QVERIFY(!pushes.at(0).decoded);
        // A tool that draws gets the pixels when it asks.
        QCOMPARE(main->p.image().size(), QSize(120, 90));
        QVERIFY(main->p.isDecoded());
    }

    // ---- The completion sound and the failure message.

    void theSoundSaysAFileWasWritten()
    {
        makeReady('A');
        const QString good = picture("good.png", 10, 10);
        const QString bad = picture("bad.png", 10, 10);
        failing << "bad.png";

        // No file was written.
        QVERIFY(dropFiles(main->CanvasA1, {garbage("none.png")}));
        QVERIFY(dialogs().sounds.isEmpty());
        dialogs().clear();
        // One written: one sound.
        QVERIFY(dropFiles(main->CanvasA1, {good}));
        QCOMPARE(dialogs().sounds.size(), 1);
        // The next batch starts from nothing: its failure doesn't sound again.
        QVERIFY(dropFiles(main->CanvasA1, {bad}));
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(!main->CompleteA);
        QCOMPARE(dialogs().messages.size(), 1);
        // With the preference off, nothing sounds.
        soundOn(false);
        QVERIFY(dropFiles(main->CanvasA1, {good}));
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(main->CompleteA);
    }

    void failuresEndTheBatchWithOneMessage()
    {
        makeReady('C');
        failing << "one.png" << "three.png";
        const QStringList files = {picture("one.png", 10, 10), picture("two.png", 10, 10),
                                   picture("three.png", 10, 10)};
        QVERIFY(dropFiles(main->CanvasC1, files));
        // The batch went on after the first failure.
        QCOMPARE(pushedNames('C'), (QStringList{"one.png", "two.png", "three.png"}));
        QCOMPARE(dialogs().messages,
                 QStringList{"2 files could not be written:\n\none.png: the disk is full\nthree.png: the disk is full"});
        QCOMPARE(dialogs().sounds.size(), 1);
        // The next batch starts with a clean list.
        failing.clear();
        dialogs().clear();
        QVERIFY(dropFiles(main->CanvasC1, files));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void failureMessageText()
    {
        QCOMPARE(Batch::failureMessage({"a.png: the output folder does not exist: /x"}),
                 QString("1 file could not be written:\n\na.png: the output folder does not exist: /x"));
        QCOMPARE(Batch::failureMessage({"a.png: one", "b.png: two", "c.png: three"}),
                 QString("3 files could not be written:\n\na.png: one\nb.png: two\nc.png: three"));
        // Failures are recorded by file name.
        QVERIFY(Batch::begin());
        Batch::fail(QDir(home()).filePath("deep/in/x.tif"), "why");
        // A name with a line end still takes one line.
        Batch::fail(QDir(home()).filePath("two\nlines.png"), "why");
        QCOMPARE(Batch::failures(), (QStringList{"x.tif: why", "two?lines.png: why"}));
        Batch::end();
        QCOMPARE(dialogs().messages, QStringList{"2 files could not be written:\n\nx.tif: why\ntwo?lines.png: why"});
        QVERIFY(Batch::failures().isEmpty());
    }

    // Files left out by a tool's size rule are said as not made, apart from the failures,
    // which come first; the whole message shows at most 20 of their lines, each part
    // saying how many more of its own, with both whole lists as the details.
    void closingMessageText_data()
    {
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        const auto numbered = [](const char* name, int count) {
            QStringList lines;
            for (int i = 1; i <= count; ++i)
                lines << QStringLiteral("%1%2.png: why").arg(QLatin1String(name)).arg(i);
            return lines;
        };
        QTest::newRow("one failure") << QStringList{"a.png: the disk is full"} << QStringList()
                                     << "1 file could not be written:\n\na.png: the disk is full" << QString();
        QTest::newRow("one file not made") << QStringList() << QStringList{"small.png: smaller than 1200 x 1600"}
                                           << "1 file was not made:\n\nsmall.png: smaller than 1200 x 1600" << QString();
        QTest::newRow("files not made")
            << QStringList() << QStringList{"wide.png: not square", "tiny.png: smaller than 16 x 16"}
            << "2 files were not made:\n\nwide.png: not square\ntiny.png: smaller than 16 x 16" << QString();
        QTest::newRow("both") << QStringList{"b.png: no picture that can be read in it"}
                              << QStringList{"wide.png: not square", "tiny.png: smaller than 16 x 16"}
                              << "1 file could not be written:\n\nb.png: no picture that can be read in it\n\n"
                                 "2 files were not made:\n\nwide.png: not square\ntiny.png: smaller than 16 x 16"
                              << QString();
        QTest::newRow("both, 20 lines")
            << numbered("f", 15) << numbered("n", 5)
            << "15 files could not be written:\n\n" + numbered("f", 15).join('\n') + "\n\n5 files were not made:\n\n"
                   + numbered("n", 5).join('\n')
            << QString();
        QTest::newRow("25 not made") << QStringList() << numbered("n", 25)
                                     << "25 files were not made:\n\n" + numbered("n", 20).join('\n') + "\nand 5 more"
                                     << numbered("n", 25).join('\n');
        QTest::newRow("both, past 20 lines")
            << numbered("f", 25) << numbered("n", 3)
            << "25 files could not be written:\n\n" + numbered("f", 19).join('\n')
                   + "\nand 6 more\n\n3 files were not made:\n\nn1.png: why\nand 2 more"
            << "25 files could not be written:\n\n" + numbered("f", 25).join('\n') + "\n\n3 files were not made:\n\n"
                   + numbered("n", 3).join('\n');
        QTest::newRow("both, the files not made past 20")
            << numbered("f", 2) << numbered("n", 30)
            << "2 files could not be written:\n\nf1.png: why\nf2.png: why\n\n30 files were not made:\n\n"
                   + numbered("n", 18).join('\n') + "\nand 12 more"
            << "2 files could not be written:\n\nf1.png: why\nf2.png: why\n\n30 files were not made:\n\n"
                   + numbered("n", 30).join('\n');
    }
    void closingMessageText()
    {
        QFETCH(QStringList, failed);
        QFETCH(QStringList, leftOut);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QCOMPARE(Batch::closingMessage(failed, leftOut), message);
        QCOMPARE(Batch::closingDetails(failed, leftOut), details);
        if (leftOut.isEmpty())
            QCOMPARE(Batch::failureMessage(failed), message);

        // A batch's own end, the files of both kinds dropped in turn.
        QVERIFY(Batch::begin());
        const auto pathOf = [](const QString& line) { return QDir(home()).filePath(line.section(':', 0, 0)); };
        for (qsizetype i = 0; i < std::max(failed.size(), leftOut.size()); ++i) {
            if (i < failed.size()) {
                Batch::nextFile();
                Batch::fail(pathOf(failed[i]), failed[i].section(": ", 1));
            }
            if (i < leftOut.size()) {
                Batch::nextFile();
                Batch::leaveOut(pathOf(leftOut[i]), leftOut[i].section(": ", 1));
            }
        }
        QCOMPARE(Batch::failures().size(), failed.size());
        QCOMPARE(Batch::leftOut().size(), leftOut.size());
        Batch::end();
        QCOMPARE(dialogs().messages, QStringList{message});
        QCOMPARE(dialogs().details, details.isEmpty() ? QStringList() : QStringList{details});
        QVERIFY(Batch::failures().isEmpty() && Batch::leftOut().isEmpty());
    }

    void longFailureListsShowTheirHead()
    {
        QStringList lines;
        for (int i = 1; i <= 25; ++i)
            lines << QStringLiteral("f%1.png: why").arg(i);
        const QString text = Batch::failureMessage(lines);
        QVERIFY(text.startsWith("25 files could not be written:\n\nf1.png: why\n"));
        QVERIFY(text.endsWith("\nf20.png: why\nand 5 more"));
        QCOMPARE(text.count('\n'), 2 + 20);
        QCOMPARE(Batch::failureDetails(lines), lines.join('\n'));
        QCOMPARE(Batch::failureDetails(lines.mid(0, 20)), QString());
        // A batch's message carries the whole list as its details.
        QVERIFY(Batch::begin());
        for (const QString& line : lines)
            Batch::fail(QDir(home()).filePath(line.section(':', 0, 0)), "why");
        Batch::end();
        QCOMPARE(dialogs().messages, QStringList{text});
        QCOMPARE(dialogs().details, QStringList{lines.join('\n')});
    }

    void filesWithoutAPictureAreNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << "empty" << "the file is empty";
        QTest::newRow("gone before its turn") << "gone" << "the file is gone";
        QTest::newRow("a pipe") << "pipe" << "not a file";
        QTest::newRow("damaged") << "damaged" << "no picture that can be read in it";
    }
    void filesWithoutAPictureAreNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        makeReady('A');
        const QString path = QDir(home()).filePath("pictures/odd.png");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (kind == "empty")
            writeAll(path, "");
        else if (kind == "pipe")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == "damaged")
            writeAll(path, "\x89PNG\r\n\x1a\n broken");
        const QString good = picture("good.png", 10, 10);
        QVERIFY(dropFiles(main->CanvasA1, {path, good}));
        QCOMPARE(pushedNames(), QStringList{"good.png"});
        QCOMPARE(dialogs().messages, QStringList{"1 file could not be written:\n\nodd.png: " + why});
        QCOMPARE(dialogs().sounds.size(), 1);
        QFile::remove(path);
    }

    // ---- One batch at a time.

    // Refused with a beep and a message that names the files not taken, one that does
    // not wait, so that the running batch goes on; the tools still show themselves ready.
    void aDropDuringABatchIsRefused()
    {
        makeReady('A');
        makeReady('B');
        const QString png = picture("p.png", 10, 10);
        QStringList many;
        for (int i = 1; i <= 24; ++i)
            many << picture(QStringLiteral("m%1.png").arg(i), 10, 10);
        duringExport = [this, png, many] {
            QVERIFY(Batch::running());
            QVERIFY(dropFiles(main->CanvasB1, {png}));
            QVERIFY(dropFiles(main->CanvasA1, many));
        };
        QVERIFY(dropFiles(main->CanvasA1, {picture("one.png", 10, 10), picture("two.png", 10, 10)}));
        QCOMPARE(dialogs().beeps, 2);
        QCOMPARE(pushedNames(), (QStringList{"one.png", "two.png"}));
        QCOMPARE(dialogs().sounds.size(), 1);
        QStringList names;
        for (const QString& file : many)
            names << nameOf(file);
        const QString manyRefused = "These files were not taken, because another batch is still running:\n\n"
                                    + names.mid(0, 20).join(u'\n') + "\nand 4 more";
        const QStringList refused{"This file was not taken, because another batch is still running:\n\np.png",
                                  manyRefused};
        QCOMPARE(dialogs().notices, refused);
        QCOMPARE(dialogs().messages, refused);
        QCOMPARE(dialogs().details, QStringList{names.join(u'\n')});
        // Each stays above the window the drop was on.
        QCOMPARE(dialogs().noticeWindows, (QList<QWidget*>{main, main}));
        QVERIFY(tool('A').ready() && tool('B').ready());
        // Once the batch ended, drops are taken again.
        QVERIFY(dropFiles(main->CanvasB1, {png}));
        QCOMPARE(pushedNames('B'), QStringList{"p.png"});
    }

    void closingTheWindowEndsTheBatch()
    {
        makeReady('K');
        failing << "one.png";
        // The window closes while the batch yields after its first file.
        duringExport = [this] { QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection); };
        const QStringList files = {picture("one.png", 16, 16), picture("two.png", 16, 16),
                                   picture("three.png", 16, 16)};
        QVERIFY(dropFiles(main->CanvasK1, files));
        QVERIFY(!main->isVisible());
        QCOMPARE(pushedNames(), QStringList{"one.png"});
        QVERIFY(!Batch::running());
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(dialogs().messages.isEmpty());
        // A later batch runs whole.
        failing.clear();
        main->CanvasK1_DropObject({QUrl::fromLocalFile(files.at(1)), QUrl::fromLocalFile(files.at(2))});
        QCOMPARE(pushedNames(), (QStringList{"one.png", "two.png", "three.png"}));
    }

    // The window closes while the batch waits for a size found off the window's thread (a
    // PDF's, its read held): the batch ends there and nothing of it is pushed, and the read
    // ends once let go.
    void closingTheWindowWhileASizeIsFoundEndsTheBatch()
    {
        makeReady('A');
        const QString pdf = picture("page.pdf", 120, 90);
        const QString png = picture("two.png", 16, 16);
        {
            HeldReads held;
            // Only the wait for that size serves the event loop: the close comes in it.
            QTimer::singleShot(0, main, [this] { main->close(); });
            QVERIFY(dropFiles(main->CanvasA1, {pdf, png}));
            QVERIFY(!main->isVisible());
            QVERIFY(!Batch::running());
        }
        QVERIFY(Jobs::waitForDrawing(patienceMs));
        QVERIFY(pushes.isEmpty());
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(dialogs().sounds.isEmpty());
    }
};

TESSARIN_TEST_MAIN(TestPanelsDrops)
#include "test_panels_drops.moc"
