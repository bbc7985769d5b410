// Pictures whose look hangs on their colour profile or their channels, through every
// export of the main window and the batch stamp: each output, decoded as a colour-managed
// viewer shows it, looks as its source does, and Qt reads it where Qt reads its format.
// The pictures and their profiles are made here.
#include "support/ColourPictures.h"
#include "support/JpegMarkers.h"
#include "support/MisreadPictures.h"
#include "support/PictureFiles.h"
#include "support/PanelsSetup.h"
#include "support/StampSetup.h"
#include "support/TiffFixtures.h"

#include "platform/ImageInfo.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>

using namespace testsupport;
using namespace panelstest;
using namespace colourtest;

namespace {

constexpr int Width = 96, Height = 64;

// How an export is run and what its output should look like.
struct Export {
    QString name;
    QChar tool;            // 'Z': the batch stamp
    int format = 0;        // the tool's format menu index
    QString output;        // the output's path below the source's folder, %1 the base name
    bool lossy = false;
    bool keepsAlpha = false;
    bool qtReads = true;   // whether Qt reads the output's format
    QSize size;            // the output picture's size; empty: the source's
};

QList<Export> exports()
{
    QList<Export> list;
    // Format: every sips row, and the JPEG row the app draws.
    const struct { const char* word; int index; const char* extension; bool alpha; bool qt; } rows[] = {
        {"bmp", 1, ".bmp", false, true},  {"gif", 2, ".gif", true, true},    {"jpeg", 3, ".jpg", false, true},
        {"jp2", 4, ".jp2", true, false},  {"pict", 5, ".pct", false, false}, {"png", 6, ".png", true, true},
        {"psd", 7, ".psd", true, false},  {"sgi", 8, ".sgi", true, false},   {"tga", 9, ".tga", true, true},
        {"tiff", 10, ".tif", true, true},
    };
    for (const auto& r : rows)
        list << Export{QStringLiteral("format %1").arg(r.word), 'A', r.index, QStringLiteral("%1_f") + r.extension,
                       QString(r.word) == "jpeg", r.alpha, r.qt, {}};
    list << Export{"resize tiff", 'B', 10, "%1_z.tif", false, true, true, {Width / 2, Height / 2}};
    list << Export{"resize bmp", 'B', 1, "%1_z.bmp", false, false, true, {Width / 2, Height / 2}};
    list << Export{"flip-rotate png", 'C', 6, "%1_r.png", false, true, true, {Height, Width}};
    list << Export{"mask", 'D', 0, "%1_m.jpg", true, false, true, {}};
    const struct { const char* name; int index; const char* extension; bool qt; bool lossy; } drawn[] = {
        {"bmp", 1, ".bmp", true, false}, {"jpeg", 2, ".jpeg", true, true}, {"png", 3, ".png", true, false},
        {"psd", 4, ".psd", false, false}, {"sgi", 5, ".sgi", false, false}, {"tga", 6, ".tga", true, false},
    };
    for (const auto& d : drawn) {
        list << Export{QStringLiteral("crop %1").arg(d.name), 'E', d.index, QStringLiteral("%1_c") + d.extension,
                       d.lossy, false, d.qt, {Width / 2, Height / 2}};
        list << Export{QStringLiteral("stamp %1").arg(d.name), 'Z', d.index, QStringLiteral("%1_s") + d.extension,
                       d.lossy, QString(d.name) == "png" || QString(d.name) == "psd" || QString(d.name) == "sgi"
                           || QString(d.name) == "tga", d.qt, {}};
    }
    list << Export{"sqr512 png", 'F', 6, "%1/%1_48.png", false, true, true, {48, 48}};
    list << Export{"favicon", 'K', 0, "%1/Abc.ico", false, true, true, {16, 16}};
    list << Export{"icon128", 'G', 0, "%1/Abc.icns", false, true, true, {128, 128}};
    list << Export{"icon512", 'H', 0, "%1/Abc.icns", false, true, true, {512, 512}};
    return list;
}

// Flip/Rotate's other sips rows, for the pictures whose depths other readers refuse.
QList<Export> moreFlipRotateExports()
{
    return {{"flip-rotate tiff", 'C', 10, "%1_r.tif", false, true, true, {Height, Width}},
            {"flip-rotate psd", 'C', 7, "%1_r.psd", false, true, false, {Height, Width}},
            {"flip-rotate jpeg", 'C', 3, "%1_r.jpg", true, false, true, {Height, Width}}};
}

Export exportNamed(const QString& name)
{
    for (const Export& e : exports() + moreFlipRotateExports())
        if (e.name == name)
            return e;
    qFatal("no such export");
}

// What the output of `e` should look like, from how its source looks.
QImage expected(const QImage& look, const Export& e)
{
    const auto onWhiteImage = [](const QImage& picture) {
        QImage flat = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x)
                flat.setPixel(x, y, onWhite(flat.pixel(x, y)));
        return flat;
    };
    QImage want = look;
    if (e.tool == 'E')
        want = look.copy(QRect(QPoint(0, 0), e.size));
    else if (e.tool == 'C')
        want = look.transformed(QTransform().rotate(90)).mirrored(true, false);
    else if (e.size.isValid())
        want = look.scaled(e.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (e.tool == 'D') {
        // Black wherever the picture is opaque, white where it is clear.
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const int v = 255 - qAlpha(want.pixel(x, y));
                want.setPixel(x, y, qRgb(v, v, v));
            }
    }
    return e.keepsAlpha ? want.convertToFormat(QImage::Format_ARGB32) : onWhiteImage(want);
}


// The part of a stamped picture away from the stamp in its top-left corner.
QImage belowStamp(const QImage& picture)
{
    return picture.copy(QRect(0, 16, picture.width(), picture.height() - 16));
}

// The compression of a PSD file's merged picture: 0 raw, 1 run-length; -1 when unreadable.
int psdCompression(const QByteArray& b)
{
    const auto be32 = [&b](qsizetype i) {
        return i + 4 <= b.size() ? qint64(uchar(b[i])) << 24 | uchar(b[i + 1]) << 16 | uchar(b[i + 2]) << 8 | uchar(b[i + 3])
                                 : qint64(-1);
    };
    qsizetype at = 26;
    for (int section = 0; section < 3; ++section) {   // colour mode data, resources, layers
        const qint64 length = be32(at);
        if (length < 0)
            return -1;
        at += 4 + length;
    }
    return at + 2 <= b.size() ? uchar(b[at]) << 8 | uchar(b[at + 1]) : -1;
}

// The resolution ImageMagick reads from a file, in pixels per inch; 0 when it reads none.
double dpiOf(const QString& path)
{
    try {
        Magick::Image image;
        image.quiet(true);
        image.ping(path.toStdString());
        const double x = image.xResolution();
        return image.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? x * 2.54 : x;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

class TestColourExports : public QObject {
    Q_OBJECT
    Window1* main = nullptr;
    QString fixtures;
    QMap<QString, QString> sources;   // by kind
    QMap<QString, QImage> looks;      // how other readers show some of them, by kind
    int serial = 0;

    void makeSources()
    {
        fixtures = folder(QStringLiteral("fixtures"));
        const QImage picture = photo(Width, Height);
        // A phone photo in Display P3 (PNG, 300 dpi) and a camera's in Adobe RGB.
        {
            Magick::Image p3 = magickOf(picture, false);
            withProfile(p3, displayP3());
            p3.resolutionUnits(Magick::PixelsPerInchResolution);
            p3.density(Magick::Geometry(300, 300));
            QVERIFY(writeMagick(p3, "PNG", sources["p3 photo"] = fixtures + "/p3.png"));
            Magick::Image adobe = magickOf(picture, false);
            withProfile(adobe, adobeRgb());
            adobe.quality(95);
            QVERIFY(writeMagick(adobe, "JPEG", sources["adobe jpeg"] = fixtures + "/adobe.jpg"));
        }
        // Colours kept as lookup tables, which Qt cannot read: an Adobe RGB JPEG with 16-bit
        // tables to XYZ, a Display P3 PNG with newer tables to Lab.
        {
            Magick::Image tables = magickOf(picture, false);
            withProfile(tables, tableProfile(adobeRgb(), cmsSigXYZData, 2.1, "Adobe RGB in tables (test)"));
            tables.quality(95);
            QVERIFY(writeMagick(tables, "JPEG", sources["table jpeg"] = fixtures + "/table.jpg"));
            Magick::Image lab = magickOf(picture, false);
            withProfile(lab, tableProfile(displayP3(), cmsSigLabData, 4.3, "Display P3 in Lab tables (test)"));
            QVERIFY(writeMagick(lab, "PNG", sources["lab table png"] = fixtures + "/labtable.png"));
        }
        // Pictures marked sRGB, or with a gamma and primaries, but with no profile embedded.
        {
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
            QFile marked(sources["srgb png"] = fixtures + "/srgb.png");
            QVERIFY(marked.open(QIODevice::WriteOnly) && marked.write(withSrgbChunk(png)) > png.size());
            QVERIFY(writeMagick(magickOf(picture, false), "PNG", sources["gamma png"] = fixtures + "/gamma.png"));
        }
        // BMP files whose version 5 header names a Display P3 profile: embedded, which Qt's
        // reader leaves unread, and linked (a file name on the computer that made it, here
        // a real one), which no reader opens.
        {
            const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
            };
            QVERIFY(writeBytes(sources["p3 bmp"] = fixtures + "/p3.bmp", bmpNamingProfile(picture, displayP3(), false)));
            const QString linked = fixtures + "/linked.icc";
            QVERIFY(writeBytes(linked, displayP3()));
            QVERIFY(writeBytes(sources["linked-profile bmp"] = fixtures + "/linked.bmp",
                               bmpNamingProfile(picture, linked.toLocal8Bit() + '\0', true)));
        }
        // Black-and-white photos in a wide-gamut RGB profile: every pixel grey, the file RGB.
        {
            const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
            Magick::Image jpeg = magickOf(grey, false);
            withProfile(jpeg, proPhoto());
            jpeg.attribute("colorspace:auto-grayscale", "false");
            jpeg.quality(95);
            QVERIFY(writeMagick(jpeg, "JPEG", sources["bw prophoto jpeg"] = fixtures + "/bwprophoto.jpg"));
            Magick::Image png = magickOf(grey, false);
            withProfile(png, proPhoto());
            png.defineValue("png", "color-type", "2");
            QVERIFY(writeMagick(png, "PNG", sources["bw prophoto png"] = fixtures + "/bwprophoto.png"));
        }
        // Pictures whose files say how to show them in ways that Qt or ImageMagick read
        // otherwise, and how other readers show them.
        {
            const auto add = [this](const QString& kind, const QString& name, const QByteArray& bytes,
                                    const QImage& look) {
                QFile file(sources[kind] = fixtures + u'/' + name);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
                looks[kind] = look.convertToFormat(QImage::Format_ARGB32);
            };
            const auto gamma = [](quint32 value) { return pngChunk("gAMA", be32Bytes(value)); };
            QByteArray primaries;
            for (quint32 v : {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})
                primaries += be32Bytes(v);
            const QByteArray png = plainPng(picture);
            add("imagemagick-style png", "imstyle.png",
                withPngChunks(png, pngChunk("sRGB", QByteArray(1, '\0')) + gamma(45455) + pngChunk("cHRM", primaries)),
                picture);
            add("gamma 1/2.2 png", "gamma22.png", withPngChunks(png, gamma(45455)), picture);
            add("gamma 1/1.8 png", "gamma18.png", withPngChunks(png, gamma(55556)), inSrgbFromGamma(picture, 1.8));
            for (const bool bottomUp : {true, false})
                for (const bool runLength : {false, true})
                    add(QStringLiteral("tga %1%2").arg(runLength ? "run-length " : "", bottomUp ? "from the bottom" : "from the top"),
                        QStringLiteral("%1%2.tga").arg(bottomUp ? "bottomup" : "topdown", runLength ? "rle" : ""),
                        handMadeTga(picture, bottomUp, runLength), picture);
            // 16-bit TGA files: 5-5-5, and 1-5-5-5 with transparent blocks.
            QImage blocks = picture.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    if ((x / 16 + y / 16) % 3 == 0)
                        blocks.setPixel(x, y, qRgba(0, 0, 0, 0));
            add("tga 16-bit", "sixteen.tga", handMadeTga(picture, true, false, 16), fiveBitLook(picture));
            add("tga 16-bit with an alpha bit", "sixteena.tga", handMadeTga(blocks, false, true, 16),
                fiveBitLook(blocks));
            const struct { const char* kind; QList<quint32> masks; } bmps[] = {
                {"bmp 5-5-5", {}}, {"bmp 5-6-5", {0xF800, 0x07E0, 0x001F}}, {"bmp 4-4-4", {0x0F00, 0x00F0, 0x000F}},
                {"bmp 1-5-5-5", {0x7C00, 0x03E0, 0x001F, 0x8000}}, {"bmp 4-4-4-4", {0x0F00, 0x00F0, 0x000F, 0xF000}}};
            for (const auto& b : bmps) {
                const Bmp16 bmp = bmp16Bits(b.masks);
                add(b.kind, QString(b.kind).remove(u' ') + ".bmp", bmp.file, bmp.look);
            }
            // A scientific TIFF: 32-bit floating-point samples, deflated with the
            // floating-point predictor.
            QVERIFY(writeTiff(sources["tiff 32-bit float"] = fixtures + "/float.tif",
                              {{picture, TiffPage::RgbFloat, COMPRESSION_ADOBE_DEFLATE}}));
            looks["tiff 32-bit float"] = picture.convertToFormat(QImage::Format_ARGB32);
            // The one ImageMagick writes marks sRGB by its gamma and primaries alone.
            looks["gamma png"] = picture.convertToFormat(QImage::Format_ARGB32);
        }
        // Grey scans with a straight tone curve: a JPEG and a PNG.
        for (const char* coder : {"JPEG", "PNG"}) {
            Magick::Image grey = magickOf(picture, false);
            grey.type(Magick::GrayscaleType);
            withProfile(grey, linearGrey());
            grey.quality(95);
            const QString kind = QStringLiteral("grey %1").arg(QString(coder).toLower());
            QVERIFY(writeMagick(grey, coder, sources[kind] = fixtures + "/grey." + QString(coder).toLower()));
        }
        // Print files: CMYK JPEG with its print profile; CMYK TIFF with alpha and profile.
        QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < Height; ++y)
            for (int x = Width / 2; x < Width; ++x)
                translucent.setPixel(x, y, (translucent.pixel(x, y) & 0x00ffffffu) | (y < Height / 2 ? 0u : 0x80000000u));
        {
            Magick::Image cmyk = inksOf(picture, false);
            withProfile(cmyk, cmykProfile());
            cmyk.quality(95);
            QVERIFY(writeMagick(cmyk, "JPEG", sources["cmyk jpeg"] = fixtures + "/cmyk.jpg"));
            Magick::Image cmyka = inksOf(translucent, true);
            withProfile(cmyka, cmykProfile());
            QVERIFY(writeMagick(cmyka, "TIFF", sources["cmyk+alpha tiff"] = fixtures + "/cmyka.tif"));
        }
        // Print files whose headers run past their first 64 KiB: a print profile of half a
        // megabyte, and a small profile behind 80 KB of photo metadata.
        {
            const QByteArray large = cmykProfileOf(17), small = cmykProfileOf(5);
            QVERIFY(large.size() > 400 * 1024 && small.size() < 8 * 1024);
            Magick::Image print = inksOf(picture, false);
            withProfile(print, large);
            print.quality(95);
            QVERIFY(writeMagick(print, "JPEG", sources["cmyk jpeg, print profile"] = fixtures + "/print.jpg"));
            // libjpeg steps over a stray byte before the frame header: so must the check that
            // sends a CMYK JPEG with its profile to our sips.
            const QString stray = sources["cmyk jpeg, print profile, stray byte"] = fixtures + "/print-stray.jpg";
            const QByteArray strayBytes = withStrayByteBefore(bytesOf(sources["cmyk jpeg, print profile"]));
            QFile strayFile(stray);
            QVERIFY(strayFile.open(QIODevice::WriteOnly) && strayFile.write(strayBytes) == strayBytes.size());
            Magick::Image tagged = inksOf(picture, false);
            withProfile(tagged, small);
            tagged.quality(95);
            const QString path = sources["cmyk jpeg, long metadata"] = fixtures + "/tagged.jpg";
            QVERIFY(writeMagick(tagged, "JPEG", path));
            const QByteArray bytes = withSegments(bytesOf(path), xmpSegments(80 * 1024));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        // A grey logo with translucent greys, and a fax with thin lines.
        {
            Magick::Image grey = magickOf(translucent, true);
            grey.type(Magick::GrayscaleMatteType);
            QVERIFY(writeMagick(grey, "PNG", sources["grey+alpha png"] = fixtures + "/greya.png"));
            QImage fax(Width * 2, Height * 2, QImage::Format_RGB32);
            fax.fill(Qt::white);
            for (int y = 0; y < fax.height(); ++y)
                for (int x = 0; x < fax.width(); ++x)
                    if (x % 8 == 0 || y % 16 == 0 || (x / 24 + y / 24) % 5 == 0)
                        fax.setPixel(x, y, qRgb(0, 0, 0));
            Magick::Image bilevel = magickOf(fax, false);
            bilevel.type(Magick::BilevelType);
            bilevel.compressType(Magick::Group4Compression);
            QVERIFY(writeMagick(bilevel, "TIFF", sources["fax tiff"] = fixtures + "/fax.tif"));
        }
    }

    // The source of `kind` in a folder of its own, for one export.
    QString freshSource(const QString& kind)
    {
        const QString from = sources[kind];
        const QString place = folder(QStringLiteral("case%1").arg(++serial));
        const QString path = place + u'/' + QFileInfo(from).fileName();
        QFile::copy(from, path);
        return path;
    }

    // Runs the export on `source` as its tool's export button does; the failures listed.
    QStringList run(const Export& e, const QString& source, int depth = 4)
    {
        if (!Batch::begin())
            return {QStringLiteral("a batch was running")};
        if (e.tool == 'Z') {
            Window3c& b = Window3c::instance();
            b.RadioButtonZ1[1]->setChecked(true);
            b.SurfixFieldZ1->setText(QStringLiteral("_s"));
            b.PopupMenuZ1->setCurrentIndex(e.format);
            b.TimerZ1_Action();
            b.MyPictFileZ = source;
            b.p.open(source);
            b.ExportButtonZ1->push();
        } else {
            makeReady(e.tool);
            switch (e.tool.toLatin1()) {
            case 'A':
                choose("PopupMenuA1", e.format);
                choose("PopupMenuA2", 1);
                setText("SurfixFieldA1", "_f");
                break;
            case 'B':
                choose("PopupMenuB1", e.format);
                setText("SizeFieldB1", QString::number(e.size.width()));
                setText("SizeFieldB2", QString::number(e.size.height()));
                setText("SurfixFieldB1", "_z");
                break;
            case 'C':
                choose("PopupMenuC1", e.format);
                choose("PopupMenuC2", 2);
                setText("RotateFieldC1", "90");
                setText("SurfixFieldC1", "_r");
                break;
            case 'D':
                setText("SurfixFieldD1", "_m");
                break;
            case 'E':
                choose("PopupMenuE1", e.format);
                choose("PopupMenuE2", 1);
                choose("PopupMenuE3", depth);
                setText("SizeFieldE1", QString::number(e.size.width()));
                setText("SizeFieldE2", QString::number(e.size.height()));
                setText("SurfixFieldE1", "_c");
                break;
            case 'F':
                choose("PopupMenuF1", e.format);
                break;
            }
            const Tool t = tool(e.tool);
            t.tick();
            *t.fileInHand = source;
            main->p.open(source);
            t.exportButton->push();
        }
        Jobs::waitForAll();
        const QStringList failed = Batch::failures();
        Batch::cancel();
        Batch::end();
        dialogs().clear();
        return failed;
    }

    // With TESSARIN_COLOUR_REPORT naming a file, each case adds a line to it: the picture's
    // kind, the export, and how far from the source's look the output is (RMSE, 0..1),
    // with ImageMagick's result for the same export beside it (bench/colour_rmse.sh).
    void report(const QString& kind, const Export& e, const QString& source, const QImage& back, const QImage& want)
    {
        const QString file = qEnvironmentVariable("TESSARIN_COLOUR_REPORT");
        if (file.isEmpty())
            return;
        QString magick = QStringLiteral("-");
        const QString extension = QFileInfo(e.output).suffix().toLower();
        const std::string coder = extension == "icns" ? "PNG"
            : extension == "jpg" ? "JPEG" : extension == "tif" ? "TIFF" : extension == "pct" ? "PICT"
            : extension.toUpper().toStdString();
        const QString reference = source + QStringLiteral(".magick.") + extension;
        const QSize size = e.tool == 'C' ? QSize() : e.size;
        const QRect crop = e.tool == 'E' ? QRect(QPoint(0, 0), e.size) : QRect();
        if (e.tool != 'D' && magickReference(source, reference, coder, size, e.tool == 'C', crop)) {
            QImage theirs = viewedByMagick(reference);
            if (e.tool == 'Z')
                theirs = belowStamp(theirs);
            magick = QString::number(rmse(theirs, want, e.keepsAlpha), 'f', 3);
        }
        QFile out(file);
        if (out.open(QIODevice::Append))
            out.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                          .arg(kind, e.name, QString::number(rmse(back, want, e.keepsAlpha), 'f', 3), magick)
                          .toUtf8());
    }

private slots:
    void initTestCase()
    {
        main = startPanels();
        main->Timer1_Action();
        WindowP::instance().DefaultFieldA2->setText(QString());
        makeSources();
        // The profiles matter: without them the pictures look plainly different.
        for (const char* kind : {"p3 photo", "adobe jpeg", "cmyk jpeg", "cmyk+alpha tiff", "cmyk jpeg, print profile",
                                 "cmyk jpeg, long metadata", "table jpeg", "lab table png", "grey jpeg", "grey png",
                                 "bw prophoto jpeg", "bw prophoto png"}) {
            const double difference = rmse(viewedByMagick(sources[kind]), viewedByMagick(sources[kind], false), false);
            QVERIFY2(difference > 0.02, qPrintable(QString(kind) + u' ' + QString::number(difference)));
        }
        // Qt reads the grey profile, but not those of tables.
        for (const char* kind : {"table jpeg", "lab table png"})
            QVERIFY(!QColorSpace::fromIccProfile(embeddedProfile(sources[kind]).first).isValid());
        QVERIFY(QColorSpace::fromIccProfile(linearGrey()).isValid());
        for (const char* kind : {"grey jpeg", "grey png"})
            QCOMPARE(embeddedProfile(sources[kind]).second, cmsSigGrayData);
        for (const char* kind : {"bw prophoto jpeg", "bw prophoto png"})
            QCOMPARE(embeddedProfile(sources[kind]).second, cmsSigRgbData);
        for (const char* kind : {"srgb png", "gamma png"})
            QVERIFY(embeddedProfile(sources[kind]).first.isEmpty() && QImage(sources[kind]).colorSpace().isValid());
        stamptest::openStampTool();
        stamptest::Form form;
        form.text = QStringLiteral("x");
        form.size = QStringLiteral("8");
        form.margin1 = form.margin2 = QStringLiteral("1");
        stamptest::fill(Window3b::instance(), form);
        stamptest::openBatchWindow();
    }
    void cleanupTestCase()
    {
        stamptest::closeStampTool();
        stopPanels();
    }

    // The picture's resolution stays where the format holds it; PSD outputs are run-length
    // coded, as PSD writers do.
    void cropAndStampKeepResolutionAndCodePsd_data()
    {
        QTest::addColumn<int>("exportIndex");
        const QList<Export> all = exports();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].tool == 'E' || (all[i].tool == 'Z' && all[i].name.endsWith("psd")) || all[i].name == "format psd")
                QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void cropAndStampKeepResolutionAndCodePsd()
    {
        QFETCH(int, exportIndex);
        const Export e = exports().at(exportIndex);
        const QString source = freshSource("p3 photo");
        QVERIFY(run(e, source).isEmpty());
        const QString output = QFileInfo(source).absolutePath() + u'/' + e.output.arg(QFileInfo(source).completeBaseName());
        if (e.name.endsWith("psd"))
            QCOMPARE(psdCompression(bytesOf(output)), 1);
        if (e.tool == 'E' && !e.name.endsWith("sgi") && !e.name.endsWith("tga"))
            QCOMPARE(qRound(dpiOf(output)), 300);
    }

    // A resampled fax is written in greys, not in black and white.
    void resampledFaxIsGrey()
    {
        const Export e = exportNamed("resize tiff");
        const QString source = freshSource("fax tiff");
        QVERIFY(run(e, source).isEmpty());
        Magick::Image image;
        image.ping((QFileInfo(source).absolutePath() + "/fax_z.tif").toStdString());
        QCOMPARE(image.depth(), size_t(8));
    }

    // The batch stamp's JPEG keeps the photo's EXIF, its orientation now top-left.
    void stampedJpegKeepsExif()
    {
        QImage picture = photo(Width, Height);
        const QString source = folder(QStringLiteral("exif")) + "/phone.jpg";
        QVERIFY(platform::exportPicture(picture, platform::ExportFormat::Jpeg, source, 1024, {}, nullptr,
                                        exifBlock(6)));
        const Export e = exportNamed("stamp jpeg");
        QVERIFY(run(e, source).isEmpty());
        const JpegMarkers markers = readJpegMarkers(QFileInfo(source).absolutePath() + "/phone_s.jpeg");
        QVERIFY(!markers.exif.isEmpty());
        QCOMPARE(exifOrientation(markers.exif), 1);
    }

    // Crops at 4 and 8 bits take the picture's own colours: a sky stays blue.
    void cropPalettesFollowThePicture_data()
    {
        QTest::addColumn<int>("depth");   // the depth menu's index
        QTest::addColumn<double>("most");
        QTest::newRow("4 bits") << 1 << 0.05;
        QTest::newRow("8 bits") << 2 << 0.02;
    }
    void cropPalettesFollowThePicture()
    {
        QFETCH(int, depth);
        QFETCH(double, most);
        QImage sky(120, 80, QImage::Format_RGB32);
        for (int y = 0; y < sky.height(); ++y)
            for (int x = 0; x < sky.width(); ++x)
                sky.setPixel(x, y, qRgb(90 + y / 2 + x / 8, 150 + y / 3, 235 - x / 10));
        const QString source = folder(QStringLiteral("sky%1").arg(depth)) + "/sky.png";
        QVERIFY(sky.save(source));
        Export e = exportNamed("crop png");
        e.size = sky.size();
        QVERIFY(run(e, source, depth).isEmpty());
        const QImage back(QFileInfo(source).absolutePath() + "/sky_c.png");
        QCOMPARE(back.format(), QImage::Format_Indexed8);
        QVERIFY(back.colorCount() <= (depth == 1 ? 16 : 256));
        const double difference = rmse(back.convertToFormat(QImage::Format_ARGB32), sky, false);
        QVERIFY2(difference < most, qPrintable(QString::number(difference)));
    }

    // A grey crop at 16 bits is a true-colour TGA, which Qt reads (it refuses grey ones).
    void greyCropAt16BitsOpensInQt()
    {
        QImage grey(40, 30, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.setPixel(x, y, qRgb(x * 6, x * 6, x * 6));
        const QString source = folder(QStringLiteral("grey16")) + "/grey.png";
        QVERIFY(grey.save(source));
        Export e = exportNamed("crop tga");
        e.size = grey.size();
        QVERIFY(run(e, source, 3).isEmpty());
        QImageReader reader(QFileInfo(source).absolutePath() + "/grey_c.tga");
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QVERIFY2(rmse(back.convertToFormat(QImage::Format_ARGB32), grey.convertToFormat(QImage::Format_ARGB32), false)
                     < 0.02,
                 "other greys");
    }

    // Print files whose headers run long, or hold a stray byte libjpeg steps over, keep
    // their colours wherever the app decodes them itself: reading them, and the exports it
    // draws.
    void printFilesWithLongHeadersKeepTheirColours_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("exportName");   // empty: the picture as the app reads it
        for (const QString& kind : {QStringLiteral("cmyk jpeg, print profile"), QStringLiteral("cmyk jpeg, long metadata"),
                                    QStringLiteral("cmyk jpeg, print profile, stray byte")})
            for (const QString& name : {QString(), QStringLiteral("format jpeg"), QStringLiteral("crop jpeg"),
                                       QStringLiteral("stamp jpeg")})
                QTest::newRow(qPrintable(kind + u' ' + (name.isEmpty() ? QStringLiteral("read") : name))) << kind << name;
    }
    void printFilesWithLongHeadersKeepTheirColours()
    {
        QFETCH(QString, kind);
        QFETCH(QString, exportName);
        const QString source = freshSource(kind);
        const QImage look = viewedByMagick(source);
        QVERIFY(!look.isNull());
        QImage back, want;
        if (exportName.isEmpty()) {
            QString why;
            back = platform::readPicture(source, &why);
            QVERIFY2(!back.isNull(), qPrintable(why));
            if (back.colorSpace().isValid())
                back = back.convertedToColorSpace(QColorSpace::SRgb);
            back = back.convertToFormat(QImage::Format_ARGB32);
            want = look;
            // Their headers are read past the profile and the metadata too (off the window's
            // thread where they lie past the reads it makes).
            QCOMPARE(platform::findPictureSize(source), QSize(Width, Height));
            const auto facts = platform::readImageFacts(source);
            QVERIFY(facts);
            QCOMPARE(facts->colorSpace, QStringLiteral("CMYK"));
        } else {
            const Export e = exportNamed(exportName);
            const QStringList failed = run(e, source);
            QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
            back = viewedByMagick(QFileInfo(source).absolutePath() + u'/'
                                  + e.output.arg(QFileInfo(source).completeBaseName()));
            want = expected(look, e);
            if (e.tool == 'Z') {
                want = belowStamp(want);
                back = belowStamp(back);
            }
        }
        const double difference = rmse(back, want, false);
        QVERIFY2(difference < 0.03, qPrintable(QString::number(difference)));
    }

    void everyExportLooksAsItsSource_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exportIndex");
        const QList<Export> all = exports();
        for (const QString& kind : {QStringLiteral("p3 photo"), QStringLiteral("adobe jpeg"), QStringLiteral("cmyk jpeg"),
                                    QStringLiteral("cmyk+alpha tiff"), QStringLiteral("grey+alpha png"),
                                    QStringLiteral("fax tiff"), QStringLiteral("table jpeg"),
                                    QStringLiteral("lab table png"), QStringLiteral("grey jpeg"),
                                    QStringLiteral("grey png"), QStringLiteral("srgb png"), QStringLiteral("gamma png"),
                                    QStringLiteral("bw prophoto jpeg"), QStringLiteral("bw prophoto png"),
                                    QStringLiteral("p3 bmp"), QStringLiteral("linked-profile bmp")})
            for (int i = 0; i < all.size(); ++i) {
                // GIF's transparency is on or off: translucent pictures are not for it.
                if (all[i].name == "format gif" && kind.contains(u'+'))
                    continue;
                // ImageMagick's GIF encoder dithers a black-and-white photo to a few dozen greys.
                if (all[i].name == "format gif" && kind.startsWith("bw "))
                    continue;
                QTest::newRow(qPrintable(kind + u' ' + all[i].name)) << kind << i;
            }
    }
    void everyExportLooksAsItsSource()
    {
        QFETCH(QString, kind);
        QFETCH(int, exportIndex);
        const Export e = exports().at(exportIndex);
        const QString source = freshSource(kind);
        const QImage look = viewedByMagick(source);
        QVERIFY(!look.isNull());
        const QStringList failed = run(e, source);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));

        const QString base = QFileInfo(source).completeBaseName();
        const QString output = QFileInfo(source).absolutePath() + u'/' + e.output.arg(base);
        QVERIFY2(QFileInfo::exists(output), qPrintable(output));
        QImage back;
        if (output.endsWith(QLatin1String(".icns"))) {
            for (const QImage& picture : qtIconPictures(output))
                if (picture.size() == e.size)
                    back = picture;
        } else {
            back = viewedByMagick(output);
        }
        QVERIFY2(!back.isNull(), "the output does not read back");
        QImage want = expected(look, e);
        if (e.tool == 'Z') {
            want = belowStamp(want);
            back = belowStamp(back);
        }
        report(kind, e, source, back, want);
        if (e.qtReads) {
            QImageReader reader(output);
            QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));
        }
        const bool fewColours = output.endsWith(QLatin1String(".gif"));
        // An enlarged picture's edges spread as far as the resampler reaches.
        const int enlarged = std::max(1, (want.width() + look.width() - 1) / look.width());
        // Photos have few flat areas: the glance below judges them whole.
        const QString why = mismatch(back, want, e.lossy || fewColours ? 20 : 6, e.keepsAlpha,
                                     {.radius = 3 * enlarged, .enough = false});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The whole picture looks the same at a glance (thin lines survive resampling), in
        // whatever way the resampler spreads an edge.
        const QSize glance = (want.size() / 4).expandedTo(QSize(4, 4));
        const auto coarse = [glance](const QImage& p) {
            return p.scaled(glance, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const double difference = rmse(coarse(back), coarse(want), e.keepsAlpha);
        QVERIFY2(difference < (e.lossy || fewColours ? 0.06 : 0.04), qPrintable(QString::number(difference)));
    }

    // Pictures whose files say how to show them come out as other readers show them,
    // through the app's own drawing (crop, stamp) and through sips alike: a PNG marked
    // sRGB, or with sRGB's gamma, keeps its pixels; a gamma of its own is applied; TGA
    // files stored from the bottom stand the right way up; a 16-bit BMP's levels reach
    // white, its alpha's too (opaque is 255, not washed onto white). A 16-bit TGA comes
    // out in TIFF and PSD with 8 bits a sample, which Qt and other readers open; a TIFF of
    // 32-bit floating-point samples in TIFF and JPEG 2000 with 16.
    void picturesComeOutAsOtherReadersShowThem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("exportName");
        for (const QString& kind : looks.keys()) {
            QStringList names = {"crop png", "stamp png", "format png", "format bmp"};
            if (kind.startsWith("tga 16-bit"))
                names << "format tiff" << "format psd" << "flip-rotate tiff" << "flip-rotate psd";
            if (kind == "bmp 1-5-5-5" || kind == "bmp 4-4-4-4")
                names << "flip-rotate jpeg";
            if (kind == "tiff 32-bit float")
                names << "format tiff" << "format jp2" << "flip-rotate tiff";
            for (const QString& name : names)
                QTest::newRow(qPrintable(kind + u' ' + name)) << kind << name;
        }
    }
    void picturesComeOutAsOtherReadersShowThem()
    {
        QFETCH(QString, kind);
        QFETCH(QString, exportName);
        const QString source = freshSource(kind);
        Export e = exportNamed(exportName);
        if (e.tool == 'E')
            e.size = looks[kind].size();   // the whole picture
        const QStringList failed = run(e, source);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
        const QString output =
            QFileInfo(source).absolutePath() + u'/' + e.output.arg(QFileInfo(source).completeBaseName());
        // Samples of 8 or 16 bits, as unsigned integers: the TIFF other readers open.
        if (output.endsWith(QLatin1String(".tif")))
            QCOMPARE(tiffSamples(output), std::make_pair(kind == "tiff 32-bit float" ? 16 : 8, int(SAMPLEFORMAT_UINT)));
        // The output's pixels as stored: they carry no gamma or profile of their own to go by.
        QImageReader reader(output);
        QImage back = e.qtReads ? reader.read() : viewedByMagick(output);
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        back = back.convertToFormat(QImage::Format_ARGB32);
        if (output.endsWith(QLatin1String(".psd")))   // 8 bits a sample
            QCOMPARE(bytesOf(output).mid(22, 2), QByteArray("\0\x08", 2));
        QImage want = expected(looks[kind], e);
        if (e.tool == 'Z') {
            want = belowStamp(want);
            back = belowStamp(back);
        }
        if (e.lossy) {   // at a glance, where the encoder's blocks even out
            const auto glance = [](const QImage& p) {
                return p.scaled(p.size() / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            };
            const double difference = rmse(glance(back), glance(want), false);
            QVERIFY2(difference < 0.01, qPrintable(QString::number(difference)));
            return;
        }
        // The gamma is applied with 16-bit samples, ImageMagick widens a TGA's 5 bits by
        // rounding where others repeat them, and translucent pixels are put on white in
        // 16 bits: a level either way.
        const bool aLevel = kind.contains("1/1.8") || kind.startsWith("tga 16-bit") || kind == "bmp 4-4-4-4";
        const QString why = mismatch(back, want, aLevel ? 1 : 0, true, {.radius = 0});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // An output carries a colour profile only where its source embedded one (a PNG marked
    // sRGB or with a gamma gains none), and only with pixels of the profile's own colour
    // space, so that lcms-based readers apply it.
    void outputsCarryOnlyTheirSourcesProfile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exportIndex");
        const QList<Export> all = exports();
        for (const QString& kind : {QStringLiteral("p3 photo"), QStringLiteral("adobe jpeg"), QStringLiteral("cmyk jpeg"),
                                    QStringLiteral("table jpeg"), QStringLiteral("lab table png"),
                                    QStringLiteral("grey jpeg"), QStringLiteral("grey png"), QStringLiteral("srgb png"),
                                    QStringLiteral("gamma png"), QStringLiteral("bw prophoto jpeg"),
                                    QStringLiteral("bw prophoto png")})
            for (int i = 0; i < all.size(); ++i) {
                const QString suffix = QFileInfo(all[i].output).suffix();
                if (QStringList{"jpg", "jpeg", "png", "psd", "tif"}.contains(suffix))
                    QTest::newRow(qPrintable(kind + u' ' + all[i].name)) << kind << i;
            }
    }
    void outputsCarryOnlyTheirSourcesProfile()
    {
        QFETCH(QString, kind);
        QFETCH(int, exportIndex);
        const Export e = exports().at(exportIndex);
        const QString source = freshSource(kind);
        const QStringList failed = run(e, source);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
        const QString output =
            QFileInfo(source).absolutePath() + u'/' + e.output.arg(QFileInfo(source).completeBaseName());
        const auto [icc, pixels] = embeddedProfile(output);
        if (embeddedProfile(source).first.isEmpty())
            QVERIFY2(icc.isEmpty(), "a profile its source never had");
        if (!icc.isEmpty())
            QCOMPARE(profileSpace(icc), pixels);
    }
};

TESSARIN_TEST_MAIN(TestColourExports)
#include "test_colour_exports.moc"
