#pragma once
// Multi-page TIFF files drawn here, page by page in the storage a test asks for
// (compression, tiles or strips, planes, depth, palette with or without alpha, one bit,
// floating-point samples),
// and pages read back through Qt for pixel comparisons.
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>

#include <tiffio.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace testsupport {

struct TiffPage {
    // PaletteAlpha: an index and an alpha sample (0 clear) of `bits` each, the layout
    // ImageMagick gives a transparent picture of few colours: one table entry per colour,
    // the clear pixels one of their own.
    // RgbFloat: 32-bit floating-point samples from 0 to 1, as scientific tools write them,
    // with the floating-point predictor where the compression takes one.
    // GreyAlpha: a grey sample and one of associated alpha (the grey premultiplied by it),
    // as image editors write a grey picture with transparency.
    // Cmyk: inks of 8 bits, the black the darkest of the three colours, with the page's
    // compression (JPEG too).
    enum Kind { Rgb, Rgba, Grey16, Palette, Bilevel, YCbCrJpeg, PaletteAlpha, RgbFloat, GreyAlpha, Cmyk, Grey };
    QImage image;
    Kind kind = Rgb;
    uint16_t compression = COMPRESSION_LZW;
    bool tiled = false;
    bool planar = false;   // one plane per sample (Rgb and GreyAlpha only)
    uint16_t bits = 8;     // PaletteAlpha: 1, 2, 4 or 8
    QByteArray icc = {};   // the page's colour profile, whatever samples it describes
};

// A picture in which no two neighbouring pixels are alike, shifted by `seed`, so that
// pages and their orientation are told apart.
inline QImage patterned(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((37 * x + 11 * seed) % 256, (53 * y + 7 * seed) % 256, (x * y + seed) % 256,
                                       255));
    return image;
}

namespace detail {

// The picture as indexes into a table of its colours, each clear pixel the clear entry.
inline QImage indexed(const QImage& image)
{
    QImage out(image.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    QHash<QRgb, int> index;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = qAlpha(image.pixel(x, y)) == 0 ? qRgba(0, 0, 0, 0) : image.pixel(x, y);
            if (!index.contains(p)) {
                index.insert(p, int(table.size()));
                table << p;
            }
            out.scanLine(y)[x] = uchar(index.value(p));   // the table is set once it is known
        }
    out.setColorTable(table);
    return out;
}

// The bytes of one row of a page as its kind stores them (all samples together).
inline QByteArray rowOf(const QImage& image, TiffPage::Kind kind, int y, int bits = 8)
{
    const int w = image.width();
    switch (kind) {
    case TiffPage::PaletteAlpha: {
        // Samples of `bits` each, from the top bit of each byte down.
        QByteArray row((w * 2 * bits + 7) / 8, '\0');
        const int top = (1 << bits) - 1;
        const auto put = [&](int at, int value) {
            const int bit = at * bits;
            row[bit / 8] = char(uchar(row[bit / 8]) | value << (8 - bits - bit % 8));
        };
        for (int x = 0; x < w; ++x) {
            const int i = image.pixelIndex(x, y);
            put(2 * x, i);
            put(2 * x + 1, (qAlpha(image.color(i)) * top + 127) / 255);
        }
        return row;
    }
    case TiffPage::Rgb:
    case TiffPage::YCbCrJpeg:
        return QByteArray(reinterpret_cast<const char*>(image.convertToFormat(QImage::Format_RGB888).constScanLine(y)),
                          w * 3);
    case TiffPage::Rgba:
        return QByteArray(reinterpret_cast<const char*>(image.convertToFormat(QImage::Format_RGBA8888).constScanLine(y)),
                          w * 4);
    case TiffPage::Grey16:
        return QByteArray(reinterpret_cast<const char*>(image.convertToFormat(QImage::Format_Grayscale16).constScanLine(y)),
                          w * 2);
    case TiffPage::Grey:
        return QByteArray(reinterpret_cast<const char*>(image.convertToFormat(QImage::Format_Grayscale8).constScanLine(y)),
                          w);
    case TiffPage::GreyAlpha: {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            row += char((qGray(p) * qAlpha(p) + 127) / 255);
            row += char(qAlpha(p));
        }
        return row;
    }
    case TiffPage::Palette:
        return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), w);
    case TiffPage::Cmyk: {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            const int k = 255 - std::max({qRed(p), qGreen(p), qBlue(p)});
            for (const int level : {qRed(p), qGreen(p), qBlue(p)})
                row += char(k == 255 ? 0 : (255 - level - k) * 255 / (255 - k));
            row += char(k);
        }
        return row;
    }
    case TiffPage::RgbFloat: {
        std::vector<float> samples;
        for (int x = 0; x < w; ++x)
            for (const int level : {qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))})
                samples.push_back(float(level) / 255.0f);
        return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    }
    case TiffPage::Bilevel:
        return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), (w + 7) / 8);
    }
    return {};
}

// A palette page of `bits` a pixel: its colour map, the table's colours at 16 bits; false
// when the table has more colours than the bits index.
inline bool setColourMap(TIFF* t, const QList<QRgb>& table, uint16_t bits)
{
    const qsizetype entries = qsizetype(1) << bits;
    if (table.size() > entries)
        return false;
    std::vector<uint16_t> red(size_t(entries), 0), green(size_t(entries), 0), blue(size_t(entries), 0);
    for (qsizetype i = 0; i < table.size(); ++i) {
        red[size_t(i)] = uint16_t(qRed(table[i]) * 257);
        green[size_t(i)] = uint16_t(qGreen(table[i]) * 257);
        blue[size_t(i)] = uint16_t(qBlue(table[i]) * 257);
    }
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    return true;
}

inline bool writePage(TIFF* t, const TiffPage& page)
{
    QImage image = page.image;
    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_COMPRESSION, page.kind == TiffPage::YCbCrJpeg ? uint16_t(COMPRESSION_JPEG) : page.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, page.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    int samples = 3, bytesPerSample = 1;
    switch (page.kind) {
    case TiffPage::Rgb:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case TiffPage::YCbCrJpeg:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 80);
        break;
    case TiffPage::Rgba:
    case TiffPage::GreyAlpha: {
        const bool grey = page.kind == TiffPage::GreyAlpha;
        samples = grey ? 2 : 4;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        uint16_t extra = grey ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        break;
    }
    case TiffPage::RgbFloat:
        bytesPerSample = 4;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (page.compression == COMPRESSION_ADOBE_DEFLATE || page.compression == COMPRESSION_LZW)
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT);
        break;
    case TiffPage::Cmyk:
        samples = 4;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        break;
    case TiffPage::Grey16:
    case TiffPage::Grey:
        samples = 1;
        bytesPerSample = page.kind == TiffPage::Grey16 ? 2 : 1;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8 * bytesPerSample);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TiffPage::Palette: {
        samples = 1;
        image = image.convertToFormat(QImage::Format_Indexed8);
        if (!setColourMap(t, image.colorTable(), 8))
            return false;
        break;
    }
    case TiffPage::PaletteAlpha: {
        samples = 2;
        image = indexed(image);
        if (!setColourMap(t, image.colorTable(), page.bits))
            return false;
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        break;
    }
    case TiffPage::Bilevel:
        samples = 1;
        image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    }
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (!page.icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(page.icc.size()), page.icc.constData());
    if (page.tiled) {
        const uint32_t tile = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
        const int pixelBytes = samples * bytesPerSample;
        QByteArray buffer(int(TIFFTileSize(t)), '\0');
        for (uint32_t ty = 0; ty < h; ty += tile)
            for (uint32_t tx = 0; tx < w; tx += tile) {
                buffer.fill('\0');
                for (uint32_t y = ty; y < std::min(h, ty + tile); ++y) {
                    const QByteArray row = rowOf(image, page.kind, int(y));
                    const uint32_t n = std::min(tile, w - tx);
                    memcpy(buffer.data() + (y - ty) * tile * uint32_t(pixelBytes), row.constData() + tx * uint32_t(pixelBytes),
                           n * uint32_t(pixelBytes));
                }
                if (TIFFWriteTile(t, buffer.data(), tx, ty, 0, 0) < 0)
                    return false;
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.kind == TiffPage::YCbCrJpeg ? 16u : 8u);
        // One plane after the other: a compressed strip is written once, in order.
        for (int s = 0; s < (page.planar ? samples : 1); ++s)
            for (uint32_t y = 0; y < h; ++y) {
                QByteArray row = rowOf(image, page.kind, int(y), page.bits);
                if (page.planar) {
                    QByteArray plane(int(w), '\0');
                    for (uint32_t x = 0; x < w; ++x)
                        plane[int(x)] = row[int(x) * samples + s];
                    row = plane;
                }
                if (TIFFWriteScanline(t, row.data(), y, uint16_t(s)) < 0)
                    return false;
            }
    }
    return TIFFWriteDirectory(t) == 1;
}

} // namespace detail

// `mode` as libtiff takes it: "w" the machine's byte order, "wb" big-endian, "w8" BigTIFF.
inline bool writeTiff(const QString& path, const std::vector<TiffPage>& pages, const char* mode = "w")
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), mode);
    if (!t)
        return false;
    bool ok = true;
    for (const TiffPage& page : pages)
        ok = ok && detail::writePage(t, page);
    TIFFClose(t);
    return ok;
}

// How a TIFF file's first page stores its samples: bits per sample and SAMPLEFORMAT_*;
// {0, 0} when libtiff cannot open it.
inline std::pair<int, int> tiffSamples(const QString& path)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!t)
        return {0, 0};
    uint16_t bits = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFClose(t);
    return {bits, format};
}

// Every page of a TIFF file as Qt reads it.
inline QList<QImage> tiffPages(const QString& path)
{
    QImageReader reader(path, "tiff");
    QList<QImage> pages;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        pages << reader.read();
    }
    return pages;
}

} // namespace testsupport
