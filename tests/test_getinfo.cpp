/*
 * Exercises the Get Info window and the platform readers behind it. initTestCase writes fixtures
 * of many formats once into a getinfo folder under home. Most tests then drop them on the window's
 * drop area and compare the six values shown: depth, colour-count name, colour space, size, file
 * type and resolution. Some facts are read on another thread and delivered through the event loop,
 * so tests wait with settled() before reading the fields. Other tests feed hand-built or damaged
 * headers straight to the format walkers and count the reads those walkers ask for. cleanup closes
 * the window and fails the test if any message or beep is left, so a test that expects one must
 * call dialogs().clear() itself.
 */
#include "support/Drops.h"
#include "support/ColourPictures.h"
#include "support/HeaderFixtures.h"
#include "support/HeldReads.h"
#include "support/JpegMarkers.h"
#include "support/PictureFiles.h"
#include "support/RawNames.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"
#include "support/ThreadReads.h"

#include "app/MenuBar1.h"
#include "app/Window2.h"
#include "mainwindow/Placement.h"
#include "platform/CommandRunner.h"
#include "platform/FileBytes.h"
#include "platform/ImageInfo.h"
#include "platform/PictureData.h"
#include "platform/Pictures.h"
#include "platform/PrintColours.h"

#include <Magick++.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

using namespace testsupport;

namespace {

// Every fixture lives in this one folder. Tests that need scratch files make subfolders of it
// (far, tiff, long, cut, later) and remove them when done.
QString fixtures()
{
    return home() + "/getinfo";
}

QString fixture(const QString& name)
{
    return fixtures() + "/" + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates or truncates the file. If it cannot be opened, nothing is written and nothing is
    // reported.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A picture with some colour in it: a gradient with a band of another hue.
QImage colourful(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // The picture is drawn in ARGB32 first so that alpha varies from 128 to 255 across x, then
    // converted to `format`, which keeps or drops channels as that format allows. Example: at
    // width 640, x = 320 gives red 320 * 255 / 640 = 127 and alpha 128 + 320 % 128 = 192.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, (x + y) % 256, 128 + (x % 128)));
    return image.convertToFormat(format);
}

int dotsPerMeter(int dpi)
{
    // Qt keeps resolution per metre. 72 dpi is 72 / 0.0254 = 2834.6, which rounds to 2835, and 300
    // dpi becomes 11811.
    return qRound(dpi / 0.0254);
}

QImage atDpi(QImage image, int dpi)
{
    // Used where the app's exporter writes the file rather than QImage::save, so the resolution
    // has to travel on the image itself. The image is taken by value, so the caller's copy is
    // untouched.
    image.setDotsPerMeterX(dotsPerMeter(dpi));
    image.setDotsPerMeterY(dotsPerMeter(dpi));
    return image;
}

// Qt's own writers, at a chosen resolution.
void qtWrite(QImage image, const char* format, const QString& name, int dpiX, int dpiY)
{
    image.setDotsPerMeterX(dotsPerMeter(dpiX));
    image.setDotsPerMeterY(dotsPerMeter(dpiY));
    image.save(fixture(name), format);
}

// ImageMagick's writers, for what Qt doesn't write: CMYK, Lab, 16-bit TIFF, bilevel,
// JPEG 2000, PICT, files without a resolution.
struct MagickFixture {
    // The format name Magick writes the blob in, such as PNG24, JPEG, TIFF, GIF, PSD, JP2 or PICT.
    // The file's name does not decide the format.
    std::string coder;
    int width = 40, height = 30;
    bool alpha = false;
    int depth = 8;
    // magickWrite applies only a colour space other than sRGB, a type other than Undefined, and
    // units other than Undefined. The defaults leave those choices to the coder.
    Magick::ColorspaceType space = Magick::sRGBColorspace;
    Magick::ImageType type = Magick::UndefinedType;
    Magick::ResolutionType units = Magick::UndefinedResolution;
    // Read only when units is set. With no units, no density is given and the file carries no
    // resolution of its own.
    int dpiX = 0, dpiY = 0;
};

void magickWrite(const MagickFixture& made, const QString& name)
{
    const QImage rgba = colourful(made.width, made.height, QImage::Format_RGBA8888);
    // The pixels come from colourful in RGBA8888, whose byte order matches the "RGBA" map given to
    // Magick. At 4 bytes per pixel, each row is width * 4 bytes, a multiple of 4, so constBits has
    // no row padding.
    Magick::Image m(size_t(made.width), size_t(made.height), "RGBA", Magick::CharPixel, rgba.constBits());
    // Alpha is switched on only for fixtures with alpha = true. Otherwise the varying alpha of
    // colourful is dropped.
    m.matte(made.alpha);
    // A depth of 16 with alpha gives rgba64.tiff its 4 x 16 = 64 bits. A depth of 1 with
    // BilevelType gives bilevel.tif its 1 bit.
    m.depth(size_t(made.depth));
    if (made.type != Magick::UndefinedType)
        m.type(made.type);
    if (made.space != Magick::sRGBColorspace)
        m.colorSpace(made.space);
    if (made.units != Magick::UndefinedResolution) {
        m.resolutionUnits(made.units);
        m.density(Magick::Geometry(size_t(made.dpiX), size_t(made.dpiY)));
    }
    Magick::Blob blob;
    m.write(&blob, made.coder);
    writeFile(fixture(name), QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())));
}

// Called once from initTestCase. The expected rows in imageInformation_data name these files and
// their sizes and resolutions, so a change here must be matched there.
void makeFixtures()
{
    QDir().mkpath(fixtures());
    // Called before any Magick++ call below.
    platform::ensureMagickReady();

    // PNG: Qt writes the resolution it is given.
    qtWrite(colourful(640, 480, QImage::Format_ARGB32), "PNG", "rgba.png", 72, 72);
    qtWrite(colourful(50, 40), "PNG", "rgb.png", 300, 300);
    qtWrite(colourful(33, 21, QImage::Format_Grayscale8), "PNG", "gray.png", 96, 96);
    qtWrite(colourful(31, 17, QImage::Format_Grayscale16), "PNG", "gray16.png", 72, 72);
    qtWrite(colourful(25, 26, QImage::Format_RGBX64), "PNG", "rgb48.png", 72, 72);
    qtWrite(colourful(25, 27, QImage::Format_RGBA64), "PNG", "rgba64.png", 72, 72);
    qtWrite(colourful(64, 8).convertToFormat(QImage::Format_Indexed8), "PNG", "palette.png", 72, 72);
    qtWrite(colourful(16, 16).convertToFormat(QImage::Format_Mono), "PNG", "mono.png", 120, 120);
    // No units are given, so this PNG has no resolution, and imageInformation expects 72 x 72 for
    // it.
    magickWrite({.coder = "PNG24", .width = 20, .height = 10}, "nores.png");

    // JPEG
    qtWrite(colourful(60, 45), "JPEG", "rgb.jpg", 150, 150);
    qtWrite(colourful(61, 45, QImage::Format_Grayscale8), "JPEG", "gray.jpg", 200, 100);
    magickWrite({.coder = "JPEG", .width = 44, .height = 33, .space = Magick::CMYKColorspace}, "cmyk.jpg");
    // 40 pixels per centimetre is 40 * 2.54 = 101.6 per inch, which is shown as 102 x 102.
    // cmyk.tif below uses the same numbers.
    magickWrite({.coder = "JPEG", .width = 45, .height = 33, .units = Magick::PixelsPerCentimeterResolution,
                 .dpiX = 40, .dpiY = 40}, "cm.jpg");
    // libjpeg steps over a stray byte before the frame header, and so does Get Info.
    {
        // stray.jpg is rgb.jpg's bytes with the stray byte added, so its expected facts are
        // exactly rgb.jpg's.
        QFile rgb(fixture("rgb.jpg"));
        rgb.open(QIODevice::ReadOnly);
        writeFile(fixture("stray.jpg"), withStrayByteBefore(rgb.readAll()));
    }

    // TIFF
    magickWrite({.coder = "TIFF", .width = 70, .height = 50, .units = Magick::PixelsPerInchResolution,
                 .dpiX = 200, .dpiY = 100}, "rgb.tif");
    // Alpha at 16 bits per channel gives a depth of 64, which has no colour-count name and so
    // shows empty text.
    magickWrite({.coder = "TIFF", .width = 71, .height = 50, .alpha = true, .depth = 16}, "rgba64.tiff");
    magickWrite({.coder = "TIFF", .width = 72, .height = 50, .depth = 1, .type = Magick::BilevelType},
                "bilevel.tif");
    magickWrite({.coder = "TIFF", .width = 73, .height = 50, .space = Magick::CMYKColorspace,
                 .units = Magick::PixelsPerCentimeterResolution, .dpiX = 40, .dpiY = 40}, "cmyk.tif");
    magickWrite({.coder = "TIFF", .width = 74, .height = 50, .space = Magick::LabColorspace}, "lab.tif");
    magickWrite({.coder = "TIFF", .width = 75, .height = 50, .type = Magick::GrayscaleType}, "gray.tif");

    // BMP
    qtWrite(colourful(30, 20), "BMP", "rgb.bmp", 72, 72);
    qtWrite(colourful(30, 21).convertToFormat(QImage::Format_Indexed8), "BMP", "palette.bmp", 180, 180);

    // GIF: the colour table's size is the depth
    magickWrite({.coder = "GIF", .width = 64, .height = 48}, "many.gif");
    magickWrite({.coder = "GIF", .width = 12, .height = 10, .type = Magick::BilevelType}, "two.gif");

    // Photoshop, Targa: the app's own exporter, and ImageMagick for CMYK
    platform::exportPicture(atDpi(colourful(80, 60), 72), platform::ExportFormat::Psd, fixture("rgb.psd"));
    platform::exportPicture(colourful(81, 60, QImage::Format_ARGB32), platform::ExportFormat::Psd,
                            fixture("rgba.psd"));
    magickWrite({.coder = "PSD", .width = 82, .height = 60, .space = Magick::CMYKColorspace,
                 .units = Magick::PixelsPerInchResolution, .dpiX = 300, .dpiY = 300}, "cmyk.psd");
    // Targa files from the app's exporter, one without alpha and one with it. They are expected at
    // depths 24 and 32.
    platform::exportPicture(colourful(90, 70), platform::ExportFormat::Tga, fixture("rgb.tga"));
    platform::exportPicture(colourful(91, 70, QImage::Format_ARGB32), platform::ExportFormat::Tga,
                            fixture("rgba.tga"));

    // JPEG 2000 and PICT
    magickWrite({.coder = "JP2", .width = 48, .height = 36}, "rgb.jp2");
    magickWrite({.coder = "JP2", .width = 49, .height = 36, .type = Magick::GrayscaleType}, "gray.jp2");
    // PICT is read but has no file-type word, so it shows as Unknown.
    magickWrite({.coder = "PICT", .width = 50, .height = 36}, "rgb.pict");

    // Pictures of kinds Get Info does not read
    magickWrite({.coder = "SGI", .width = 32, .height = 32}, "logo.sgi");
    for (const char* format : {"ico", "icns", "webp"})
        qtWrite(colourful(32, 32), format, QStringLiteral("logo.") + QLatin1String(format), 72, 72);

    // PDF: an A4 page
    {
        // Zero margins and a resolution of 72 make an A4 page 210 x 297 mm come out as 595 x 842
        // points, the size shown. The painter, then the writer, end with this block, which
        // completes the file.
        QPdfWriter pdf(fixture("page.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 200, 100), QColor(255, 0, 0));
    }

    // The file's content decides, not its name.
    QFile::copy(fixture("rgb.png"), fixture("png-inside.jpg"));
    // Accepted names holding no picture.
    writeFile(fixture("text.png"), "This is plain text, not a picture.\n");
    // Empty files under accepted extensions, for the "not a picture that can be read" message.
    writeFile(fixture("empty.gif"), QByteArray());
    writeFile(fixture("empty.png"), QByteArray());
    // Headers of pictures larger than the app decodes, and nothing after them.
    writeFile(fixture("panorama.jpg"), jpegHeaderOnly(24000, 6000));
    writeFile(fixture("bomb.jpg"), jpegHeaderOnly(32000, 32000));
    writeFile(fixture("wide.png"), pngHeaderOnly(70000, 10));
    // A picture under a name no registered type has: known by its content.
    QFile::copy(fixture("rgb.png"), fixture("picture.txt"));
    // Text under a name no registered type has: not taken.
    writeFile(fixture("notes.txt"), "This is plain text, not a picture.\n");
}

// Sends a real drop of `paths` (a picture without a file when empty) to the drop area.
bool drop(Window2& window, const QStringList& paths, const QImage& picture = {})
{
    // `paths` go into the drag as files. A non-null picture is added as image data, so an empty
    // path list with a picture is a picture-only drop.
    const auto data = fileDrag(paths);
    if (!picture.isNull())
        data->setImageData(picture);
    // Returns whether the drop area took the drop. Facts read on another thread may still be on
    // their way when it returns.
    return sendDrop(window.Canvas1, *data);
}

// Waits until the facts of the window's last drop are in (those read on another thread
// come from the event loop).
bool settled(const Window2& w)
{
    // qWaitFor keeps the event loop running, so the other thread's answer can be delivered while
    // this waits. It fails after patienceMs.
    return QTest::qWaitFor([&w] { return !w.isReading(); }, patienceMs);
}

QStringList shown(const Window2& w)
{
    // Six texts in the order of imageInformation's expected rows: TextField1 for depth,
    // StaticText1a for the colour-count name, then colour space, dimensions, file type and
    // resolution.
    return {w.TextField1->text(), w.StaticText1a->text(), w.TextField2->text(), w.TextField3->text(),
            w.TextField4->text(), w.TextField5->text()};
}

// Whether the window shows the busy cursor over it.
bool busy(const Window2& w)
{
    // WA_SetCursor is checked as well as the shape, so that only a cursor set on the window itself
    // counts.
    return w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::BusyCursor;
}

void flushDeletes()
{
    // Sends the pending DeferredDelete events at once, so a window closed with deleteLater is gone
    // before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList captions(const QMenu& menu)
{
    // A separator is written as "-", so a whole menu compares as one joined string.
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// A TIFF of `pages` pages of 40 x 30 pixels at 150 dpi, grey or inks, written by hand so
// that its directories can be damaged: the header, then each page's directory of eight
// entries (102 bytes) with the next one's offset, then the resolution both share.
constexpr int TiffDirectorySize = 2 + 8 * 12 + 4;
// For two pages: the 8-byte header, the first directory at 8, the second at 8 + 102 = 110, and the
// resolution at 8 + 2 * 102 = 212. There X is at 212 and Y at 220, each a rational of two 4-byte
// numbers. Each directory ends with the next one's offset, which is 0 on the last page.
QByteArray tiffPages(bool little, int pages, bool inks)
{
    QByteArray bytes;
    // Appends the low `size` bytes of value, lowest first when little and highest first otherwise.
    // Example: 42 in two bytes is 2A 00 for "II" and 00 2A for "MM".
    const auto number = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char(value >> 8 * (little ? i : size - 1 - i)));
    };
    bytes.append(little ? "II" : "MM");
    number(42, 2);
    // The first directory's offset, right after the 8-byte header.
    number(8, 4);
    const quint32 resolution = quint32(8 + pages * TiffDirectorySize);
    for (int page = 0; page < pages; ++page) {
        // Each directory starts with its entry count, 8, which TiffDirectorySize assumes.
        number(8, 2);
        // Each entry is 12 bytes: tag, type, a count of 1 and a 4-byte value field. A type-3
        // (16-bit) value fills the first two bytes of that field and is padded with two zeros. A
        // type-5 value is the offset of its rational.
        const auto entry = [&](quint32 tag, quint32 type, quint32 value) {
            number(tag, 2);
            number(type, 2);
            number(1, 4);
            number(value, type == 3 ? 2 : 4);
            if (type == 3)
                number(0, 2);
        };
        entry(256, 3, 40);
        entry(257, 3, 30);
        entry(258, 3, 8);
        // With inks, photometric 5 and 4 samples, the expected facts are CMYK at depth 32 and
        // needsColourManagedDecoding is true. Otherwise photometric 1 and one sample give Gray at
        // depth 8.
        entry(262, 3, inks ? 5 : 1);
        entry(277, 3, inks ? 4 : 1);
        // Every page points at the same resolution pair, which lies after the last directory.
        entry(282, 5, resolution);
        entry(283, 5, resolution + 8);
        entry(296, 3, 2);
        // Example with three pages: page 0 links to 110, page 1 to 212, and page 2 gives 0.
        number(page + 1 < pages ? quint32(8 + (page + 1) * TiffDirectorySize) : 0, 4);
    }
    // The pair is 150/1 for X and then 150/1 for Y, so every page reads 150 x 150.
    for (int axis = 0; axis < 2; ++axis) {
        number(150, 4);
        number(1, 4);
    }
    return bytes;
}

// `value` as the four bytes of a TIFF offset at `at`.
QByteArray withOffset(QByteArray bytes, bool little, int at, quint32 value)
{
    // Overwrites four bytes of the copy starting at `at`, so `at` + 3 must lie inside it.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> 8 * (little ? i : 3 - i));
    return bytes;
}

} // namespace

class TestGetInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The fixtures are written before the application starts and are shared by every test.
        // Only scratch subfolders are removed along the way.
        makeFixtures();
        QVERIFY(startApplication());
    }
    void cleanupTestCase()
    {
        // The Get Info singleton is removed before the application stops.
        Window2::destroyForTesting();
        stopApplication();
    }
    void init()
    {
        dialogs().clear();
        // Every test starts with the main window at 100, 80. opensOverTheMainWindow expects Get
        // Info at 250, 80 from this.
        placeWindow(&Window1::instance(), 100, 80);
    }
    void cleanup()
    {
        // Hooks are cleared before closing. The checks after the flush fail the test that just ran
        // if it left the window alive, a message shown or a beep sounded.
        Window2::setPopupHookForTesting(nullptr);
        platform::setImageInfoYieldHookForTesting(nullptr);
        Window2::closeWindow();
        flushDeletes();
        QVERIFY(!Window2::exists());
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(dialogs().beeps, 0);
    }

    void opensOverTheMainWindow()
    {
        Window1& main = Window1::instance();
        // WinField2 records whether Get Info is open: "1" after opening and "0" after closing. The
        // check below sees it set from empty.
        main.WinField2->setText("");
        Window2::showWindow();
        Window2& w = Window2::instance();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QString("Get Info"));
        // Kept above the main window by the window system.
        QCOMPARE(w.windowType(), Qt::Tool);
        QCOMPARE(w.windowHandle()->transientParent(), main.windowHandle());
        QCOMPARE(w.Width(), 480);
        QCOMPARE(w.centralWidget()->height(), 390);
        // Left is the main window's left plus 150 and Top is its top: 100 + 150 = 250 here, and 37
        // + 150 = 187 after the move.
        QCOMPARE(w.Left(), 250);
        QCOMPARE(w.Top(), 80);
        QCOMPARE(main.WinField2->text(), QString("1"));

        // Placed from the main window's position of the moment.
        Window2::closeWindow();
        placeWindow(&main, 37, 211);
        Window2::showWindow();
        QCOMPARE(Window2::instance().Left(), 187);
        QCOMPARE(Window2::instance().Top(), 211);
    }

    void layoutOfTheWindow()
    {
        Window2& w = Window2::instance();
        // The Close button is neither default nor auto-default, so Return in the window does not
        // push it.
        QCOMPARE(w.CancelButton1->geometry(), QRect(207, 344, 76, 20));
        QCOMPARE(w.CancelButton1->text(), QString("Close"));
        QVERIFY(!w.CancelButton1->isDefault() && !w.CancelButton1->autoDefault());
        QCOMPARE(w.Canvas1->geometry(), QRect(168, 25, 144, 144));
        QCOMPARE(w.Canvas1->toolTip(), QString("Drag and drop an image file"));
        QVERIFY(w.Canvas1->acceptDrops());
        QVERIFY(w.Canvas1->backdrop());
        const QList<QLineEdit*> fields = {w.TextField1, w.TextField2, w.TextField3, w.TextField4, w.TextField5};
        const QList<QLabel*> labels = {w.StaticText1, w.StaticText2, w.StaticText3, w.StaticText4, w.StaticText5};
        const QStringList texts = {"Bit depth:", "Color space:", "Dimensions:", "File type:", "Resolution (DPI):"};
        for (int i = 0; i < 5; ++i) {
            // Rows step down 25 pixels from 190, so the fifth row (i = 4) is at 190 + 100 = 290.
            QCOMPARE(fields[i]->geometry(), QRect(135, 190 + 25 * i, 140, 22));
            QCOMPARE(fields[i]->text(), QString());
            // The fields can be edited. aNewOpeningStartsEmpty shows that what is typed does not
            // outlive the window.
            QVERIFY(!fields[i]->isReadOnly());
            QCOMPARE(labels[i]->geometry(), QRect(20, 190 + 25 * i, 110, 22));
            QCOMPARE(labels[i]->text(), texts[i]);
            QCOMPARE(labels[i]->font().pixelSize(), 12);
        }
        // StaticText1a holds the colour-count name to the right of the depth field, and is empty
        // until a drop.
        QCOMPARE(w.StaticText1a->geometry(), QRect(287, 190, 173, 22));
        QCOMPARE(w.StaticText1a->text(), QString());
    }

    void closingSetsTheFlag_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close box";
        QTest::newRow("Close button") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Esc in a field") << "esc in field";
        QTest::newRow("another command") << "command";
    }
    void closingSetsTheFlag()
    {
        QFETCH(QString, how);
        Window1& main = Window1::instance();
        // The window is deleted later rather than at close. The QPointer turns null only once
        // flushDeletes has run.
        QPointer<Window2> w = &Window2::instance();
        QCOMPARE(main.WinField2->text(), QString("1"));
        if (how == "close box") {
            // The window manager's close arrives at the platform window.
            QCloseEvent close;
            QCoreApplication::sendEvent(w->windowHandle(), &close);
            // Being accepted shows the window agreed to close when asked through the platform
            // window.
            QVERIFY(close.isAccepted());
        } else if (how == "button") {
            w->CancelButton1->push();
        } else if (how == "esc") {
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (how == "esc in field") {
            // Esc pressed inside a field closes the window too; the field does not keep the key.
            QTest::keyClick(w->TextField3, Qt::Key_Escape);
        } else {
            Window2::closeWindow();
        }
        QCOMPARE(main.WinField2->text(), QString("0"));
        QVERIFY(!Window2::exists());
        flushDeletes();
        QVERIFY(w.isNull());
    }

    void keysPassOnUnhandled()
    {
        Window2& w = Window2::instance();
        // Return is left unaccepted, so it can pass on to a parent, and neither it nor Enter in a
        // field closes the window or changes the flag.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(!enter.isAccepted());
        QTest::keyClick(w.TextField1, Qt::Key_Enter);
        QVERIFY(Window2::exists() && w.isVisible());
        QCOMPARE(Window1::instance().WinField2->text(), QString("1"));

        // Esc is also left unaccepted, yet the window is gone afterwards: it closes the window and
        // still passes the key on.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QCoreApplication::sendEvent(&w, &esc);
        QVERIFY(!esc.isAccepted());
        QVERIFY(!Window2::exists());
    }

    void aNewOpeningStartsEmpty()
    {
        Window2& first = Window2::instance();
        QVERIFY(drop(first, {fixture("rgb.png")}));
        QCOMPARE(first.TextField1->text(), QString("24"));
        first.TextField5->setText("typed by the user");
        Window2::closeWindow();
        flushDeletes();
        // After the flush, instance() builds a new window, and nothing shown or typed in the first
        // carries over.
        Window2& second = Window2::instance();
        QCOMPARE(shown(second), QStringList({"", "", "", "", "", ""}));
    }

    void contextualClickPopsUpTheEditMenu()
    {
        Window2& w = Window2::instance();
        QStringList popped;
        QPoint where;
        // The hook receives each menu the window would pop up and the global point it would use.
        // Here it records the captions and the point.
        Window2::setPopupHookForTesting([&](QMenu& menu, const QPoint& at) {
            popped << captions(menu).join("|");
            where = at;
        });
        const QString edit = "Undo|Redo|-|Cut|Copy|Paste|Clear|Select All";
        for (QLineEdit* field : {w.TextField1, w.TextField2, w.TextField3, w.TextField4, w.TextField5}) {
            popped.clear();
            QTest::mousePress(field, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
            QTest::mouseRelease(field, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
            QCOMPARE(popped, QStringList({edit}));
            // The point is the click's place in the field, mapped to global coordinates.
            QCOMPARE(where, field->mapToGlobal(QPoint(10, 5)));
            // An ordinary click pops up nothing.
            popped.clear();
            QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
            QCOMPARE(popped, QStringList());
        }
        // The shared actions are the menu bar's own.
        const MenuItem* editMenu = MenuBar1::instance().item("EditMenu");
        QMenu* menuSeen = nullptr;
        Window2::setPopupHookForTesting([&](QMenu& menu, const QPoint&) {
            menuSeen = &menu;
            // The first and eighth actions (Undo and Select All) are the menu bar's own QAction
            // objects, so their enabling and triggering are shared with the bar.
            QCOMPARE(menu.actions().at(0), editMenu->Children.at(0)->action);
            QCOMPARE(menu.actions().at(7), editMenu->Children.at(7)->action);
        });
        QTest::mousePress(w.TextField2, Qt::RightButton);
        QVERIFY(menuSeen);

        // Labels, the drop area and the button have no contextual menu.
        popped.clear();
        Window2::setPopupHookForTesting([&](QMenu& menu, const QPoint&) { popped << captions(menu).join("|"); });
        // Right presses on labels, the drop area and the button pop up nothing, and they do not
        // close the window either.
        for (QWidget* other : std::initializer_list<QWidget*>{w.StaticText1, w.StaticText1a, w.Canvas1, w.CancelButton1})
            QTest::mousePress(other, Qt::RightButton);
        QCOMPARE(popped, QStringList());
        QVERIFY(Window2::exists());
    }

    void editMenuChoiceActsOnTheField()
    {
        Window2& w = Window2::instance();
        // The window is made active first. The hook then triggers Select All from inside the right
        // press, and the field that was pressed ends up fully selected.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w, patienceMs));
        w.TextField3->setText("640 x 480");
        Window2::setPopupHookForTesting([](QMenu& menu, const QPoint&) {
            for (QAction* a : menu.actions())
                if (a->text() == "Select All")
                    a->trigger();
        });
        QTest::mousePress(w.TextField3, Qt::RightButton);
        QCOMPARE(w.TextField3->selectedText(), QString("640 x 480"));
    }

    void menusWhileFrontmost()
    {
        Window2& w = Window2::instance();
        MenuBar1& bar = MenuBar1::instance();
        // Every item is enabled first, so the checks below show what Event_EnableMenuItems turns
        // off and what it leaves on, not state left from before.
        for (MenuItem* item : bar.allItems())
            item->Enabled = true;
        w.Event_EnableMenuItems();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        for (const char* name : {"EditMenu", "EditUndo", "EditCopy", "EditSelectAll", "HelpAbout", "FileInfo"})
            QVERIFY2(bar.item(name)->Enabled, name);

        // Enabled states are refreshed with Get Info as the frontmost window, then frontmost is
        // reset to none for later tests.
        bar.setFrontmostForTesting(&w);
        bar.updateEnabledStates();
        bar.setFrontmostForTesting(nullptr);
        // Its bar's menus follow: File and Help can't be opened.
        for (const char* name : {"FileMenu", "HelpMenu"}) {
            QVERIFY2(!bar.item(name)->Enabled, name);
            // The window's own menu bar holds QMenus named after the shared items, and their menu
            // actions are disabled along with those items.
            QMenu* menu = w.menuBar()->findChild<QMenu*>(name);
            QVERIFY2(menu && !menu->menuAction()->isEnabled(), name);
        }
        QVERIFY(!bar.item("HelpPrefs")->action->isEnabled());
        QVERIFY(!bar.item("FileQuit")->action->isEnabled());
    }

    void imageInformation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");   // depth, colours, space, size, type, resolution
        const auto row = [](const char* file, const char* depth, const char* colours, const char* space,
                            const char* size, const char* type, const char* dpi) {
            QTest::newRow(file) << QString(file)
                                << QStringList({depth, colours, space, size, type, dpi});
        };
        // A depth of 32, whether from alpha or CMYK, is named "Millions of colors+". Depths of 48
        // and 64 have no name and show empty text.
        row("rgba.png", "32", "Millions of colors+", "RGB", "640 x 480", "PNG", "72 x 72");
        row("rgb.png", "24", "Millions of colors", "RGB", "50 x 40", "PNG", "300 x 300");
        row("gray.png", "8", "256 colors", "Gray", "33 x 21", "PNG", "96 x 96");
        row("gray16.png", "16", "Thousands of colors", "Gray", "31 x 17", "PNG", "72 x 72");
        row("rgb48.png", "48", "", "RGB", "25 x 26", "PNG", "72 x 72");
        row("rgba64.png", "64", "", "RGB", "25 x 27", "PNG", "72 x 72");
        row("palette.png", "8", "256 colors", "RGB", "64 x 8", "PNG", "72 x 72");
        row("mono.png", "1", "2 colors", "RGB", "16 x 16", "PNG", "120 x 120");
        // A file without a resolution shows 72 x 72, as do the Magick fixtures written without
        // units.
        row("nores.png", "24", "Millions of colors", "RGB", "20 x 10", "PNG", "72 x 72");
        row("rgb.jpg", "24", "Millions of colors", "RGB", "60 x 45", "JPEG", "150 x 150");
        row("gray.jpg", "8", "256 colors", "Gray", "61 x 45", "JPEG", "200 x 100");
        row("cmyk.jpg", "32", "Millions of colors+", "CMYK", "44 x 33", "JPEG", "72 x 72");
        row("cm.jpg", "24", "Millions of colors", "RGB", "45 x 33", "JPEG", "102 x 102");
        row("stray.jpg", "24", "Millions of colors", "RGB", "60 x 45", "JPEG", "150 x 150");
        row("rgb.tif", "24", "Millions of colors", "RGB", "70 x 50", "TIFF", "200 x 100");
        row("rgba64.tiff", "64", "", "RGB", "71 x 50", "TIFF", "72 x 72");
        row("bilevel.tif", "1", "2 colors", "Gray", "72 x 50", "TIFF", "72 x 72");
        row("cmyk.tif", "32", "Millions of colors+", "CMYK", "73 x 50", "TIFF", "102 x 102");
        row("lab.tif", "24", "Millions of colors", "Lab", "74 x 50", "TIFF", "72 x 72");
        row("gray.tif", "8", "256 colors", "Gray", "75 x 50", "TIFF", "72 x 72");
        row("rgb.bmp", "24", "Millions of colors", "RGB", "30 x 20", "BMP", "72 x 72");
        row("palette.bmp", "8", "256 colors", "RGB", "30 x 21", "BMP", "180 x 180");
        row("many.gif", "8", "256 colors", "RGB", "64 x 48", "GIF", "72 x 72");
        row("two.gif", "1", "2 colors", "RGB", "12 x 10", "GIF", "72 x 72");
        row("rgb.psd", "24", "Millions of colors", "RGB", "80 x 60", "PSD", "72 x 72");
        // A new picture of this run is at the screen's 96 dpi, and the exporter keeps it.
        row("rgba.psd", "32", "Millions of colors+", "RGB", "81 x 60", "PSD", "96 x 96");
        row("cmyk.psd", "32", "Millions of colors+", "CMYK", "82 x 60", "PSD", "300 x 300");
        row("rgb.tga", "24", "Millions of colors", "RGB", "90 x 70", "TGA", "72 x 72");
        row("rgba.tga", "32", "Millions of colors+", "RGB", "91 x 70", "TGA", "72 x 72");
        row("rgb.jp2", "24", "Millions of colors", "RGB", "48 x 36", "JPEG2", "72 x 72");
        row("gray.jp2", "8", "256 colors", "Gray", "49 x 36", "JPEG2", "72 x 72");
        // PICT is not a word of the file-type scan.
        row("rgb.pict", "24", "Millions of colors", "RGB", "50 x 36", "Unknown", "72 x 72");
        // The PDF page shows at depth 32 and 72 x 72, whatever the writer's settings.
        row("page.pdf", "32", "Millions of colors+", "RGB", "595 x 842", "PDF", "72 x 72");
        // Both rows hold rgb.png's bytes. The content, not the .jpg or .txt name, decides the
        // type.
        row("png-inside.jpg", "24", "Millions of colors", "RGB", "50 x 40", "PNG", "300 x 300");
        row("picture.txt", "24", "Millions of colors", "RGB", "50 x 40", "PNG", "300 x 300");
        // What the header says, whatever the size: nothing is decoded.
        row("panorama.jpg", "24", "Millions of colors", "RGB", "24000 x 6000", "JPEG", "72 x 72");
        row("bomb.jpg", "24", "Millions of colors", "RGB", "32000 x 32000", "JPEG", "72 x 72");
        row("wide.png", "24", "Millions of colors", "RGB", "70000 x 10", "PNG", "72 x 72");
    }
    void imageInformation()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {fixture(file)}));
        // settled waits out a read handed to another thread. isReading being false afterwards
        // shows no read was left pending.
        QVERIFY(settled(w));
        QCOMPARE(shown(w), expected);
        QVERIFY(!w.isReading());
    }

    // Facts past the reads the window's thread makes of a file (a photo whose 16 MB colour
    // profile fills 255 segments before its frame) and a PDF's (poppler reads the whole of
    // one whose startxref is wrong) are read on another thread while the window's goes back
    // to its event loop, and shown as any file's are. The window's thread reads such a file
    // in its first bytes and a handful of reads more, less than a megabyte; the whole read
    // is one walk, which gives the colour space and the file type too.
    void factsPastTheWindowsReadsAreReadElsewhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // Both files are written into the far subfolder. The 96 x 96 of the JPEG row is the
        // resolution its source picture carries.
        QTest::newRow("a colour profile of 16 MB in 255 segments")
            << withSegments(plainPicture(160, 120, "JPEG"), iccSegments(colourtest::largeDisplayProfile(), 255))
            << "profiled.jpg" << QStringList{"24", "Millions of colors", "RGB", "160 x 120", "JPEG", "96 x 96"};
        QTest::newRow("a PDF whose startxref lies past its objects, padded to 4 MB")
            << pdfWithWrongStartxref(4 << 20) << "padded.pdf"
            << QStringList{"32", "Millions of colors+", "RGB", "120 x 90", "PDF", "72 x 72"};
    }
    void factsPastTheWindowsReadsAreReadElsewhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        const QString path = fixture("far/" + name);
        QVERIFY(QDir().mkpath(fixture("far")));
        const auto removed = qScopeGuard([] { QDir(fixture("far")).removeRecursively(); });
        writeFile(path, bytes);
        // The facts are filled in by the callback; `answers` counts how many times it ran.
        std::optional<platform::ImageFacts> facts;
        int answers = 0;
        // Whatever ends this test, no answer comes after it.
        const auto stopped = qScopeGuard([] { platform::stopImageFactsRead(); });
        // File reads on this thread are counted just around the call that starts the read, so only
        // the reads made before startImageFactsRead returns are included.
        const std::uint64_t fileReadsBefore = platform::fileBytesReadsOnThisThreadForTesting();
        // Only what runs inside this lambda is measured. The answer, delivered later from the
        // event loop, is outside it. The callback's second argument is ignored.
        const ThreadReads reads = threadReadsOf([&] {
            platform::startImageFactsRead(path, [&](const std::optional<platform::ImageFacts>& given, bool) {
                facts = given;
                ++answers;
            });
        });
        const std::uint64_t fileReads = platform::fileBytesReadsOnThisThreadForTesting() - fileReadsBefore;
        // Not waited for: the answer comes from the event loop.
        QCOMPARE(answers, 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, patienceMs);
        QVERIFY(facts);
        // The facts from the other thread equal a direct readImageFacts of the same file, so
        // splitting the read changes nothing shown.
        QCOMPARE(facts, platform::readImageFacts(path));
        // In bytes, whatever reads them; in reads, the file's own (the event loop's wake-ups
        // as the other thread answers come and go with the machine's load).
        QVERIFY2(reads.bytes >= 0 && reads.bytes < (1 << 20), qPrintable(QString::number(reads.bytes)));
        // At most the first read plus WindowReads more are made on this thread.
        QVERIFY2(fileReads <= 1 + platform::FileBytes::WindowReads, qPrintable(QString::number(fileReads)));
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {path}));
        // The drop returns while the facts are still being read, and settled then waits for them.
        QVERIFY(w.isReading());
        QVERIFY(settled(w));
        QCOMPARE(shown(w), expected);
    }

    void theAnswersCarryTheScanWords()
    {
        const QString png = fixture("rgb.png");
        // ImageInfoCS and ImageInfoFT answer with the raw words that the scans take, such as
        // "jpg2" for JPEG 2000, not the names shown.
        QCOMPARE(platform::ImageInfoCS({png}), QString("RGB"));
        QCOMPARE(platform::ImageInfoFT({png}), QString("PNG"));
        QCOMPARE(platform::ImageInfoFT({fixture("rgb.jp2")}), QString("jpg2"));
        QCOMPARE(platform::ImageInfoCS({fixture("lab.tif")}), QString("Lab"));
        // Nothing to answer for: no value, no file, no picture.
        QCOMPARE(platform::ImageInfoCS({}), QString());
        QCOMPARE(platform::ImageInfoFT({fixture("missing.png")}), QString());
        QCOMPARE(platform::ImageInfoFT({fixture("text.png")}), QString());
        QCOMPARE(platform::ImageInfoCS({fixture("empty.gif")}), QString());
        // One yield per value; integers are passed on as integers, the text is the path.
        int yields = 0;
        platform::setImageInfoYieldHookForTesting([&] { ++yields; });
        // 7 is passed on as an integer and the path as the text: two values give two yields, and
        // an empty list adds none.
        QCOMPARE(platform::ImageInfoFT({7, png}), QString("PNG"));
        QCOMPARE(yields, 2);
        QCOMPARE(platform::ImageInfoFT({}), QString());
        QCOMPARE(yields, 2);
    }

    void colourSpaceScan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // RGB is found inside "sRGB", and lower-case "gray" shows as "Gray". Of two words, RGB is
        // chosen over CMYK and XYZ over Gray. Text with no known word, empty or not, shows
        // Unknown.
        QTest::newRow("RGB") << "RGB" << "RGB";
        QTest::newRow("CMYK without RGB") << "CMYK" << "CMYK";
        QTest::newRow("both") << "CMYK or RGB" << "RGB";
        QTest::newRow("gray in lower case") << "gray" << "Gray";
        QTest::newRow("XYZ before Gray") << "Gray XYZ" << "XYZ";
        QTest::newRow("Lab") << "Lab" << "Lab";
        QTest::newRow("within a word") << "sRGB IEC61966" << "RGB";
        QTest::newRow("empty") << "" << "Unknown";
        QTest::newRow("none") << "indexed" << "Unknown";
    }
    void colourSpaceScan()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(platform::colorSpaceScan(text), shown);
    }

    void fileTypeScan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // PNGf shows as PNG and jpg2 as JPEG2, but JPEG is chosen when both jpg2 and JPEG appear.
        // Case is ignored for bmp, Gif and pdf. PICT and empty text show Unknown.
        QTest::newRow("TIFF") << "TIFF" << "TIFF";
        QTest::newRow("PNGf") << "PNGf" << "PNG";
        QTest::newRow("jpg2") << "jpg2" << "JPEG2";
        QTest::newRow("JPEG wins over jpg2") << "jpg2 JPEG" << "JPEG";
        QTest::newRow("TGA in capitals") << "TGA" << "TGA";
        QTest::newRow("psd") << "PSD" << "PSD";
        QTest::newRow("bmp") << "bmp" << "BMP";
        QTest::newRow("gif") << "Gif" << "GIF";
        QTest::newRow("pdf") << "pdf" << "PDF";
        QTest::newRow("none") << "PICT" << "Unknown";
        QTest::newRow("empty") << "" << "Unknown";
    }
    void fileTypeScan()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(platform::fileTypeScan(text), shown);
    }

    void colourCountNames_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("name");
        // Depths 1, 2, 4 and 8 name 2 to the depth colours (2, 4, 16, 256). 16, 24 and 32 have
        // words of their own. 48, 0 and -1 give empty text.
        QTest::newRow("1") << 1 << "2 colors";
        QTest::newRow("2") << 2 << "4 colors";
        QTest::newRow("4") << 4 << "16 colors";
        QTest::newRow("8") << 8 << "256 colors";
        QTest::newRow("16") << 16 << "Thousands of colors";
        QTest::newRow("24") << 24 << "Millions of colors";
        QTest::newRow("32") << 32 << "Millions of colors+";
        QTest::newRow("48") << 48 << "";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void colourCountNames()
    {
        QFETCH(int, depth);
        QFETCH(QString, name);
        QCOMPARE(platform::colorCountName(depth), name);
    }

    // A TIFF's directories are followed only as far as they lie whole in the file, and
    // once each: Get Info, the page count and the check for inks agree on what is there.
    void damagedTiffDirectoriesAreReadSafely_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("facts");   // size, depth, colour space, resolution; "" for none
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("inks");
        // The facts are formatted as size, depth, colour space and resolution, the same format the
        // test builds from readImageFacts.
        const QString grey = "40 x 30, 8, Gray, 150 x 150", cmyk = "40 x 30, 32, CMYK, 150 x 150";
        // second = 8 + 102 = 110 is the second directory's offset, and end = 8 + 204 = 212 is the
        // first byte after both. end - 4 = 208 holds the second directory's next-page offset.
        const int second = 8 + TiffDirectorySize, end = 8 + 2 * TiffDirectorySize;
        const QByteArray two = tiffPages(true, 2, false);
        QTest::newRow("whole") << tiffPages(true, 1, false) << grey << 1 << false;
        QTest::newRow("whole, most significant byte first") << tiffPages(false, 1, false) << grey << 1 << false;
        QTest::newRow("inks") << tiffPages(true, 1, true) << cmyk << 1 << true;
        QTest::newRow("inks, most significant byte first") << tiffPages(false, 1, true) << cmyk << 1 << true;
        QTest::newRow("three pages") << tiffPages(false, 3, false) << grey << 3 << false;
        // Pointing the second page back at itself, or at the first at offset 8, still counts 2
        // pages: a directory already taken is not followed again.
        QTest::newRow("a page that leads to itself") << withOffset(two, true, end - 4, quint32(second)) << grey << 2
                                                     << false;
        QTest::newRow("pages that lead to each other") << withOffset(two, true, end - 4, 8) << grey << 2 << false;
        // A next offset of 100000 lies beyond the file's end, so the walk stops with the 2 pages
        // it has.
        QTest::newRow("a next page past the end") << withOffset(two, true, end - 4, 100000) << grey << 2 << false;
        // With the first directory out of reach, there are no facts and no pages, even though the
        // rest of the file is whole.
        QTest::newRow("first directory past the end") << withOffset(two, true, 4, 100000) << "" << 0 << false;
        QTest::newRow("first directory in the last byte") << withOffset(two, true, 4, quint32(two.size() - 1)) << ""
                                                          << 0 << false;
        // 0xFFFFFFFF is the largest offset, and adding a directory's size to it goes past 32 bits.
        QTest::newRow("first directory at its highest offset") << withOffset(two, true, 4, 0xFFFFFFFF) << "" << 0
                                                               << false;
        // The resolution after the directories is cut off too.
        QTest::newRow("second directory cut short") << two.left(second + 2 + 5 * 12) << "40 x 30, 8, Gray, 72 x 72"
                                                    << 1 << false;
        // Five entries of the only directory are all there is, so no facts and no page, whether
        // grey or inks.
        QTest::newRow("first directory cut short") << tiffPages(true, 1, false).left(8 + 2 + 5 * 12) << "" << 0
                                                   << false;
        QTest::newRow("first directory of inks cut short") << tiffPages(true, 1, true).left(8 + 2 + 5 * 12) << ""
                                                           << 0 << false;
        // 8 + 2 + 8 * 12 = 106 bytes holds all eight entries but not the 4-byte next offset. The
        // facts are read, but no page is counted, and the resolution past the end gives 72 x 72.
        QTest::newRow("no next offset") << tiffPages(true, 1, false).left(8 + 2 + 8 * 12) << "40 x 30, 8, Gray, 72 x 72"
                                        << 0 << false;
        // 8 + 102 = 110 bytes holds the whole directory and its zero next offset, so 1 page is
        // counted. The resolution at 110 is missing, so 72 x 72 is shown.
        QTest::newRow("resolution past the end") << tiffPages(true, 1, false).left(8 + TiffDirectorySize)
                                                 << "40 x 30, 8, Gray, 72 x 72" << 1 << false;
        QByteArray empty = tiffPages(true, 1, false);
        // Byte 8 is the low byte of the little-endian entry count, so the directory claims 0
        // entries.
        empty[8] = 0;
        QTest::newRow("no entries") << empty << "" << 0 << false;
        QByteArray bigger = tiffPages(true, 1, false);
        // The count becomes 264 entries, 264 * 12 = 3168 bytes, against a file of 8 + 102 + 16 =
        // 126 bytes.
        bigger[9] = 1;   // 264 entries
        QTest::newRow("more entries than the file holds") << bigger << "" << 0 << false;
    }
    void damagedTiffDirectoriesAreReadSafely()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, facts);
        QFETCH(int, pages);
        QFETCH(bool, inks);
        const QString path = fixture("tiff/page.tif");
        QVERIFY(QDir().mkpath(fixture("tiff")));
        const auto removed = qScopeGuard([] { QDir(fixture("tiff")).removeRecursively(); });
        writeFile(path, bytes);

        const auto read = platform::readImageFacts(path);
        QCOMPARE(read ? QString("%1 x %2, %3, %4, %5 x %6")
                            .arg(read->width).arg(read->height).arg(read->depth).arg(read->colorSpace)
                            .arg(read->dpiX).arg(read->dpiY)
                      : QString(),
                 facts);
        // The page walker reads from memory here, but from the file in the other two calls, and
        // all three must agree.
        const auto readAt = platform::formats::memoryReader({bytes.constData(), size_t(bytes.size())});
        QCOMPARE(int(platform::formats::tiffPageOffsets(readAt, std::uint64_t(bytes.size())).size()), pages);
        QCOMPARE(platform::needsColourManagedDecoding(path, "TIFF"), inks);
        // None of these hand-built TIFFs carries a colour profile, damaged or not.
        QVERIFY(!platform::embedsColourProfile(path));
    }

    // Headers that make a walker go far: each walker asks for a bounded number of reads,
    // however many fill bytes, chunks or directories the file holds, and Get Info answers
    // from what the header holds.
    void longHeaderWalksAreBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("mostReads");
        const int mebibyte = 1 << 20;
        // With no marker at all there are no facts. One MiB of fill bytes must still cost at most
        // 300 reads, and 320 when a picture follows them.
        QTest::newRow("jpeg: nothing but 1 MiB of fill bytes") << jpegWithFill(mebibyte, false) << "" << 0 << 300;
        QTest::newRow("jpeg: 1 MiB of fill bytes before its first marker") << jpegWithFill(mebibyte) << "24 x 16, 24"
                                                                           << 0 << 320;
        // mebibyte / 12 = 87381 is passed. At 12 bytes for an empty chunk (length, type, CRC),
        // that is about 1 MiB of chunks, read in at most 10002 reads.
        QTest::newRow("png: 1 MiB of empty chunks") << pngWith(tinyPngChunks(mebibyte / 12)) << "2 x 2, 24" << 0
                                                    << 10002;
        // The chunk declares 0x7ffffff0 bytes of text. The walker must pass it in at most 4 reads,
        // without reading up to that length.
        QTest::newRow("png: a text chunk of 2 GB") << pngWith(pngTextDeclaring(0x7ffffff0)) << "2 x 2, 24" << 0 << 4;
        const int most = int(platform::formats::MaxTiffPages);
        // 116508 is more directories than MaxTiffPages, so the count stops at most + 1, within 2
        // reads a directory plus 4.
        QTest::newRow("tiff: 116508 directories") << chainedTiffDirectories(116508) << "" << most + 1
                                                  << 2 * (most + 1) + 4;
        QTest::newRow("tiff: as many directories as pages are taken") << chainedTiffDirectories(most) << "" << most
                                                                      << 2 * most + 4;
    }
    void longHeaderWalksAreBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, facts);
        QFETCH(int, pages);
        QFETCH(int, mostReads);
        const std::string_view data(bytes.constData(), size_t(bytes.size()));
        namespace formats = platform::formats;
        // Besides the read count, the bytes asked may pass the file's size by at most 4096.
        const auto verifyBounded = [&](const char* walker, const ReadsAsked& asked) {
            const QString what = QString("%1: %2 reads of %3 bytes").arg(walker).arg(asked.reads).arg(asked.bytes);
            QVERIFY2(asked.reads <= mostReads && asked.bytes <= std::uint64_t(bytes.size()) + 4096, qPrintable(what));
        };
        ReadsAsked jpeg, scans, png, tiff, first;
        // Each walker gets its own counting reader, and callbacks that return true keep it walking
        // to the end.
        formats::forEachJpegSegment(countingReader(data, jpeg), data.size(), [](const formats::JpegSegment&) {
            return true;
        });
        verifyBounded("JPEG segments", jpeg);
        formats::jpegScans(countingReader(data, scans), data.size());
        verifyBounded("JPEG scans", scans);
        formats::forEachPngChunk(countingReader(data, png), [](std::string_view, std::uint64_t, std::uint32_t) {
            return true;
        });
        verifyBounded("PNG chunks", png);
        QCOMPARE(int(formats::tiffPageOffsets(countingReader(data, tiff), data.size()).size()), pages);
        verifyBounded("TIFF pages", tiff);
        formats::firstTiffDirectory(countingReader(data, first), data.size());
        verifyBounded("first TIFF directory", first);

        const QString path = fixture("long/header");
        QVERIFY(QDir().mkpath(fixture("long")));
        const auto removed = qScopeGuard([] { QDir(fixture("long")).removeRecursively(); });
        writeFile(path, bytes);
        // Only size and depth are compared. The rows with "" expect no facts at all.
        const auto read = platform::readImageFacts(path);
        QCOMPARE(read ? QString("%1 x %2, %3").arg(read->width).arg(read->height).arg(read->depth) : QString(), facts);
        QVERIFY(!platform::embedsColourProfile(path));
        QVERIFY(!platform::needsColourManagedDecoding(path, "JPEG"));
        QVERIFY(!platform::needsColourManagedDecoding(path, "TIFF"));
        // None of these headers holds a profile, inks or Exif, whatever the walkers meet.
        QVERIFY(platform::readExif(path).isEmpty());
    }

    // A BMP's width and height are 32-bit numbers, negative for a picture stored top-down:
    // the smallest of them has no 32-bit opposite.
    void bmpSidesOfEveryNumber_data()
    {
        QTest::addColumn<qint32>("width");
        QTest::addColumn<qint32>("height");
        QTest::addColumn<QSize>("size");
        QTest::newRow("top-down") << 30 << -20 << QSize(30, 20);
        // qint32(0x80000000) is INT_MIN, whose opposite would not fit in 32 bits, so the expected
        // side is INT_MAX.
        QTest::newRow("height the smallest number") << 30 << qint32(0x80000000) << QSize(30, INT_MAX);
        QTest::newRow("width the smallest number") << qint32(0x80000000) << 20 << QSize(INT_MAX, 20);
        QTest::newRow("both the largest") << INT_MAX << INT_MAX << QSize(INT_MAX, INT_MAX);
    }
    void bmpSidesOfEveryNumber()
    {
        QFETCH(qint32, width);
        QFETCH(qint32, height);
        QFETCH(QSize, size);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(&buffer, "BMP"));
        // Bytes 18 to 21 and 22 to 25 are the width and height of the BMP's info header, least
        // significant byte first. The 4 x 4 pixels behind them stay as they were.
        for (int i = 0; i < 4; ++i) {
            bmp[18 + i] = char(quint32(width) >> 8 * i);
            bmp[22 + i] = char(quint32(height) >> 8 * i);
        }
        const QString path = fixture("sides.bmp");
        writeFile(path, bmp);
        const auto read = platform::readImageFacts(path);
        QVERIFY(read);
        QCOMPARE(QSize(read->width, read->height), size);
        QCOMPARE(read->fileType, QString("BMP"));
    }

    void cutShortFilesAreReadSafely()
    {
        // Every fixture cut at lengths that end inside its headers: no crash, and either
        // no answer or one that holds together.
        const QStringList files = QDir(fixtures()).entryList(QDir::Files);
        // More than 30 files confirms makeFixtures wrote its fixtures. A cut at or past a file's
        // length is skipped.
        QVERIFY(files.size() > 30);
        for (const QString& name : files) {
            QFile f(fixture(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray whole = f.readAll();
            for (int cut : {1, 2, 4, 7, 9, 13, 17, 20, 26, 30, 33, 40, 60, 100, 200, 600, 1100}) {
                if (cut >= whole.size())
                    continue;
                const QString path = fixture("cut/" + name);
                QDir().mkpath(fixture("cut"));
                writeFile(path, whole.left(cut));
                const auto facts = platform::readImageFacts(path);
                // An answer from a partial header must still have a positive width, height and
                // depth.
                if (facts)
                    QVERIFY2(facts->width > 0 && facts->height > 0 && facts->depth > 0, qPrintable(name));
                // The colour-space query's answer is not checked; it is run so its own walk over
                // the cut file is exercised too.
                platform::ImageInfoCS({path});
            }
        }
        QDir(fixture("cut")).removeRecursively();
    }

    // Named on disk in bytes that are not UTF-8: read all the same, by its content too.
    void aFileNamedInOtherBytesIsExamined_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("with an extension") << QByteArray("rgb\xFF.png");
        QTest::newRow("known by its content") << QByteArray("rgb\xFF");
    }
    void aFileNamedInOtherBytesIsExamined()
    {
        QFETCH(QByteArray, name);
        // The path is built as bytes, so the 0xFF byte reaches the file system as it is rather
        // than through a QString.
        const QByteArray path = QFile::encodeName(fixtures()) + '/' + name;
        QVERIFY(writeRaw(path, readAll(fixture("rgb.png"))));
        const auto removed = qScopeGuard([&path] { removeRaw(path); });
        Window2& w = Window2::instance();
        // rawFileDrag carries the byte path in the drop, and the name without an extension is
        // recognised by its PNG content.
        QVERIFY(sendDrop(w.Canvas1, *rawFileDrag({path})));
        QCOMPARE(shown(w), QStringList({"24", "Millions of colors", "RGB", "50 x 40", "PNG", "300 x 300"}));
    }

    void onlyTheFirstOfSeveralFiles()
    {
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {fixture("gray.jpg"), fixture("rgba.png"), fixture("rgb.tif")}));
        // Only gray.jpg's facts are shown. The other two files are ignored.
        QCOMPARE(shown(w), QStringList({"8", "256 colors", "Gray", "61 x 45", "JPEG", "200 x 100"}));
    }

    void dropsThatChangeNothing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture without a file") << QStringList() << true;
        QTest::newRow("type not taken") << QStringList({fixture("notes.txt")}) << false;
        QTest::newRow("folder") << QStringList({fixtures()}) << false;
    }
    void dropsThatChangeNothing()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, picture);
        Window2& w = Window2::instance();
        // cmyk.jpg goes first so that CMYK, unlike any dropped picture, shows the earlier facts
        // stayed.
        QVERIFY(drop(w, {fixture("cmyk.jpg")}));
        const QStringList before = shown(w);
        QCOMPARE(before.at(2), QString("CMYK"));
        // The drop's result is not checked, since these drops may be refused outright.
        drop(w, files, picture ? colourful(10, 10) : QImage());
        QCOMPARE(shown(w), before);
        QVERIFY(!w.isReading());
    }

    // A file that holds no picture Get Info can read is told, and the facts of the file
    // before are not left beside its name.
    // A read on another thread that runs out of time (a folder that answers slowly: here a
    // limit of a millisecond, and a read that waits until it has passed) says so; it is
    // never called damage. The message does not wait for its OK: it stands above the window.
    void unreadableFilesAreTold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("late");
        QTest::newRow("empty file") << "empty.png" << false;
        QTest::newRow("empty file of another type") << "empty.gif" << false;
        QTest::newRow("not a picture") << "text.png" << false;
        QTest::newRow("missing file") << "missing.png" << false;
        QTest::newRow("a PDF whose read ran out of time") << "page.pdf" << true;
    }
    void unreadableFilesAreTold()
    {
        QFETCH(QString, name);
        QFETCH(bool, late);
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {fixture("rgba.png")}));
        QCOMPARE(w.TextField3->text(), QString("640 x 480"));
        // The time limit goes back to 0 and the hook is removed however the test ends.
        const auto limitsBack = qScopeGuard([] {
            platform::setImageFactsTimeLimitForTesting(0);
            platform::setFileBytesOpenedHookForTesting(nullptr);
        });
        if (late) {
            // With a 1 ms limit, the hook spins on threads other than the main one until
            // threadRunLimits() reports the limit expired, so that read always runs out of time.
            // Reads on the window's thread return from the hook at once.
            platform::setImageFactsTimeLimitForTesting(1);
            platform::setFileBytesOpenedHookForTesting([](const QString&) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    return;
                while (!platform::threadRunLimits().expired())
                    QThread::yieldCurrentThread();
            });
        }
        QVERIFY(drop(w, {fixture(name)}));
        QVERIFY(settled(w));
        const QString told = late ? "'" + name + "' took too long to read."
                                  : "'" + name + "' is not a picture that can be read.";
        QCOMPARE(dialogs().messages, QStringList{told});
        QCOMPARE(dialogs().notices, QStringList{told});
        // The notice's window is Get Info itself, so the message stands above it.
        QCOMPARE(dialogs().noticeWindows, QList<QWidget*>{&w});
        QCOMPARE(shown(w), QStringList(6, QString()));
        QVERIFY(!w.isReading());
        // Cleared here because cleanup fails on any message left behind.
        dialogs().clear();
    }

    // A picture of a kind Get Info does not read is taken and told, and the facts of the
    // file before are not left beside it.
    void picturesOfOtherKindsAreTold_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"logo.sgi", "logo.ico", "logo.icns", "logo.webp"})
            QTest::newRow(name) << QString(name);
    }
    void picturesOfOtherKindsAreTold()
    {
        QFETCH(QString, name);
        Window2& w = Window2::instance();
        // A non-empty fixture guards that the writer for this kind produced a file.
        QVERIFY(QFileInfo(fixture(name)).size() > 0);
        QVERIFY(drop(w, {fixture("rgb.jp2")}));
        QCOMPARE(shown(w), QStringList({"24", "Millions of colors", "RGB", "48 x 36", "JPEG2", "72 x 72"}));
        // The drag is offered and taken; the refusal comes only when the file is read.
        QVERIFY(offerDrag(w.Canvas1, *fileDrag({fixture(name)})));
        QVERIFY(drop(w, {fixture(name)}));
        QCOMPARE(dialogs().messages, QStringList{"'" + name + "' is a kind of picture Get Info does not read."});
        QCOMPARE(shown(w), QStringList(6, QString()));
        QVERIFY(!w.isReading());
        dialogs().clear();
    }

    void dragsOfferedToTheDropArea()
    {
        Window2& w = Window2::instance();
        const auto offered = [&](const QStringList& files, bool picture) {
            const auto data = fileDrag(files);
            if (picture)
                data->setImageData(colourful(4, 4));
            return offerDrag(w.Canvas1, *data);
        };
        // rgb.pict is offered even though its type shows as Unknown, and picture.txt by its
        // content. notes.txt, and a drag with neither files nor a picture, are refused.
        QVERIFY(offered({fixture("rgb.png")}, false));
        QVERIFY(offered({fixture("page.pdf")}, false));
        QVERIFY(offered({fixture("rgb.pict")}, false));
        QVERIFY(offered({}, true));
        QVERIFY(offered({fixture("picture.txt")}, false));
        QVERIFY(!offered({fixture("notes.txt")}, false));
        QVERIFY(!offered({}, false));
    }

    void aDepthWithoutNameEmptiesTheLabel()
    {
        Window2& w = Window2::instance();
        // rgba.png sets the colour-count label. rgb48.png's depth of 48 has no name, so the label
        // empties, and the colour space replaces the text typed in TextField2.
        QVERIFY(drop(w, {fixture("rgba.png")}));
        QCOMPARE(w.StaticText1a->text(), QString("Millions of colors+"));
        w.TextField2->setText("typed");
        QVERIFY(drop(w, {fixture("rgb48.png")}));
        QCOMPARE(w.TextField1->text(), QString("48"));
        QCOMPARE(w.StaticText1a->text(), QString());
        QCOMPARE(w.TextField2->text(), QString("RGB"));
    }

    void examinedBeforeThePreferencesAreRead()
    {
        Window1& main = Window1::instance();
        const QString master = main.MasterField1->text();
        // MasterField1 is empty during the drop and is put back before the check, so the file is
        // read without it.
        main.MasterField1->setText("");
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {fixture("rgb.bmp")}));
        main.MasterField1->setText(master);
        QCOMPARE(w.TextField4->text(), QString("BMP"));
    }

    // A drop made while an earlier drop's facts are read on another thread is taken, and
    // the earlier read's answer, which comes after its own, is not shown. Meanwhile the
    // window shows that it reads the file dropped last: no facts, its name in the title,
    // the busy cursor; never the facts of the file before.
    void aNewerDropTakesTheReadsPlace_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondHeld");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("messages");
        const QStringList none(6, QString());
        const QStringList pdf{"32", "Millions of colors+", "RGB", "120 x 90", "PDF", "72 x 72"};
        QTest::newRow("a file read at once") << "rgb.tif" << false
            << QStringList{"24", "Millions of colors", "RGB", "70 x 50", "TIFF", "200 x 100"} << QStringList();
        QTest::newRow("a file read elsewhere, answering first") << "later/second.pdf" << false << pdf
            << QStringList();
        QTest::newRow("a file read elsewhere, held too") << "later/second.pdf" << true << pdf << QStringList();
        QTest::newRow("a kind of picture Get Info does not read") << "logo.sgi" << false << none
            << QStringList{"'logo.sgi' is a kind of picture Get Info does not read."};
        QTest::newRow("a file that holds no picture") << "text.png" << false << none
            << QStringList{"'text.png' is not a picture that can be read."};
    }
    void aNewerDropTakesTheReadsPlace()
    {
        QFETCH(QString, second);
        QFETCH(bool, secondHeld);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, messages);
        QVERIFY(QDir().mkpath(fixture("later")));
        const auto removed = qScopeGuard([] { QDir(fixture("later")).removeRecursively(); });
        // A wrong startxref makes this PDF's facts be read on another thread, like page.pdf's.
        writeFile(fixture("later/second.pdf"), pdfWithWrongStartxref(1024));
        Window2& w = Window2::instance();
        QVERIFY(drop(w, {fixture("rgb.png")}));
        QCOMPARE(shown(w).at(3), QString("50 x 40"));

        // page.pdf's other-thread read is held, and so is the second file's when secondHeld.
        // reached waits until a held read has started.
        HeldFactsReads held(secondHeld ? QStringList{fixture("page.pdf"), fixture(second)}
                                       : QStringList{fixture("page.pdf")});
        QVERIFY(drop(w, {fixture("page.pdf")}));
        QVERIFY(held.reached(patienceMs));
        QVERIFY(w.isReading());
        QCOMPARE(shown(w), QStringList(6, QString()));
        // While page.pdf is read, the title names it and no facts from rgb.png are left showing.
        QCOMPARE(w.windowTitle(), QString("Get Info: reading 'page.pdf'..."));
        QVERIFY(busy(w));
        QVERIFY(drop(w, {fixture(second)}));
        if (secondHeld) {
            QVERIFY(held.reached(patienceMs));
            QVERIFY(w.isReading());
            QCOMPARE(shown(w), QStringList(6, QString()));
            QCOMPARE(w.windowTitle(), QString("Get Info: reading 'second.pdf'..."));
            QVERIFY(busy(w));
            // Releasing here lets the second file's read answer, while page.pdf's stays held, as
            // the checks after settled show.
            held.letGo();
        }
        QVERIFY(settled(w));
        QCOMPARE(shown(w), expected);
        QCOMPARE(dialogs().messages, messages);
        QCOMPARE(w.windowTitle(), QString("Get Info"));
        QVERIFY(!busy(w));

        // The first read answers now, to nobody.
        held.letGo();
        // Waits for every other-thread read to end, then delivers its queued answer, which finds
        // no read waiting for it.
        QVERIFY(platform::waitForImageFactsReadsForTesting(patienceMs));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(shown(w), expected);
        QVERIFY(!w.isReading());
        QCOMPARE(dialogs().messages, messages);
        dialogs().clear();
    }

    // Closed while a drop's facts are read on another thread (a PDF's, held as that read
    // starts): the window goes at once, and the read, once let go, answers to nobody.
    void closingWhileFactsAreReadIsSafe_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Esc") << "esc";
    }
    void closingWhileFactsAreReadIsSafe()
    {
        QFETCH(QString, how);
        Window1& main = Window1::instance();
        QPointer<Window2> w = &Window2::instance();
        // rgb.png is dropped first, so the fields are known to have been cleared once page.pdf's
        // read starts.
        QVERIFY(drop(*w, {fixture("rgb.png")}));
        HeldFactsReads held;
        QVERIFY(drop(*w, {fixture("page.pdf")}));
        QVERIFY(held.reached(patienceMs));
        QVERIFY(w->isReading());
        QCOMPARE(shown(*w), QStringList(6, QString()));
        QVERIFY(busy(*w));
        if (how == "button") {
            w->CancelButton1->push();
        } else if (how == "close box") {
            QCloseEvent close;
            QCoreApplication::sendEvent(w->windowHandle(), &close);
            QVERIFY(close.isAccepted());
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
        // The flag is "0" and the window is gone at once, while its read is still held.
        QCOMPARE(main.WinField2->text(), QString("0"));
        QVERIFY(!Window2::exists());
        flushDeletes();
        QVERIFY(w.isNull());

        // The read ends with no window to answer to, and it shows no message.
        held.letGo();
        QVERIFY(platform::waitForImageFactsReadsForTesting(patienceMs));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!Window2::exists());
        QVERIFY(dialogs().messages.isEmpty());

        // The next opening is a new, empty window that reads drops.
        Window2& next = Window2::instance();
        QCOMPARE(main.WinField2->text(), QString("1"));
        QCOMPARE(shown(next), QStringList(6, QString()));
        QVERIFY(drop(next, {fixture("page.pdf")}));
        QVERIFY(settled(next));
        QCOMPARE(next.TextField4->text(), QString("PDF"));
    }
};

TESSARIN_TEST_MAIN(TestGetInfo)
#include "test_getinfo.moc"
