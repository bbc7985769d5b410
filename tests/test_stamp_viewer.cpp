// The stamp tool's Graphic Viewer: the toolbar's "Stamp" opening it with the palette in
// the main window's place, sample pictures and their size rules, the live preview in
// each corner, resizing, menus and every way of closing it.
#include "support/HangingTool.h"
#include "support/HeaderFixtures.h"
#include "support/HeldReads.h"
#include "support/PictureFiles.h"
#include "support/RawNames.h"
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AuxiliaryWindows.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Window2.h"
#include "mainwindow/Placement.h"
#include "platform/CommandRunner.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"

#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QWindow>

using namespace testsupport;
using namespace stamptest;

namespace {

// Each call goes back to the singleton, so a helper called after a close sees whatever instance
// exists then; the closing tests hold QPointer copies instead, to see the old windows deleted.
Window3a& viewer()
{
    return Window3a::instance();
}

Window3b& palette()
{
    return Window3b::instance();
}

// The viewer's content size in its own Width/Height terms, which the tests compare with sample
// sizes such as 640 x 480 for the empty viewer.
QSize viewerSize()
{
    return {viewer().Width(), viewer().Height()};
}

// Order is the viewer's width and height (fields 1), then the sample's (fields 0). After a 400 x
// 300 sample and a resize by 100 x 50 this gives {"500", "350", "400", "300"}.
QStringList sizeFields()
{
    const Window3b& p = palette();
    return {p.WidthField1->text(), p.HeightField1->text(), p.WidthField0->text(), p.HeightField0->text()};
}

// Where the stamp's black ink lies, whatever the picture under it.
QRect darkBounds(const QImage& picture)
{
    // The united 1 x 1 rectangles stay an empty QRect when no pixel is darker than grey 64, so
    // isEmpty() means "no dark ink at all". Unlike a test against white, this also works on the
    // canvas's own background.
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 64)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The mean difference of the grey levels of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    // Both sides go to RGB32 so pixel() returns comparable values; only a's extent is walked, so b
    // must be at least that large.
    const QImage one = a.convertToFormat(QImage::Format_RGB32), two = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            sum += qAbs(qGray(one.pixel(x, y)) - qGray(two.pixel(x, y)));
    // The result is per pixel on the 0..255 grey scale; the photo test accepts a mean below 1 grey
    // level.
    return sum / (double(one.width()) * one.height());
}

// A picture whose every pixel differs from its neighbours: each way of reducing it gives
// its own pixels.
QImage noise(QSize size)
{
    // A fixed seed gives the same picture on every run, so the saved PNG read back must equal it
    // exactly.
    QImage picture(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step that wraps modulo 2^32 through quint32 arithmetic;
            // neighbouring pixels get unrelated values.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the state become the RGB value, and the alpha byte is forced to
            // opaque.
            picture.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    return picture;
}

// A PNG whose header asks for a picture of this size, and nothing more.
QString writePngHeader(const QString& name, quint32 width, quint32 height)
{
    // The width and height are quint32, so sizes past 65535 a side, such as 70000, can be written
    // into the header.
    const QString path = home() + "/samples/" + name;
    writeAll(path, pngHeaderOnly(width, height));
    return path;
}

} // namespace

class TestStampViewer : public QObject {
    Q_OBJECT
private slots:
    // Placing the main window at (100, 100) fixes where the palette and viewer must open in the
    // opening test. The white 400 x 300 picture is shared by the preview tests.
    void initTestCase()
    {
        startApplicationWithTimersHeld();
        placeWindow(&Window1::instance(), 100, 100);
        writePicture("white.png", {400, 300});
    }
    void cleanupTestCase() { stopApplication(); }
    void init()
    {
        // Each test starts with no recorded messages or beeps and with a freshly opened stamp
        // tool.
        dialogs().clear();
        openStampTool();
    }
    void cleanup()
    {
        // A test that left a window as the menu bar's frontmost would otherwise change the enabled
        // menu items for the next test.
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        closeStampTool();
        Window2::closeWindow();
        // The closed windows are deleted later, so deferred deletions are flushed before exists()
        // is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Window3a::exists() && !Window3b::exists());
        Window1& main = Window1::instance();
        // The main window's fields read "1" while each stamp window is open and must be back at
        // "0" after every kind of close.
        QCOMPARE(main.WinField3a->text(), QString("0"));
        QCOMPARE(main.WinField3b->text(), QString("0"));
        // Opening the stamp tool hides the main window, and the Preferences close leaves it
        // hidden, so it is shown again for the next test.
        if (!main.isVisible())
            main.show();
    }

    // ---- Opening.

    void stampPutsThePaletteAndTheViewerInTheMainWindowsPlace()
    {
        Window1& main = Window1::instance();
        QVERIFY(!main.isVisible());
        Window3b& p = palette();
        Window3a& v = viewer();
        QVERIFY(p.isVisible() && v.isVisible());
        // The palette takes the main window's left edge and stands 62 pixels above its top.
        QCOMPARE(QPoint(p.Left(), p.Top()), QPoint(100, main.Top() - 62));
        // Under the palette, 26 pixels below its bottom edge.
        QCOMPARE(QPoint(v.Left(), v.Top()), QPoint(100, p.Top() + p.Height() + 26));
        // Since the viewer stands 26 below the palette's bottom, this says the palette's content
        // under its menu bar is 125 pixels high.
        QCOMPARE(v.Top() - p.Top() - p.menuBar()->height(), 125 + 26);
        QCOMPARE(main.WinField3a->text(), QString("1"));
        QCOMPARE(main.WinField3b->text(), QString("1"));
        QCOMPARE(v.windowTitle(), QString("Graphic Viewer"));
        QCOMPARE(viewerSize(), QSize(640, 480));
        QCOMPARE(v.Canvas1->geometry(), QRect(0, 0, 640, 480));
        QCOMPARE(v.Canvas1->backdrop(), Resources::Background3a());
        QCOMPARE(v.Canvas1->toolTip(), QString("Drag and drop a sample picture"));
        QCOMPARE(v.Canvas1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(v.Canvas1->acceptedFileTypes(), imageDropTypes());
        QVERIFY(v.Canvas1->acceptsPictures());
        QCOMPARE(sizeFields(), QStringList({"640", "480", "640", "480"}));
        const Qt::WindowFlags flags = v.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The frame adds the same amount to the minimum as to the current size, so the smallest
        // content size is 128 x 128, the smallest sample allowed.
        QCOMPARE(v.minimumSize() - QSize(128, 128), v.size() - QSize(640, 480));
        // The palette's check finds the viewer's sizes for "Normal".
        p.Timer1_Action();
        QVERIFY(p.NormalButton1->isEnabled());
        QCOMPARE(dialogs().beeps, 0);
    }

    // ---- Samples.

    void aSampleMustBeLargeEnough_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        // 128 is allowed on each side. Width is judged before height, so 100 x 100 gets the width
        // message.
        QTest::newRow("128 x 128") << QSize(128, 128) << QString();
        QTest::newRow("127 x 500") << QSize(127, 500)
                                   << QString("A sample image must have at least 128 pixels in width.");
        QTest::newRow("500 x 127") << QSize(500, 127)
                                   << QString("A sample image must have at least 128 pixels in height.");
        QTest::newRow("100 x 100") << QSize(100, 100)
                                   << QString("A sample image must have at least 128 pixels in width.");
        QTest::newRow("720 x 540") << QSize(720, 540) << QString();
        QTest::newRow("300 x 129") << QSize(300, 129) << QString();
    }
    void aSampleMustBeLargeEnough()
    {
        QFETCH(QSize, size);
        QFETCH(QString, message);
        const QString path = writePicture(QStringLiteral("sample-%1x%2.png").arg(size.width()).arg(size.height()),
                                          size, Qt::yellow);
        // Samples are taken before the preferences were read too.
        Window1::instance().MasterField1->setText("0");
        QVERIFY(dropSample({path}));
        Window3a& v = viewer();
        if (message.isEmpty()) {
            QCOMPARE(dialogs().messages, QStringList());
            // An accepted sample becomes the canvas's backdrop and resizes the viewer to it, and
            // both pairs of size fields show its size.
            QCOMPARE(v.sample().size(), size);
            QCOMPARE(v.Canvas1->backdrop(), &v.sample());
            QCOMPARE(viewerSize(), size);
            const QString w = QString::number(size.width()), h = QString::number(size.height());
            QCOMPARE(sizeFields(), QStringList({w, h, w, h}));
            QCOMPARE(v.shownPicture().pixelColor(5, 5), QColor(Qt::yellow));
        } else {
            QCOMPARE(dialogs().messages, QStringList{message});
            // A rejected sample leaves the viewer empty at 640 x 480 with the default background.
            QVERIFY(v.sample().isNull());
            QCOMPARE(v.Canvas1->backdrop(), Resources::Background3a());
            QCOMPARE(viewerSize(), QSize(640, 480));
            QCOMPARE(sizeFields(), QStringList({"640", "480", "640", "480"}));
        }
        dialogs().clear();
    }

    // A sample whose size the window's thread leaves to the read (a PDF's page) is judged
    // when the read answers, with the same words.
    void aSampleSizedByItsReadMustBeLargeEnough_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("300 x 200") << QSize(300, 200) << QString();
        QTest::newRow("127 x 500") << QSize(127, 500)
                                   << QString("A sample image must have at least 128 pixels in width.");
        QTest::newRow("500 x 127") << QSize(500, 127)
                                   << QString("A sample image must have at least 128 pixels in height.");
    }
    void aSampleSizedByItsReadMustBeLargeEnough()
    {
        QFETCH(QSize, size);
        QFETCH(QString, message);
        const QString path = home() + QStringLiteral("/samples/page-%1x%2.pdf").arg(size.width()).arg(size.height());
        // A PDF whose page size cannot be taken from its header; the next line checks that
        // precondition: no size, and "left" set for the read to decide.
        writeAll(path, pdfWithWrongStartxref(1024, size));
        bool left = false;
        QVERIFY(!platform::readPictureSize(path, nullptr, &left).isValid() && left);
        QVERIFY(dropSample({path}));
        Window3a& v = viewer();
        QCOMPARE(dialogs().messages, message.isEmpty() ? QStringList() : QStringList{message});
        // A rejected sample leaves a null image, whose size() is 0 x 0.
        QCOMPARE(v.sample().size(), message.isEmpty() ? size : QSize(0, 0));
        QCOMPARE(viewerSize(), message.isEmpty() ? size : QSize(640, 480));
        dialogs().clear();
    }

    void whatIsNoPictureChangesNothing_data()
    {
        QTest::addColumn<QStringList>("names");
        // Every row ends the same way: no sample, no message, no beep. Even a good picture second
        // in the list is not taken when the first is no picture.
        QTest::newRow("text under a picture's name") << QStringList{"text.png"};
        QTest::newRow("empty file") << QStringList{"empty.gif"};
        QTest::newRow("the first of several") << QStringList{"text.png", "good.png"};
        QTest::newRow("missing file") << QStringList{"gone.png"};
    }
    void whatIsNoPictureChangesNothing()
    {
        QFETCH(QStringList, names);
        writeAll(home() + "/samples/text.png", "This is plain text, not a picture.\n");
        writeAll(home() + "/samples/empty.gif", QByteArray());
        writePicture("good.png", {300, 200});
        QStringList paths;
        for (const QString& name : names)
            paths << home() + "/samples/" + name;
        QVERIFY(dropSample(paths));
        QVERIFY(viewer().sample().isNull());
        QCOMPARE(viewer().Canvas1->backdrop(), Resources::Background3a());
        QCOMPARE(viewerSize(), QSize(640, 480));
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(dialogs().beeps, 0);
    }

    void onlyTheFirstFileIsTaken()
    {
        const QString first = writePicture("first.png", {200, 150}, Qt::red);
        const QString second = writePicture("second.png", {300, 300}, Qt::blue);
        QVERIFY(dropSample({first, second}));
        QCOMPARE(viewer().sample().size(), QSize(200, 150));
        QCOMPARE(viewer().sample().pixelColor(0, 0), QColor(Qt::red));
    }

    void aPictureWithoutAFileChangesNothing()
    {
        // A drag that carries only image data and no file URLs; it may be dropped, but no read
        // starts and no sample results.
        auto data = fileDrag({});
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::green);
        data->setImageData(picture);
        QVERIFY(dropAndRun(viewer().Canvas1, *data));
        QVERIFY(!viewer().isReading());
        QVERIFY(viewer().sample().isNull());
        // A file of another type is not taken at all.
        writeAll(home() + "/samples/notes.txt", "a shopping list\n");
        // offerDrag returning false means the canvas refuses the drag at once, because the file's
        // type is not among imageDropTypes().
        QVERIFY(!offerDrag(viewer().Canvas1, *fileDrag({home() + "/samples/notes.txt"})));
    }

    // Told from the header, naming the limit it passes.
    void aPictureTooLargeToOpenIsTold_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        // 70000 passes the 65535-a-side limit. 65535 x 65535 (about 4.3 billion pixels) stays
        // within it but passes the memory limit instead.
        QTest::newRow("too wide") << QSize(70000, 200)
                                  << "'huge.png' is too large: 70000 x 200 pixels, the most is 65535 a side.";
        QTest::newRow("too many pixels") << QSize(65535, 65535)
                                         << "'huge.png' is too large: 65535 x 65535 pixels, the most is %1 "
                                            "megapixels on this computer.";
    }
    void aPictureTooLargeToOpenIsTold()
    {
        QFETCH(QSize, size);
        QFETCH(QString, message);
        // The memory limit depends on the machine, so a machine that could hold the picture skips
        // the row rather than failing it.
        if (platform::whyTooLarge(size).isEmpty())
            QSKIP("this machine holds the picture");
        const QString path = writePngHeader("huge.png", quint32(size.width()), quint32(size.height()));
        QVERIFY(dropSample({path}));
        // Megapixels from bytes: the limit divided by one pixel's cost, then by a million, with
        // integer division. For example, a limit of 4,000,000,000 bytes at 4 bytes a pixel gives
        // 1000.
        const qint64 most = platform::pictureMemoryLimit() / platform::pictureMemory(QSize(1, 1)) / 1'000'000;
        QCOMPARE(dialogs().messages, QStringList{message.contains("%1") ? message.arg(most) : message});
        QVERIFY(viewer().sample().isNull());
        dialogs().clear();
    }

    void aSampleNamedInOtherBytesIsTaken()
    {
        // The 0xFF byte is not valid UTF-8, so the path is handled as raw bytes from writing
        // through to the drag.
        const QByteArray path = QFile::encodeName(home()) + "/sample\xFF.png";
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QVERIFY(writeRawPicture(path, picture));
        // The guard removes the raw-named file even when a QVERIFY above returns early.
        const auto removed = qScopeGuard([&path] { removeRaw(path); });
        QVERIFY(dropSample(*rawFileDrag({path})));
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(viewer().sample().size(), QSize(300, 200));
        QCOMPARE(viewer().shownPicture().pixelColor(5, 5), QColor(Qt::yellow));
    }

    void withThePaletteClosedASampleKeepsTheViewersSize()
    {
        // Without the palette, a sample still loads but the viewer keeps its 640 x 480 size.
        Window3b::closeWindow();
        QVERIFY(dropSample({writePicture("alone.png", {300, 200})}));
        QCOMPARE(viewer().sample().size(), QSize(300, 200));
        QCOMPARE(viewerSize(), QSize(640, 480));
        QVERIFY(!Window3b::exists());
    }

    // ---- The preview.

    // A white sample, the stamp in each corner: its ink lies in that corner, at the margins.
    void thePreviewStandsInTheChosenCorner_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QRect>("quadrant");
        // The four halves of the 400 x 300 white sample, one per corner index 1..4.
        QTest::newRow("Top-left") << 1 << QRect(0, 0, 200, 150);
        QTest::newRow("Top-right") << 2 << QRect(200, 0, 200, 150);
        QTest::newRow("Bottom-left") << 3 << QRect(0, 150, 200, 150);
        QTest::newRow("Bottom-right") << 4 << QRect(200, 150, 200, 150);
    }
    void thePreviewStandsInTheChosenCorner()
    {
        QFETCH(int, corner);
        QFETCH(QRect, quadrant);
        fill(palette(), {.corner = corner});
        QVERIFY(dropSample({home() + "/samples/white.png"}));
        const QImage shown = viewer().shownPicture();
        QCOMPARE(shown.size(), QSize(400, 300));
        const QRect ink = inkBounds(shown);
        QVERIFY(!ink.isEmpty());
        QVERIFY(quadrant.contains(ink));
        // Even indexes (2, 4) are right corners and 3 and 4 are bottom ones. The margins expected
        // from fill's defaults are 10 across and 20 down, so top-right ink ends at x = 389.
        const bool right = corner % 2 == 0, bottom = corner >= 3;
        QCOMPARE(right ? 400 - 1 - ink.right() : ink.left(), 10);
        QCOMPARE(bottom ? 300 - 1 - ink.bottom() : ink.top(), 20);
        // What the viewer shows is the stamp's one drawing on the sample.
        QImage expected = viewer().sample().convertToFormat(QImage::Format_RGB32);
        Stamp::draw(expected, palette().stampSettings());
        QCOMPARE(shown, expected);
        // And what the canvas paints.
        QCOMPARE(viewer().Canvas1->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
    }

    void anIncompleteStampLeavesTheCanvasAsItWas()
    {
        fill(palette(), {.text = "HIMH", .size = "48"});
        QVERIFY(dropSample({home() + "/samples/white.png"}));
        const QImage stamped = viewer().shownPicture();
        QVERIFY(!inkBounds(stamped).isEmpty());
        // A size of 4, 0 or nothing makes the stamp incomplete, and each push of Go must leave the
        // last good preview exactly as it was.
        for (const char* size : {"4", "0", ""}) {
            palette().SizeField1->setText(size);
            palette().GoButton1->push();
            QCOMPARE(viewer().shownPicture(), stamped);
        }
        palette().SizeField1->setText("48");
        // No text: the old stamp stays; one blank: the canvas is cleared, nothing drawn.
        palette().LabelField1->setText(QString());
        palette().GoButton1->push();
        QCOMPARE(viewer().shownPicture(), stamped);
        palette().LabelField1->setText(" ");
        palette().GoButton1->push();
        QVERIFY(inkBounds(viewer().shownPicture()).isEmpty());
        // Without a corner, a font or a colour nothing is drawn either.
        fill(palette(), {.size = "48"});
        // Colour index 0 is the no-colour item. Changing it alone must keep the earlier stamped
        // picture.
        palette().ColorMenu1->setCurrentIndex(0);
        QCOMPARE(viewer().shownPicture(), stamped);
    }

    void thePreviewFollowsTheViewersSize()
    {
        fill(palette(), {.corner = 4});
        QVERIFY(dropSample({home() + "/samples/white.png"}));
        Window3a& v = viewer();
        palette().Timer1_Action();
        QCOMPARE(palette().ValidField1->text(), QString("1"));
        // Larger than the sample: the corner is the canvas's, on the bare canvas.
        v.resize(v.size() + QSize(100, 50));
        QCOMPARE(viewerSize(), QSize(500, 350));
        QCOMPARE(sizeFields(), QStringList({"500", "350", "400", "300"}));
        const QImage shown = v.shownPicture();
        QCOMPARE(shown.size(), QSize(500, 350));
        const QRect ink = darkBounds(shown);
        QCOMPARE(ink.right(), 500 - 10 - 1);
        QCOMPARE(ink.bottom(), 350 - 20 - 1);
        QVERIFY(!QRect(0, 0, 400, 300).intersects(ink));

        // An incomplete stamp: the sizes are told, nothing is drawn.
        palette().PositionMenu1->setCurrentIndex(0);
        palette().Timer1_Action();
        v.resize(v.size() - QSize(50, 0));
        QCOMPARE(sizeFields(), QStringList({"450", "350", "400", "300"}));
        QVERIFY(darkBounds(v.shownPicture()).isEmpty());
    }

    // A photo larger than the screen: the viewer stays within the screen's available area,
    // as large as the photo's shape allows, and shows the whole photo reduced, stamped at
    // full size first, as the batch stamps it.
    void aPhotoLargerThanTheScreenIsShownWholeOnIt()
    {
        const QRect area = viewer().screen()->availableGeometry();
        // Twice the screen's width across and 1.5 times it down, a 4 : 3 shape larger than the
        // screen each way. The red bottom-right quarter later shows that the reduced picture
        // reaches its far corner.
        const QSize photo(area.width() * 2, area.width() * 3 / 2);
        QImage picture(photo, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter(&picture).fillRect(QRect(QPoint(photo.width() / 2, photo.height() / 2), photo / 2), Qt::red);
        const QString path = home() + "/samples/photo.png";
        QVERIFY(picture.save(path));
        fill(palette(), {.text = "STAMP", .size = "150", .corner = 1});
        QVERIFY(dropSample({path}));

        Window3a& v = viewer();
        QVERIFY(area.contains(v.frameGeometry()));
        // The viewer fills the available area in at least one direction.
        QVERIFY(v.frameGeometry().width() == area.width() || v.frameGeometry().height() == area.height());
        const QSize canvas = viewerSize();
        // The canvas keeps the photo's shape to within a pixel. For a 3840 x 2880 photo and a
        // canvas 800 wide, a height of 601 gives |800*2880 - 601*3840| = 3840, just within the
        // bound.
        QVERIFY(qAbs(canvas.width() * photo.height() - canvas.height() * photo.width()) <= photo.width());
        QCOMPARE(sizeFields(), QStringList({QString::number(canvas.width()), QString::number(canvas.height()),
                                            QString::number(photo.width()), QString::number(photo.height())}));
        QCOMPARE(v.sample().size(), photo);
        // Shown from a copy that fits the screen, in its pixels.
        const QSize screen = area.size() * v.devicePixelRatio();
        QCOMPARE(v.screenCopy().size(), photo.scaled(screen, Qt::KeepAspectRatio));

        // The stamp at full size, reduced with the picture: as the one reduction of the
        // stamped photo shows it, the ink where that has it.
        QImage full = picture;
        Stamp::draw(full, palette().stampSettings());
        // Reference picture: stamped at full size, then reduced once with smooth scaling to the
        // canvas, keeping the shape.
        const QImage reduced = full.scaled(canvas, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage shown = v.shownPicture();
        QCOMPARE(shown.size(), canvas);
        // Only the reduced picture's extent is compared, since rounding can leave the canvas a
        // pixel larger than it.
        const QImage fitted = shown.copy(QRect(QPoint(), reduced.size()));
        QVERIFY(meanDifference(fitted, reduced) < 1);
        const QRect ink = darkBounds(fitted), expectedInk = darkBounds(reduced);
        // Each ink rectangle, grown by one pixel on every side, must contain the other, so the two
        // may differ by at most a pixel at each edge.
        QVERIFY(ink.adjusted(-1, -1, 1, 1).contains(expectedInk) && expectedInk.adjusted(-1, -1, 1, 1).contains(ink));
        // Corner 1 is top-left, so the ink must lie in the canvas's top-left quarter.
        QVERIFY(!darkBounds(shown.copy(0, 0, canvas.width() / 2, canvas.height() / 2)).isEmpty());
        // Two pixels in from the reduced picture's corner stays clear of the smoothing at its edge
        // and inside the red quarter.
        QCOMPARE(shown.pixelColor(reduced.width() - 2, reduced.height() - 2), QColor(Qt::red));

        // "Normal" gives back that largest size after a smaller one was typed.
        palette().WidthField1->setText("300");
        // Return applies a typed size. The check then has to run before "Normal" is enabled and
        // can restore the largest fitting size.
        QTest::keyClick(palette().WidthField1, Qt::Key_Return);
        QCOMPARE(v.Width(), 300);
        palette().Timer1_Action();
        palette().NormalButton1->click();
        QCOMPARE(viewerSize(), canvas);
        // A size typed beyond the screen takes what the screen has room for.
        palette().HeightField1->setText("9999");
        QTest::keyClick(palette().HeightField1, Qt::Key_Return);
        QVERIFY(area.contains(v.frameGeometry()));
        // A height too tall for the screen is cut to what fits, and the field is rewritten to the
        // height actually given.
        QCOMPARE(palette().HeightField1->text(), QString::number(v.Height()));
    }

    // A sample larger than the screen: each new size of the viewer is scaled from the
    // copy made as it was read, never from the full sample, with the stamp or without.
    void aResizeScalesTheScreensCopy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("corner");
        QTest::newRow("no stamp") << "STAMP" << 0;
        QTest::newRow("a stamp without ink") << " " << 4;
        QTest::newRow("a stamp") << "STAMP" << 4;
    }
    void aResizeScalesTheScreensCopy()
    {
        QFETCH(QString, text);
        QFETCH(int, corner);
        // Only the last row draws ink: corner 0 gives no stamp, and a single blank gives a
        // complete stamp that leaves no mark.
        const bool stamped = corner != 0 && !text.trimmed().isEmpty();
        Window3a& v = viewer();
        // Noise twice the available area in device pixels is larger than the screen in both
        // directions.
        const QSize screen = v.screen()->availableGeometry().size() * v.devicePixelRatio();
        const QImage picture = noise(screen * 2);
        const QString path = home() + "/samples/noise.png";
        QVERIFY(picture.save(path));
        fill(palette(), {.text = text, .size = "40", .corner = corner});
        QVERIFY(dropSample({path}));
        QCOMPARE(v.sample(), picture);
        QCOMPARE(v.screenCopy(), picture.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        palette().Timer1_Action();
        // The stamp counts as valid whenever a corner is chosen, including for the blank text of
        // the middle row.
        QCOMPARE(palette().ValidField1->text(), QString(corner != 0 ? "1" : "0"));

        // The two changes add up, so the second resize starts from the size the first one left.
        for (const QSize change : {QSize(-90, -40), QSize(-33, -171)}) {
            v.resize(v.size() + change);
            const QSize fit = picture.size().scaled(viewerSize(), Qt::KeepAspectRatio);
            // What the viewer should show: the screen's copy scaled, with smooth scaling, to where
            // the whole sample fits in the new size.
            const QImage fromCopy = v.screenCopy().scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage shown = v.shownPicture().copy(QRect(QPoint(), fit));
            // Away from the stamp in the bottom-right corner, the copy's pixels.
            const QRect clear(QPoint(), fit / 2);
            QCOMPARE(shown.copy(clear), fromCopy.copy(clear).convertToFormat(QImage::Format_RGB32));
            // With noise, scaling from the full picture gives different pixels than scaling from
            // the copy, so this tells the two paths apart.
            QVERIFY(shown.copy(clear) != picture.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                             .copy(clear).convertToFormat(QImage::Format_RGB32));
            // The whole fitted area equals the scaled copy exactly when no ink was drawn.
            QCOMPARE(shown == fromCopy.convertToFormat(QImage::Format_RGB32), !stamped);
        }
    }

    // ---- Reads superseded.

    // A newer drop stops the read it supersedes, whose picture is never shown: each read
    // ends (the thread it took goes back to Qt's pool), and the newest picture shows.
    void aNewerDropStopsTheReadItSupersedes_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<bool>("throughSips");
        QTest::newRow("two drops") << 2 << false;
        QTest::newRow("fifty drops") << 50 << false;
        QTest::newRow("a PSD read through our sips, which hangs") << 2 << true;
    }
    void aNewerDropStopsTheReadItSupersedes()
    {
        QFETCH(int, drops);
        QFETCH(bool, throughSips);
        const QString older = writePicture("older.png", {300, 200}, Qt::red);
        const QString newest = writePicture("newest.png", {200, 150}, Qt::blue);
        QStringList paths;
        // drops - 1 drops of the older picture; the newest one is dropped last inside the held
        // block.
        for (int i = 1; i < drops; ++i)
            paths << older;
        QString sips;
        QTemporaryDir tools(home() + "/toolsXXXXXX");
        // The guard restores the default tool folder even if the test stops early.
        const auto ownTools = qScopeGuard([] { platform::Paths::setToolFolder(QString()); });
        if (throughSips) {
            paths = {home() + "/samples/older.psd"};
            // A PSD is read through the tool found in the tool folder, here one that hangs, so the
            // superseded read is stuck in that process.
            QVERIFY(platform::exportPicture(QImage(older), platform::ExportFormat::Psd, paths.constFirst()));
            sips = hangingTool(tools.path(), "sips");
            QVERIFY(!sips.isEmpty());
            platform::Paths::setToolFolder(tools.path());
        }
        Window3a& v = viewer();
        QThreadPool* pool = QThreadPool::globalInstance();
        // Recorded to show that no read changes the global pool's maximum thread count.
        const int threads = pool->maxThreadCount();
        QSignalSpy superseded(&v, &Window3a::readSuperseded);
        {
            // Every read is held as it opens its file, until every drop was made.
            HeldReads held;
            for (const QString& path : paths)
                QVERIFY(dropFiles(v.Canvas1, {path}));
            if (throughSips) {
                // For the PSD the read is let go at once so that the hanging tool starts, and the
                // test waits until its process exists.
                held.letGo();
                QTRY_VERIFY_WITH_TIMEOUT(hangingToolProcess(sips) > 0, patienceMs);
            }
            QVERIFY(v.isReading());
            QVERIFY(dropFiles(v.Canvas1, {newest}));
        }
        // Once every read has ended, queued calls are delivered so that their signals and results
        // reach the viewer before it is inspected.
        QVERIFY(Window3a::waitForReadsForTesting(patienceMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(!v.isReading());
        // Exactly one readSuperseded for each older drop, each with platform::stoppedLine() as its
        // first argument.
        QCOMPARE(superseded.count(), drops - 1);
        for (const QList<QVariant>& ended : superseded)
            QCOMPARE(ended.at(0).toString(), platform::stoppedLine());
        QCOMPARE(v.sample().size(), QSize(200, 150));
        QCOMPARE(v.shownPicture().pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(pool->maxThreadCount(), threads);
        if (throughSips)
            QVERIFY(processGone(hangingToolProcess(sips)));
        QCOMPARE(dialogs().messages, QStringList());
    }

    // A main window low on the screen: the stamp tool's windows open within the screen.
    void theWindowsOpenOnTheScreenWhereverTheMainWindowIs()
    {
        closeStampTool();
        Window1& main = Window1::instance();
        const QPoint was(main.Left(), main.Top());
        const QRect area = main.screen()->availableGeometry();
        // The main window stands 200 by 150 pixels from the bottom-right of the available area. It
        // is moved back right after opening, so later tests keep their placement.
        placeWindow(&main, area.right() - 200, area.bottom() - 150);
        openStampTool();
        placeWindow(&main, was.x(), was.y());
        QVERIFY(area.contains(palette().frameGeometry()));
        QVERIFY(area.contains(viewer().frameGeometry()));
        QVERIFY(area.contains(openBatchWindow().frameGeometry()));
        // The windows are moved onto the screen, not shrunk: the viewer keeps 640 x 480.
        QCOMPARE(viewerSize(), QSize(640, 480));
    }

    // ---- Menus.

    void menusWhileTheViewerIsFrontmost()
    {
        MenuBar1& bar = MenuBar1::instance();
        bar.setFrontmostForTesting(&viewer());
        bar.updateEnabledStates();
        // With the viewer in front these items are disabled, while File, Save and Close stay
        // enabled.
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileNew", "FileQuit", "FileInfo"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        for (const char* name : {"FileMenu", "FileSave", "FileClose"})
            QVERIFY2(bar.item(name)->Enabled, name);
        // File > Save with the viewer in front clicks the palette's save button once and leaves
        // the viewer open.
        QSignalSpy saves(palette().SaveButton3b, &QAbstractButton::clicked);
        QVERIFY(bar.choose("FileSave"));
        QCOMPARE(saves.count(), 1);
        QVERIFY(Window3a::exists());
    }

    // ---- Closing.

    void closingTheViewerEndsTheStampTool_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close box";
        QTest::newRow("File > Close") << "menu";
        QTest::newRow("Preferences") << "preferences";
        QTest::newRow("Get Info") << "get info";
    }
    void closingTheViewerEndsTheStampTool()
    {
        QFETCH(QString, how);
        Window1& main = Window1::instance();
        QVERIFY(dropSample({writePicture("kept.png", {300, 200})}));
        // QPointer becomes null when the window is deleted, which is checked after deferred
        // deletions run.
        QPointer<Window3a> v = &viewer();
        QPointer<Window3b> p = &palette();
        if (how == "close box") {
            // Sent to the window handle, as the window manager's close box would send it, and it
            // must be accepted.
            QCloseEvent close;
            QCoreApplication::sendEvent(v->windowHandle(), &close);
            QVERIFY(close.isAccepted());
        } else if (how == "menu") {
            MenuBar1::instance().setFrontmostForTesting(v);
            QVERIFY(MenuBar1::instance().choose("FileClose"));
            MenuBar1::instance().setFrontmostForTesting(nullptr);
        } else if (how == "preferences") {
            // Preferences closes the stamp tool and shows the preferences window in place of the
            // main window.
            main.PrefButton1->push();
        } else {
            // Get Info closes the stamp tool and leaves Window2 open, which is checked below.
            main.Toolbar1_Action(main.Toolbar1->ToolItemInfo);
        }
        QVERIFY(!Window3a::exists() && !Window3b::exists());
        QCOMPARE(main.WinField3a->text(), QString("0"));
        QCOMPARE(main.WinField3b->text(), QString("0"));
        if (how == "preferences") {
            QVERIFY(!main.isVisible());
            QVERIFY(WindowP::instance().isVisible());
            WindowP::instance().hide();
        } else {
            QVERIFY(main.isVisible());
        }
        if (how == "get info")
            QVERIFY(Window2::exists());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(v.isNull() && p.isNull());

        // Opened again: the empty viewer and its sizes, whatever the last sample was.
        Window2::closeWindow();
        main.show();
        openStampTool();
        QCOMPARE(viewer().Canvas1->backdrop(), Resources::Background3a());
        QVERIFY(viewer().sample().isNull());
        QCOMPARE(viewerSize(), QSize(640, 480));
        QCOMPARE(sizeFields(), QStringList({"640", "480", "640", "480"}));
    }

    // A sample is read on a thread of the viewer's own, never on Qt's global pool, which
    // painting uses; through our sips too (a PSD), whose run the closing viewer ends.
    void aSampleReadWhileTheViewerClosesIsDropped_data()
    {
        QTest::addColumn<bool>("throughSips");
        QTest::newRow("read by Qt") << false;
        QTest::newRow("read through our sips, which hangs") << true;
    }
    void aSampleReadWhileTheViewerClosesIsDropped()
    {
        QFETCH(bool, throughSips);
        // 900 x 700 is large enough to be taken as a sample; the drop's result is not checked,
        // since only what happens at the close matters.
        QString path = writePicture("late.png", {900, 700});
        QString sips;
        QTemporaryDir tools(home() + "/toolsXXXXXX");
        const auto ownTools = qScopeGuard([] { platform::Paths::setToolFolder(QString()); });
        if (throughSips) {
            const QString psd = home() + "/samples/late.psd";
            QVERIFY(platform::exportPicture(QImage(path), platform::ExportFormat::Psd, psd));
            path = psd;
            sips = hangingTool(tools.path(), "sips");
            QVERIFY(!sips.isEmpty());
            platform::Paths::setToolFolder(tools.path());
        }
        Window3a& v = viewer();
        dropFiles(v.Canvas1, {path});
        if (throughSips) {
            // Waits until the hanging tool's process runs, so that the close below happens in the
            // middle of the read.
            QTRY_VERIFY_WITH_TIMEOUT(hangingToolProcess(sips) > 0, patienceMs);
            QVERIFY(v.isReading());
            // Painting still has every thread it had, once the pool threads of the last
            // repaint's pieces, which count as active a moment after their piece, are back.
            QThreadPool* pool = QThreadPool::globalInstance();
            QTRY_VERIFY_WITH_TIMEOUT(pool->maxThreadCount() - pool->activeThreadCount() >= QThread::idealThreadCount(),
                                     patienceMs);
        }
        // Closed while the read is still running.
        closeStampTool();
        // The reading ends with no viewer to take it; a new viewer is not made by it.
        QVERIFY(Window3a::waitForReadsForTesting(patienceMs));
        // Delivering every posted event gives the ended read its chance to reach a window, and it
        // must create none.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!Window3a::exists() && !Window3b::exists());
        QVERIFY(Window1::instance().isVisible());
        if (throughSips)
            QVERIFY(processGone(hangingToolProcess(sips)));
    }
};

TESSARIN_TEST_MAIN(TestStampViewer)
#include "test_stamp_viewer.moc"
