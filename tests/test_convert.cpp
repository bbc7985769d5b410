// The Format, Resize and Flip/Rotate exports on the real main window: output folders and
// names, the files' formats (by their bytes) and pixel sizes, rotation and flip
// directions, the command lines, and what they refuse (writing over the source, bad
// option texts, names that could break out of a command).
#include "support/ClearGifs.h"
#include "support/ColourPictures.h"
#include "support/Drops.h"
#include "support/HeaderFixtures.h"
#include "support/IconFiles.h"
#include "support/JpegMarkers.h"
#include "support/MisreadPictures.h"
#include "support/PanelsSetup.h"
#include "support/PictureFiles.h"
#include "support/StartupFixture.h"
#include "support/ThreadReads.h"
#include "support/TestMain.h"

#include "mainwindow/Tools.h"
#include "platform/FileBytes.h"
#include "platform/Paths.h"
#include "preferences/WindowP.h"
#include "platform/Pictures.h"
#include "tools/convert/ConvertCommands.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>

#include <unistd.h>

using namespace testsupport;
using panelstest::setRaw;

namespace {

// A picture in which every pixel differs from its neighbours, with a red top-left
// corner: any turn or mirror of it is told apart.
QImage asymmetric(int width, int height)
{
    // Each channel steps with position so that no two pixels match: for asymmetric(6, 4), x = 0..5
    // gives red 0, 40, ..., 200 and y = 0..3 gives green 0, 50, 100, 150, with blue fixed at 200.
    // The red steps stay distinct only while 40 * x stays below 256, so widths up to 7 and heights
    // up to 6 keep every pixel unique.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x % 256, 50 * y % 256, 200));
    // Pure red appears nowhere else because every other pixel has blue 200. That lets the flip and
    // rotate checks track where the corner went.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

// Photo-like content for the conversions: gradients and shapes.
QImage drawing(int width, int height)
{
    // RGB32 has no alpha, so the output formats all start from fully opaque pixels.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The gradient runs from the top-left corner to the bottom-right one, so neighbouring pixels
    // differ in both directions and scaling or turning errors show up as colour shifts.
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(20, 90, 160));
    gradient.setColorAt(1, QColor(230, 180, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(180, 30, 40));
    // For 40 x 30 the ellipse fills QRect(8, 6, 20, 15), which leaves gradient-only areas at the
    // top right that the colour checks sample.
    painter.drawEllipse(QRect(width / 5, height / 5, width / 2, height / 2));
    return image;
}

// The mean difference of two pictures of one size, per colour channel (0..255).
double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures go to RGB32 so that pixel() returns comparable values and alpha plays no part.
    // The loop sizes come from a, so the caller passes b at the same size.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // Sums the absolute difference per channel, so a picture 10 steps too red everywhere
            // and exact in green and blue scores 10 / 3 ≈ 3.3.
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels times the pixel count. Two 2 x 2 pictures differing by 30 in red
    // on every pixel give 120 / 12 = 10, which is under the threshold of 12 used by
    // realPicturesLookAsInAViewer.
    return sum / (3.0 * x.width() * x.height());
}

// Turns by whole quarter turns only. degrees / 90 truncates, so 270 gives three turns, while 45
// and 0 give none and return the input unchanged.
QImage turnedClockwise(const QImage& in, int degrees)
{
    QImage out = in;
    for (int turn = 0; turn < degrees / 90; ++turn) {
        // Width and height swap on each turn. Every turned result is RGB32 whatever the input
        // format was, which matches how samePixels and meanDifference are fed.
        QImage next(out.height(), out.width(), QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                next.setPixel(out.height() - 1 - y, x, out.pixel(x, y));
        out = next;
    }
    return out;
}

// What a POSIX shell makes of `text` as one word.
QString shellReads(const QString& text)
{
    // The text is appended unquoted after printf '%s', so the shell parses it itself. If it splits
    // into several words, printf prints them run together without blanks, and a wrong quoting
    // makes the comparison fail.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + text});
    // Waits up to ten seconds, then returns whatever the shell printed by then. The callers
    // compare it with the expected text, so a stuck shell shows up as a mismatch.
    sh.waitForFinished(10000);
    return QString::fromUtf8(sh.readAllStandardOutput());
}

// A little-endian uncompressed RGB TIFF written by hand, with one tag no reader knows.
QByteArray tiffWithUnknownTag(int width, int height)
{
    // The TIFF header starts with II for little-endian byte order and the magic number 42 (the
    // asterisk). The four-byte offset of the first directory follows it.
    QByteArray b("II*\0", 4);
    // Writes a 16-bit value low byte first, as the II byte order requires.
    const auto u16 = [&b](int v) { b += char(v & 255); b += char(v >> 8 & 255); };
    // Writes a 32-bit value as two 16-bit halves, low half first.
    const auto u32 = [&](qint64 v) { u16(int(v & 0xffff)); u16(int(v >> 16 & 0xffff)); };
    // Counts three bytes per pixel, one per sample: 30 x 20 gives 1800 bytes.
    const int pixels = width * height * 3;
    // bits is where the three BitsPerSample values sit, just after the 8-byte header and the pixel
    // data. The directory follows those 6 bytes, padded to an even offset. For 30 x 20: bits =
    // 1808 and directory = 1814; for 3 x 3: bits = 35 and directory = 42.
    const int bits = 8 + pixels, directory = bits + 6 + (bits % 2);
    u32(directory);
    // Every sample is 0x80, a mid grey, which damagedTiffsInARow checks by expecting a grey level
    // near 128 in the converted JPEG.
    b += QByteArray(pixels, char(0x80));
    // These three values fill the BitsPerSample array that the tag 258 entry points at through the
    // offset bits.
    u16(8); u16(8); u16(8);
    // The pad byte goes after the array when bits is odd, so the directory lands on the even
    // offset computed above.
    if (bits % 2)
        b += '\0';
    // Each directory entry is 12 bytes: tag, type, count, then a 4-byte field. A single SHORT
    // (type 3) sits in the first two bytes of that field, padded with zero. Anything else is
    // written as a 32-bit value or offset, so the three-SHORT BitsPerSample entry stores the
    // offset of its array.
    const auto entry = [&](int tag, int type, int count, qint64 value) {
        u16(tag); u16(type); u32(count);
        if (type == 3 && count == 1) { u16(int(value)); u16(0); } else { u32(value); }
    };
    // The entry count must match the ten entries below, which are written in ascending tag order
    // as TIFF readers expect.
    u16(10);
    entry(256, 3, 1, width);
    entry(257, 3, 1, height);
    entry(258, 3, 3, bits);
    // Compression 1 (none) and PhotometricInterpretation 2 (RGB) make the bytes after the header
    // the plain pixel data.
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    // StripOffsets points at byte 8, right after the header, where the pixel data starts.
    entry(273, 4, 1, 8);
    entry(277, 3, 1, 3);
    // RowsPerStrip equals the height, so all pixels form one strip whose byte count is the next
    // entry.
    entry(278, 3, 1, height);
    entry(279, 4, 1, pixels);
    // A private tag number with a made-up value, the tag no reader knows. Readers must step over
    // it for the tagged file to convert.
    entry(65000, 3, 1, 7);
    // A next-directory offset of zero ends the chain, so the file has one page. For 30 x 20 the
    // file is 1814 + 2 + 120 + 4 = 1940 bytes.
    u32(0);
    return b;
}

} // namespace

// Drives the three export tools of one shared main window. init gives each test function, and each
// data row, its own work folder, a fresh batch and reset fields. cleanup ends the batch, so
// failures and dialog messages are read per test.
class TestConvert : public QObject {
    Q_OBJECT
private:
    // Set once by initTestCase and shared by every test. The panels are stopped in
    // cleanupTestCase, so tests must leave the window usable for the next one.
    Window1* main = nullptr;
    QString dir;     // a fresh folder per test
    // Counts init calls, so each test, and each data row, gets a folder numbered work1, work2 and
    // so on under home().
    int folders = 0;

    // Builds home()/workN/name without a trailing slash; the third test's "out" is
    // home()/work3/out. mkpath creates missing parents, and its result is not checked.
    QString makeFolder(const QString& name)
    {
        const QString path = home() + QStringLiteral("/work%1/").arg(folders) + name;
        QDir().mkpath(path);
        return path;
    }

    // The format is given explicitly rather than taken from the name. A ".jpg" name holds PNG
    // bytes unless "JPEG" is passed, which is how the hostile names get PNG content whatever they
    // end in. A write failure stops the whole run through qFatal.
    QString picture(const QString& name, const QImage& image = drawing(40, 30), const char* format = "PNG")
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format))
            qFatal("cannot write a fixture");
        return path;
    }

    // Sets the tool's destination, suffix and format menu like a user would.
    void setTool(QComboBox* menu, int format, QLineEdit* suffix, const QString& suffixText,
                 const std::array<QRadioButton*, 3>& choice, int destination)
    {
        // Menu index 0 is the "- Choose one -" row that noFormatChosenDoesNothing relies on.
        // Indexes 1 to 10 match the rows of Conversions::formatRow.
        menu->setCurrentIndex(format);
        suffix->setText(suffixText);
        // Destination 0 is the Desktop, 1 the source's own folder, and 2 "Else", the folder the
        // destination field shows, as the destinations test exercises.
        choice[destination]->setChecked(true);
    }

    void format(const QString& file)
    {
        // The tool's file field and the open picture are both set, because the export reads the
        // file it works on from MyPictFileA.
        main->MyPictFileA = file;
        main->p.open(file);
        main->ExportButtonA1->push();
        // The checks after each call read the written files and the failure list at once, so the
        // call returns only after Jobs::waitForAll().
        Jobs::waitForAll();
    }
    void resize(const QString& file)
    {
        // Same steps as format, for the Resize tool's fields and button.
        main->MyPictFileB = file;
        main->p.open(file);
        main->ExportButtonB1->push();
        Jobs::waitForAll();
    }
    void flipRotate(const QString& file)
    {
        // Same steps as format, for the Flip/Rotate tool's fields and button.
        main->MyPictFileC = file;
        main->p.open(file);
        main->ExportButtonC1->push();
        Jobs::waitForAll();
    }

    QStringList failures()
    {
        // Each line reads "file name: reason" with the bare name, not the path. The list spans the
        // whole batch that init began, so several exports in one test add up.
        return Batch::failures();
    }

    // Gets a tool ready for a real drop: preferences read, no batch running, the
    // readiness check ticked once (it opens the drop area).
    void readyForDrops(void (Window1::*readinessCheck)(), HiddenField* readyFlag, DropCanvas* area)
    {
        // The tests call panelstest::showTool first; a hidden drop area would make the drop below
        // meaningless.
        QVERIFY(area->isVisible());
        WindowP::instance().EditField2->setText(QStringLiteral("1"));
        main->MasterField1->setText(QStringLiteral("1"));
        // init left a batch open, and a drop must start its own, so the open one is ended here.
        Batch::end();
        // Clearing the dialogs after Batch::end drops any message that ending produced, so the
        // drop's own message is the only one the test sees.
        dialogs().clear();
        (main->*readinessCheck)();
        // The check must have ticked the ready flag to "1"; otherwise the drop that follows would
        // not be taken.
        QCOMPARE(readyFlag->text(), QStringLiteral("1"));
    }

private slots:
    // One window serves the whole run; starting the panels per test would lose the state shared
    // across tests.
    void initTestCase() { main = panelstest::startPanels(); }
    void cleanupTestCase() { panelstest::stopPanels(); }
    void init()
    {
        // Bumping the counter before makeFolder gives every test a folder no earlier test wrote
        // in.
        ++folders;
        dir = makeFolder(QStringLiteral("in"));
        // Failures are collected in this batch and read through failures(). Batch::end in cleanup,
        // or in a test, turns them into one message.
        QVERIFY(Batch::begin());
        // The Complete flags stay set across files, as noFormatChosenDoesNothing shows, so each
        // test starts them false to see its own result.
        main->CompleteA = main->CompleteB = main->CompleteC = false;
        // An empty SaveItem with "Else" chosen is reported as no destination folder, so tests that
        // use "Else" set it themselves.
        main->SaveItemA = main->SaveItemB = main->SaveItemC = QString();
        for (QLineEdit* field : {main->DestFieldA1, main->DestFieldB1, main->DestFieldC1})
            field->clear();
        // Compression row 2 gives quality 95 in the jpegQualities table.
        main->PopupMenuA2->setCurrentIndex(2);
        // Flip row 1 is "no flipping" in flipRotate_data.
        main->PopupMenuC2->setCurrentIndex(1);
        main->RotateFieldC1->setText(QStringLiteral("0"));
        // Width 20 and height 12 are a valid Resize default, smaller than the 40 x 30 fixtures.
        main->SizeFieldB1->setText(QStringLiteral("20"));
        main->SizeFieldB2->setText(QStringLiteral("12"));
        dialogs().clear();
    }
    void cleanup()
    {
        // A test that left failures gets them shown here as one message; the next init clears the
        // dialogs.
        Batch::end();
    }

    // ---- The extension and output name rule.

    void extension_data()
    {
        // Unlike the output-name rule, a name that is only a leading full stop and letters still
        // has those letters as its extension, and a full stop in a folder name never counts.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << "/a/photo.png" << "png";
        QTest::newRow("last of several") << "/a/a.b.tif" << "tif";
        QTest::newRow("upper case kept") << "/a/Photo.JPG" << "JPG";
        QTest::newRow("ends in a full stop") << "/a/photo." << "";
        QTest::newRow("only a leading full stop") << "/a/.profile" << "profile";
        QTest::newRow("none") << "/a/photo" << "";
        QTest::newRow("zero") << "/a/scan.0" << "0";
        QTest::newRow("full stop in the folder only") << "/a.b/photo" << "";
        QTest::newRow("no file") << "" << "";
    }
    void extension()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        // Case is kept as written, so "JPG" is returned, not "jpg".
        QCOMPARE(OutputNames::GetExtension(file), extension);
    }

    void outputNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        // The last extension, if any, is cut, then the tail and the format's extension are
        // appended: photo.png with "_s" and ".bmp" gives photo_s.bmp.
        QTest::newRow("plain") << "/a/photo.png" << "_s" << ".bmp" << "photo_s.bmp";
        QTest::newRow("only the last extension cut") << "/a/scan.old.tiff" << "_s" << ".bmp" << "scan.old_s.bmp";
        // With no extension to replace, neither the tail's extension nor a new one is added:
        // "photo" gives "photo_s".
        QTest::newRow("no extension") << "/a/photo" << "_s" << ".bmp" << "photo_s";
        // A last extension of exactly "0" is treated like none: it stays in the name and no new
        // extension follows. "00" is cut like any other, as the next row shows.
        QTest::newRow("extension 0") << "/a/photo.0" << "_s" << ".bmp" << "photo.0_s";
        QTest::newRow("extension 00 counts") << "/a/scan.00" << "_s" << ".bmp" << "scan_s.bmp";
        // A name ending in a full stop keeps it and gets no new extension: "photo." becomes
        // "photo._s".
        QTest::newRow("ends in a full stop") << "/a/photo." << "_s" << ".bmp" << "photo._s";
        // For ".hidden" the whole name counts as the extension and is cut, leaving only the tail
        // and the new extension.
        QTest::newRow("hidden") << "/a/.hidden" << "_s" << ".bmp" << "_s.bmp";
        QTest::newRow("another spelling of the format") << "/a/image.jpeg" << "_s" << ".jpg" << "image_s.jpg";
        // PHOTO.JPG loses its four-character ".JPG" and gets the lower-case ".bmp", with the
        // longer tail "_256" between them.
        QTest::newRow("upper case cut by length") << "/a/PHOTO.JPG" << "_256" << ".bmp" << "PHOTO_256.bmp";
        QTest::newRow("letters beyond ASCII") << "/a/café 写真.png" << "_s" << ".tif" << "café 写真_s.tif";
        // An empty tail with the source's own extension gives back the source's name. This is why
        // the exports check for writing over the original.
        QTest::newRow("empty tail") << "/a/photo.png" << "" << ".png" << "photo.png";
    }
    void outputNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, tail);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QCOMPARE(OutputNames::outputName(file, tail, extension), name);
    }

    void tailIsTrimmed()
    {
        // Blanks, tabs and line breaks are trimmed from both ends of the suffix.
        QCOMPARE(OutputNames::tail(QStringLiteral("  _s  ")), QStringLiteral("_s"));
        // A suffix of blanks only ends up empty, so it adds nothing to the name, as
        // neverOverwritesTheSource relies on.
        QCOMPARE(OutputNames::tail(QStringLiteral("   ")), QString());
        QCOMPARE(OutputNames::tail(QStringLiteral("\t_s\n")), QStringLiteral("_s"));
    }

    void plainNames()
    {
        // A plain name is a single, non-empty path component.
        QVERIFY(OutputNames::isPlainName(QStringLiteral("photo_s.png")));
        // Only the exact names "." and ".." are refused, so "...png" passes.
        QVERIFY(OutputNames::isPlainName(QStringLiteral("...png")));
        QVERIFY(!OutputNames::isPlainName(QString()));
        QVERIFY(!OutputNames::isPlainName(QStringLiteral(".")));
        QVERIFY(!OutputNames::isPlainName(QStringLiteral("..")));
        // Any slash makes a name refused, because the name could then lead out of the destination
        // folder.
        QVERIFY(!OutputNames::isPlainName(QStringLiteral("photo/../x.png")));
        // An embedded NUL is refused, since a path with one would be cut short by any C-level
        // call.
        QVERIFY(!OutputNames::isPlainName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    }

    void formatTable()
    {
        // Index 0 is the "- Choose one -" row, and 11 and -1 are past either end. All three give
        // no row.
        QVERIFY(!Conversions::formatRow(0));
        QVERIFY(!Conversions::formatRow(11));
        QVERIFY(!Conversions::formatRow(-1));
        const QStringList items{"BMP", "GIF", "JPEG", "JPEG2", "PICT", "PNG", "PSD", "SGI", "TGA", "TIFF"};
        const QStringList words{"bmp", "gif", "jpeg", "jp2", "pict", "png", "psd", "sgi", "tga", "tiff"};
        const QStringList extensions{".bmp", ".gif", ".jpg", ".jp2", ".pct", ".png", ".psd", ".sgi", ".tga", ".tif"};
        for (int i = 1; i <= 10; ++i) {
            const auto row = Conversions::formatRow(i);
            QVERIFY(row);
            QCOMPARE(row->item, items[i - 1]);
            QCOMPARE(row->word, words[i - 1]);
            QCOMPARE(row->extension, extensions[i - 1]);
            // Menu index i shows the table's row i. That is how setTool's numeric indexes map onto
            // formats.
            QCOMPARE(main->PopupMenuA1->itemText(i), row->item);   // the menus list the same rows
        }
    }

    // ---- Format.

    void formatRows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("extension");
        // The rows come from the table itself, so each is named after its menu item, and the test
        // checks the real output against the table's word and extension.
        for (int i = 1; i <= 10; ++i) {
            const auto row = Conversions::formatRow(i);
            QTest::newRow(qPrintable(row->item)) << i << row->word << row->extension;
        }
    }
    void formatRows()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, extension);
        const QString source = picture(QStringLiteral("photo.png"), drawing(40, 30));
        // Destination 1 writes next to the source, so the output lands in the per-test folder.
        setTool(main->PopupMenuA1, index, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        // The command counter is read before the export, so the checks below see exactly the
        // commands this one file ran.
        const int runsBefore = Conversions::commandsRun();
        format(source);

        const QString output = dir + QStringLiteral("/photo_s") + extension;
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteA);
        // hasFormat judges the file by its bytes, so a PNG written under a ".bmp" name would fail
        // here.
        QVERIFY(hasFormat(output, word));
        QCOMPARE(platform::readPictureSize(output), QSize(40, 30));
        // Exactly two files: the source and the output, with no leftovers from the conversion.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
        if (word == QLatin1String("jpeg")) {
            // Drawn and saved by the app itself: no command.
            QCOMPARE(Conversions::commandsRun(), runsBefore);
        } else {
            QCOMPARE(Conversions::commandsRun(), runsBefore + 1);
            // The expected command text below is built by plain concatenation. That holds only if
            // the work folder needs no shell quoting, which this line checks first.
            QCOMPARE(OutputNames::shellEscaped(dir), dir);   // the expected text needs no quoting
            QCOMPARE(Conversions::lastCommand().text,
                     QStringLiteral("sips -s format ") + word + QLatin1Char(' ') + source + QStringLiteral(" --out ")
                         + output);
            // The argument list is what the program actually receives, each path as one argument.
            // The text above is only its shell-readable form.
            QCOMPARE(Conversions::lastCommand().arguments,
                     (QStringList{"-s", "format", word, source, "--out", output}));
        }
    }

    void jpegKeepsPixelSizeAndPixels()
    {
        const QImage image = drawing(64, 48);
        const QString source = picture(QStringLiteral("photo.png"), image);
        // Index 3 is the JPEG row, which the app draws and saves itself.
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        // Compression row 1 gives quality 99, the top of the jpegQualities table.
        main->PopupMenuA2->setCurrentIndex(1);
        format(source);
        const QImage written(dir + QStringLiteral("/photo_s.jpg"));
        QCOMPARE(written.size(), QSize(64, 48));
        // At the top quality the colours come back within a few steps.
        const QColor a = written.pixelColor(50, 5), b = image.pixelColor(50, 5);
        QVERIFY(qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12);
    }

    // The JPEG row writes what a viewer shows of a phone photo, upright, and keeps the
    // photo's resolution, colour profile and EXIF (its orientation now top-left).
    void jpegLooksAsTheSourceAndKeepsItsFacts()
    {
        QImage photo = drawing(40, 30);
        // 300 dots per inch is 300 / 0.0254 ≈ 11811 dots per metre, the unit QImage stores.
        photo.setDotsPerMeterX(qRound(300 / 0.0254));
        photo.setDotsPerMeterY(qRound(300 / 0.0254));
        photo.setColorSpace(QColorSpace::DisplayP3);
        const QString source = dir + QStringLiteral("/phone.jpg");
        // The source is written as a JPEG carrying an EXIF orientation of 6, so a viewer shows it
        // turned a quarter.
        QVERIFY(platform::exportPicture(photo, platform::ExportFormat::Jpeg, source, 1024, {}, nullptr,
                                        testsupport::exifBlock(6)));
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        main->PopupMenuA2->setCurrentIndex(1);
        format(source);
        QVERIFY(failures().isEmpty());
        const QString output = dir + QStringLiteral("/phone_s.jpg");
        const QImage written(output);
        // Stored 40 x 30, the source shows upright as 30 x 40. The output has that shape, with the
        // turn applied to its pixels.
        QCOMPARE(written.size(), QSize(30, 40));
        // The output must match, pixel for pixel, what readPicture shows for the source, and
        // readPicture applies the orientation.
        QCOMPARE(written.pixelColor(25, 5).rgb(), platform::readPicture(source).pixelColor(25, 5).rgb());
        const auto markers = testsupport::readJpegMarkers(output);
        QCOMPARE(markers.dpiX, 300);
        QCOMPARE(markers.dpiY, 300);
        // The colour profile must come through byte for byte as the Display P3 profile set on the
        // photo.
        QCOMPARE(markers.icc, photo.colorSpace().iccProfile());
        QCOMPARE(testsupport::exifOrientation(markers.exif), 1);
    }

    void jpegTransparencyBecomesWhite()
    {
        // Fully transparent pixels in ARGB32 hold zero colour values. Dropping alpha alone would
        // give black, so the near-white check below tells the two apart.
        QImage clear(20, 20, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QString source = picture(QStringLiteral("clear.png"), clear);
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        format(source);
        const QColor c = QImage(dir + QStringLiteral("/clear_s.jpg")).pixelColor(10, 10);
        QVERIFY(c.red() > 245 && c.green() > 245 && c.blue() > 245);
    }

    void jpegQualities()
    {
        // Every compression item gives the quality its caption states.
        const QList<int> expected{99, 95, 86, 73, 38, 32};
        for (int index = 1; index <= 6; ++index) {
            const auto quality = Conversions::jpegQuality(index);
            QVERIFY(quality);
            // encoderQuality turns each menu row's setting into the number the JPEG encoder uses.
            QCOMPARE(platform::encoderQuality(*quality), expected[index - 1]);
        }
        // Only rows 1 to 6 carry a quality; the "- Choose one -" row 0 and anything past 6 give
        // none.
        QVERIFY(!Conversions::jpegQuality(0));
        QVERIFY(!Conversions::jpegQuality(7));

        // And the written files show it in their quantisation tables and chroma sampling.
        const QString source = picture(QStringLiteral("photo.png"), drawing(64, 48));
        // The suffix is left empty here and set per row inside the loop, so each quality writes
        // its own file, photo_q1.jpg to photo_q6.jpg.
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QString(), main->RadioButtonA1, 1);
        for (int index = 1; index <= 6; ++index) {
            main->PopupMenuA2->setCurrentIndex(index);
            main->SurfixFieldA1->setText(QStringLiteral("_q%1").arg(index));
            format(source);
            const auto markers = testsupport::readJpegMarkers(dir + QStringLiteral("/photo_q%1.jpg").arg(index));
            // The quality is read back from the quantisation tables the written file carries.
            QCOMPARE(markers.quality, expected[index - 1]);
            // Only the two top rows, 99 and 95, keep chroma at full resolution; the lower ones
            // subsample it.
            QCOMPARE(markers.fullChroma, index <= 2);
        }

        // "- Choose one -" (changed during a batch) still saves, at the exporter's default.
        main->PopupMenuA2->setCurrentIndex(0);
        main->SurfixFieldA1->setText(QStringLiteral("_q0"));
        format(source);
        // Row 0 still writes a JPEG at the exporter's default quality. The only check is that the
        // bytes are JPEG and nothing failed.
        QVERIFY(hasFormat(dir + QStringLiteral("/photo_q0.jpg"), QStringLiteral("jpeg")));
        QVERIFY(failures().isEmpty());
    }

    void jpegOfAnUnreadablePictureIsReported()
    {
        const QString broken = dir + QStringLiteral("/broken.png");
        // A file with a picture's name but plain text inside. The JPEG row must report it, not
        // write an empty or broken file.
        writeAll(broken, "not a picture at all");
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        format(broken);
        QVERIFY(!main->CompleteA);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/broken_s.jpg")));
        // The reason names the file by its bare name, with no program or function named.
        QCOMPARE(failures(), QStringList{"broken.png: the picture could not be read"});
    }

    // A file our sips refuses fails on Format's JPEG row, which draws it, with the reason
    // the PNG row, which runs our sips, gives for it, in the app's words: the decoder's own,
    // without the names of programs and functions it comes with.
    void drawnRowGivesTheDecodersReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Every decoder reason except the JPEG one below comes after this common prefix.
        const QString unread = QStringLiteral("the picture could not be read: ");
        // patterned is converted to RGB32 so that ImageMagick receives plain opaque pixels.
        const QImage noisy = testsupport::patterned(60, 36).convertToFormat(QImage::Format_RGB32);
        // Encodes the picture with ImageMagick in the given coder and compression, and returns the
        // bytes of the in-memory blob.
        const auto magickBytes = [&noisy](const std::string& coder, Magick::CompressionType compression) {
            Magick::Image image = colourtest::magickOf(noisy, false);
            image.compressType(compression);
            Magick::Blob blob;
            image.write(&blob, coder);
            return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
        };
        const QByteArray rle = magickBytes("TGA", Magick::RLECompression);
        // Halving an RLE TGA leaves the run lengths promising more data than the file holds.
        QTest::newRow("tga, run lengths cut short") << "cut.tga" << rle.left(rle.size() / 2)
                                                    << unread + "unable to read image data";
        // The temporary folder goes away when this function returns. The TIFF is therefore read
        // whole into the row first.
        const QTemporaryDir scratch;
        const QString tiles = scratch.filePath(QStringLiteral("tiles.tif"));
        QVERIFY(testsupport::writeTiff(tiles, {{noisy, testsupport::TiffPage::Cmyk, COMPRESSION_JPEG, true}}));
        QFile tiled(tiles);
        QVERIFY(tiled.open(QIODevice::ReadOnly));
        // The tiled CMYK TIFF with JPEG tiles is read in full here, while the scratch file still
        // exists.
        QTest::newRow("tiff, cmyk in tiles of jpeg") << "cmyk.tif" << tiled.readAll()
                                                     << unread + "Can not read scanlines from a tiled image.";
        testsupport::SampleTiff cmyk32{QSize(60, 36), 32, {}, 5, -1, false, false, false};
        for (quint32 s = 0; s < 4; ++s)
            cmyk32.samples << QList<quint32>(60 * 36, s * 0x30000000u);
        QTest::newRow("tiff, cmyk samples of 32 bits without RowsPerStrip")
            << "deep.tif" << testsupport::sampleTiff(cmyk32) << unread + "Sorry, can not handle images with 32-bit samples";
        // OpenJPEG's reason ends in a line break, and ImageMagick names its function after it.
        QTest::newRow("jp2, cut short") << "cut.jp2" << magickBytes("JP2", Magick::UndefinedCompression).left(300)
                                        << unread + "Tile part length size inconsistent with stream length";
        // libtiff puts the file's name before its reason: empty where ImageMagick reads
        // the page, our sips's name for the bytes where libtiff does (without RowsPerStrip).
        const auto planes3 = [](bool rowsPerStrip) {
            // Three BitsPerSample values of 8 each, one per sample, stored as an array.
            const QByteArray eights = testsupport::misread::le16(8).repeated(3);
            // A 4 x 2 RGB picture of 24 bytes (4 * 2 * 3), with PlanarConfiguration set to 3, a
            // value TIFF does not define.
            QList<testsupport::TiffEntry> entries = {
                testsupport::tiffLong(256, 4), testsupport::tiffLong(257, 2), {258, 3, 3, eights},
                testsupport::tiffShort(259, 1), testsupport::tiffShort(262, 2), testsupport::tiffLong(273, 0),
                testsupport::tiffShort(277, 3), testsupport::tiffLong(279, 24), testsupport::tiffShort(284, 3)};
            // With RowsPerStrip present, a different reader handles the page, and the reason it
            // gives differs only by a closing full stop.
            if (rowsPerStrip)
                entries << testsupport::tiffLong(278, 2);
            return testsupport::handMadeTiff(entries, QByteArray(24, '\x80'));
        };
        QTest::newRow("tiff, PlanarConfiguration 3") << "planes.tif" << planes3(true)
                                                     << unread + "Bad value 3 for \"PlanarConfiguration\" tag.";
        QTest::newRow("tiff, PlanarConfiguration 3 without RowsPerStrip")
            << "planes.tif" << planes3(false) << unread + "Bad value 3 for \"PlanarConfiguration\" tag";
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        // Qt writes the JPEG at quality 90, and halving it cuts into the picture data.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && noisy.save(&buffer, "JPEG", 90));
        QTest::newRow("jpeg, cut short") << "cut.jpg" << jpeg.left(jpeg.size() / 2)
                                         << "the file ends before the picture does";
    }
    void drawnRowGivesTheDecodersReason()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // init gives every data row a fresh folder, so names repeated across rows do not meet.
        const QString source = dir + "/" + name;
        writeAll(source, bytes);
        // Index 6 is the PNG row, which runs the conversion command.
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QStringLiteral("_p"), main->RadioButtonA1, 1);
        format(source);
        QCOMPARE(failures(), QStringList{name + ": " + reason});
        // Index 3 is the JPEG row, which draws the picture itself. The suffix "_j" keeps its
        // output apart from the PNG row's.
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_j"), main->RadioButtonA1, 1);
        format(source);
        // The batch keeps both failures, so the same line appears twice, once per row tried.
        QCOMPARE(failures(), (QStringList{name + ": " + reason, name + ": " + reason}));
        QVERIFY(QFile::remove(source));
    }

    // Format's JPEG row draws a JPEG that libjpeg reads whole, whatever bytes libjpeg steps
    // over between its segments, and a progressive one; one cut inside its picture data, one
    // whose data does not decode, and one with more scans than any writer makes, fail with
    // their reasons.
    void jpegRowTakesWhatLibjpegReadsWhole_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("why");
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && drawing(40, 30).save(&buffer, "JPEG", 90));
        // Each case supplies its own name, its bytes, whether libjpeg reads it whole, and the
        // reason to expect when it does not.
        for (const JpegEndCase& c : jpegEndCases(jpeg))
            QTest::newRow(qPrintable(c.name)) << c.jpeg << c.whole << c.why();
    }
    void jpegRowTakesWhatLibjpegReadsWhole()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, whole);
        QFETCH(QString, why);
        // Source and output share the folder, so a wrong overwrite or a stray output would both
        // show up.
        const QString source = dir + QStringLiteral("/photo.jpg"), output = dir + QStringLiteral("/photo_s.jpg");
        writeAll(source, jpeg);
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        main->PopupMenuA2->setCurrentIndex(1);
        format(source);
        // Cases libjpeg does not read whole must fail with their exact reason and leave no output
        // behind.
        if (!whole) {
            QCOMPARE(failures(), QStringList{"photo.jpg: " + why});
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteA);
        // A JPEG libjpeg reads whole converts at its full 40 x 30 size.
        QCOMPARE(QImage(output).size(), QSize(40, 30));
    }

    void noFormatChosenDoesNothing()
    {
        const QString source = picture(QStringLiteral("photo.png"));
        // All three tools get row 0 with an otherwise valid suffix and destination, so only the
        // missing format can stop them.
        setTool(main->PopupMenuA1, 0, main->SurfixFieldA1, QStringLiteral("_s"), main->RadioButtonA1, 1);
        main->PopupMenuB1->setCurrentIndex(0);
        main->PopupMenuC1->setCurrentIndex(0);
        main->SurfixFieldB1->setText(QStringLiteral("_s"));
        main->SurfixFieldC1->setText(QStringLiteral("_s"));
        main->RadioButtonB1[1]->setChecked(true);
        main->RadioButtonC1[1]->setChecked(true);
        const int runsBefore = Conversions::commandsRun();
        format(source);
        resize(source);
        flipRotate(source);
        // No format means no command for any tool, no flag set, no file written and no failure
        // recorded: the file is passed over silently.
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        QVERIFY(!main->CompleteA && !main->CompleteB && !main->CompleteC);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"photo.png"});
        QVERIFY(failures().isEmpty());

        // A flag set by an earlier file of the batch stays set.
        main->CompleteA = true;
        format(source);
        QVERIFY(main->CompleteA);
    }

    // The names of the output files for the rule's edge cases, through the real export.
    void formatOutputNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("word");
        QTest::newRow("plain") << "photo.png" << 1 << "_s" << "photo_s.bmp" << "bmp";
        QTest::newRow("several full stops") << "scan.old.tiff" << 1 << "_s" << "scan.old_s.bmp" << "bmp";
        // With no extension on the source, the PNG row writes PNG bytes under the name "photo_s",
        // with no extension at all.
        QTest::newRow("no extension") << "photo" << 6 << "_s" << "photo_s" << "png";
        QTest::newRow("extension 0") << "photo.0" << 1 << "_s" << "photo.0_s" << "bmp";
        // Row 10 is TIFF; the trailing full stop stays, so the output is "photo._s".
        QTest::newRow("ends in a full stop") << "photo." << 10 << "_s" << "photo._s" << "tiff";
        QTest::newRow("hidden") << ".hidden" << 1 << "_s" << "_s.bmp" << "bmp";
        QTest::newRow("jpeg named otherwise") << "image.jpeg" << 3 << "_s" << "image_s.jpg" << "jpeg";
        // The blanks around the suffix are trimmed before the name is built.
        QTest::newRow("suffix trimmed") << "photo.png" << 1 << "  _s  " << "photo_s.bmp" << "bmp";
        QTest::newRow("upper case") << "PHOTO.JPG" << 5 << "_s" << "PHOTO_s.pct" << "pict";
        QTest::newRow("jpeg2") << "photo.png" << 4 << "_s" << "photo_s.jp2" << "jp2";
    }
    void formatOutputNames()
    {
        QFETCH(QString, source);
        QFETCH(int, index);
        QFETCH(QString, suffix);
        QFETCH(QString, output);
        QFETCH(QString, word);
        // JPEG bytes go under the ".JPG" and ".jpeg" names and PNG bytes under the rest, since
        // picture() takes the format only from its argument.
        const QString file = picture(source, drawing(40, 30), source.endsWith("JPG") || source.endsWith("jpeg") ? "JPEG" : "PNG");
        setTool(main->PopupMenuA1, index, main->SurfixFieldA1, suffix, main->RadioButtonA1, 1);
        format(file);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteA);
        const QString written = dir + QLatin1Char('/') + output;
        // On failure, the message lists the folder's files, hidden ones included, because
        // ".hidden" names a dot file.
        QVERIFY2(QFileInfo::exists(written), qPrintable(QDir(dir).entryList(QDir::Files | QDir::Hidden).join(", ")));
        QVERIFY(hasFormat(written, word));
        QCOMPARE(platform::readPictureSize(written), QSize(40, 30));
    }

    void destinations()
    {
        const QString source = picture(QStringLiteral("photo.png"));
        // Desktop.
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QStringLiteral("_d"), main->RadioButtonA1, 0);
        format(source);
        // The Desktop lies outside the per-test folder, so the file is removed after the check;
        // otherwise it would be left for later runs.
        const QString onDesktop = platform::Paths::desktop() + QStringLiteral("/photo_d.png");
        QVERIFY(hasFormat(onDesktop, QStringLiteral("png")));
        QFile::remove(onDesktop);

        // Else: the folder the destination field shows, never the Desktop a load kept in
        // place of a stored folder that was missing then.
        const QString elsewhere = makeFolder(QStringLiteral("out"));
        // The Desktop is put in SaveItemA but another folder in the field. The export must follow
        // the field.
        main->SaveItemA = platform::Paths::desktop();
        main->DestFieldA1->setText(elsewhere);
        main->RadioButtonA1[2]->setChecked(true);
        format(source);
        QVERIFY(hasFormat(elsewhere + QStringLiteral("/photo_d.png"), QStringLiteral("png")));
        // The Desktop file was removed above, so its absence shows that the second export went
        // only to the field's folder.
        QVERIFY(!QFileInfo::exists(onDesktop));
        QVERIFY(main->CompleteA);
        QVERIFY(failures().isEmpty());

        // A folder the field shows that is gone: the file fails, nothing is written.
        main->CompleteA = false;
        // Setting the field is enough: the folder it names does not exist.
        main->DestFieldA1->setText(dir + QStringLiteral("/gone"));
        format(source);
        QVERIFY(!main->CompleteA);
        QCOMPARE(failures(), QStringList{"photo.png: the destination folder does not exist"});
        QVERIFY(!QFileInfo::exists(onDesktop));
    }

    void elseWithoutFolderIsReported()
    {
        const QString source = picture(QStringLiteral("photo.png"));
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QStringLiteral("_d"), main->RadioButtonA1, 2);
        // With "Else" chosen, an empty SaveItemA and the field cleared by init, there is no folder
        // to write to.
        main->SaveItemA.clear();
        const int runsBefore = Conversions::commandsRun();
        format(source);
        // The refusal comes before any command runs.
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        QVERIFY(!main->CompleteA);
        QCOMPARE(failures(), QStringList{"photo.png: no destination folder is chosen"});
    }

    void failedConversionIsReportedAndBatchGoesOn()
    {
        const QString broken = dir + QStringLiteral("/broken.png");
        writeAll(broken, "not a picture at all");
        const QString good = picture(QStringLiteral("good.png"));
        // Row 10 is TIFF, which runs the conversion command, unlike the JPEG row.
        setTool(main->PopupMenuA1, 10, main->SurfixFieldA1, QStringLiteral("_t"), main->RadioButtonA1, 1);
        format(broken);
        QVERIFY(!main->CompleteA);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/broken_t.tif")));
        QCOMPARE(failures().size(), 1);
        // In the words the drawn rows use for the same file, no program named.
        QCOMPARE(failures().first(), QStringLiteral("broken.png: the picture could not be read"));

        // The batch goes on after a failure, and the good file still converts.
        format(good);
        QVERIFY(main->CompleteA);
        QVERIFY(hasFormat(dir + QStringLiteral("/good_t.tif"), QStringLiteral("tiff")));

        // A destination deleted during the batch: the file fails and says so.
        const QString gone = makeFolder(QStringLiteral("gone"));
        main->SaveItemA = gone;
        main->DestFieldA1->setText(gone);
        main->RadioButtonA1[2]->setChecked(true);
        // The folder is deleted after the tool was pointed at it, as if it vanished mid-batch.
        QDir(gone).removeRecursively();
        main->CompleteA = false;
        format(good);
        QVERIFY(!main->CompleteA);
        QCOMPARE(failures().size(), 2);
        // Only the file name is fixed here; the reason text may vary.
        QVERIFY(failures().last().startsWith(QStringLiteral("good.png: ")));

        // Ending the batch shows all the collected failures together in one message naming both
        // files.
        Batch::end();
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().contains(QStringLiteral("broken.png: ")));
        QVERIFY(dialogs().messages.first().contains(QStringLiteral("good.png: ")));
        // A new batch is begun, so cleanup has one to end.
        QVERIFY(Batch::begin());
    }

    // Damaged TIFFs, then one with a tag no reader knows, through the app's own decoding:
    // each damaged one fails on its own and the batch goes on.
    void damagedTiffsInARow()
    {
        const QString damaged1 = dir + QStringLiteral("/damaged1.tif"), damaged2 = dir + QStringLiteral("/damaged2.tif");
        const QString tagged = dir + QStringLiteral("/tagged.tif");
        // A TIFF header followed by 40 bytes of 0xff, with no valid directory.
        writeAll(damaged1, QByteArray("II*\0\x10\0\0\0", 8) + QByteArray(40, char(0xff)));
        // The first 600 of the 1940 bytes end inside the pixel data, before the directory the
        // header points at.
        writeAll(damaged2, tiffWithUnknownTag(30, 20).left(600));
        writeAll(tagged, tiffWithUnknownTag(30, 20));
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_j"), main->RadioButtonA1, 1);
        // damaged1 is given twice to show that a failure does not carry over into the next file.
        for (const QString& file : {damaged1, damaged2, damaged1, tagged})
            format(file);
        // The three damaged files fail one by one, and the tagged file then converts and sets the
        // flag.
        QCOMPARE(failures().size(), 3);
        QVERIFY(main->CompleteA);
        const QImage written(dir + QStringLiteral("/tagged_j.jpg"));
        QCOMPARE(written.size(), QSize(30, 20));
        // The tagged TIFF's samples are all 0x80, so its JPEG must come out close to grey 128.
        QVERIFY(qAbs(qGray(written.pixel(10, 10)) - 128) <= 2);
    }

    // ---- Never write over the source.

    void neverOverwritesTheSource_data()
    {
        QTest::addColumn<char>("tool");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("destination");
        QTest::newRow("format, same folder, no suffix") << 'A' << "" << 1;
        QTest::newRow("format, suffix of blanks") << 'A' << "   " << 1;
        // Destination 2 names a symbolic link to the source's folder, so the output path differs
        // from the source's only by that link.
        QTest::newRow("format, else is a link to the folder") << 'A' << "" << 2;
        QTest::newRow("resize, same folder") << 'B' << "" << 1;
        // A single blank trims to an empty suffix, just like no suffix at all.
        QTest::newRow("flip/rotate, same folder") << 'C' << " " << 1;
    }
    void neverOverwritesTheSource()
    {
        QFETCH(char, tool);
        QFETCH(QString, suffix);
        QFETCH(int, destination);
        const QString source = picture(QStringLiteral("photo.png"), drawing(40, 30));
        const QByteArray before = bytesOf(source);
        // The link sits beside the "in" folder, under the same work folder.
        const QString link = home() + QStringLiteral("/work%1/link").arg(folders);
        QVERIFY(QFile::link(dir, link));
        const int runsBefore = Conversions::commandsRun();
        if (tool == 'A') {
            setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, suffix, main->RadioButtonA1, destination);
            // SaveItem and the field both name the link. They only come into play for the
            // destination 2 row.
            main->SaveItemA = link;
            main->DestFieldA1->setText(link);
            format(source);
        } else if (tool == 'B') {
            setTool(main->PopupMenuB1, 6, main->SurfixFieldB1, suffix, main->RadioButtonB1, destination);
            main->SaveItemB = link;
            main->DestFieldB1->setText(link);
            resize(source);
        } else {
            setTool(main->PopupMenuC1, 6, main->SurfixFieldC1, suffix, main->RadioButtonC1, destination);
            // Even with a 90-degree turn that would change the picture, the refusal is made on the
            // path alone.
            main->RotateFieldC1->setText(QStringLiteral("90"));
            main->SaveItemC = link;
            main->DestFieldC1->setText(link);
            flipRotate(source);
        }
        // No command runs, and the source's bytes are unchanged, for all five rows.
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        QCOMPARE(bytesOf(source), before);
        QVERIFY(!main->CompleteA && !main->CompleteB && !main->CompleteC);
        QCOMPARE(failures(), QStringList{"photo.png: would overwrite the original"});
    }

    void jpegNeverOverwritesTheSource()
    {
        const QString source = picture(QStringLiteral("photo.jpg"), drawing(40, 30), "JPEG");
        const QByteArray before = bytesOf(source);
        // A JPEG source with an empty suffix on the JPEG row would be written to the same path.
        // The app-drawn path refuses it too.
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QString(), main->RadioButtonA1, 1);
        format(source);
        QCOMPARE(bytesOf(source), before);
        QVERIFY(!main->CompleteA);
        QCOMPARE(failures(), QStringList{"photo.jpg: would overwrite the original"});
    }

    void hardLinkedTargetIsTheSource()
    {
        const QString source = picture(QStringLiteral("photo.png"));
        const QString elsewhere = makeFolder(QStringLiteral("out"));
        // A hard link gives the source a second path in another folder; link returns 0 when it
        // succeeds.
        QCOMPARE(::link(QFile::encodeName(source).constData(),
                        QFile::encodeName(elsewhere + QStringLiteral("/photo.png")).constData()), 0);
        // A hard link counts as the same file even though the two paths differ.
        QVERIFY(OutputNames::isSameFile(elsewhere + QStringLiteral("/photo.png"), source));
        // A path to a file that does not exist is not the source.
        QVERIFY(!OutputNames::isSameFile(elsewhere + QStringLiteral("/other.png"), source));
        // A path through ".." that resolves to the source counts as the same file.
        QVERIFY(OutputNames::isSameFile(dir + QStringLiteral("/../in/photo.png"), source));
    }

    // ---- Names that a shell would take specially.

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "my holiday photo.png";
        QTest::newRow("single quote") << "it's mine.png";
        QTest::newRow("double quotes") << "say \"cheese\".png";
        // If a shell ran the name, $(...), the backquotes or the semicolons would create a file
        // named pwned, which the test checks for.
        QTest::newRow("dollar") << "$(touch pwned).png";
        QTest::newRow("backquotes") << "`touch pwned`.png";
        QTest::newRow("semicolons") << "a;touch pwned;b.png";
        QTest::newRow("newline") << "first\nsecond.png";
        QTest::newRow("letters beyond ASCII") << "Ünïcødé 写真 фото.png";
        // A leading hyphen would look like an option to a program that took the name as a word of
        // its own.
        QTest::newRow("leading hyphen") << "-rf.png";
        QTest::newRow("wildcards and redirection") << "*?[x]>out<in|&.png";
        QTest::newRow("backslash") << "back\\slash.png";
    }
    void hostileNames()
    {
        QFETCH(QString, name);
        // Each name holds PNG bytes whatever it ends in, because picture() defaults to PNG.
        const QString source = picture(name, drawing(24, 16));
        QVERIFY(QFileInfo::exists(source));
        setTool(main->PopupMenuA1, 10, main->SurfixFieldA1, QStringLiteral("_t"), main->RadioButtonA1, 1);
        format(source);
        // Every row ends in ".png", so cutting four characters and appending "_t.tif" gives the
        // expected output name.
        const QString output = dir + QLatin1Char('/') + name.left(name.size() - 4) + QStringLiteral("_t.tif");
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteA);
        QVERIFY(hasFormat(output, QStringLiteral("tiff")));
        QCOMPARE(platform::readPictureSize(output), QSize(24, 16));
        // Only two files: a name split by a shell would have created others.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
        // No command got to run.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));

        // The text names both files so that a shell reads them back unchanged, and the
        // program got them as they are.
        const Conversions::Command command = Conversions::lastCommand();
        // The program receives each path whole, unescaped.
        QCOMPARE(command.arguments, (QStringList{"-s", "format", "tiff", source, "--out", output}));
        const QString head = QStringLiteral("sips -s format tiff ");
        QVERIFY(command.text.startsWith(head));
        const QString sourceText = OutputNames::shellEscaped(source);
        const QString outputText = OutputNames::shellEscaped(output);
        // The displayed command must use exactly the escaped forms of both paths.
        QCOMPARE(command.text, head + sourceText + QStringLiteral(" --out ") + outputText);
        // A POSIX shell must read the escaped text back as the original path, character for
        // character.
        QCOMPARE(shellReads(sourceText), source);
        QCOMPARE(shellReads(outputText), output);
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    }

    void suffixWithSlashIsRefused()
    {
        const QString source = picture(QStringLiteral("photo.png"));
        // A suffix with slashes would lead out of the destination folder, so the export refuses it
        // before running any command.
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QStringLiteral("/../../x"), main->RadioButtonA1, 1);
        const int runsBefore = Conversions::commandsRun();
        format(source);
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        QVERIFY(!main->CompleteA);
        // One failure is recorded for the refused file; its reason is not fixed here.
        QCOMPARE(failures().size(), 1);
    }

    // ---- Resize.

    void resizeRows_data() { formatRows_data(); }
    void resizeRows()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, extension);
        // JPEG bytes under a ".jpeg" name, which the output rule cuts as an extension.
        const QString source = picture(QStringLiteral("holiday.jpeg"), drawing(40, 30), "JPEG");
        // The blanks around " _small " are trimmed, so the output is holiday_small plus the row's
        // extension.
        setTool(main->PopupMenuB1, index, main->SurfixFieldB1, QStringLiteral(" _small "), main->RadioButtonB1, 1);
        main->SizeFieldB1->setText(QStringLiteral("20"));   // width
        main->SizeFieldB2->setText(QStringLiteral("12"));   // height
        resize(source);
        const QString output = dir + QStringLiteral("/holiday_small") + extension;
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteB);
        QVERIFY(hasFormat(output, word));
        QCOMPARE(platform::readPictureSize(output), QSize(20, 12));
        // The resize option gives height before width: a 20 x 12 target appears as "-z 12 20".
        QCOMPARE(Conversions::lastCommand().text,
                 QStringLiteral("sips -s format ") + word + QStringLiteral(" -z 12 20 ") + source
                     + QStringLiteral(" --out ") + output);
    }

    void resizeSizeTexts_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("options");   // empty: refused
        QTest::addColumn<QSize>("size");
        // Blanks around each number are trimmed, and the number goes into the command as typed.
        QTest::newRow("trimmed") << " 20 " << "\t12 " << "-z 12 20" << QSize(20, 12);
        // Leading zeros are kept in the text, and the picture still comes out 20 x 12.
        QTest::newRow("leading zeros stay") << "0020" << "012" << "-z 012 0020" << QSize(20, 12);
        // A size larger than the source is taken too; Resize enlarges as well as shrinks.
        QTest::newRow("enlarges too") << "50" << "1" << "-z 1 50" << QSize(50, 1);
        // Each of these rows is refused with the same message. Accepted texts are 1 to 4 digits
        // with a value other than 0.
        QTest::newRow("zero") << "0" << "12" << "" << QSize();
        QTest::newRow("zeros") << "20" << "0000" << "" << QSize();
        QTest::newRow("empty") << "" << "12" << "" << QSize();
        QTest::newRow("five digits") << "12345" << "12" << "" << QSize();
        // The letter O in place of a zero is not a digit.
        QTest::newRow("not digits") << "2O" << "12" << "" << QSize();
        QTest::newRow("negative") << "20" << "-12" << "" << QSize();
        QTest::newRow("blank inside") << "2 0" << "12" << "" << QSize();
    }
    void resizeSizeTexts()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, options);
        QFETCH(QSize, size);
        const QString source = picture(QStringLiteral("holiday.png"), drawing(40, 30));
        setTool(main->PopupMenuB1, 6, main->SurfixFieldB1, QStringLiteral("_r"), main->RadioButtonB1, 1);
        setRaw(main->SizeFieldB1, width);
        setRaw(main->SizeFieldB2, height);
        const int runsBefore = Conversions::commandsRun();
        resize(source);
        const QString output = dir + QStringLiteral("/holiday_r.png");
        // Refused sizes run no command, set no flag and write nothing.
        if (options.isEmpty()) {
            QCOMPARE(Conversions::commandsRun(), runsBefore);
            QVERIFY(!main->CompleteB);
            QVERIFY(!QFileInfo::exists(output));
            QCOMPARE(failures(), QStringList{"holiday.png: the width and height must be 1 to 4 digits, not 0"});
        } else {
            QVERIFY(main->CompleteB);
            QCOMPARE(platform::readPictureSize(output), size);
            // Accepted sizes appear in the command text exactly as the options column gives them.
            QCOMPARE(Conversions::lastCommand().text, QStringLiteral("sips -s format png ") + options + QLatin1Char(' ')
                                                          + source + QStringLiteral(" --out ") + output);
        }
    }

    void resizeReadsTheFieldsForEveryFile()
    {
        const QString first = picture(QStringLiteral("one.png"), drawing(40, 30));
        const QString second = picture(QStringLiteral("two.png"), drawing(40, 30));
        setTool(main->PopupMenuB1, 6, main->SurfixFieldB1, QStringLiteral("_r"), main->RadioButtonB1, 1);
        main->SizeFieldB1->setText(QStringLiteral("20"));
        main->SizeFieldB2->setText(QStringLiteral("10"));
        resize(first);
        // Only the width changes between the two files. The second output shows the fields are
        // read again for each file.
        main->SizeFieldB1->setText(QStringLiteral("8"));
        resize(second);
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/one_r.png")), QSize(20, 10));
        // two.png takes the new width 8 and keeps the height 10.
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/two_r.png")), QSize(8, 10));
    }

    // ---- Flip/Rotate.

    void flipRotate_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<QString>("angle");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        // Flip rows: 0 "- Choose one -" and 1 mean no flip, 2 horizontal, 3 vertical, 4 both with
        // horizontal first.
        QTest::newRow("choose one: no flip") << 0 << "0" << "-r 0" << 0 << false << false;
        QTest::newRow("no flipping") << 1 << "0" << "-r 0" << 0 << false << false;
        QTest::newRow("horizontal") << 2 << "0" << "-r 0 --flip horizontal" << 0 << true << false;
        QTest::newRow("vertical") << 3 << "0" << "-r 0 --flip vertical" << 0 << false << true;
        QTest::newRow("both, horizontal first") << 4 << "0" << "-r 0 --flip horizontal --flip vertical" << 0 << true
                                                << true;
        // The command rotates first and flips second, which is why the expected picture below is
        // turned, then mirrored.
        QTest::newRow("90 clockwise") << 1 << "90" << "-r 90" << 90 << false << false;
        QTest::newRow("90 then horizontal") << 2 << "90" << "-r 90 --flip horizontal" << 90 << true << false;
        QTest::newRow("180") << 1 << "180" << "-r 180" << 180 << false << false;
        QTest::newRow("270 then vertical") << 3 << "270" << "-r 270 --flip vertical" << 270 << false << true;
        // The angle text is trimmed but keeps leading zeros, as "090" shows.
        QTest::newRow("angle trimmed") << 1 << "  90 " << "-r 90" << 90 << false << false;
        QTest::newRow("angle with a leading zero") << 1 << "090" << "-r 090" << 90 << false << false;
        // Index 7 is beyond the menu's rows, so the test selects -1 and the tool must treat it as
        // no flip.
        QTest::newRow("flip index outside the menu") << 7 << "0" << "-r 0" << 0 << false << false;
    }
    void flipRotate()
    {
        QFETCH(int, flip);
        QFETCH(QString, angle);
        QFETCH(QString, options);
        QFETCH(int, degrees);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        // The 6 x 4 asymmetric picture makes every turn and mirror tell apart.
        const QImage image = asymmetric(6, 4);
        const QString source = picture(QStringLiteral("cat.png"), image);
        setTool(main->PopupMenuC1, 6, main->SurfixFieldC1, QStringLiteral("_r"), main->RadioButtonC1, 1);
        // Rows the menu has are selected as given; index -1 stands for one it lacks.
        if (flip < main->PopupMenuC2->count())
            main->PopupMenuC2->setCurrentIndex(flip);
        else   // an index the menu can't show stands for any value the table lacks
            main->PopupMenuC2->setCurrentIndex(-1);
        setRaw(main->RotateFieldC1, angle);
        flipRotate(source);

        const QString output = dir + QStringLiteral("/cat_r.png");
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteC);
        QCOMPARE(Conversions::lastCommand().text, QStringLiteral("sips -s format png ") + options + QLatin1Char(' ')
                                                      + source + QStringLiteral(" --out ") + output);
        // The written picture must equal the source turned clockwise, then mirrored; horizontal
        // reverses x and vertical reverses y.
        const QImage expected = turnedClockwise(image, degrees).mirrored(horizontal, vertical);
        const QImage written(output);
        // PNG is lossless, so the pixels are compared exactly.
        QVERIFY(samePixels(written, expected));
        // Spelled out once: where the red top-left corner went.
        const QPoint red = degrees == 90 ? QPoint(3, 0) : degrees == 180 ? QPoint(5, 3) : degrees == 270 ? QPoint(0, 5)
                                                                                                      : QPoint(0, 0);
        // A mirror reflects the corner across the written picture's size. For "90 then
        // horizontal": (3, 0) in 4 x 6 becomes (0, 0). For "270 then vertical": (0, 5) becomes (0,
        // 0).
        const QPoint corner(horizontal ? written.width() - 1 - red.x() : red.x(),
                            vertical ? written.height() - 1 - red.y() : red.y());
        QCOMPARE(written.pixelColor(corner), QColor(255, 0, 0));
    }

    void flipRotateEveryFormat_data()
    {
        resizeRows_data();
    }
    void flipRotateEveryFormat()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, extension);
        // A JPEG source, so every output row starts from the same decoded picture.
        const QString source = picture(QStringLiteral("cat.jpg"), drawing(40, 30), "JPEG");
        setTool(main->PopupMenuC1, index, main->SurfixFieldC1, QStringLiteral("_r"), main->RadioButtonC1, 1);
        // Row 3 is a vertical flip and 270 a three-quarter turn, so the command ends in "-r 270
        // --flip vertical".
        main->PopupMenuC2->setCurrentIndex(3);
        main->RotateFieldC1->setText(QStringLiteral("270"));
        flipRotate(source);
        const QString output = dir + QStringLiteral("/cat_r") + extension;
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(hasFormat(output, word));
        // A quarter turn swaps 40 x 30 into 30 x 40, whatever the format.
        QCOMPARE(platform::readPictureSize(output), QSize(30, 40));
        QCOMPARE(Conversions::lastCommand().text, QStringLiteral("sips -s format ") + word
                                                      + QStringLiteral(" -r 270 --flip vertical ") + source
                                                      + QStringLiteral(" --out ") + output);
    }

    void badAnglesAreRefused_data()
    {
        QTest::addColumn<QString>("angle");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
        // The angle must be 0 to 359. Up to three digits are allowed, so "090" passes and "0090"
        // is refused.
        QTest::newRow("360") << "360";
        QTest::newRow("negative") << "-90";
        QTest::newRow("fraction") << "45.5";
        QTest::newRow("four digits") << "0090";
        // An angle with blanks inside would carry extra options into the command, so it is refused
        // like any other bad text.
        QTest::newRow("option in disguise") << "90 --out /tmp/x";
    }
    void badAnglesAreRefused()
    {
        QFETCH(QString, angle);
        const QString source = picture(QStringLiteral("cat.png"));
        setTool(main->PopupMenuC1, 6, main->SurfixFieldC1, QStringLiteral("_r"), main->RadioButtonC1, 1);
        setRaw(main->RotateFieldC1, angle);
        const int runsBefore = Conversions::commandsRun();
        flipRotate(source);
        // Refused angles run no command, set no flag and record the one message.
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        QVERIFY(!main->CompleteC);
        QCOMPARE(failures(), QStringList{"cat.png: the rotation must be 0 to 359 degrees"});
    }

    void anyAngleEnlargesTheCanvas()
    {
        const QString source = picture(QStringLiteral("cat.png"), drawing(40, 20));
        // Row 1 writes BMP, read back below by its size only.
        setTool(main->PopupMenuC1, 1, main->SurfixFieldC1, QStringLiteral("_r"), main->RadioButtonC1, 1);
        main->RotateFieldC1->setText(QStringLiteral("45"));
        flipRotate(source);
        const QSize size = platform::readPictureSize(dir + QStringLiteral("/cat_r.bmp"));
        // A 40 x 20 picture turned 45 degrees needs about (40 + 20) * 0.707 ≈ 42.4 pixels each
        // way, so both sides grow.
        QVERIFY(size.width() > 40 && size.height() > 20);
    }

    // ---- Real drops on the window's drop areas.

    void dropOnFormat()
    {
        panelstest::showTool(main->CanvasA1);
        const QString jpeg = picture(QStringLiteral("photo.jpg"), drawing(40, 30), "JPEG");
        // A name with a quote, a dollar sign, a semicolon, double quotes and a letter beyond
        // ASCII, dropped alongside two plain ones.
        const QString odd = picture(QStringLiteral("it's $HOME; \"mine\" é.png"), drawing(33, 21));
        const QString tiff = picture(QStringLiteral("scan.old.tiff"), drawing(17, 9), "TIFF");
        // The suffix " _d " is trimmed to "_d".
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QStringLiteral(" _d "), main->RadioButtonA1, 1);
        readyForDrops(&Window1::TimerA1_Action, main->ReadyFieldA1, main->CanvasA1);
        // All three files go into one drop, so they form one batch.
        QVERIFY(dropFiles(main->CanvasA1, {jpeg, odd, tiff}));

        QVERIFY(main->CompleteA);
        // No message means no file failed.
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/photo_d.png")), QSize(40, 30));
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/it's $HOME; \"mine\" é_d.png")), QSize(33, 21));
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/scan.old_d.png")), QSize(17, 9));
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*_d.png")}, QDir::Files))
            QVERIFY(hasFormat(dir + QLatin1Char('/') + name, QStringLiteral("png")));
        // Three sources and three outputs.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 6);
        // The TIFF was dropped last, so its command is the last one run. Its path needs no
        // quoting, so the text is plain.
        QCOMPARE(Conversions::lastCommand().text,
                 QStringLiteral("sips -s format png ") + tiff + QStringLiteral(" --out ") + dir
                     + QStringLiteral("/scan.old_d.png"));
    }

    void dropOnFormatAsJpeg()
    {
        panelstest::showTool(main->CanvasA1);
        const QString png = picture(QStringLiteral("photo.png"), drawing(64, 48));
        setTool(main->PopupMenuA1, 3, main->SurfixFieldA1, QStringLiteral("_j"), main->RadioButtonA1, 1);
        // Compression row 4 gives quality 73.
        main->PopupMenuA2->setCurrentIndex(4);
        readyForDrops(&Window1::TimerA1_Action, main->ReadyFieldA1, main->CanvasA1);
        const int runsBefore = Conversions::commandsRun();
        QVERIFY(dropFiles(main->CanvasA1, {png}));
        QVERIFY(main->CompleteA);
        // The JPEG row draws the file itself, so no command runs.
        QCOMPARE(Conversions::commandsRun(), runsBefore);
        const QString output = dir + QStringLiteral("/photo_j.jpg");
        QVERIFY(hasFormat(output, QStringLiteral("jpeg")));
        QCOMPARE(platform::readPictureSize(output), QSize(64, 48));
    }

    // A dropped file that another program shortens while its header is read fails alone
    // with that reason, in the batch's message; the app carries on. Cut to 100 bytes
    // once opened, before any of its bytes is read.
    void aFileCutWhileReadFailsAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");   // Format's menu row
        QTest::newRow("jpeg, Format JPEG") << "photo.jpg" << 3;
        QTest::newRow("tiff, Format PNG") << "scan.tif" << 6;
        QTest::newRow("png, Format TIFF") << "logo.png" << 10;
    }
    void aFileCutWhileReadFailsAlone()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        panelstest::showTool(main->CanvasA1);
        // Each fixture is saved in the format its suffix names: JPG, TIF or PNG.
        const QString file = picture(name, drawing(240, 160), QFileInfo(name).suffix().toUpper().toLatin1().constData());
        // The file must be longer than 100 bytes, so that cutting it to 100 really shortens it.
        QVERIFY(QFileInfo(file).size() > 100);
        setTool(main->PopupMenuA1, format, main->SurfixFieldA1, QStringLiteral("_c"), main->RadioButtonA1, 1);
        readyForDrops(&Window1::TimerA1_Action, main->ReadyFieldA1, main->CanvasA1);
        // The hook cuts each file to 100 bytes as soon as FileBytes has opened it, before any byte
        // is read.
        platform::setFileBytesOpenedHookForTesting([](const QString& opened) { QFile::resize(opened, 100); });
        // The scope guard removes the hook on every exit, a failed check included, so later tests
        // read files normally.
        const auto noHook = qScopeGuard([] { platform::setFileBytesOpenedHookForTesting(nullptr); });
        QVERIFY(dropFiles(main->CanvasA1, {file}));

        // The one message is exactly the batch's failure message built from this single line.
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({name + ": the file changed while it was read"})});
        QVERIFY(!main->CompleteA);
        // Only the source, now cut, is left: no output was written.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{name});
    }

    void dropThatWouldOverwriteIsReported()
    {
        panelstest::showTool(main->CanvasA1);
        // Empty suffix and "Else" naming the source's own folder: the tool is ready, the
        // export refuses the file that is already a PNG and converts the other.
        const QString png = picture(QStringLiteral("photo.png"));
        const QString jpeg = picture(QStringLiteral("other.jpg"), drawing(40, 30), "JPEG");
        const QByteArray before = bytesOf(png);
        // Empty suffix and destination 2 naming the source's own folder: photo.png maps onto
        // itself, while other.jpg becomes other.png.
        setTool(main->PopupMenuA1, 6, main->SurfixFieldA1, QString(), main->RadioButtonA1, 2);
        main->SaveItemA = dir;
        main->DestFieldA1->setText(dir);
        readyForDrops(&Window1::TimerA1_Action, main->ReadyFieldA1, main->CanvasA1);
        QVERIFY(dropFiles(main->CanvasA1, {png, jpeg}));

        // The refused PNG is left byte for byte as it was.
        QCOMPARE(bytesOf(png), before);
        QVERIFY(hasFormat(dir + QStringLiteral("/other.png"), QStringLiteral("png")));
        // The converted JPEG sets the flag even though the other file of the same drop failed.
        QVERIFY(main->CompleteA);
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"photo.png: would overwrite the original"})});
    }

    // Real pictures dropped on the three tools come out as a viewer shows them: a phone
    // photo (stored 40 x 30, EXIF orientation 6: upright 30 x 40), one whose EXIF directory
    // is cut short after its orientation, and a PDF's first page, rendered as the app
    // renders it. Resize judges the upright shape: 20 x 35 fits only it. A JPEG written
    // carries no orientation that would turn it again.
    void realPicturesLookAsInAViewer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QChar>("tool");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("turn");
        // Upright, the phone photo is 30 x 40. Format keeps that shape, and Resize's 20 x 35 fits
        // only the upright shape.
        QTest::newRow("photo, Format PNG") << "phone.jpg" << QChar('A') << 6 << "phone_s.png" << QSize(30, 40) << 0;
        QTest::newRow("photo, Format JPEG") << "phone.jpg" << QChar('A') << 3 << "phone_s.jpg" << QSize(30, 40) << 0;
        QTest::newRow("photo, Resize") << "phone.jpg" << QChar('B') << 6 << "phone_s.png" << QSize(20, 35) << 0;
        // A further quarter turn of the upright 30 x 40 gives 40 x 30.
        QTest::newRow("photo, Flip/Rotate 90") << "phone.jpg" << QChar('C') << 6 << "phone_s.png" << QSize(40, 30) << 90;
        const QString cut = QStringLiteral("cut-exif.jpg");
        QTest::newRow("EXIF cut short, Format JPEG") << cut << QChar('A') << 3 << "cut-exif_s.jpg" << QSize(30, 40) << 0;
        QTest::newRow("EXIF cut short, Format PNG") << cut << QChar('A') << 6 << "cut-exif_s.png" << QSize(30, 40) << 0;
        QTest::newRow("EXIF cut short, Resize") << cut << QChar('B') << 6 << "cut-exif_s.png" << QSize(20, 35) << 0;
        QTest::newRow("EXIF cut short, Flip/Rotate 90 to JPEG")
            << cut << QChar('C') << 3 << "cut-exif_s.jpg" << QSize(40, 30) << 90;
        // The PDF page is 60 x 80 points, and the app renders it at that pixel size; a quarter
        // turn gives 80 x 60.
        QTest::newRow("PDF, Format TIFF") << "page.pdf" << QChar('A') << 10 << "page_s.tif" << QSize(60, 80) << 0;
        QTest::newRow("PDF, Resize") << "page.pdf" << QChar('B') << 6 << "page_s.png" << QSize(20, 35) << 0;
        QTest::newRow("PDF, Flip/Rotate 90") << "page.pdf" << QChar('C') << 3 << "page_s.jpg" << QSize(80, 60) << 90;
    }
    void realPicturesLookAsInAViewer()
    {
        QFETCH(QString, source);
        QFETCH(QChar, tool);
        QFETCH(int, format);
        QFETCH(QString, output);
        QFETCH(QSize, size);
        QFETCH(int, turn);
        const QString file = dir + QLatin1Char('/') + source;
        // Both JPEG fixtures get EXIF orientation 6; only cut-exif.jpg has its EXIF directory cut
        // short after the orientation.
        if (source.endsWith(QLatin1String(".jpg"))) {
            const QByteArray exif = source == QLatin1String("cut-exif.jpg") ? testsupport::exifBlockCutShort(6)
                                                                            : testsupport::exifBlock(6);
            QVERIFY(platform::exportPicture(drawing(40, 30), platform::ExportFormat::Jpeg, file, 1024, {}, nullptr,
                                            exif));
        } else {
            // At 72 dpi one point is one pixel. With no margins, the drawn picture fills the whole
            // 60 x 80 page.
            QPdfWriter pdf(file);
            pdf.setResolution(72);
            pdf.setPageSize(QPageSize(QSizeF(60, 80), QPageSize::Point));
            pdf.setPageMargins(QMarginsF());
            QPainter painter(&pdf);
            painter.drawImage(QRect(0, 0, 60, 80), drawing(60, 80));
        }
        // readPicture gives what a viewer shows: the turn applied and the PDF page rendered. It is
        // the reference for every output.
        const QImage viewer = platform::readPicture(file);
        QVERIFY(!viewer.isNull());

        // The tool's row supplies member pointers to its drop area, destination buttons, readiness
        // check and ready flag.
        const ToolRow& row = Tools::byLetter(tool.toLatin1());
        panelstest::showTool(main->*row.canvas);
        QComboBox* menu = tool == 'A' ? main->PopupMenuA1 : tool == 'B' ? main->PopupMenuB1 : main->PopupMenuC1;
        QLineEdit* suffix = tool == 'A' ? main->SurfixFieldA1 : tool == 'B' ? main->SurfixFieldB1 : main->SurfixFieldC1;
        setTool(menu, format, suffix, QStringLiteral("_s"), main->*row.radios, 1);
        // Every tool's extra fields are set; only the chosen tool reads its own, so one setup
        // serves all rows.
        main->PopupMenuA2->setCurrentIndex(1);
        main->SizeFieldB1->setText(QStringLiteral("20"));
        main->SizeFieldB2->setText(QStringLiteral("35"));
        // Rows with turn 0 keep the picture's orientation; rows with 90 turn it a quarter
        // clockwise.
        main->RotateFieldC1->setText(QString::number(turn));
        main->PopupMenuC2->setCurrentIndex(1);
        readyForDrops(row.onTimer, main->*row.readyField, main->*row.canvas);
        QVERIFY(dropFiles(main->*row.canvas, {file}));
        QVERIFY(dialogs().messages.isEmpty());

        const QImage written = platform::readPicture(dir + QLatin1Char('/') + output);
        QCOMPARE(written.size(), size);
        // Turned rows compare against the viewer's picture turned. The others compare against it
        // scaled to the output size, which leaves Format's rows at their own size and squeezes
        // Resize's to 20 x 35.
        const QImage expected = turn ? turnedClockwise(viewer, turn)
                                     : viewer.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = meanDifference(written, expected);
        // A mean difference under 12 per channel leaves room for JPEG loss and resampling, but not
        // for a missed or doubled turn.
        QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
        if (output.endsWith(QLatin1String(".jpg")))
            QVERIFY(testsupport::exifOrientation(readJpegMarkers(dir + QLatin1Char('/') + output).exif) <= 1);
    }

    // A transparent GIF dropped on Format's TIFF row and on Flip/Rotate's (turned and
    // flipped; ImageMagick keeps a GIF's palette through both): Qt reads the TIFF with the
    // logo's clear parts clear and its colours exact, whether the logo has one colour, a
    // few or many. A palette with a sample of alpha beside it is what Qt and GTK show
    // opaque.
    void transparentGifAsTiff_data()
    {
        QTest::addColumn<QChar>("tool");
        QTest::addColumn<int>("colours");
        QTest::newRow("format, one colour") << QChar('A') << 1;
        QTest::newRow("format, three colours") << QChar('A') << 3;
        QTest::newRow("format, many colours") << QChar('A') << 200;
        QTest::newRow("flip-rotate, three colours") << QChar('C') << 3;
    }
    void transparentGifAsTiff()
    {
        QFETCH(QChar, tool);
        QFETCH(int, colours);
        // clearLogo builds a 64-pixel logo with clear parts and the given number of colours.
        const QImage logo = clearLogo(64, colours);
        const QString file = dir + QStringLiteral("/logo.gif");
        QVERIFY(writeGif(logo, file));

        const ToolRow& row = Tools::byLetter(tool.toLatin1());
        panelstest::showTool(main->*row.canvas);
        // Row 10 is TIFF on either tool.
        setTool(tool == 'A' ? main->PopupMenuA1 : main->PopupMenuC1, 10,
                tool == 'A' ? main->SurfixFieldA1 : main->SurfixFieldC1, QStringLiteral("_s"), main->*row.radios, 1);
        main->RotateFieldC1->setText(QStringLiteral("90"));
        // Flip row 2, horizontal, together with the 90-degree turn set above; Format ignores both.
        main->PopupMenuC2->setCurrentIndex(2);
        readyForDrops(row.onTimer, main->*row.readyField, main->*row.canvas);
        QVERIFY(dropFiles(main->*row.canvas, {file}));
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join(u'\n')));

        // The format is named explicitly, so Qt's TIFF reader reads the file, not a reader guessed
        // from its content.
        QImageReader reader(dir + QStringLiteral("/logo_s.tif"), "tiff");
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        // For Flip/Rotate, the expected picture is the logo turned 90 degrees, then mirrored
        // horizontally, matching the command's rotate-then-flip order.
        const QImage want = tool == 'A' ? logo : logo.transformed(QTransform().rotate(90)).mirrored(true, false);
        QVERIFY(sameIcon(back, want));
    }

    void dropOnResize()
    {
        panelstest::showTool(main->CanvasB1);
        const QString big = picture(QStringLiteral("big.png"), drawing(40, 30));
        const QString small = picture(QStringLiteral("small.png"), drawing(10, 8));
        // A 32 x 16 target: big.png (40 x 30) is larger both ways, and small.png (10 x 8) is
        // smaller.
        setTool(main->PopupMenuB1, 10, main->SurfixFieldB1, QStringLiteral("_z"), main->RadioButtonB1, 1);
        main->SizeFieldB1->setText(QStringLiteral("32"));
        main->SizeFieldB2->setText(QStringLiteral("16"));
        readyForDrops(&Window1::TimerB1_Action, main->ReadyFieldB1, main->CanvasB1);
        QVERIFY(dropFiles(main->CanvasB1, {big, small}));

        QVERIFY(main->CompleteB);
        const QString output = dir + QStringLiteral("/big_z.tif");
        QVERIFY(hasFormat(output, QStringLiteral("tiff")));
        // The aspect ratio is not kept: 40 x 30 becomes exactly 32 x 16.
        QCOMPARE(platform::readPictureSize(output), QSize(32, 16));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/small_z.tif")));   // smaller than asked: left out, and named
        // The skipped file is named in the batch's closing message rather than as a failure.
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, {"small.png: smaller than 32 x 16"})});
        QCOMPARE(Conversions::lastCommand().text,
                 QStringLiteral("sips -s format tiff -z 16 32 ") + big + QStringLiteral(" --out ") + output);
    }

    // Dropped files whose size lies past the reads the window's thread makes of them (a
    // photo whose 16 MB colour profile fills 255 segments before its frame) or that poppler
    // reads whole to size (a PDF padded to 4 MB whose startxref lies past its objects) are
    // sized on a worker thread meanwhile: Resize judges them by that size, writes what is
    // large enough and leaves out a PDF page smaller than asked, named. The window's thread reads
    // less than a megabyte of them in all.
    void sizesPastTheWindowsReadsAreFoundElsewhere()
    {
        panelstest::showTool(main->CanvasB1);
        QByteArray photo;
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(drawing(160, 120).save(&buffer, "JPEG", 90));
        const QString profiled = dir + QStringLiteral("/profiled.jpg");
        const QString padded = dir + QStringLiteral("/padded.pdf");
        const QString small = dir + QStringLiteral("/small.pdf");
        // 255 segments of a large colour profile come before the JPEG's frame, so its size lies
        // deep inside the file.
        writeAll(profiled,
                 testsupport::withSegments(photo, testsupport::iccSegments(colourtest::largeDisplayProfile(), 255)));
        // 4 << 20 is a 4 MiB PDF; 64 << 10 is a 64 KiB one whose page, 60 x 40, is smaller than
        // the 100 x 75 asked for.
        writeAll(padded, testsupport::pdfWithWrongStartxref(4 << 20));
        writeAll(small, testsupport::pdfWithWrongStartxref(64 << 10, QSizeF(60, 40)));
        setTool(main->PopupMenuB1, 6, main->SurfixFieldB1, QStringLiteral("_f"), main->RadioButtonB1, 1);
        main->SizeFieldB1->setText(QStringLiteral("100"));
        main->SizeFieldB2->setText(QStringLiteral("75"));
        readyForDrops(&Window1::TimerB1_Action, main->ReadyFieldB1, main->CanvasB1);
        // The file-read counter is read before the drop, so only the drop's own reads are counted.
        const std::uint64_t fileReadsBefore = platform::fileBytesReadsOnThisThreadForTesting();
        // The bytes read on the window's thread are measured only while the drop runs.
        const testsupport::ThreadReads reads = testsupport::threadReadsOf([&] {
            QVERIFY(dropFiles(main->CanvasB1, {profiled, padded, small}));
        });
        const std::uint64_t fileReads = platform::fileBytesReadsOnThisThreadForTesting() - fileReadsBefore;

        QVERIFY(main->CompleteB);
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, {"small.pdf: smaller than 100 x 75"})});
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/profiled_f.png")), QSize(100, 75));
        QCOMPARE(platform::readPictureSize(dir + QStringLiteral("/padded_f.png")), QSize(100, 75));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/small_f.png")));
        // Under 1 << 20 bytes, one MiB, on the window's thread for all three files together.
        QVERIFY2(reads.bytes >= 0 && reads.bytes < (1 << 20), qPrintable(QString::number(reads.bytes)));
        // A handful of reads a file (the event loop's own, for its wake-ups and the tool's
        // answers, come and go with the machine's load): the old walks made one a segment,
        // and poppler one every 256 bytes.
        QVERIFY2(fileReads <= 3 * (1 + platform::FileBytes::WindowReads), qPrintable(QString::number(fileReads)));
    }

    void dropOnFlipRotate()
    {
        panelstest::showTool(main->CanvasC1);
        const QImage image = asymmetric(6, 4);
        const QString source = picture(QStringLiteral("cat.png"), image);
        setTool(main->PopupMenuC1, 6, main->SurfixFieldC1, QStringLiteral("_r"), main->RadioButtonC1, 1);
        // Flip row 2, horizontal, after a 90-degree turn.
        main->PopupMenuC2->setCurrentIndex(2);
        main->RotateFieldC1->setText(QStringLiteral("90"));
        readyForDrops(&Window1::TimerC1_Action, main->ReadyFieldC1, main->CanvasC1);
        QVERIFY(dropFiles(main->CanvasC1, {source}));

        QVERIFY(main->CompleteC);
        const QString output = dir + QStringLiteral("/cat_r.png");
        const QImage written(output);
        QVERIFY(samePixels(written, turnedClockwise(image, 90).mirrored(true, false)));
        // Turned clockwise, then mirrored: the red top-left corner ends at the top-left.
        QCOMPARE(written.size(), QSize(4, 6));
        // The 6 x 4 picture turned becomes 4 x 6 with the corner at (3, 0), and the horizontal
        // mirror moves it to (0, 0).
        QCOMPARE(written.pixelColor(0, 0), QColor(255, 0, 0));
        QCOMPARE(Conversions::lastCommand().text, QStringLiteral("sips -s format png -r 90 --flip horizontal ")
                                                      + source + QStringLiteral(" --out ") + output);
    }
};

// TestConvert is declared in this .cpp with Q_OBJECT, so the moc output is included after the test
// main.
TESSARIN_TEST_MAIN(TestConvert)
#include "test_convert.moc"
