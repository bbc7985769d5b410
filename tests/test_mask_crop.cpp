// The Mask and Crop tools on the real main window: mask pixels and their JPEG quality,
// crops from each corner at each colour depth, every crop format read back by its bytes
// and its size, output names, the size rule, the crop-position preview, and what the
// tools refuse or report (writing over the source, sizes of 0, failed saves, a window
// closed during a batch). Pictures are generated here, files dropped as a file manager
// drops them.
#include "support/Drops.h"
#include "support/HeldReads.h"
#include "support/JpegMarkers.h"
#include "support/PanelsSetup.h"
#include "support/PictureFiles.h"
#include "support/SecondProcess.h"

#include "app/Resources.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/icons/MaskAndCrop.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QBuffer>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>

#include <atomic>

using namespace testsupport;
using namespace panelstest;

namespace {

// 64 x 48: the left half opaque in 16-pixel blocks of white, red, green, grey, blue and
// black; the right half fully transparent (in colour underneath). Block edges fall on
// the JPEG blocks, so the mask comes back exact but for rounding.
QImage logo()
{
    // ARGB32 so that each pixel carries its own alpha; the mask must be made from that alpha and
    // not from the colour.
    QImage image(64, 48, QImage::Format_ARGB32);
    // The fill is transparent but red, so the right half has colour under an alpha of 0; a mask
    // that went by colour would not come out white there.
    image.fill(qRgba(200, 30, 30, 0));
    const QRgb blocks[] = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(30, 200, 90),
                           qRgb(128, 128, 128), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    // Block i lies in block row i / 2 and block column i % 2. For example, i = 3 gives rows 16 to
    // 31 and columns 16 to 31, which are grey. Three rows of two blocks cover all 48 rows and the
    // left 32 columns.
    for (int i = 0; i < 6; ++i)
        for (int y = (i / 2) * 16; y < (i / 2) * 16 + 16; ++y)
            for (int x = (i % 2) * 16; x < (i % 2) * 16 + 16; ++x)
                image.setPixel(x, y, blocks[i]);
    return image;
}

bool opaqueInLogo(int x)
{
    // Columns 0 to 31 are the two block columns that the loop above paints opaque; every column
    // from 32 on keeps the transparent fill.
    return x < 32;
}

// Every pixel differs from every other: a crop is told apart from any other rectangle.
QImage distinct(int width, int height)
{
    // Red and green run with x and y modulo 256, and blue carries the multiples of 256. For
    // example, (300, 10) gives (44, 10, 116). For the sizes used here, at most 600 x 400, no two
    // pixels share a colour.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256) + 100));
    return image;
}

// Five colours in blocks: few enough for every depth to keep them.
QImage fewColours(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(12, 34, 56), qRgb(200, 180, 20)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x / 4 + y / 4) % 5]);
    return image;
}

QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

} // namespace

class TestMaskCrop : public QObject {
    Q_OBJECT
private:
    // Set afresh in each init; each test works on its own window.
    Window1* main = nullptr;
    QString dir;   // the pictures of this test
    // Counts the tests run, so each one gets a folder of its own: pictures1, pictures2 and so on.
    int tests = 0;

    // The format is passed explicitly, so the name does not decide it. This lets a picture be
    // written under names such as "Logo", "scan.0" or "photo.JPEG". qFatal ends the whole run, not
    // just this test.
    QString picture(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format))
            qFatal("cannot write a fixture");
        return path;
    }

    // Only builds the path in the test's folder; it creates no file.
    QString out(const QString& name) const { return dir + QLatin1Char('/') + name; }

    // With destination 1 the tests find the output in the source's folder. With destination 2 they
    // first set SaveItemD and DestFieldD1 to the folder wanted.
    void setMask(const QString& suffix, int destination = 1)
    {
        main->SurfixFieldD1->setText(suffix);
        main->RadioButtonD1[destination]->setChecked(true);
        tool('D').tick();
    }

    // Format, position and depth by their menu indexes.
    void setCrop(int format, int position, int depth, const QString& width, const QString& height,
                 const QString& suffix = QStringLiteral("_c"), int destination = 1)
    {
        // Index 0 of each menu names nothing. Formats 1 to 6 are BMP, JPEG, PNG, PSD, SGI and TGA;
        // positions 1 to 4 are the top-left, top-right, bottom-left and bottom-right corners;
        // depths 1 to 4 are 4, 8, 16 and 32 bits, as cropTables checks.
        main->PopupMenuE1->setCurrentIndex(format);
        main->PopupMenuE2->setCurrentIndex(position);
        main->PopupMenuE3->setCurrentIndex(depth);
        main->SizeFieldE1->setText(width);
        main->SizeFieldE2->setText(height);
        main->SurfixFieldE1->setText(suffix);
        main->RadioButtonE1[destination]->setChecked(true);
        // Called only after every field and menu above is set.
        tool('E').tick();
    }

    // The export of the file in hand pushed alone, in a batch of its own; the failures
    // it listed.
    QStringList pushAlone(PushButton* exportButton, QString& fileInHand, const QString& file)
    {
        // If a batch is already open, the caller gets a one-item list in place of failures, so its
        // QCOMPARE fails with a readable reason.
        if (!Batch::begin())
            return {QStringLiteral("a batch was running")};
        // The member passed by reference is set before the push, so the export works on this file.
        // Unlike a drop, this path takes files whose names carry no image extension.
        fileInHand = file;
        main->p.open(file);
        exportButton->push();
        // Failures are read only once every job has ended; before that the list could be short.
        Jobs::waitForAll();
        const QStringList failed = Batch::failures();
        // Cleared both before and after Batch::end, so whatever the batch showed or ends with is
        // dropped. The caller judges by the returned list alone.
        dialogs().clear();
        Batch::end();
        dialogs().clear();
        return failed;
    }

private slots:
    void init()
    {
        // Each test starts a fresh window and, just below, a fresh folder. The file counts taken
        // with entryList therefore see only this test's files.
        main = startPanels();
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), QString("1"));
        WindowP::instance().EditFieldA4->setText(QStringLiteral("1"));
        dir = folder(QStringLiteral("pictures%1").arg(++tests));
    }
    void cleanup()
    {
        stopPanels();
        // A test that left a batch open fails here, not in the test after it.
        QVERIFY(!Batch::running());
    }

    // ---- The pictures themselves.

    void colourMapKeepsAlpha()
    {
        const MaskAndCrop::ColourMap black = MaskAndCrop::blackMap();
        // The black map sends every channel value to 0.
        QVERIFY(std::all_of(black.begin(), black.end(), [](int entry) { return entry == 0; }));
        QImage picture(3, 1, QImage::Format_ARGB32);
        picture.setPixel(0, 0, qRgba(255, 255, 255, 255));
        picture.setPixel(1, 0, qRgba(10, 200, 30, 128));
        picture.setPixel(2, 0, qRgba(90, 90, 90, 0));
        const QImage blackened = MaskAndCrop::applyColourMap(picture, black);
        QCOMPARE(blackened.pixel(0, 0), qRgba(0, 0, 0, 255));
        QCOMPARE(blackened.pixel(1, 0), qRgba(0, 0, 0, 128));
        QCOMPARE(blackened.pixel(2, 0), qRgba(0, 0, 0, 0));
        // Any map: each value by its entry.
        MaskAndCrop::ColourMap inverse;
        for (int i = 0; i < 256; ++i)
            inverse[size_t(i)] = 255 - i;
        // Each channel goes through the map and alpha does not: 255 - 10 = 245, 255 - 200 = 55,
        // 255 - 30 = 225, and alpha stays 128.
        QCOMPARE(MaskAndCrop::applyColourMap(picture, inverse).pixel(1, 0), qRgba(245, 55, 225, 128));
    }

    void cropTables()
    {
        const QStringList items{"BMP", "JPEG", "PNG", "PSD", "SGI", "TGA"};
        const QStringList extensions{".bmp", ".jpeg", ".png", ".psd", ".sgi", ".tga"};
        // Seven items: index 0 names no format, and items 1 to 6 do.
        QCOMPARE(main->PopupMenuE1->count(), 7);
        for (int i = 1; i <= 6; ++i) {
            QCOMPARE(MaskAndCrop::cropFormat(i)->item, items[i - 1]);
            QCOMPARE(main->PopupMenuE1->itemText(i), items[i - 1]);
            QCOMPARE(MaskAndCrop::cropFormat(i)->extension, extensions[i - 1]);
        }
        QVERIFY(!MaskAndCrop::cropFormat(0) && !MaskAndCrop::cropFormat(7));
        QCOMPARE(MaskAndCrop::depthBits(1), 4);
        QCOMPARE(MaskAndCrop::depthBits(2), 8);
        QCOMPARE(MaskAndCrop::depthBits(3), 16);
        QCOMPARE(MaskAndCrop::depthBits(4), 32);
        QVERIFY(!MaskAndCrop::depthBits(0) && !MaskAndCrop::depthBits(5));
        const QSize source(1000, 800), crop(300, 200);
        QCOMPARE(MaskAndCrop::cropRectangle(source, crop, 1), QRect(0, 0, 300, 200));
        // The corner sets which edges the rectangle touches. Top-right gives x = 1000 - 300 = 700;
        // bottom-left gives y = 800 - 200 = 600.
        QCOMPARE(MaskAndCrop::cropRectangle(source, crop, 2), QRect(700, 0, 300, 200));
        QCOMPARE(MaskAndCrop::cropRectangle(source, crop, 3), QRect(0, 600, 300, 200));
        QCOMPARE(MaskAndCrop::cropRectangle(source, crop, 4), QRect(700, 600, 300, 200));
        // Position 0 names no corner, so it yields a null rectangle.
        QVERIFY(MaskAndCrop::cropRectangle(source, crop, 0).isNull());
    }

    // ---- Mask.

    void maskIsBlackWhereOpaqueAndWhiteWhereTransparent()
    {
        const QString source = picture(QStringLiteral("Logo.png"), logo());
        setMask(QStringLiteral("_mask"));
        QVERIFY(dropFiles(main->CanvasD1, {source}));

        // The source's .png is replaced by .jpg, since the mask is always written as JPEG.
        const QString output = out(QStringLiteral("Logo_mask.jpg"));
        QVERIFY(hasFormat(output, QStringLiteral("jpeg")));
        const QImage mask(output);
        QCOMPARE(mask.size(), QSize(64, 48));
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb p = mask.pixel(x, y);
                const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
                const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
                // JPEG rounding is allowed a margin of 2: opaque pixels may reach 2 at most, and
                // transparent ones must stay at 253 or above.
                if (opaqueInLogo(x))
                    QVERIFY2(high <= 2, qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(high)));
                else
                    QVERIFY2(low >= 253, qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(low)));
            }
        QVERIFY(main->CompleteD);
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(dialogs().messages.isEmpty());
        // Just the source and its mask.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);

        // The off-window canvas shows the blackened picture at its size, alpha kept.
        QCOMPARE(main->CanvasD2->size(), QSize(64, 48));
        const QImage* shown = main->CanvasD2->backdrop();
        QVERIFY(shown);
        // Pixel (3, 3) lies in the white block, yet is shown black: the canvas shows the blackened
        // picture, not the mask.
        QCOMPARE(shown->pixel(3, 3), qRgba(0, 0, 0, 255));   // white in the source
        // Pixel (40, 3) lies in the transparent half, whose alpha of 0 is kept.
        QCOMPARE(qAlpha(shown->pixel(40, 3)), 0);
    }

    void maskIsSavedAtTheTopQuality()
    {
        const QString source = picture(QStringLiteral("photo.png"), distinct(64, 48));
        setMask(QStringLiteral("_m"));
        QVERIFY(dropFiles(main->CanvasD1, {source}));
        // The top row of the quality table: 99, full chroma.
        const auto markers = testsupport::readJpegMarkers(out(QStringLiteral("photo_m.jpg")));
        // The marker reader reports the quality the file was saved at and whether its chroma is
        // subsampled.
        QCOMPARE(markers.quality, 99);
        QVERIFY(markers.fullChroma);
    }

    void maskOutputNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("output");
        // Only a recognised image extension is replaced by .jpg. A name without one keeps its
        // whole name and gets the suffix with no extension added; "scan.0" shows that ".0" counts
        // as part of the name.
        QTest::newRow("png") << "Logo.png" << "_mask" << "Logo_mask.jpg";
        QTest::newRow("no extension") << "Logo" << "_mask" << "Logo_mask";
        QTest::newRow("extension 0") << "scan.0" << "_mask" << "scan.0_mask";
        QTest::newRow("upper-case JPEG") << "photo.JPEG" << "_m" << "photo_m.jpg";
        // The spaces round the suffix are trimmed, and only the last extension, ".png", goes.
        QTest::newRow("suffix trimmed") << "a.b.png" << "  _m  " << "a.b_m.jpg";
        QTest::newRow("one pixel") << "dot.png" << "_m" << "dot_m.jpg";
    }
    void maskOutputNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        QFETCH(QString, output);
        // The one-pixel case checks the smallest picture there can be; all others are 20 x 10.
        const QSize size = source.startsWith("dot") ? QSize(1, 1) : QSize(20, 10);
        // Written as PNG whatever the name says.
        const QString file = picture(source, distinct(size.width(), size.height()), "PNG");
        setMask(suffix);
        // Pushed as a drop pushes it: a drop area takes no file without an image extension.
        QCOMPARE(pushAlone(main->ExportButtonD1, main->MyPictFileD, file), QStringList());
        QVERIFY(main->CompleteD);
        QVERIFY(hasFormat(out(output), QStringLiteral("jpeg")));
        QCOMPARE(platform::readPictureSize(out(output)), size);
    }

    void maskBatchNamesTheFileWithoutAPicture()
    {
        const QString first = picture(QStringLiteral("one.png"), logo());
        const QString broken = out(QStringLiteral("two.png"));
        // A file with a picture's name but only text in it.
        writeAll(broken, "no picture in here");
        const QString third = picture(QStringLiteral("three.png"), logo());
        setMask(QStringLiteral("_m"));
        // The broken file lies between two good ones, so the batch must go on past it.
        QVERIFY(dropFiles(main->CanvasD1, {first, broken, third}));
        QVERIFY(hasFormat(out(QStringLiteral("one_m.jpg")), QStringLiteral("jpeg")));
        QVERIFY(hasFormat(out(QStringLiteral("three_m.jpg")), QStringLiteral("jpeg")));
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("two_m.jpg"))));
        // One message, from the batch, naming only the file that failed and its reason.
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"two.png: no picture that can be read in it"})});
        // One sound: the other two files were done.
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(main->CompleteD);
    }

    void maskNeverWritesOverItsSource()
    {
        // "Else" naming the source's own folder with no suffix: the tool is ready, and
        // the output would be the source itself.
        const QString source = picture(QStringLiteral("logo.jpg"), distinct(20, 10), "JPEG");
        const QByteArray before = bytesOf(source);
        // Both the stored folder and its field point at the source's own folder.
        main->SaveItemD = dir;
        main->DestFieldD1->setText(dir);
        // Destination 2 with no suffix: logo.jpg would be written as logo.jpg, over itself.
        setMask(QString(), 2);
        QVERIFY(tool('D').ready());
        QVERIFY(dropFiles(main->CanvasD1, {source}));
        QCOMPARE(bytesOf(source), before);
        QVERIFY(!main->CompleteD);
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"logo.jpg: would overwrite the original"})});
        // No sound, because no file was completed.
        QVERIFY(dialogs().sounds.isEmpty());
    }

    void failedSavesAreReported()
    {
        const QString source = picture(QStringLiteral("logo.png"), logo());
        const QString gone = folder(QStringLiteral("gone"));
        // The folder is made and then removed, so its path exists nowhere.
        QDir(gone).removeRecursively();
        main->SaveItemD = main->SaveItemE = gone;
        main->DestFieldD1->setText(gone);
        main->DestFieldE1->setText(gone);
        setMask(QStringLiteral("_m"), 2);
        setCrop(3, 1, 4, QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("_c"), 2);

        QStringList failed = pushAlone(main->ExportButtonD1, main->MyPictFileD, source);
        QCOMPARE(failed, QStringList{"logo.png: the destination folder does not exist"});
        QVERIFY(!main->CompleteD);
        failed = pushAlone(main->ExportButtonE1, main->MyPictFileE, source);
        QCOMPARE(failed, QStringList{"logo.png: the destination folder does not exist"});
        QVERIFY(!main->CompleteE);
        // Neither tool makes the missing folder.
        QVERIFY(!QFileInfo::exists(gone));
    }

    // A JPEG libjpeg cannot decode whole (a code in its data that no table holds) is no
    // picture for either tool, never a mask or crop with garbled blocks: its reason names
    // libjpeg's warning, and nothing is written.
    void jpegsLibjpegCannotDecodeWholeAreRefused()
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        // Encoded into memory at quality 90; the file is written only once its data has been
        // spoilt.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && distinct(64, 48).save(&buffer, "JPEG", 90));
        const QString source = out(QStringLiteral("photo.jpg"));
        writeAll(source, withBadHuffmanCode(jpeg));
        setMask(QStringLiteral("_m"));
        setCrop(3, 1, 4, QStringLiteral("8"), QStringLiteral("8"));
        // Both tools give the same reason, which ends with libjpeg's own warning text.
        const QStringList refused{"photo.jpg: the picture is damaged: Corrupt JPEG data: bad Huffman code"};
        QCOMPARE(pushAlone(main->ExportButtonD1, main->MyPictFileD, source), refused);
        QVERIFY(!main->CompleteD);
        QCOMPARE(pushAlone(main->ExportButtonE1, main->MyPictFileE, source), refused);
        QVERIFY(!main->CompleteE);
        // Only the source is left in the folder.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"photo.jpg"});
    }

    // ---- Crop.

    void cropTakesTheCornerPixelForPixel_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<QPoint>("from");
        QTest::newRow("top-left") << 1 << QSize(100, 80) << QSize(30, 20) << QPoint(0, 0);
        // The origin is the picture's size less the crop's: 100 - 30 = 70 and 80 - 20 = 60.
        QTest::newRow("top-right") << 2 << QSize(100, 80) << QSize(30, 20) << QPoint(70, 0);
        QTest::newRow("bottom-left") << 3 << QSize(100, 80) << QSize(30, 20) << QPoint(0, 60);
        QTest::newRow("bottom-right") << 4 << QSize(100, 80) << QSize(30, 20) << QPoint(70, 60);
        // When the picture is just the crop's size, every corner starts at (0, 0).
        QTest::newRow("exactly the crop size") << 4 << QSize(30, 20) << QSize(30, 20) << QPoint(0, 0);
        QTest::newRow("whole width") << 3 << QSize(30, 80) << QSize(30, 20) << QPoint(0, 60);
    }
    void cropTakesTheCornerPixelForPixel()
    {
        QFETCH(int, position);
        QFETCH(QSize, source);
        QFETCH(QSize, crop);
        QFETCH(QPoint, from);
        const QImage image = distinct(source.width(), source.height());
        const QString file = picture(QStringLiteral("photo.png"), image);
        // Written as PNG at 32 bits, so each pixel can be compared exactly.
        setCrop(3, position, 4, QString::number(crop.width()), QString::number(crop.height()));
        QVERIFY(tool('E').ready());
        QVERIFY(dropFiles(main->CanvasE1, {file}));

        const QImage expected = image.copy(QRect(from, crop));
        const QImage written(out(QStringLiteral("photo_c.png")));
        QVERIFY(samePixels(written, expected));
        QVERIFY(main->CompleteE);
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(dialogs().messages.isEmpty());
        // The off-window canvas shows the cropped picture.
        QVERIFY(main->CanvasE3->backdrop());
        QVERIFY(samePixels(*main->CanvasE3->backdrop(), expected));
    }

    void cropDepths_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("format");
        // An upper bound only. At 32 bits it is the source's own 64 x 64 colours, and for JPEG it
        // is the same, since a lossy format may give any colours.
        QTest::addColumn<int>("colours");   // at most
        QTest::newRow("4 bits, PNG") << 1 << 3 << 16;
        QTest::newRow("4 bits, BMP") << 1 << 1 << 16;
        QTest::newRow("4 bits, TGA") << 1 << 6 << 16;
        QTest::newRow("4 bits, JPEG (lossy: any colours)") << 1 << 2 << 64 * 64;
        QTest::newRow("8 bits, PNG") << 2 << 3 << 256;
        QTest::newRow("8 bits, BMP") << 2 << 1 << 256;
        QTest::newRow("8 bits, SGI") << 2 << 5 << 256;
        QTest::newRow("16 bits, PNG") << 3 << 3 << 32 * 32 * 32;
        QTest::newRow("16 bits, PSD") << 3 << 4 << 32 * 32 * 32;
        QTest::newRow("32 bits, PNG") << 4 << 3 << 64 * 64;
    }
    void cropDepths()
    {
        QFETCH(int, depth);
        QFETCH(int, format);
        QFETCH(int, colours);
        // 4096 colours, each of 64 levels per channel.
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgb(x * 4 + 1, y * 4 + 2, (x + y) * 2 + 3));
        const QString file = picture(QStringLiteral("many.png"), image);
        // A crop of the whole 64 x 64 picture, so only the depth can change its pixels.
        setCrop(format, 1, depth, QStringLiteral("64"), QStringLiteral("64"));
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        const QString output = out(QStringLiteral("many_c") + MaskAndCrop::cropFormat(format)->extension);
        // Read through platform::readPicture, since it is used here for PSD, SGI and TGA as well.
        const QImage written = platform::readPicture(output);
        QCOMPARE(written.size(), QSize(64, 64));
        const QSet<QRgb> found = coloursOf(written);
        QVERIFY2(found.size() <= colours, qPrintable(QString::number(found.size())));
        if (depth == 3) {
            // 5 bits a channel: 32 levels of each.
            QSet<int> reds, greens;
            for (QRgb c : found) {
                reds.insert(qRed(c));
                greens.insert(qGreen(c));
            }
            QVERIFY(reds.size() <= 32 && greens.size() <= 32);
            // Reduced to 5 bits, the 64 red levels still fall into at least 16 of the 32 steps.
            QVERIFY(reds.size() >= 16);   // still a gradient
        }
        if (depth == 4)
            QVERIFY(samePixels(written, image));
        else
            QVERIFY(found.size() >= 4);   // reduced, not flattened to one colour
    }

    void fewColoursSurviveEveryDepth_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("4 bits") << 1;
        QTest::newRow("8 bits") << 2;
        QTest::newRow("32 bits") << 4;
    }
    void fewColoursSurviveEveryDepth()
    {
        QFETCH(int, depth);
        const QImage image = fewColours(40, 24);
        const QString file = picture(QStringLiteral("flat.png"), image);
        // The top-right 20 x 24 of a 40 x 24 picture starts at x = 40 - 20 = 20, as the copy below
        // takes it.
        setCrop(3, 2, depth, QStringLiteral("20"), QStringLiteral("24"));
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        QVERIFY(samePixels(QImage(out(QStringLiteral("flat_c.png"))), image.copy(20, 0, 20, 24)));
    }

    void everyCropFormatReadsBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("word");
        QTest::newRow("BMP") << 1 << "bmp";
        QTest::newRow("JPEG") << 2 << "jpeg";
        QTest::newRow("PNG") << 3 << "png";
        QTest::newRow("PSD") << 4 << "psd";
        QTest::newRow("SGI") << 5 << "sgi";
        QTest::newRow("TGA") << 6 << "tga";
    }
    void everyCropFormatReadsBack()
    {
        QFETCH(int, format);
        QFETCH(QString, word);
        const QImage image = distinct(50, 40);
        // A TIFF source, so that crops are also taken from a format none of the crop formats
        // share.
        const QString file = picture(QStringLiteral("scan.tiff"), image, "TIFF");
        // The spaces round " _c " are trimmed, so the output is scan_c. The bottom-right 24 x 16
        // of 50 x 40 starts at (26, 24).
        setCrop(format, 4, 4, QStringLiteral("24"), QStringLiteral("16"), QStringLiteral(" _c "));
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        QVERIFY(dialogs().messages.isEmpty());
        const QString output = out(QStringLiteral("scan_c") + MaskAndCrop::cropFormat(format)->extension);
        QVERIFY2(hasFormat(output, word), qPrintable(QDir(dir).entryList(QDir::Files).join(", ")));
        QCOMPARE(platform::readPictureSize(output), QSize(24, 16));
        const QImage written = platform::readPicture(output);
        if (word == QLatin1String("jpeg")) {
            QCOMPARE(testsupport::readJpegMarkers(output).quality, 99);
            // JPEG is lossy, so one pixel in the middle of the crop, (12, 8), is compared with
            // source pixel (38, 32) within 12 in each channel.
            const QColor a = written.pixelColor(12, 8), b = image.pixelColor(26 + 12, 24 + 8);
            QVERIFY(qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12);
        } else {
            QVERIFY(samePixels(written, image.copy(26, 24, 24, 16)));
        }
        // Only the source and its crop.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    }

    void cropOutputNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("word");
        QTest::newRow("photo.jpg as PNG") << "photo.jpg" << 3 << "photo_c.png" << "png";
        // Only the last extension, ".png", is replaced by the format's own.
        QTest::newRow("several full stops") << "holiday.beach.png" << 1 << "holiday.beach_c.bmp" << "bmp";
        // A name with no extension gets none, even for TGA.
        QTest::newRow("no extension, TGA") << "photo" << 6 << "photo_c" << "tga";
        QTest::newRow("extension 0") << "take.0" << 2 << "take.0_c" << "jpeg";
    }
    void cropOutputNames()
    {
        QFETCH(QString, source);
        QFETCH(int, format);
        QFETCH(QString, output);
        QFETCH(QString, word);
        // A source named .jpg is written as JPEG, and all others as PNG.
        const QString file = picture(source, distinct(20, 20), source.endsWith("jpg") ? "JPEG" : "PNG");
        setCrop(format, 1, 4, QStringLiteral("10"), QStringLiteral("10"));
        QCOMPARE(pushAlone(main->ExportButtonE1, main->MyPictFileE, file), QStringList());
        QVERIFY(main->CompleteE);
        QVERIFY(hasFormat(out(output), word));
        // Read back under the format's extension: a TGA file has no signature to go by.
        const QString named = out(QStringLiteral("readback") + MaskAndCrop::cropFormat(format)->extension);
        // The copy leaves the output under its own name, as written, for the checks above.
        QVERIFY(QFile::copy(out(output), named));
        QCOMPARE(platform::readPictureSize(named), QSize(10, 10));
    }

    void cropDestinations()
    {
        const QString file = picture(QStringLiteral("photo.png"), distinct(20, 20));
        // Destination 0 writes to the desktop.
        setCrop(3, 1, 4, QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("_d"), 0);
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        const QString onDesktop = platform::Paths::desktop() + QStringLiteral("/photo_d.png");
        QCOMPARE(platform::readPictureSize(onDesktop), QSize(10, 10));
        // The file is removed so the desktop is left as it was.
        QFile::remove(onDesktop);

        const QString elsewhere = folder(QStringLiteral("elsewhere"));
        main->SaveItemE = elsewhere;
        main->DestFieldE1->setText(elsewhere);
        // Destination 2 writes to the folder held in SaveItemE.
        setCrop(3, 1, 4, QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("_d"), 2);
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        QCOMPARE(platform::readPictureSize(elsewhere + QStringLiteral("/photo_d.png")), QSize(10, 10));
    }

    void cropTakesOnlyPicturesLargeEnough()
    {
        // 29 is one short of the crop width, and 19 is one short of its height.
        const QString narrow = picture(QStringLiteral("narrow.png"), distinct(29, 80));
        const QString low = picture(QStringLiteral("low.png"), distinct(100, 19));
        const QString fits = picture(QStringLiteral("fits.png"), distinct(100, 80));
        // Leading zeros read as the number.
        setCrop(3, 1, 4, QStringLiteral("030"), QStringLiteral("0020"));
        QVERIFY(dropFiles(main->CanvasE1, {narrow, low, fits}));
        // The three sources and a crop of fits.png only.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 4);
        QCOMPARE(platform::readPictureSize(out(QStringLiteral("fits_c.png"))), QSize(30, 20));
        // Pictures too small are not beeped at; they are listed in the closing message.
        QCOMPARE(dialogs().beeps, 0);
        // The files left out are named, with the crop size.
        const QStringList leftOut{"narrow.png: smaller than 30 x 20", "low.png: smaller than 30 x 20"};
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, leftOut)});
        QCOMPARE(dialogs().sounds.size(), 1);
        QVERIFY(main->CompleteE);

        // None large enough: no sound, and still the message.
        dialogs().clear();
        QVERIFY(dropFiles(main->CanvasE1, {narrow, low}));
        // CompleteE was true after the first drop; it is false now, so each batch sets it anew.
        QVERIFY(!main->CompleteE);
        QVERIFY(dialogs().sounds.isEmpty());
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage({}, leftOut)});
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 4);
    }

    void cropSizesOfZeroAreRefused_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        // "00" and "0000" both read as 0, and an empty field counts the same.
        QTest::newRow("00") << "00" << "10";
        QTest::newRow("0000") << "10" << "0000";
        QTest::newRow("empty") << "" << "10";
    }
    void cropSizesOfZeroAreRefused()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        const QString file = picture(QStringLiteral("photo.png"), distinct(20, 20));
        // Valid values first, so the size field set just after is the tool's only fault.
        setCrop(3, 1, 4, QStringLiteral("10"), QStringLiteral("10"));
        setRaw(main->SizeFieldE1, width);
        setRaw(main->SizeFieldE2, height);
        // Not ready: the drop only beeps.
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        QCOMPARE(dialogs().beeps, 1);
        QVERIFY(!tool('E').ready());
        // Changed during a batch, after the drop was taken: the file is reported.
        QCOMPARE(pushAlone(main->ExportButtonE1, main->MyPictFileE, file),
                 QStringList{"photo.png: the crop width and height must be 1 to 4 digits, not 0"});
        QVERIFY(!main->CompleteE);
        // Nothing was written.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"photo.png"});
    }

    void cropNeverWritesOverItsSource()
    {
        const QString source = picture(QStringLiteral("photo.png"), distinct(20, 20));
        const QString other = picture(QStringLiteral("other.jpg"), distinct(20, 20), "JPEG");
        const QByteArray before = bytesOf(source);
        main->SaveItemE = dir;
        main->DestFieldE1->setText(dir);
        // With no suffix and PNG output, photo.png would be written over itself, while other.jpg
        // becomes other.png.
        setCrop(3, 1, 4, QStringLiteral("10"), QStringLiteral("10"), QString(), 2);
        QVERIFY(tool('E').ready());
        QVERIFY(dropFiles(main->CanvasE1, {source, other}));
        QCOMPARE(bytesOf(source), before);
        // The refused file does not stop the batch: the next file is still cropped.
        QCOMPARE(platform::readPictureSize(out(QStringLiteral("other.png"))), QSize(10, 10));
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"photo.png: would overwrite the original"})});
    }

    void menusTakenBackDuringABatchPassFilesOver()
    {
        const QStringList files{picture(QStringLiteral("one.png"), distinct(20, 20)),
                                picture(QStringLiteral("two.png"), distinct(20, 20))};
        setCrop(3, 1, 4, QStringLiteral("10"), QStringLiteral("10"));
        // Each push of the export button sets the depth menu to index 0, which names no depth.
        // one.png is still written; two.png is then passed over with no message.
        connect(main->ExportButtonE1, &QAbstractButton::clicked, this, [this] { main->PopupMenuE3->setCurrentIndex(0); });
        QVERIFY(dropFiles(main->CanvasE1, files));
        QVERIFY(QFileInfo::exists(out(QStringLiteral("one_c.png"))));
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("two_c.png"))));
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(dialogs().sounds.size(), 1);
    }

    void thePreviewShowsTheChosenCorner()
    {
        // No corner is chosen yet, so the preview shows nothing.
        QVERIFY(!main->CanvasE2->backdrop());
        const QImage* (*const corners[])() = {&Resources::CropTL, &Resources::CropTR, &Resources::CropBL,
                                              &Resources::CropBR};
        // The order 4, 1, 3, 2 makes each choice differ from the one before.
        for (int index : {4, 1, 3, 2}) {
            main->PopupMenuE2->setCurrentIndex(index);
            QVERIFY(corners[index - 1]());
            // The same image object that Resources hands out, compared by pointer.
            QCOMPARE(main->CanvasE2->backdrop(), corners[index - 1]());
        }
        main->PopupMenuE2->setCurrentIndex(0);
        QVERIFY(!main->CanvasE2->backdrop());
    }

    void theCanvasesShowTheLastPictureOfABatch()
    {
        // With three workers the jobs may end in any order, yet the canvases must show p3, the
        // last file dropped.
        Jobs::setWorkerLimit(3);   // jobs may end in any order
        QStringList files;
        for (int i = 1; i <= 3; ++i)
            files << picture(QStringLiteral("p%1.png").arg(i), distinct(10 * i, 8 * i));
        setMask(QStringLiteral("_m"));
        QVERIFY(dropFiles(main->CanvasD1, files));
        // The mask canvas takes the size of the last picture, 30 x 24.
        QCOMPARE(main->CanvasD2->size(), QSize(30, 24));
        QCOMPARE(main->CanvasD2->backdrop()->size(), QSize(30, 24));
        setCrop(3, 4, 4, QStringLiteral("5"), QStringLiteral("4"));
        QVERIFY(dropFiles(main->CanvasE1, files));
        // The bottom-right 5 x 4 of 30 x 24 starts at (25, 20).
        QVERIFY(samePixels(*main->CanvasE3->backdrop(), distinct(30, 24).copy(25, 20, 5, 4)));
        // Unlike the mask canvas, the crop canvas keeps its 128 x 128 size whatever the picture.
        QCOMPARE(main->CanvasE3->size(), QSize(128, 128));
        Jobs::setWorkerLimit(0);
    }

    // The window closed while Crop writes a PSD into a folder where files cannot be made
    // without a name (FAT, NFS: O_TMPFILE refused), so that it is written under a temporary
    // name: the export ends at its next write, nothing is reported written, and no file is
    // left. Run in a process of its own (closeDuringAPsdExportInASecondProcess): the close
    // ends its application.
    void closingTheWindowDuringAnExportLeavesNoFile()
    {
        const QString refused = QDir(home()).filePath(QStringLiteral("close.refused"));
        QFile::remove(refused);
        // The "tmpfile" shim makes unnamed files fail and writes its refusals to the file given.
        QProcessEnvironment environment = shimEnvironment(QStringLiteral("tmpfile"), refused);
        environment.insert(QStringLiteral("TESSARIN_TEST_CLOSE_DURING_EXPORT"), QStringLiteral("1"));
        const SecondRun run = runInSecondProcess(QStringLiteral("closeDuringAPsdExportInASecondProcess"), environment,
                                                 4 * patienceMs);
        QVERIFY2(run.ended, run.said.constData());
        QVERIFY2(run.said.contains("PASS   : TestMaskCrop::closeDuringAPsdExportInASecondProcess()"),
                 run.said.constData());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // The shim's file names O_TMPFILE, which shows the export took the path with a temporary
        // name.
        QVERIFY(readAll(refused).contains("O_TMPFILE"));
    }
    // For the test above.
    void closeDuringAPsdExportInASecondProcess()
    {
        // Runs only when the environment variable is set; otherwise it skips.
        if (qEnvironmentVariableIsEmpty("TESSARIN_TEST_CLOSE_DURING_EXPORT"))
            QSKIP("only run by the test that starts a process of its own");
        const QString file = picture(QStringLiteral("large.png"), distinct(600, 400));
        // PSD at 32 bits, the whole 600 x 400 picture.
        setCrop(4, 1, 4, QStringLiteral("600"), QStringLiteral("400"));
        // The window closes as the PSD's first write begins; that write goes on once it has.
        QSemaphore closed;
        QString heldWith;
        std::atomic<int> writes{0};
        platform::setOutputWriteHookForTesting([&] {
            // Only the first write is held; every later one just counts.
            if (++writes > 1)
                return;
            // Hidden files are included, so the temporary name shows while the first write is
            // held.
            heldWith = QDir(dir).entryList(QDir::Files | QDir::Hidden).join(u' ');
            // Queued, so the close runs from the event loop while the write waits on the
            // semaphore.
            QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
            closed.acquire();
        });
        // The hook is removed however the test ends, even when a QVERIFY returns early.
        const auto noHook = qScopeGuard([] { platform::setOutputWriteHookForTesting(nullptr); });
        QVERIFY(dropFiles(main->CanvasE1, {file}));
        QVERIFY(!main->isVisible());
        QVERIFY(!Batch::running());
        // Released only after the checks that the window is closed and no batch is running; the
        // held write goes on from here.
        closed.release();
        QVERIFY(Jobs::waitForDrawing(patienceMs));
        // A few writes of the file's parts more, never one a row (400 rows, three channels).
        QVERIFY2(writes - 1 <= 16, qPrintable(QString::number(writes - 1)));
        QVERIFY2(heldWith.contains(QLatin1String(".tessarin-")), qPrintable(heldWith));
        // Neither the temporary file nor the PSD is left.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("large.png")});
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(dialogs().messages.isEmpty());
    }

    // Last: the app quits with its main window, and its event loop stays ended.
    void closingTheWindowEndsTheBatch()
    {
        const QStringList files{picture(QStringLiteral("one.png"), logo()), picture(QStringLiteral("two.png"), logo()),
                                picture(QStringLiteral("three.png"), logo())};
        setMask(QStringLiteral("_m"));
        // The window closes while the batch yields after its first file, whose job is held
        // as it opens its picture until then: stopped with its batch, it writes nothing.
        HeldReads held;
        bool closed = false;
        connect(main->ExportButtonD1, &QAbstractButton::clicked, this, [this, &closed] {
            // std::exchange makes sure the close is queued only once, on the first push.
            if (!std::exchange(closed, true))
                QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        });
        QVERIFY(dropFiles(main->CanvasD1, files));
        QVERIFY(!main->isVisible());
        QVERIFY(!Batch::running());
        // The app is quitting, so nothing waits for the first file's job: it ends on its own.
        held.letGo();
        QVERIFY(Jobs::waitForDrawing(patienceMs));
        // None of the three files was written, the first one included.
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("one_m.jpg"))));
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("two_m.jpg"))));
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("three_m.jpg"))));
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(dialogs().messages.isEmpty());
    }
};

TESSARIN_TEST_MAIN(TestMaskCrop)
#include "test_mask_crop.moc"
