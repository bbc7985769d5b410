#pragma once
// Multi-page TIFF files drawn here, page by page in the storage a test asks for
// (compression, tiles or strips, planes, depth, palette, one bit), and pages read back
// through Qt for pixel comparisons.
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>

#include <tiffio.h>

#include <vector>

namespace testsupport {

struct TiffPage {
    enum Kind { Rgb, Rgba, Grey16, Palette, Bilevel, YCbCrJpeg };
    QImage image;
    Kind kind = Rgb;
    uint16_t compression = COMPRESSION_LZW;
    bool tiled = false;
    bool planar = false;   // one plane per sample (Rgb only)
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

// The bytes of one row of a page as its kind stores them (all samples together).
inline QByteArray rowOf(const QImage& image, TiffPage::Kind kind, int y)
{
    const int w = image.width();
    switch (kind) {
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
    case TiffPage::Palette:
        return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), w);
    case TiffPage::Bilevel:
        return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), (w + 7) / 8);
    }
    return {};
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
    case TiffPage::Rgba: {
        samples = 4;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        break;
    }
    case TiffPage::Grey16:
        samples = 1;
        bytesPerSample = 2;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TiffPage::Palette: {
        samples = 1;
        image = image.convertToFormat(QImage::Format_Indexed8);
        std::vector<uint16_t> red(256), green(256), blue(256);
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i) {
            red[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            green[size_t(i)] = uint16_t(qGreen(table[i]) * 257);
            blue[size_t(i)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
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
                QByteArray row = rowOf(image, page.kind, int(y));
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
