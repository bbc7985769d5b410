#include "support/TestMain.h"
#include "platform/CommandRunner.h"
#include "platform/FileBytes.h"
#include "platform/ImageInfo.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "support/ColourPictures.h"
#include "support/HeaderFixtures.h"
#include "support/JpegMarkers.h"
#include "support/MisreadPictures.h"

#include "support/PictureCompare.h"
#include "support/PictureFiles.h"
#include "support/ThreadReads.h"
#include "support/TiffFixtures.h"

#include <Magick++.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <functional>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ExportFormat;

namespace {

// 60x36, four coloured quarters and a dark mark near the top-left corner: any flip,
// rotation or transposition shows in the quarters or the size.
const QColor TopLeft(220, 30, 30), TopRight(30, 180, 40), BottomLeft(20, 40, 230), BottomRight(250, 220, 20);

QImage sample()
{
    QImage image(60, 36, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 30, 18, TopLeft);
    p.fillRect(30, 0, 30, 18, TopRight);
    p.fillRect(0, 18, 30, 18, BottomLeft);
    p.fillRect(30, 18, 30, 18, BottomRight);
    p.fillRect(2, 2, 3, 2, Qt::black);
    return image;
}

// The sample with a clear band across its top and a half-transparent band below it.
QImage sampleWithAlpha()
{
    QImage image = sample().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0x00000000);
    for (int y = 6; y < 10; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(10, 20, 200, 128));
    return image;
}

// The same in greys.
QImage greySampleWithAlpha()
{
    QImage image = sampleWithAlpha();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qGray(p), qGray(p), qGray(p), qAlpha(p)));
        }
    return image;
}

// Busy pixels (a fixed pseudo-random pattern) so JPEG quality shows in the file size.
QImage detailed()
{
    QImage image(160, 120, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(x + (state >> 28), y * 2 + ((state >> 20) & 15), (state >> 8) & 255));
        }
    return image;
}

QString fixtures()
{
    return testsupport::home() + "/fixtures";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Magick::Image toMagick(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Magick::Image(Magick::Blob(png.constData(), size_t(png.size())));
}

// Writes `image` with ImageMagick's coder `format`; false when this ImageMagick can't.
bool magickWrite(const QImage& image, const std::string& format, const QString& path,
                 Magick::CompressionType compression = Magick::UndefinedCompression,
                 Magick::ColorspaceType space = Magick::UndefinedColorspace)
{
    try {
        Magick::Image m = toMagick(image);
        m.depth(8);
        if (space != Magick::UndefinedColorspace)
            m.colorSpace(space);
        if (compression != Magick::UndefinedCompression)
            m.compressType(compression);
        Magick::Blob blob;
        m.write(&blob, format);
        writeFile(path, QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())));
        return blob.length() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// `image` as ImageMagick's coder `format` writes it with `compression`: at most `kept`
// bytes of it where given.
QByteArray magickBytes(const QImage& image, const std::string& format, Magick::CompressionType compression,
                       qsizetype kept = -1)
{
    Magick::Image m = toMagick(image);
    m.depth(8);
    m.compressType(compression);
    Magick::Blob blob;
    m.write(&blob, format);
    const QByteArray bytes(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    return kept < 0 ? bytes : bytes.left(kept);
}

bool near(QRgb a, QColor b, int tolerance)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// The quarters' colours at their centres (orientation), within `tolerance`.
void verifyQuarters(const QImage& image, int tolerance)
{
    QCOMPARE(image.size(), QSize(60, 36));
    QVERIFY2(near(image.pixel(15, 11), TopLeft, tolerance), "top left");
    QVERIFY2(near(image.pixel(45, 9), TopRight, tolerance), "top right");
    QVERIFY2(near(image.pixel(15, 27), BottomLeft, tolerance), "bottom left");
    QVERIFY2(near(image.pixel(45, 27), BottomRight, tolerance), "bottom right");
}

void verifySamePixels(const QImage& actual, const QImage& expected)
{
    QCOMPARE(actual.size(), expected.size());
    // Premultiplied form: a fully clear pixel's colour is of no account.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2 is %3, expected %4").arg(x).arg(y)
                                     .arg(a.pixel(x, y), 8, 16, QChar('0')).arg(e.pixel(x, y), 8, 16, QChar('0'))));
}

// A one-page PDF without content, written out by hand: a page size in fractions of a
// point, turned a quarter.
QByteArray turnedPdf()
{
    return testsupport::handWrittenPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100.2 50.7] /Rotate 90 >>",
    });
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString suffixOf(ExportFormat f)
{
    switch (f) {
    case ExportFormat::Bmp: return "bmp";
    case ExportFormat::Jpeg: return "jpg";
    case ExportFormat::Png: return "png";
    case ExportFormat::Psd: return "psd";
    case ExportFormat::Sgi: return "sgi";
    case ExportFormat::Tga: return "tga";
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(ExportFormat)

class TestPlatformPictures : public QObject {
    Q_OBJECT
    bool pictWritable = false;

private slots:
    void initTestCase()
    {
        platform::ensureMagickReady();
        QVERIFY(QDir().mkpath(fixtures()));
        const QString f = fixtures() + "/";
        const QImage s = sample();
        QVERIFY(s.save(f + "sample.bmp"));
        QVERIFY(s.save(f + "sample.jpg", nullptr, 95));
        QVERIFY(s.save(f + "sample.png"));
        QVERIFY(magickWrite(s, "GIF", f + "sample.gif"));
        for (const bool bottomUp : {true, false})
            for (const bool runLength : {false, true})
                writeFile(f + QStringLiteral("sample-%1%2.tga").arg(bottomUp ? "bottom-up" : "top-down", runLength ? "-rle" : ""),
                          testsupport::handMadeTga(s, bottomUp, runLength));
        QVERIFY(magickWrite(s, "PSD", f + "sample.psd"));
        QVERIFY(magickWrite(s, "PSD", f + "sample-cmyk.psd", Magick::UndefinedCompression, Magick::CMYKColorspace));
        QVERIFY(magickWrite(s, "SGI", f + "sample.sgi"));
        QVERIFY(magickWrite(s, "SGI", f + "sample-rle.sgi", Magick::RLECompression));
        QVERIFY(magickWrite(s, "JP2", f + "sample.jp2"));
        pictWritable = magickWrite(s, "PICT", f + "sample.pict");

        // Two pages, the second larger, so reading the wrong page shows in the size.
        std::vector<Magick::Image> pages{toMagick(s), toMagick(QImage(80, 50, QImage::Format_RGB32))};
        pages[1].erase();
        for (auto& page : pages) {
            page.depth(8);
            page.magick("TIFF");
        }
        Magick::Blob tiff;
        Magick::writeImages(pages.begin(), pages.end(), &tiff, true);
        writeFile(f + "two-pages.tif", QByteArray(static_cast<const char*>(tiff.data()), qsizetype(tiff.length())));

        // A4 with a red square at the top left of the page.
        QPdfWriter pdf(f + "page.pdf");
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 200, 100), QColor(255, 0, 0));
        painter.end();

        writeFile(f + "turned.pdf", turnedPdf());
        QVERIFY(QImageWriter(f + "xbm.png", "xbm").write(s.convertToFormat(QImage::Format_Mono)));
        {
            // Eight bits a pixel with run lengths (compression 1).
            Magick::Image rle = toMagick(s);
            rle.quantizeColors(200);
            rle.quantize();
            rle.type(Magick::PaletteType);
            rle.compressType(Magick::RLECompression);
            Magick::Blob blob;
            rle.write(&blob, "BMP3");
            const QByteArray bytes(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
            QCOMPARE(int(bytes.at(30)), 1);
            writeFile(f + "sample-rle.bmp", bytes);
        }
        {
            // A profile Qt cannot apply (lookup tables) beside RGB pixels: our sips shows
            // them in sRGB through it.
            Magick::Image tables = colourtest::magickOf(s, false);
            colourtest::withProfile(tables, colourtest::tableProfile(colourtest::adobeRgb(), cmsSigXYZData, 2.1,
                                                                      "Adobe RGB in tables (test)"));
            QVERIFY(colourtest::writeMagick(tables, "JPEG", f + "sample-tables.jpg"));
            QVERIFY(colourtest::writeMagick(tables, "PNG", f + "sample-tables.png"));
        }
        {
            // RGB samples beside a print profile, as `jpegtran -icc` puts one in: the profile
            // describes other samples.
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && s.save(&buffer, "JPEG", 95));
            writeFile(f + "sample-cmyk-profile.jpg",
                      testsupport::withSegments(jpeg, testsupport::iccSegments(colourtest::cmykProfile())));
        }
        // Grey and alpha as image editors write them: alpha associated, run-length coded.
        for (const bool planar : {false, true})
            QVERIFY(testsupport::writeTiff(f + (planar ? "grey-alpha-planes.tif" : "grey-alpha.tif"),
                                           {{greySampleWithAlpha(), testsupport::TiffPage::GreyAlpha,
                                             COMPRESSION_PACKBITS, false, planar}}));
        {
            // Pages Qt's TIFF reader reads wrong: 16-bit planes (it takes them for samples side
            // by side), signed samples (as unsigned); and one it reads right, with an
            // Orientation of 0, which is top-left.
            const QImage rgb = sample();
            testsupport::SampleTiff page{rgb.size(), 16, QList<QList<quint32>>(4), 2};
            for (int y = 0; y < rgb.height(); ++y)
                for (int x = 0; x < rgb.width(); ++x) {
                    const QRgb p = rgb.pixel(x, y);
                    page.samples[0] << quint32(qRed(p) * 257);
                    page.samples[1] << quint32(qGreen(p) * 257);
                    page.samples[2] << quint32(qBlue(p) * 257);
                    page.samples[3] << 65535u;
                }
            page.planar = true;
            page.extra = 2;
            writeFile(f + "rgba16-planes.tif", testsupport::sampleTiff(page));
            page.samples.removeLast();
            page.extra = -1;
            writeFile(f + "rgb16-planes.tif", testsupport::sampleTiff(page));
            testsupport::SampleTiff signedPage = page;
            signedPage.planar = false;
            signedPage.isSigned = true;
            for (QList<quint32>& levels : signedPage.samples)
                for (quint32& v : levels)
                    v ^= 0x8000;
            writeFile(f + "signed-rgb16.tif", testsupport::sampleTiff(signedPage));
            page.bits = 8;
            page.planar = false;
            page.orientation = 0;
            for (QList<quint32>& levels : page.samples)
                for (quint32& v : levels)
                    v /= 257;
            writeFile(f + "orientation-0.tif", testsupport::sampleTiff(page));
        }
        {
            // RGB with alpha and one more extra sample in planes (the first is the alpha, the
            // other clear), an extra sample of no stated kind beside RGB (straight alpha), with and
            // without RowsPerStrip.
            const QImage clear = sampleWithAlpha();
            const auto pageOf = [&clear](int bits, int extra, int extras, bool planar, bool rows) {
                const quint32 top = (1u << bits) - 1;
                testsupport::SampleTiff page{clear.size(), bits, QList<QList<quint32>>(3 + extras), 2, extra, planar};
                page.extras = extras;
                page.rowsPerStrip = rows;
                for (int y = 0; y < clear.height(); ++y)
                    for (int x = 0; x < clear.width(); ++x) {
                        const QRgb p = clear.pixel(x, y);
                        const int levels[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
                        for (int s = 0; s < 3 + extras; ++s)
                            page.samples[s] << (s < 4 ? quint32(levels[s]) * top / 255 : 0u);
                    }
                return page;
            };
            for (const int bits : {8, 16}) {
                writeFile(f + QStringLiteral("rgba%1-more-planes.tif").arg(bits), testsupport::sampleTiff(pageOf(bits, 2, 2, true, true)));
                writeFile(f + QStringLiteral("rgb%1-extra0.tif").arg(bits), testsupport::sampleTiff(pageOf(bits, 0, 1, false, bits == 8)));
            }
            // 32-bit min-is-white grey, with and without RowsPerStrip.
            const QImage rgb = sample();
            testsupport::SampleTiff white{rgb.size(), 32, QList<QList<quint32>>(1), 0};
            for (int y = 0; y < rgb.height(); ++y)
                for (int x = 0; x < rgb.width(); ++x)
                    white.samples[0] << quint32(255 - qGray(rgb.pixel(x, y))) * 257u * 65537u;
            writeFile(f + "white32.tif", testsupport::sampleTiff(white));
            // 32-bit floating-point RGB in planes, which Qt scrambles.
            testsupport::SampleTiff floats{rgb.size(), 32, QList<QList<quint32>>(3), 2};
            floats.planar = true;
            floats.isFloat = true;
            for (int y = 0; y < rgb.height(); ++y)
                for (int x = 0; x < rgb.width(); ++x) {
                    const QRgb p = rgb.pixel(x, y);
                    const int levels[] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int s = 0; s < 3; ++s) {
                        const float level = float(levels[s]) / 255.0f;
                        quint32 bits = 0;
                        std::memcpy(&bits, &level, 4);
                        floats.samples[s] << bits;
                    }
                }
            writeFile(f + "float-planes.tif", testsupport::sampleTiff(floats));
            white.rowsPerStrip = false;
            writeFile(f + "white32-strip.tif", testsupport::sampleTiff(white));
            // Signed pages that are not grey or RGB: CIELab and CMYK.
            for (const int photometric : {5, 8}) {
                testsupport::SampleTiff other{rgb.size(), 8, QList<QList<quint32>>(photometric == 5 ? 4 : 3), photometric};
                other.isSigned = true;
                for (int y = 0; y < rgb.height(); ++y)
                    for (int x = 0; x < rgb.width(); ++x) {
                        const QRgb p = rgb.pixel(x, y);
                        const int levels[] = {qRed(p), qGreen(p) ^ 0x80, qBlue(p) ^ 0x80, 40};
                        for (qsizetype s = 0; s < other.samples.size(); ++s)
                            other.samples[s] << quint32(levels[s]);
                    }
                writeFile(f + (photometric == 5 ? "signed-cmyk.tif" : "signed-lab.tif"), testsupport::sampleTiff(other));
            }
            // LogLuv, as tiffcp -c sgilog writes it, of the picture's colours.
            QVERIFY(testsupport::writeLogLuvTiff(f + "logluv.tif", rgb.size(), [&rgb](int x, int y) {
                const QRgb p = rgb.pixel(x, y);
                const float r = float(qRed(p)) / 255, g = float(qGreen(p)) / 255, b = float(qBlue(p)) / 255;
                return std::array<float, 3>{0.4124f * r + 0.3576f * g + 0.1805f * b, 0.2126f * r + 0.7152f * g + 0.0722f * b,
                                            0.0193f * r + 0.1192f * g + 0.9505f * b};
            }));
        }
        writeFile(f + "text.png", "This is plain text, not a picture.\n");
        writeFile(f + "empty.png", QByteArray());
    }

    void readsEveryFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("check");    // sample, grey+alpha, alpha, grey, libtiff, pdf, blank or none
        QTest::addColumn<int>("tolerance");    // per colour channel; -1: identical pixels

        const QSize s(60, 36);
        QTest::newRow("bmp") << "sample.bmp" << s << "sample" << -1;
        QTest::newRow("gif") << "sample.gif" << s << "sample" << -1;
        QTest::newRow("jpeg") << "sample.jpg" << s << "sample" << 12;
        QTest::newRow("jpeg, rgb with a cmyk profile") << "sample-cmyk-profile.jpg" << s << "sample" << 12;
        QTest::newRow("png") << "sample.png" << s << "sample" << -1;
        QTest::newRow("tiff, two pages") << "two-pages.tif" << s << "sample" << -1;
        QTest::newRow("tiff, grey and alpha") << "grey-alpha.tif" << s << "grey+alpha" << 1;
        QTest::newRow("tiff, grey and alpha in planes") << "grey-alpha-planes.tif" << s << "grey+alpha" << 1;
        QTest::newRow("tiff, 16-bit rgb in planes") << "rgb16-planes.tif" << s << "sample" << -1;
        QTest::newRow("tiff, 16-bit rgba in planes") << "rgba16-planes.tif" << s << "sample" << -1;
        QTest::newRow("tiff, signed 16-bit rgb") << "signed-rgb16.tif" << s << "sample" << -1;
        QTest::newRow("tiff, Orientation 0") << "orientation-0.tif" << s << "sample" << -1;
        QTest::newRow("tiff, rgba with one more extra sample in planes") << "rgba8-more-planes.tif" << s << "alpha" << 2;
        QTest::newRow("tiff, 16-bit rgba with one more extra sample in planes") << "rgba16-more-planes.tif" << s << "alpha" << 1;
        QTest::newRow("tiff, rgb with an extra sample of no stated kind") << "rgb8-extra0.tif" << s << "alpha" << 0;
        QTest::newRow("tiff, 16-bit rgb with an extra sample of no stated kind, without RowsPerStrip")
            << "rgb16-extra0.tif" << s << "alpha" << 1;
        QTest::newRow("tiff, 32-bit min-is-white") << "white32.tif" << s << "grey" << 0;
        QTest::newRow("tiff, 32-bit min-is-white, without RowsPerStrip") << "white32-strip.tif" << s << "grey" << 0;
        QTest::newRow("tiff, 32-bit float rgb in planes") << "float-planes.tif" << s << "sample" << -1;
        QTest::newRow("tiff, signed cmyk") << "signed-cmyk.tif" << s << "libtiff" << 1;
        QTest::newRow("tiff, signed cielab") << "signed-lab.tif" << s << "libtiff" << 0;
        QTest::newRow("tiff, logluv") << "logluv.tif" << s << "libtiff" << 0;
        QTest::newRow("tga, from the bottom") << "sample-bottom-up.tga" << s << "sample" << -1;
        QTest::newRow("tga, from the top") << "sample-top-down.tga" << s << "sample" << -1;
        QTest::newRow("tga, run-length from the bottom") << "sample-bottom-up-rle.tga" << s << "sample" << -1;
        QTest::newRow("tga, run-length from the top") << "sample-top-down-rle.tga" << s << "sample" << -1;
        QTest::newRow("psd") << "sample.psd" << s << "sample" << -1;
        QTest::newRow("psd, cmyk") << "sample-cmyk.psd" << s << "sample" << 2;
        QTest::newRow("sgi") << "sample.sgi" << s << "sample" << -1;
        QTest::newRow("sgi, run-length") << "sample-rle.sgi" << s << "sample" << -1;
        QTest::newRow("jp2") << "sample.jp2" << s << "sample" << 12;
        QTest::newRow("pict") << "sample.pict" << s << "sample" << -1;
        QTest::newRow("pdf") << "page.pdf" << QSize(595, 842) << "pdf" << 0;
        QTest::newRow("pdf, turned page") << "turned.pdf" << QSize(51, 100) << "blank" << 0;
        QTest::newRow("missing file") << "missing.png" << QSize() << "none" << 0;
        QTest::newRow("text named .png") << "text.png" << QSize() << "none" << 0;
        QTest::newRow("empty file") << "empty.png" << QSize() << "none" << 0;
        QTest::newRow("folder") << "." << QSize() << "none" << 0;
    }

    void readsEveryFormat()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QString, check);
        QFETCH(int, tolerance);
        if (file.endsWith(".pict") && !pictWritable)
            QSKIP("this ImageMagick cannot write PICT, so there is no PICT fixture");
        const QString path = fixtures() + "/" + file;

        // A PDF's page is sized off the window's thread.
        bool left = false;
        const QSize read = platform::readPictureSize(path, nullptr, &left);
        QCOMPARE(left, file.endsWith(".pdf"));
        QCOMPARE(read, left ? QSize() : size);
        QCOMPARE(platform::findPictureSize(path), size);
        const QImage picture = platform::readPicture(path);
        if (check == "none") {
            QVERIFY(picture.isNull());
            return;
        }
        QCOMPARE(picture.size(), size);
        if (check == "blank") {
            QVERIFY(near(picture.pixel(0, 0), Qt::white, 0));
            QVERIFY(near(picture.pixel(50, 99), Qt::white, 0));
            return;
        }
        if (check == "pdf") {
            QVERIFY(near(picture.pixel(10, 10), QColor(255, 0, 0), 2));
            QVERIFY(near(picture.pixel(190, 90), QColor(255, 0, 0), 2));
            QVERIFY(near(picture.pixel(210, 110), QColor(255, 255, 255), 2));
            QVERIFY(near(picture.pixel(580, 830), QColor(255, 255, 255), 2));
            return;
        }
        if (check == "grey+alpha" || check == "alpha") {
            QVERIFY(picture.hasAlphaChannel());
            const QString why =
                testsupport::mismatch(picture, check == "alpha" ? sampleWithAlpha() : greySampleWithAlpha(), tolerance, true);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            return;
        }
        if (check == "grey") {
            QImage grey = sample();
            for (int y = 0; y < grey.height(); ++y)
                for (int x = 0; x < grey.width(); ++x)
                    grey.setPixel(x, y, qRgb(qGray(grey.pixel(x, y)), qGray(grey.pixel(x, y)), qGray(grey.pixel(x, y))));
            verifySamePixels(picture, grey);
            return;
        }
        if (check == "libtiff") {
            // As libtiff's RGBA reading, tiff2rgba's, gives it.
            const QImage look = testsupport::libtiffLook(path);
            QVERIFY(!look.isNull());
            const int most = testsupport::largestDifference(picture.convertToFormat(QImage::Format_ARGB32), look);
            QVERIFY2(most <= tolerance, qPrintable(QString::number(most)));
            return;
        }
        if (tolerance < 0)
            verifySamePixels(picture, sample());
        else
            verifyQuarters(picture, tolerance);
    }

    // A 16-bit BMP's channels are widened to 8 bits by repeating their high bits, as other
    // readers widen them: its lightest level is white, not a few levels below.
    void sixteenBitBmpsReachFullLevels_data()
    {
        QTest::addColumn<QList<quint32>>("masks");   // red, green, blue; none: 5-5-5
        QTest::newRow("5-5-5") << QList<quint32>{};
        QTest::newRow("5-5-5 bitfields") << QList<quint32>{0x7C00, 0x03E0, 0x001F};
        QTest::newRow("5-6-5 bitfields") << QList<quint32>{0xF800, 0x07E0, 0x001F};
        QTest::newRow("4-4-4 bitfields") << QList<quint32>{0x0F00, 0x00F0, 0x000F};
    }
    void sixteenBitBmpsReachFullLevels()
    {
        QFETCH(QList<quint32>, masks);
        const testsupport::Bmp16 bmp = testsupport::bmp16Bits(masks);
        const QString path = fixtures() + "/sixteen.bmp";
        writeFile(path, bmp.file);
        QString why;
        const QImage picture = platform::readPicture(path, &why);
        QVERIFY2(!picture.isNull(), qPrintable(why));
        verifySamePixels(picture, bmp.look);
    }

    void readsPhotosOverQtsDefaultLimit()
    {
        // 6000x6000 at 4 bytes a pixel is above the 128 MB Qt allows by default.
        const QString path = fixtures() + "/large.jpg";
        {
            QImage big(6000, 6000, QImage::Format_RGB32);
            big.fill(QColor(90, 120, 150));
            QVERIFY(big.save(path, "JPEG", 50));
        }
        QCOMPARE(platform::readPictureSize(path), QSize(6000, 6000));
        const QImage picture = platform::readPicture(path);
        QCOMPARE(picture.size(), QSize(6000, 6000));
        QVERIFY(near(picture.pixel(5999, 5999), QColor(90, 120, 150), 6));
        QFile::remove(path);
    }

    void sizeComesFromTheHeader()
    {
        // Damaged compressed data behind an intact header: the size is still known,
        // which it could not be if the size were taken from decoded pixels.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(sample().save(&buffer, "PNG"));
        const qsizetype idat = png.indexOf("IDAT");
        QVERIFY(idat > 0);
        for (qsizetype i = idat + 4; i < png.size() - 16; ++i)
            png[i] = char(0xA5);
        const QString path = fixtures() + "/damaged.png";
        writeFile(path, png);
        QCOMPARE(platform::readPictureSize(path), QSize(60, 36));
        QVERIFY(platform::readPicture(path).isNull());
    }

    // Pixels come as a viewer shows them; the file's own facts stay as it states them,
    // read past what libjpeg steps over between segments too, and past an XMP block.
    void orientationIsApplied_data()
    {
        QTest::addColumn<int>("strayBefore");   // the marker a stray byte comes before; 0: none, -1: the frame header
        QTest::addColumn<bool>("xmpFirst");     // an XMP block (APP1 too) before its EXIF block
        QTest::newRow("as written") << 0 << false;
        QTest::newRow("a stray byte before its EXIF block") << 0xE1 << false;
        QTest::newRow("a stray byte before its frame header") << -1 << false;
        QTest::newRow("an XMP block before its EXIF block") << 0 << true;
    }
    void orientationIsApplied()
    {
        QFETCH(int, strayBefore);
        QFETCH(bool, xmpFirst);
        const QString path = fixtures() + "/turned.jpg";
        QVERIFY(platform::exportPicture(sample(), ExportFormat::Jpeg, path, 1024, {}, nullptr,
                                        testsupport::exifBlock(6)));
        if (strayBefore != 0)
            writeFile(path, testsupport::withStrayByteBefore(fileBytes(path), strayBefore));
        if (xmpFirst)
            writeFile(path, testsupport::withSegments(fileBytes(path), testsupport::xmpSegments(2000)));
        QCOMPARE(platform::readPictureSize(path), QSize(36, 60));
        const QImage picture = platform::readPicture(path);
        QCOMPARE(picture.size(), QSize(36, 60));
        // Turned a quarter clockwise: the top-left quarter is now at the top right.
        QVERIFY(near(picture.pixel(27, 15), TopLeft, 12));
        QVERIFY(near(picture.pixel(9, 15), BottomLeft, 12));
        const auto facts = platform::readImageFacts(path);
        QVERIFY(facts);
        QCOMPARE(QSize(facts->width, facts->height), QSize(60, 36));
        // Its EXIF block, for a copy whose pixels are already upright.
        QCOMPARE(testsupport::exifOrientation(platform::readExif(path)), 1);
        QVERIFY(platform::readExif(fixtures() + "/sample.jpg").isEmpty());
    }

    // The app's own JPEG decoder gives what Qt's JPEG reader gave: the same pixels in the
    // same format, colour space, resolution and orientation, for JPEGs of every usual kind.
    void ownJpegDecoderReadsAsQtsReader_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        const QString scratch = fixtures() + "/kind.jpg";
        const auto saved = [](const QImage& image, int quality = 90) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return image.save(&buffer, "JPEG", quality) ? bytes : QByteArray();
        };
        const auto exported = [&scratch](const QImage& image, int quality, const QByteArray& exif = {}) {
            QFile::remove(scratch);
            return platform::exportPicture(image, ExportFormat::Jpeg, scratch, quality, {}, nullptr, exif)
                ? fileBytes(scratch) : QByteArray();
        };
        const QByteArray baseline = saved(detailed());
        QTest::newRow("baseline, 4:2:0") << baseline;
        QTest::newRow("baseline, 4:2:0, odd sides") << saved(detailed().copy(0, 0, 157, 93));
        QTest::newRow("4:4:4") << exported(detailed(), 1024);
        QTest::newRow("progressive") << testsupport::progressiveJpeg(baseline);
        QTest::newRow("grey") << saved(detailed().convertToFormat(QImage::Format_Grayscale8));
        QVERIFY(magickWrite(detailed(), "JPEG", scratch, Magick::UndefinedCompression, Magick::CMYKColorspace));
        QTest::newRow("CMYK, Adobe") << fileBytes(scratch);
        QImage profiled = detailed();
        profiled.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("an ICC profile") << exported(profiled, 512);
        QTest::newRow("EXIF orientation 6") << exported(detailed(), 512, testsupport::exifBlock(6));
        QTest::newRow("EXIF orientation 5, cut short") << exported(detailed(), 512, testsupport::exifBlockCutShort(5));
        QImage dense = detailed();
        dense.setDotsPerMeterX(qRound(300 / 0.0254));
        dense.setDotsPerMeterY(qRound(150 / 0.0254));
        QTest::newRow("density in dots per inch") << saved(dense);
        dense.setDotsPerMeterX(12000);
        dense.setDotsPerMeterY(8000);
        QTest::newRow("density in dots per centimetre") << saved(dense);
        QImage described = detailed();
        described.setText("Description", "a harbour at dusk");
        described.setText("Author", "Tessarin tests");
        QTest::newRow("comments") << saved(described);
    }
    void ownJpegDecoderReadsAsQtsReader()
    {
        QFETCH(QByteArray, jpeg);
        QVERIFY(!jpeg.isEmpty());
        const QString path = fixtures() + "/compared.jpg";
        writeFile(path, jpeg);
        QImageReader reader(path, "jpeg");
        const QImage qt = reader.read();
        QVERIFY(!qt.isNull());
        QImageIOHandler::Transformations turn;
        const QImage ours = platform::decodeJpegForTesting(path, &turn);
        QCOMPARE(ours.format(), qt.format());
        QCOMPARE(ours.size(), qt.size());
        QVERIFY(ours == qt);
        QCOMPARE(ours.colorSpace(), qt.colorSpace());
        QCOMPARE(ours.dotsPerMeterX(), qt.dotsPerMeterX());
        QCOMPARE(ours.dotsPerMeterY(), qt.dotsPerMeterY());
        QCOMPARE(turn, reader.transformation());
        QCOMPARE(ours.textKeys(), qt.textKeys());
        for (const QString& key : qt.textKeys())
            QCOMPARE(ours.text(key), qt.text(key));
    }

    // A dropped file is read on the window's thread only as far as the header that gives
    // its size, in a handful of small reads, however long its picture data or the segments
    // before its frame header: a size past those reads, and a PDF's page (poppler reads the
    // whole of a file whose cross-reference table is not where it says), are left to another
    // thread, which finds what the header says. A JPEG with more segments before its frame
    // than any writer makes is refused at once, and where it is decoded the walk over it
    // counts them all.
    void dropReadsOnlyTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("left");     // to another thread
        QTest::addColumn<QString>("why");   // at the drop
        QByteArray baseline;
        QBuffer buffer(&baseline);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(detailed().save(&buffer, "JPEG", 90));
        const qsizetype frame = baseline.indexOf("\xff\xdb");
        QTest::newRow("32 MB of picture data") << QByteArray(baseline).insert(baseline.lastIndexOf("\xff\xd9"),
                                                                               QByteArray(32 << 20, '\0'))
                                               << "dropped.jpg" << QSize(160, 120) << false << "";
        QTest::newRow("500 segments of 64 KB before its frame header")
            << QByteArray(baseline).insert(frame, testsupport::jpegSegment(0xED, QByteArray(65533, 'x')).repeated(500))
            << "dropped.jpg" << QSize(160, 120) << true << "";
        QTest::newRow("40000 comments before its frame header")
            << QByteArray(baseline).insert(frame, QByteArray("\xff\xfe\x00\x02", 4).repeated(40000)) << "dropped.jpg"
            << QSize() << false << "the picture has more segments than any JPEG writer makes (the most is 1000)";
        QTest::newRow("a colour profile of 16 MB in 255 segments")
            << testsupport::withSegments(baseline, testsupport::iccSegments(colourtest::largeDisplayProfile(), 255))
            << "dropped.jpg" << QSize(160, 120) << true << "";
        QTest::newRow("a PDF whose startxref lies past its objects, padded to 4 MB")
            << testsupport::pdfWithWrongStartxref(4 << 20) << "dropped.pdf" << QSize(120, 90) << true << "";
    }
    void dropReadsOnlyTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, left);
        QFETCH(QString, why);
        const QString path = fixtures() + "/" + name;
        writeFile(path, bytes);
        QString shown;
        bool leaves = false;
        QSize read;
        const testsupport::ThreadReads reads = testsupport::threadReadsOf([&] {
            read = platform::readPictureSize(path, &shown, &leaves);
        });
        QVERIFY(reads.bytes >= 0 && reads.calls >= 1);
        // Less than a megabyte of the file, however large it is, in its first bytes and a
        // handful of reads more.
        QVERIFY2(reads.bytes < (1 << 20), qPrintable(QString::number(reads.bytes)));
        QVERIFY2(reads.calls <= 1 + platform::FileBytes::WindowReads, qPrintable(QString::number(reads.calls)));
        QCOMPARE(leaves, left);
        QCOMPARE(read, left ? QSize() : size);
        QCOMPARE(shown, left ? QString() : why);
        if (left) {
            QString found;
            QCOMPARE(platform::findPictureSize(path, &found), size);
            QCOMPARE(found, why);
        }
        if (why.isEmpty())
            return;
        QString reason;
        QVERIFY(platform::readPicture(path, &reason).isNull());
        QCOMPARE(reason, QString("the picture has more segments (%1) than any JPEG writer makes (the most is 1000)")
                             .arg(testsupport::jpegKeptSegments(bytes)));
    }

    // A JPEG cut off inside its picture data, or whose data does not decode, is not read
    // (libjpeg would fill it grey), and says so; one with more scans than any writer makes
    // is refused by the walk over it before it is decoded. Its size comes from its header
    // alone, whatever its data. One with bytes libjpeg steps over between its segments, or
    // zero bytes before its end, or progressive, is read whole.
    void jpegsAreReadAsLibjpegReadsThem_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("clean");   // the file without the changes
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(detailed().save(&buffer, "JPEG", 90));
        for (const testsupport::JpegEndCase& c : testsupport::jpegEndCases(jpeg))
            QTest::newRow(qPrintable(c.name)) << c.jpeg << c.whole << c.why() << c.clean;
    }
    void jpegsAreReadAsLibjpegReadsThem()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, whole);
        QFETCH(QString, why);
        QFETCH(QByteArray, clean);
        const QString path = fixtures() + "/" + QTest::currentDataTag() + ".jpg";
        writeFile(path, jpeg);
        QString sizeWhy;
        QCOMPARE(platform::readPictureSize(path, &sizeWhy), QSize(160, 120));
        QCOMPARE(sizeWhy, QString());
        QString readWhy;
        const QImage picture = platform::readPicture(path, &readWhy);
        if (!whole) {
            QVERIFY(picture.isNull());
            QCOMPARE(readWhy, why);
            return;
        }
        QVERIFY2(!picture.isNull(), qPrintable(readWhy));
        const QString cleanPath = fixtures() + "/clean.jpg";
        writeFile(cleanPath, clean);
        QVERIFY(testsupport::samePixels(picture, platform::readPicture(cleanPath)));
    }

    // A PDF page that poppler finds damaged as it draws it is no picture: its reason says
    // so in one line. Pages of the usual kinds, which poppler may warn about, are drawn.
    void damagedPdfPagesAreNotRead_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QImage>("shows");
        QTest::addColumn<QString>("named");
        for (const testsupport::PdfCase& c : testsupport::pdfCases())
            QTest::newRow(qPrintable(c.name)) << c.pdf << c.damaged << c.shows << c.named;
    }
    void damagedPdfPagesAreNotRead()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, damaged);
        QFETCH(QImage, shows);
        QFETCH(QString, named);
        QVERIFY(!pdf.isEmpty());
        const QString path = fixtures() + "/" + QTest::currentDataTag() + ".pdf";
        writeFile(path, pdf);
        QString why;
        const QImage picture = platform::readPicture(path, &why);
        if (damaged) {
            QVERIFY(picture.isNull());
            const QString prefix = "the PDF document's first page is damaged: ";
            QVERIFY2(why.startsWith(prefix) && why.size() > prefix.size() && why == why.simplified(), qPrintable(why));
            QVERIFY2(why.contains(named), qPrintable(why));
            return;
        }
        QVERIFY2(!picture.isNull(), qPrintable(why));
        if (!shows.isNull()) {
            const QString difference = testsupport::mismatch(picture, shows, 16, false);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // Pages drawn at the same time on several threads: one's damage never fails another.
    void pdfDamageStaysWithItsPage()
    {
        QByteArray whole, cut;
        for (const testsupport::PdfCase& c : testsupport::pdfCases()) {
            if (c.name == "deflated picture")
                whole = c.pdf;
            else if (c.name == "deflated picture cut short")
                cut = c.pdf;
        }
        const QString wholePath = fixtures() + "/threads-whole.pdf", cutPath = fixtures() + "/threads-cut.pdf";
        writeFile(wholePath, whole);
        writeFile(cutPath, cut);
        std::atomic<int> wrong{0};
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (int job = 0; job < 64; ++job)
            pool.start([job, &wrong, &wholePath, &cutPath] {
                const bool damaged = job % 2 == 1;
                QString why;
                const QImage picture = platform::readPicture(damaged ? cutPath : wholePath, &why);
                if (picture.isNull() != damaged || why.isEmpty() != !damaged)
                    ++wrong;
            });
        pool.waitForDone();
        QCOMPARE(wrong.load(), 0);
    }

    // Where our sips fails on a picture, the reason is sips's: without sips, the tool is
    // named as missing; where it cannot apply a profile Qt cannot either, the line it said.
    void whySipsFailedIsTheReason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("refusing");   // a sips that refuses, or none
        QTest::addColumn<QString>("why");     // %1: the tools' folder
        const QString missing = "the tool sips is missing from %1", refused = "sips: this picture is refused here";
        QTest::newRow("psd, no sips") << "sample.psd" << false << missing;
        QTest::newRow("jpeg, a profile of tables, no sips") << "sample-tables.jpg" << false << missing;
        QTest::newRow("jpeg, a profile of tables, refused") << "sample-tables.jpg" << true << refused;
        QTest::newRow("png, a profile of tables, refused") << "sample-tables.png" << true << refused;
    }
    void whySipsFailedIsTheReason()
    {
        QFETCH(QString, file);
        QFETCH(bool, refusing);
        QFETCH(QString, why);
        const QString path = fixtures() + "/" + file;
        QVERIFY2(!platform::readPicture(path).isNull(), "read by our own sips");
        QTemporaryDir tools;
        if (refusing) {
            QFile sips(tools.filePath("sips"));
            QVERIFY(sips.open(QIODevice::WriteOnly));
            sips.write("#!/bin/sh\necho 'sips: this picture is refused here' >&2\nexit 1\n");
            sips.close();
            QVERIFY(sips.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        platform::Paths::setToolFolder(tools.path());
        const auto ownTools = qScopeGuard([] { platform::Paths::setToolFolder(QString()); });
        QString reason;
        QVERIFY(platform::readPicture(path, &reason).isNull());
        QCOMPARE(reason, QString(why).replace("%1", tools.path()));
    }

    // A GIF is as large as its largest frame, whatever its logical screen says: a dropped
    // one by the frames in its first bytes, read as its header; where it is decoded, the
    // walk over all its frames holds it to the limits.
    void gifSizedByItsLargestFrame_data()
    {
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("why");   // why it is not decoded; empty: not compared
        QTest::newRow("frame larger than the screen") << testsupport::gifWithFrame(3000, 2000) << QSize(3000, 2000)
                                                      << "";
        QTest::newRow("frame past the screen's edge") << testsupport::gifWithFrame(10, 10, 95, 0, 100, 80)
                                                      << QSize(105, 80) << "";
        QTest::newRow("frame within the screen") << testsupport::gifWithFrame(10, 10, 5, 5, 100, 80) << QSize(100, 80)
                                                 << "";
        QTest::newRow("cut in the frame's descriptor: the screen") << testsupport::gifWithFrame(10, 10).left(22)
                                                                   << QSize(16, 16) << "";
        QTest::newRow("not even a screen") << testsupport::gifWithFrame(10, 10).left(12) << QSize() << "";
        // A second frame past the most a side, after 64 KiB of comment.
        const QByteArray first = testsupport::gifWithFrame(10, 10, 5, 5, 100, 80);
        const QByteArray comment = "\x21\xfe" + (QByteArray(1, char(255)) + QByteArray(255, 'c')).repeated(300) + '\0';
        QTest::newRow("a frame past the most a side, far in") << first.chopped(1) + comment
                                                                      + testsupport::gifWithFrame(10, 10, 65530).mid(19)
                                                              << QSize(100, 80)
                                                              << "too large: 65540 x 80 pixels, the most is 65535 a side";
    }
    void gifSizedByItsLargestFrame()
    {
        QFETCH(QByteArray, gif);
        QFETCH(QSize, size);
        QFETCH(QString, why);
        const QString path = fixtures() + "/frames.gif";
        writeFile(path, gif);
        QCOMPARE(platform::readPictureSize(path), size);
        if (why.isEmpty())
            return;
        QString reason;
        QVERIFY(platform::readPicture(path, &reason).isNull());
        QCOMPARE(reason, why);
    }

    // A picture that holds less than its header promises is not read: Qt's BMP and GIF
    // readers would give the rest of the picture as memory held it.
    void damagedPicturesAreNotRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("keep");   // bytes kept; 2: half, -1: all but the last
        QTest::addColumn<QString>("why");
        const QString early = "the file ends before the picture does";
        QTest::newRow("bmp, cut in half") << "sample.bmp" << 2 << early;
        QTest::newRow("bmp, one byte short") << "sample.bmp" << -1 << early;
        QTest::newRow("bmp, header only") << "sample.bmp" << 54 << early;
        QTest::newRow("bmp, run-length, cut") << "sample-rle.bmp" << 2
                                              << "the picture could not be read: improper image header";
        QTest::newRow("gif, cut in half") << "sample.gif" << 2 << early;
        QTest::newRow("gif, no frame") << "sample.gif" << 13 << early;
        // Only the named format's reader runs: not Qt's XBM reader, which takes a cut file.
        QTest::newRow("xbm named .png, cut") << "xbm.png" << 2 << "the picture could not be read";
    }
    void damagedPicturesAreNotRead()
    {
        QFETCH(QString, file);
        QFETCH(int, keep);
        QFETCH(QString, why);
        const QByteArray whole = fileBytes(fixtures() + "/" + file);
        const QByteArray kept = keep == 2 ? whole.left(whole.size() / 2) : keep < 0 ? whole.chopped(-keep) : whole.left(keep);
        const QString path = fixtures() + "/damaged-" + file;
        writeFile(path, kept);
        QString reason;
        QVERIFY(platform::readPicture(path, &reason).isNull());
        QCOMPARE(reason, why);
    }

    // A fifo put in a dropped file's place once its header was opened never holds the
    // window: the picture's size is read through what was opened, not the path again.
    // Should it be opened, a watchdog opens its other end after a minute to let it go.
    void aFifoPutInTheFilesPlaceIsNotOpened_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("jpeg") << "sample.jpg";
        QTest::newRow("png") << "sample.png";
        QTest::newRow("tiff") << "two-pages.tif";
    }
    void aFifoPutInTheFilesPlaceIsNotOpened()
    {
        QFETCH(QString, file);
        const QString path = fixtures() + "/swapped-" + file;
        QVERIFY(QFile::copy(fixtures() + "/" + file, path));
        const QString fifo = fixtures() + "/swapped.fifo";
        platform::setFileBytesOpenedHookForTesting([&](const QString& opened) {
            if (opened == path && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
                QFile::rename(fifo, path);
        });
        const auto noHook = qScopeGuard([&] {
            platform::setFileBytesOpenedHookForTesting(nullptr);
            QFile::remove(path);
        });
        std::binary_semaphore done{0};
        std::atomic<bool> watchdogLetGo{false};
        std::thread watchdog([&] {
            if (done.try_acquire_for(std::chrono::seconds(60)))
                return;
            watchdogLetGo = true;
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        });
        const QSize size = platform::readPictureSize(path);
        done.release();
        watchdog.join();
        QVERIFY2(!watchdogLetGo, "the fifo was opened");
        QCOMPARE(size, QImageReader(fixtures() + "/" + file).size());
    }

    // A file that another program shortens while its header is read (an editor saving in
    // place, a copy over it) fails alone, with that reason, whatever reads it: never the
    // app. Here it is cut to 100 bytes once opened, before any of its bytes is read.
    void filesCutWhileReadFailAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("jpeg") << "sample.jpg";
        QTest::newRow("tiff") << "two-pages.tif";
        QTest::newRow("png") << "sample.png";
        QTest::newRow("gif") << "sample.gif";
    }
    void filesCutWhileReadFailAlone()
    {
        QFETCH(QString, file);
        const QByteArray whole = fileBytes(fixtures() + "/" + file);
        QVERIFY(whole.size() > 100);
        const QString path = fixtures() + "/changing-" + file;
        platform::setFileBytesOpenedHookForTesting([](const QString& opened) { QFile::resize(opened, 100); });
        const auto noHook = qScopeGuard([] { platform::setFileBytesOpenedHookForTesting(nullptr); });
        const QString changed = "the file changed while it was read";

        // Every walker over the header, as the app opens the file for it.
        namespace formats = platform::formats;
        const auto walked = [&](const std::function<void(platform::FileBytes&)>& walk) {
            writeFile(path, whole);
            platform::FileBytes bytes(path);
            walk(bytes);
            return bytes.failure();
        };
        QCOMPARE(walked([](platform::FileBytes& f) { formats::jpegScans(f.reader(), f.size()); }), changed);
        QCOMPARE(walked([](platform::FileBytes& f) {
                     formats::forEachJpegSegment(f.reader(), f.size(), [](const formats::JpegSegment&) { return true; });
                 }), changed);
        QCOMPARE(walked([](platform::FileBytes& f) { formats::tiffPageOffsets(f.reader(), f.size()); }), changed);
        QCOMPARE(walked([](platform::FileBytes& f) { formats::pngChunkPastEnd(f.reader(), f.size(), true); }), changed);
        QCOMPARE(walked([](platform::FileBytes& f) { formats::pngColours(f.reader()); }), changed);
        QCOMPARE(walked([](platform::FileBytes& f) { formats::gifFrames(f.reader(), f.size()); }), changed);

        // And what reads it for a drop, a decode, Get Info and an export's EXIF.
        QString why;
        writeFile(path, whole);
        QCOMPARE(platform::readPictureSize(path, &why), QSize());
        QCOMPARE(why, changed);
        why.clear();
        writeFile(path, whole);
        QVERIFY(platform::readPicture(path, &why).isNull());
        QCOMPARE(why, changed);
        why.clear();
        writeFile(path, whole);
        QVERIFY(!platform::readImageFacts(path, &why));
        QCOMPARE(why, changed);
        why.clear();
        writeFile(path, whole);
        QVERIFY(platform::readExif(path, &why).isEmpty());
        QCOMPARE(why, changed);
        why.clear();
        writeFile(path, whole);
        QVERIFY(!platform::embedsColourProfile(path, &why));
        QCOMPARE(why, changed);
    }

    // A header that declares more than its file holds, or walks far: the size of a drop
    // comes from the header that gives it alone, and the walk where the picture is decoded
    // finds the rest (before libpng allocates what a chunk declares). Fill bytes before a
    // marker are no damage. A JPEG libjpeg refuses is refused with libjpeg's reason, and a
    // file named as a BMP without a BMP's header has no size.
    void longOrDamagedHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");     // the file's; empty: one without a suffix
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("damage");   // what the header shows
        QTest::addColumn<QString>("why");      // why the picture is not read; empty: it is
        const QString early = "the file ends before the picture does";
        using namespace testsupport;
        QTest::newRow("png: a text chunk of 2 GB") << pngWith(pngTextDeclaring(0x7ffffff0)) << "" << QSize(2, 2) << ""
                                                   << early;
        QTest::newRow("png: a compressed text chunk of 2 GB") << pngWith(pngTextDeclaring(0x7ffffff0, "zTXt")) << ""
                                                              << QSize(2, 2) << "" << early;
        QTest::newRow("png: a text chunk of 2 GB after the pixels")
            << pngWith(pngTextDeclaring(0x7ffffff0), true) << "" << QSize(2, 2) << "" << early;
        QByteArray past = pngWith(pngTextDeclaring(0));
        const qsizetype text = past.indexOf("tEXt") - 4;
        past.replace(text, 4, be32Bytes(quint32(past.size() - (text + 8) + 1)));
        QTest::newRow("png: a text chunk one byte longer than the file") << past << "" << QSize(2, 2) << "" << early;
        QTest::newRow("png: 1 MiB of empty chunks") << pngWith(tinyPngChunks((1 << 20) / 12)) << "" << QSize(2, 2)
                                                    << "" << "";
        QTest::newRow("jpeg: nothing but 1 MiB of fill bytes") << jpegWithFill(1 << 20, false) << "" << QSize() << ""
                                                               << early;
        QTest::newRow("jpeg: 1 MiB of fill bytes before its first marker") << jpegWithFill(1 << 20) << ""
                                                                           << QSize(24, 16) << "" << "";
        // What libjpeg refuses, in its words, as our sips says it.
        const QByteArray jpeg = plainPicture(24, 16, "JPEG");
        QByteArray twelve = jpeg;
        twelve[twelve.indexOf("\xff\xc0") + 4] = 12;
        QTest::newRow("jpeg: samples of 12 bits") << twelve << "" << QSize(24, 16) << ""
                                                  << "the picture could not be read: Unsupported JPEG data precision 12";
        const QByteArray restarts("\xff\xdd\x00\x06\x00\x00\x00\x00", 8);   // 2 bytes too long
        QTest::newRow("jpeg: a segment of a wrong length") << QByteArray(jpeg).insert(jpeg.indexOf("\xff\xda"), restarts)
                                                           << "" << QSize(24, 16) << ""
                                                           << "the picture could not be read: Bogus marker length";
        // What ImageMagick or libtiff refuses in our sips, in its words, as a row that runs
        // our sips says it.
        const QImage noisy = testsupport::patterned(60, 36).convertToFormat(QImage::Format_RGB32);
        const QByteArray rle = magickBytes(noisy, "TGA", Magick::RLECompression);
        QTest::newRow("tga: run lengths cut short") << rle.left(rle.size() / 2) << "cut.tga" << QSize(60, 36) << ""
                                                    << "the picture could not be read: unable to read image data";
        QVERIFY(writeTiff(fixtures() + "/cmyk-tiles.tif", {{noisy, TiffPage::Cmyk, COMPRESSION_JPEG, true}}));
        QTest::newRow("tiff: cmyk in tiles of jpeg") << fileBytes(fixtures() + "/cmyk-tiles.tif") << "" << QSize(60, 36)
                                                      << ""
                                                      << "the picture could not be read: Can not read scanlines from a "
                                                         "tiled image.";
        // Our sips reads grey and RGB samples of 32 bits; CMYK ones stay refused.
        testsupport::SampleTiff cmyk32{QSize(60, 36), 32, {}, 5, -1, false, false, false};
        for (quint32 s = 0; s < 4; ++s)
            cmyk32.samples << QList<quint32>(60 * 36, s * 0x30000000u);
        QTest::newRow("tiff: cmyk samples of 32 bits without RowsPerStrip")
            << testsupport::sampleTiff(cmyk32) << "" << QSize(60, 36) << ""
            << "the picture could not be read: Sorry, can not handle images with 32-bit samples";
        QTest::newRow("jp2: cut short") << magickBytes(noisy, "JP2", Magick::UndefinedCompression, 300)
                                        << "" << QSize(60, 36) << ""
                                        << "the picture could not be read: Tile part length size inconsistent with "
                                           "stream length";
        // libtiff names the file before its reason: nothing where ImageMagick reads the
        // page, our sips's name for the bytes where libtiff does (without RowsPerStrip).
        const auto planes3 = [](bool rowsPerStrip) {
            QList<TiffEntry> entries = {tiffLong(256, 4), tiffLong(257, 2), {258, 3, 3, misread::le16(8).repeated(3)},
                                        tiffShort(259, 1), tiffShort(262, 2), tiffLong(273, 0), tiffShort(277, 3),
                                        tiffLong(279, 24), tiffShort(284, 3)};
            if (rowsPerStrip)
                entries << tiffLong(278, 2);
            return handMadeTiff(entries, QByteArray(24, '\x80'));
        };
        QTest::newRow("tiff: PlanarConfiguration 3") << planes3(true) << "" << QSize(4, 2) << ""
                                                     << "the picture could not be read: Bad value 3 for "
                                                        "\"PlanarConfiguration\" tag.";
        QTest::newRow("tiff: PlanarConfiguration 3 without RowsPerStrip")
            << planes3(false) << "" << QSize(4, 2) << ""
            << "the picture could not be read: Bad value 3 for \"PlanarConfiguration\" tag";
        // A device-independent bitmap without the file header a BMP starts with.
        QTest::newRow("bmp: a bare DIB named .dib") << plainPicture(256, 100, "BMP").mid(14) << "bare.dib" << QSize()
                                                    << "not a BMP picture" << "not a BMP picture";
    }
    void longOrDamagedHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QString, damage);
        QFETCH(QString, why);
        const QString path = fixtures() + "/" + (name.isEmpty() ? "long-header" : name);
        writeFile(path, bytes);
        QString shown;
        QCOMPARE(platform::findPictureSize(path, &shown), size);
        QCOMPARE(shown, damage);
        // ImageMagick's TIFF coder, which wrote fixtures here, takes libtiff's messages for
        // a read of its own: Qt's reader meets libtiff's own handling, as in the app.
        const TIFFErrorHandler magickErrors = TIFFSetErrorHandler(nullptr);
        const TIFFErrorHandler magickWarnings = TIFFSetWarningHandler(nullptr);
        const auto handlersBack = qScopeGuard([&] {
            TIFFSetErrorHandler(magickErrors);
            TIFFSetWarningHandler(magickWarnings);
        });
        QString reason;
        const QImage picture = platform::readPicture(path, &reason);
        QCOMPARE(reason, why);
        QCOMPARE(picture.isNull(), !why.isEmpty());
        if (!picture.isNull())
            QCOMPARE(picture.size(), size);
        // The reason a decoder gave is the one our sips gives for the same file.
        const QString unread = "the picture could not be read: ";
        if (!why.startsWith(unread))
            return;
        const platform::CommandResult run = platform::runCommand(
            QDir(platform::Paths::toolFolder()).filePath("sips"),
            {"-s", "format", "png", "--", path, "--out", fixtures() + "/long-header-out.png"}, 60000);
        QVERIFY(!run.ok());
        QVERIFY(run.errorLine.startsWith("sips: '" + path + "': unreadable picture: "));
        QCOMPARE(platform::toolReadingReason(run.errorLine, path), why);
    }

    // A JPEG keeps the picture's resolution, colour profile and the EXIF block given.
    void jpegKeepsItsFacts()
    {
        QImage picture = sample();
        picture.setDotsPerMeterX(qRound(300 / 0.0254));
        picture.setDotsPerMeterY(qRound(150 / 0.0254));
        picture.setColorSpace(QColorSpace::AdobeRgb);
        const QString path = testsupport::home() + "/facts.jpg";
        QVERIFY(platform::exportPicture(picture, ExportFormat::Jpeg, path, 768, {}, nullptr, testsupport::exifBlock(1)));
        const auto markers = testsupport::readJpegMarkers(path);
        QCOMPARE(markers.densityUnit, 1);
        QCOMPARE(markers.dpiX, 300);
        QCOMPARE(markers.dpiY, 150);
        QCOMPARE(markers.icc, picture.colorSpace().iccProfile());
        QCOMPARE(markers.exif, testsupport::exifBlock(1));
        QCOMPARE(QImage(path).colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    }

    // The compression menu's rows write the qualities their captions state, read back
    // from the file's quantisation table; the top two sample chroma in full.
    void jpegQualityTable_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("fullChroma");
        QTest::newRow("Lossless") << 1024 << 99 << true;
        QTest::newRow("Maximum") << 1023 << 95 << true;
        QTest::newRow("Hight") << 768 << 86 << false;
        QTest::newRow("Normal") << 512 << 73 << false;
        QTest::newRow("Low") << 256 << 38 << false;
        QTest::newRow("Minimum") << 0 << 32 << false;
        QTest::newRow("above range") << 5000 << 99 << true;
        QTest::newRow("below range") << -7 << 32 << false;
    }

    void jpegQualityTable()
    {
        QFETCH(int, value);
        QFETCH(int, quality);
        QFETCH(bool, fullChroma);
        QCOMPARE(platform::encoderQuality(value), quality);
        const QString path = testsupport::home() + QString("/table%1.jpg").arg(value);
        QVERIFY(platform::exportPicture(detailed(), ExportFormat::Jpeg, path, value));
        const auto markers = testsupport::readJpegMarkers(path);
        QCOMPARE(markers.quality, quality);
        QCOMPARE(markers.fullChroma, fullChroma);
    }

    void exportsEveryFormat_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("bmp") << ExportFormat::Bmp << QByteArray("BM") << true;
        QTest::newRow("jpeg") << ExportFormat::Jpeg << QByteArray("\xff\xd8\xff", 3) << false;
        QTest::newRow("png") << ExportFormat::Png << QByteArray("\x89PNG\r\n\x1a\n", 8) << true;
        QTest::newRow("psd") << ExportFormat::Psd << QByteArray("8BPS") << true;
        QTest::newRow("sgi") << ExportFormat::Sgi << QByteArray("\x01\xda", 2) << true;
        QTest::newRow("tga") << ExportFormat::Tga << QByteArray() << true;
    }

    void exportsEveryFormat()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QByteArray, magic);
        QFETCH(bool, lossless);
        const QString folder = testsupport::home() + "/export";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/out." + suffixOf(format);
        QString error;
        QVERIFY2(platform::exportPicture(sample(), format, path, 1024, {}, &error), qPrintable(error));
        QVERIFY(error.isEmpty());

        const QByteArray bytes = fileBytes(path);
        if (format == ExportFormat::Tga) {
            // No signature: an uncompressed true-colour header of the right size.
            QVERIFY(bytes.size() >= 18 + 60 * 36 * 3);
            QCOMPARE(int(uchar(bytes[1])), 0);
            QCOMPARE(int(uchar(bytes[2])), 2);
            QCOMPARE(int(uchar(bytes[12])) | int(uchar(bytes[13])) << 8, 60);
            QCOMPARE(int(uchar(bytes[14])) | int(uchar(bytes[15])) << 8, 36);
        } else {
            QVERIFY(bytes.startsWith(magic));
        }

        QCOMPARE(platform::readPictureSize(path), QSize(60, 36));
        const QImage back = platform::readPicture(path);
        if (lossless)
            verifySamePixels(back, sample());
        else
            verifyQuarters(back, 12);
        QCOMPARE(folderEntries(folder), QStringList{QFileInfo(path).fileName()});
        QVERIFY(QFile::remove(path));
    }

    void exportsAlpha_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("keepsAlpha");   // otherwise flattened onto white
        QTest::newRow("bmp") << ExportFormat::Bmp << false;
        QTest::newRow("jpeg") << ExportFormat::Jpeg << false;
        QTest::newRow("png") << ExportFormat::Png << true;
        QTest::newRow("psd") << ExportFormat::Psd << true;
        QTest::newRow("sgi") << ExportFormat::Sgi << true;
        QTest::newRow("tga") << ExportFormat::Tga << true;
    }

    void exportsAlpha()
    {
        QFETCH(ExportFormat, format);
        QFETCH(bool, keepsAlpha);
        const QString path = testsupport::home() + "/alpha." + suffixOf(format);
        const QImage picture = sampleWithAlpha();
        QString error;
        QVERIFY2(platform::exportPicture(picture, format, path, 1024, {}, &error), qPrintable(error));
        const QImage back = platform::readPicture(path);
        QCOMPARE(back.size(), picture.size());
        if (keepsAlpha) {
            QVERIFY(back.hasAlphaChannel());
            verifySamePixels(back, picture);
        } else {
            const int tolerance = format == ExportFormat::Jpeg ? 8 : 0;
            QVERIFY2(near(back.pixel(20, 2), Qt::white, tolerance), "clear band is white");
            QVERIFY2(near(back.pixel(40, 3), Qt::white, tolerance), "clear band is white");
            // Half of (10,20,200) over white.
            QVERIFY2(near(back.pixel(30, 8), QColor(132, 137, 227), tolerance + 2), "half-clear band is blended");
            QVERIFY2(near(back.pixel(45, 27), BottomRight, tolerance), "opaque part kept");
        }
        QVERIFY(QFile::remove(path));
    }

    // A wide-gamut picture goes to the formats without a profile converted to sRGB, a band
    // of rows at a time on the way: every row as the whole picture's conversion gives it.
    void aTallPictureIsConvertedToSrgbInEveryRow_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("bmp") << ExportFormat::Bmp << false;
        QTest::newRow("sgi") << ExportFormat::Sgi << true;
        QTest::newRow("tga") << ExportFormat::Tga << true;
    }
    void aTallPictureIsConvertedToSrgbInEveryRow()
    {
        QFETCH(ExportFormat, format);
        QFETCH(bool, alpha);
        // Taller than two bands, the last one short.
        QImage picture(40, 600, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 6, y % 256, (x * y) % 256, alpha ? 255 - y % 200 : 255));
        picture.setColorSpace(QColorSpace::DisplayP3);
        const QString path = testsupport::home() + "/tall." + suffixOf(format);
        QString error;
        QVERIFY2(platform::exportPicture(picture, format, path, 1024, {}, &error), qPrintable(error));
        verifySamePixels(platform::readPicture(path), picture.convertedToColorSpace(QColorSpace::SRgb));
        QVERIFY(QFile::remove(path));
    }

    // A colour profile whose data colour space is not the picture's (a print profile beside
    // RGB samples, a grey one beside RGB, an RGB one beside grey, one of Lab data beside RGB)
    // is left out wherever the app decodes a picture, as our sips leaves it out: the pixels
    // keep their own colours, and no output carries it.
    void aProfileOfOtherSamplesIsLeftOut_data()
    {
        QTest::addColumn<QString>("kind");   // see colourtest::writeWithForeignProfile
        QTest::addColumn<ExportFormat>("format");
        for (const QString& kind : colourtest::foreignProfileKinds())
            for (const ExportFormat format : {ExportFormat::Jpeg, ExportFormat::Png, ExportFormat::Psd, ExportFormat::Tga})
                QTest::newRow(qPrintable(kind + ", to " + suffixOf(format))) << kind << format;
    }
    void aProfileOfOtherSamplesIsLeftOut()
    {
        QFETCH(QString, kind);
        QFETCH(ExportFormat, format);
        const QString source = fixtures() + "/foreign." + kind.section(' ', 1, 1).chopped(1);
        const QImage samples = colourtest::writeWithForeignProfile(kind, colourtest::photo(160, 120), source);
        QVERIFY(!samples.isNull());
        QString why;
        const QImage picture = platform::readPicture(source, &why);
        QVERIFY2(!picture.isNull(), qPrintable(why));
        QVERIFY(!picture.colorSpace().isValid());
        QCOMPARE(testsupport::largestDifference(picture.convertToFormat(QImage::Format_ARGB32), samples), 0);
        const QString out = fixtures() + "/foreign-out." + suffixOf(format);
        QVERIFY2(platform::exportPicture(picture, format, out, 1024, {}, &why), qPrintable(why));
        QVERIFY(colourtest::embeddedProfile(out).first.isEmpty());
        // As the samples alone are written.
        const QString plain = fixtures() + "/foreign-plain." + suffixOf(format);
        QVERIFY2(platform::exportPicture(samples, format, plain, 1024, {}, &why), qPrintable(why));
        QCOMPARE(testsupport::largestDifference(colourtest::viewedByMagick(out), colourtest::viewedByMagick(plain)), 0);
    }

    // A profile goes only with pixels of its own colour space: a grey picture drawn on in RGB
    // is written in sRGB through its grey profile, never as RGB with a grey profile, which
    // lcms-based readers refuse (and PNG writers leave out).
    void aGreyProfileIsAppliedToRgbPixels_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("jpeg") << ExportFormat::Jpeg << 8;
        QTest::newRow("png") << ExportFormat::Png << 2;
        QTest::newRow("psd") << ExportFormat::Psd << 2;
        QTest::newRow("bmp") << ExportFormat::Bmp << 2;
    }
    void aGreyProfileIsAppliedToRgbPixels()
    {
        QFETCH(ExportFormat, format);
        QFETCH(int, tolerance);
        // Four flat greys, and the same as grey pixels of a grey picture.
        QImage picture(60, 36, QImage::Format_RGB32);
        QImage grey(60, 36, QImage::Format_Grayscale8);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 60; ++x) {
                const int v = 30 + 55 * (x / 15);
                picture.setPixel(x, y, qRgb(v, v, v));
                grey.setPixel(x, y, qRgb(v, v, v));
            }
        const QColorSpace linear = QColorSpace::fromIccProfile(colourtest::linearGrey());
        QVERIFY(linear.isValid());
        picture.setColorSpace(linear);
        // What a viewer shows: the grey picture, written with its profile by ImageMagick.
        Magick::Image look = toMagick(grey);
        look.type(Magick::GrayscaleType);
        colourtest::withProfile(look, colourtest::linearGrey());
        const QString reference = testsupport::home() + "/linear.png";
        QVERIFY(colourtest::writeMagick(look, "PNG", reference));
        const QImage want = colourtest::viewedByMagick(reference);

        const QString path = testsupport::home() + "/linear." + suffixOf(format);
        QString error;
        QVERIFY2(platform::exportPicture(picture, format, path, 1024, {}, &error), qPrintable(error));
        const auto [icc, pixels] = colourtest::embeddedProfile(path);
        if (!icc.isEmpty())
            QCOMPARE(colourtest::profileSpace(icc), pixels);
        const QString why = testsupport::mismatch(colourtest::viewedByMagick(path), want, tolerance, false);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void jpegQualityShowsInTheFileSize()
    {
        const QImage picture = detailed();
        qint64 previous = std::numeric_limits<qint64>::max();
        for (int quality : {1024, 256, 0}) {
            const QString path = testsupport::home() + QString("/q%1.jpg").arg(quality);
            QVERIFY(platform::exportPicture(picture, ExportFormat::Jpeg, path, quality));
            const qint64 size = QFileInfo(path).size();
            QVERIFY2(size > 0 && size < previous, qPrintable(QString("quality %1: %2 bytes").arg(quality).arg(size)));
            previous = size;
            QCOMPARE(platform::readPictureSize(path), picture.size());
        }
    }

    void replacesAnExistingFile()
    {
        const QString folder = testsupport::home() + "/replace";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/out.png";
        writeFile(path, "old contents");
        QVERIFY(platform::exportPicture(sample(), ExportFormat::Png, path, 1024, folder + "/other.png"));
        verifySamePixels(platform::readPicture(path), sample());
        QCOMPARE(folderEntries(folder), QStringList{"out.png"});
    }

    // A link at the output's name is replaced by the output; what it points to, inside or
    // outside the folder, stays as it was.
    void replacesALinkNeverItsTarget_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file elsewhere") << false;
        QTest::newRow("dangling") << true;
    }
    void replacesALinkNeverItsTarget()
    {
        QFETCH(bool, dangling);
        const QString folder = testsupport::home() + "/links", elsewhere = testsupport::home() + "/elsewhere";
        QDir(folder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
        const QString target = elsewhere + "/precious.png";
        if (!dangling)
            writeFile(target, "precious");
        QVERIFY(QFile::link(target, folder + "/out.png"));
        QString error;
        QVERIFY2(platform::exportPicture(sample(), ExportFormat::Png, folder + "/out.png", 1024, {}, &error),
                 qPrintable(error));
        QVERIFY(!QFileInfo(folder + "/out.png").isSymLink());
        verifySamePixels(platform::readPicture(folder + "/out.png"), sample());
        QCOMPARE(folderEntries(folder), QStringList{"out.png"});
        QCOMPARE(folderEntries(elsewhere), dangling ? QStringList() : QStringList{"precious.png"});
        if (!dangling)
            QCOMPARE(fileBytes(target), QByteArray("precious"));
    }

    // FAT through FUSE refuses fchmod with ENOSYS: that file system has no permissions to
    // set, and an export there is written all the same, new or replacing a file.
    void exportsWhereNoPermissionsCanBeSet()
    {
        const QString folder = testsupport::home() + "/nopermissions";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + "/replaced.jpg", "old contents");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", TESSARIN_LINKLESS_SHIM);
        environment.insert("TESSARIN_SHIM_REFUSE", "fchmod");
        environment.insert("TESSARIN_SHIM_LOG", folder + "/refused");
        environment.insert("TESSARIN_TEST_EXPORT_FOLDER", folder);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"exportInASecondProcess"});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardOutput().constData());
        verifySamePixels(platform::readPicture(folder + "/new.png"), sample());
        QCOMPARE(platform::readPictureSize(folder + "/replaced.jpg"), sample().size());
        QCOMPARE(folderEntries(folder), (QStringList{"new.png", "refused", "replaced.jpg"}));
        // Each export's own fchmod was refused (the test program's start may refuse more).
        QCOMPARE(QString::fromUtf8(fileBytes(folder + "/refused")).split('\n').count("fchmod"), 2);
    }
    // The exports of the test above, in a process of its own.
    void exportInASecondProcess()
    {
        const QString folder = qEnvironmentVariable("TESSARIN_TEST_EXPORT_FOLDER");
        if (folder.isEmpty())
            QSKIP("only run by exportsWhereNoPermissionsCanBeSet");
        QString error;
        QVERIFY2(platform::exportPicture(sample(), ExportFormat::Png, folder + "/new.png", 1024, {}, &error), qPrintable(error));
        QVERIFY2(platform::exportPicture(sample(), ExportFormat::Jpeg, folder + "/replaced.jpg", 1024, {}, &error), qPrintable(error));
    }

    void neverWritesOverTheSource_data()
    {
        QTest::addColumn<QString>("output");   // relative to the folder holding source.png
        QTest::newRow("same path") << "source.png";
        QTest::newRow("path with ..") << "sub/../source.png";
        QTest::newRow("symbolic link") << "link.png";
        QTest::newRow("hard link") << "hard.png";
    }

    void neverWritesOverTheSource()
    {
        QFETCH(QString, output);
        const QString folder = testsupport::home() + "/protect";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + "/sub"));
        const QString source = folder + "/source.png";
        QVERIFY(sample().save(source));
        QVERIFY(QFile::link(source, folder + "/link.png"));
        QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(folder + "/hard.png").constData()), 0);
        const QByteArray before = fileBytes(source);
        const QStringList entries = folderEntries(folder);

        QString error;
        QVERIFY(!platform::exportPicture(sampleWithAlpha(), ExportFormat::Png, folder + "/" + output, 1024, source, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains('\n'));
        QCOMPARE(fileBytes(source), before);
        QCOMPARE(folderEntries(folder), entries);
    }

    // A disk that fills while an output is written: the system's reason, never
    // "Unknown error", and nothing left behind.
    void aFullDiskKeepsTheSystemsReason_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("bmp") << ExportFormat::Bmp;
        QTest::newRow("jpeg") << ExportFormat::Jpeg;
        QTest::newRow("png") << ExportFormat::Png;
        QTest::newRow("psd") << ExportFormat::Psd;
    }
    void aFullDiskKeepsTheSystemsReason()
    {
        QFETCH(ExportFormat, format);
        QImage noise(200, 200, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate());
        QTemporaryDir folder;
        const QString output = folder.filePath("out." + suffixOf(format));
        // No file may grow past 4 KB, as on a disk that is full (the signal is ignored).
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString why;
        const bool written = platform::exportPicture(noise, format, output, 1024, QString(), &why);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(EFBIG)), Qt::CaseInsensitive), qPrintable(why));
        QCOMPARE(folderEntries(folder.path()), QStringList());
    }

    void failedWriteLeavesNoTrace_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("output");   // relative to the test folder
        QTest::addColumn<QSize>("pictureSize");
        QTest::newRow("missing folder") << ExportFormat::Png << "missing/out.png" << QSize(60, 36);
        QTest::newRow("path is a folder") << ExportFormat::Jpeg << "afolder" << QSize(60, 36);
        QTest::newRow("no picture, existing target") << ExportFormat::Png << "existing.png" << QSize();
        // Wider than TGA's 16-bit width field: the encoder refuses.
        QTest::newRow("encoder refuses, existing target") << ExportFormat::Tga << "existing.tga" << QSize(70000, 1);
        QTest::newRow("encoder refuses, psd") << ExportFormat::Psd << "existing.psd" << QSize(70000, 1);
    }

    void failedWriteLeavesNoTrace()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QString, output);
        QFETCH(QSize, pictureSize);
        const QString folder = testsupport::home() + "/failing";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + "/afolder"));
        writeFile(folder + "/existing.png", "keep me");
        writeFile(folder + "/existing.tga", "keep me too");
        writeFile(folder + "/existing.psd", "and me");
        const QStringList entries = folderEntries(folder);

        QImage picture;
        if (pictureSize.isValid()) {
            picture = QImage(pictureSize, QImage::Format_RGB32);
            picture.fill(Qt::gray);
        }
        QString error;
        QVERIFY(!platform::exportPicture(picture, format, folder + "/" + output, 1024, {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains('\n'));
        QCOMPARE(folderEntries(folder), entries);
        QVERIFY(folderEntries(folder + "/afolder").isEmpty());
        QVERIFY(QFileInfo(folder + "/afolder").isDir());
        QCOMPARE(fileBytes(folder + "/existing.png"), QByteArray("keep me"));
        QCOMPARE(fileBytes(folder + "/existing.tga"), QByteArray("keep me too"));
        QCOMPARE(fileBytes(folder + "/existing.psd"), QByteArray("and me"));
    }
};

TESSARIN_TEST_MAIN(TestPlatformPictures)
#include "test_platform_pictures.moc"
