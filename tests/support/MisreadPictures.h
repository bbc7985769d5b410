#pragma once
// Good picture files of the kinds ImageMagick reads wrong, and BMP files naming a colour
// profile, written out here byte by byte (TGA, BMP, the TIFF layouts libtiff's writer
// never makes) or with libtiff, each from a picture the test knows.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

namespace misread {

inline QByteArray le16(quint32 v)
{
    const char bytes[2] = {char(v), char(v >> 8)};
    return QByteArray(bytes, 2);
}

inline QByteArray le32(quint32 v)
{
    return le16(v) + le16(v >> 16);
}

} // namespace misread

// A grey picture with alpha in a TGA of image type 3 (11 run-length coded), 16 bits a
// pixel: a grey byte, then an alpha byte, as Pillow and GIMP write them.
inline QByteArray greyAlphaTga(const QImage& picture, bool bottomUp, bool runLength)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray tga(18, '\0');
    tga[2] = char(runLength ? 11 : 3);
    tga.replace(12, 4, misread::le16(quint32(argb.width())) + misread::le16(quint32(argb.height())));
    tga[16] = 16;
    tga[17] = char((bottomUp ? 0 : 0x20) | 8);
    const auto pixel = [](QRgb p) {
        const char bytes[2] = {char(qGray(p)), char(qAlpha(p))};
        return QByteArray(bytes, 2);
    };
    for (int i = 0; i < argb.height(); ++i) {
        const int y = bottomUp ? argb.height() - 1 - i : i;
        for (int x = 0; x < argb.width();) {
            if (!runLength) {
                tga += pixel(argb.pixel(x++, y));
                continue;
            }
            int same = 1;
            while (x + same < argb.width() && same < 128 && argb.pixel(x + same, y) == argb.pixel(x, y))
                ++same;
            if (same > 1) {
                tga += char(0x80 | (same - 1));
                tga += pixel(argb.pixel(x, y));
                x += same;
                continue;
            }
            tga += char(0);   // one pixel as it is
            tga += pixel(argb.pixel(x++, y));
        }
    }
    return tga;
}

// A classic little-endian TIFF of one page: these entries (tag, type, count, value or
// the bytes of its values) and `data` as its pixel data, where StripOffsets (and
// JPEGInterchangeFormat) point.
struct TiffEntry {
    quint16 tag, type;
    quint32 count;
    QByteArray values;   // as stored
};
inline QByteArray handMadeTiff(QList<TiffEntry> entries, const QByteArray& data)
{
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    const quint32 directory = 8, afterDirectory = directory + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray extra, table = misread::le16(quint32(entries.size()));
    const quint32 dataAt = afterDirectory;
    // Strips of equal size one after another (one a plane where planes are separate).
    for (TiffEntry& e : entries)
        if (e.tag == 273 || e.tag == 513) {
            const quint32 strips = std::max<quint32>(e.count, 1);
            e.values.clear();
            for (quint32 i = 0; i < strips; ++i)
                e.values += misread::le32(dataAt + i * quint32(data.size()) / strips);
        }
    quint32 next = dataAt + quint32(data.size());
    for (const TiffEntry& e : entries) {
        table += misread::le16(e.tag) + misread::le16(e.type) + misread::le32(e.count);
        if (e.values.size() <= 4) {
            table += e.values + QByteArray(4 - e.values.size(), '\0');
        } else {
            table += misread::le32(next + quint32(extra.size()));
            extra += e.values;
            if (extra.size() % 2)
                extra += '\0';
        }
    }
    table += misread::le32(0);
    return QByteArray("II*\0", 4) + misread::le32(directory) + table + data + extra;
}

inline TiffEntry tiffShort(quint16 tag, quint32 value)
{
    return {tag, 3, 1, misread::le16(value)};
}
inline TiffEntry tiffLong(quint16 tag, quint32 value)
{
    return {tag, 4, 1, misread::le32(value)};
}

// An RGB picture of 8 (or 16, or 32) bits a sample in one uncompressed strip, without the
// RowsPerStrip entry (which then means the whole picture).
inline QByteArray tiffWithoutRowsPerStrip(const QImage& picture, int bits = 8)
{
    QByteArray data;
    if (bits == 16 || bits == 32) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGBX64);
        const auto sample = [bits](quint32 level) {
            return bits == 16 ? misread::le16(level) : misread::le32(level * 65537u);
        };
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgba64 p = rgb.pixelColor(x, y).rgba64();
                data += sample(p.red()) + sample(p.green()) + sample(p.blue());
            }
    } else {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y)
            data += QByteArray(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    const QByteArray depth = misread::le16(quint32(bits));
    return handMadeTiff({tiffLong(256, quint32(picture.width())), tiffLong(257, quint32(picture.height())),
                         {258, 3, 3, depth + depth + depth}, tiffShort(259, 1), tiffShort(262, 2), tiffLong(273, 0),
                         tiffShort(277, 3), tiffLong(279, quint32(data.size()))},
                        data);
}

// A page of grey or RGB samples of 8, 16 or 32 bits, with a sample of alpha where `extra`
// gives its kind (1 associated, 2 unassociated), uncompressed, as stored: `samples[s]` holds
// sample s of every pixel, row by row. Side by side or one plane a sample; signed
// (SampleFormat 2) or, of 32 bits, floats (3, the samples their bits); `photometric` -1
// leaves the entry out, as `orientation` -1 does; without RowsPerStrip, the page is one
// strip a plane. `extras` extra samples are named, the first of kind `extra`, the rest of
// no stated kind (0).
struct SampleTiff {
    QSize size;
    int bits = 16;
    QList<QList<quint32>> samples;
    int photometric = 2;
    int extra = -1;
    bool planar = false;
    bool isSigned = false;
    bool rowsPerStrip = true;
    int orientation = -1;
    bool isFloat = false;
    int extras = 1;
};
inline QByteArray sampleTiff(const SampleTiff& page)
{
    const int count = int(page.samples.size()), pixels = page.size.width() * page.size.height();
    const auto put = [&page](QByteArray& data, quint32 v) {
        data += page.bits == 32 ? misread::le32(v) : page.bits == 16 ? misread::le16(v) : QByteArray(1, char(v));
    };
    QByteArray data;
    if (page.planar) {
        for (const QList<quint32>& plane : page.samples)
            for (const quint32 v : plane)
                put(data, v);
    } else {
        for (int i = 0; i < pixels; ++i)
            for (const QList<quint32>& plane : page.samples)
                put(data, plane[i]);
    }
    const auto shorts = [count](quint32 v) {
        QByteArray values;
        for (int s = 0; s < count; ++s)
            values += misread::le16(v);
        return values;
    };
    const quint32 strips = page.planar ? quint32(count) : 1;
    QByteArray stripBytes;
    for (quint32 s = 0; s < strips; ++s)
        stripBytes += misread::le32(quint32(data.size()) / strips);
    QList<TiffEntry> entries = {tiffLong(256, quint32(page.size.width())), tiffLong(257, quint32(page.size.height())),
                                {258, 3, quint32(count), shorts(quint32(page.bits))}, tiffShort(259, 1),
                                {273, 4, strips, QByteArray()}, tiffShort(277, quint32(count)),
                                {279, 4, strips, stripBytes}, tiffShort(284, page.planar ? 2 : 1)};
    if (page.photometric >= 0)
        entries << tiffShort(262, quint32(page.photometric));
    if (page.orientation >= 0)
        entries << tiffShort(274, quint32(page.orientation));
    if (page.rowsPerStrip)
        entries << tiffLong(278, quint32(page.size.height()));
    if (page.extra >= 0) {
        QByteArray kinds = misread::le16(quint32(page.extra));
        for (int e = 1; e < page.extras; ++e)
            kinds += misread::le16(0);
        entries << TiffEntry{338, 3, quint32(page.extras), kinds};
    }
    if (page.isSigned || page.isFloat)
        entries << TiffEntry{339, 3, quint32(count), shorts(page.isFloat ? 3 : 2)};
    return handMadeTiff(entries, data);
}

// An old-style JPEG TIFF (compression 6) as early scanners wrote them: its one strip a
// whole JFIF stream (here Qt's, 4:2:0), which JPEGInterchangeFormat points at too.
inline QByteArray oldStyleJpegTiff(const QByteArray& jpeg, QSize size)
{
    QList<TiffEntry> entries = {tiffLong(256, quint32(size.width())), tiffLong(257, quint32(size.height())),
                                {258, 3, 3, misread::le16(8) + misread::le16(8) + misread::le16(8)},
                                tiffShort(259, 6), tiffShort(262, 6), tiffLong(273, 0), tiffShort(277, 3),
                                tiffLong(278, quint32(size.height())), tiffLong(279, quint32(jpeg.size())),
                                tiffLong(513, 0), tiffLong(514, quint32(jpeg.size())),
                                {530, 3, 2, misread::le16(2) + misread::le16(2)}};
    return handMadeTiff(entries, jpeg);
}

// A grey picture of 2 or 4 bits a sample, 0 white (min-is-white), written by libtiff;
// `levels` gives each pixel's stored value, row by row.
inline bool writeMinIsWhiteTiff(const QString& path, const QList<QList<int>>& levels, int bits)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    const int width = int(levels.first().size()), height = int(levels.size());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        QByteArray row((width * bits + 7) / 8, '\0');
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            row[bit / 8] = char(uchar(row[bit / 8]) | levels[y][x] << (8 - bits - bit % 8));
        }
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// A LogLuv page as tiffcp -c sgilog writes it from floating-point XYZ: `xyz` gives each
// pixel's X, Y and Z.
template <typename Xyz>
inline bool writeLogLuvTiff(const QString& path, QSize size, Xyz xyz)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
    TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    bool written = true;
    for (int y = 0; y < size.height() && written; ++y) {
        std::vector<float> row;
        for (int x = 0; x < size.width(); ++x) {
            const std::array<float, 3> v = xyz(x, y);
            row.insert(row.end(), v.begin(), v.end());
        }
        written = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return written;
}

// A TIFF file's first page as libtiff's RGBA reading (tiff2rgba's) gives it; null where it
// cannot.
inline QImage libtiffLook(const QString& path)
{
    QImage look;
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    uint32_t w = 0, h = 0;
    if (t && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) {
        QImage rgba(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
        if (TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(rgba.bits()), ORIENTATION_TOPLEFT, 0))
            look = rgba.convertToFormat(QImage::Format_ARGB32);
    }
    if (t)
        TIFFClose(t);
    return look;
}

// A BMP of 8-bit palette indexes whose pixel data start `gap` bytes past its palette
// (bfOffBits says where), as some writers leave room.
inline QByteArray paletteBmpWithGap(const QImage& indexed, int gap)
{
    QByteArray palette;
    for (const QRgb c : indexed.colorTable())
        palette += char(qBlue(c)) + QByteArray(1, char(qGreen(c))) + char(qRed(c)) + '\0';
    const int stride = (indexed.width() + 3) / 4 * 4;
    QByteArray rows;
    for (int y = indexed.height() - 1; y >= 0; --y)
        rows += QByteArray(reinterpret_cast<const char*>(indexed.constScanLine(y)), indexed.width())
            + QByteArray(stride - indexed.width(), '\0');
    const quint32 start = 14 + 40 + quint32(palette.size() + gap);
    using misread::le16, misread::le32;
    return "BM" + le32(start + quint32(rows.size())) + le32(0) + le32(start) + le32(40) + le32(quint32(indexed.width()))
        + le32(quint32(indexed.height())) + le16(1) + le16(8) + le32(0) + le32(quint32(rows.size())) + le32(2835)
        + le32(2835) + le32(quint32(indexed.colorTable().size())) + le32(0) + palette + QByteArray(gap, '\x5a') + rows;
}

// A 24-bit BMP with a version 5 header whose colours are those of `profile`: embedded
// after the pixels ("MBED"), or, `linked`, a file name ("LINK") stored there instead.
inline QByteArray bmpNamingProfile(const QImage& picture, const QByteArray& profile, bool linked)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int stride = (rgb.width() * 3 + 3) / 4 * 4;
    QByteArray rows;
    for (int y = rgb.height() - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar* p = rgb.constScanLine(y) + 3 * x;
            row += char(p[2]);
            row += char(p[1]);
            row += char(p[0]);
        }
        rows += row + QByteArray(stride - row.size(), '\0');
    }
    using misread::le16, misread::le32;
    const quint32 start = 14 + 124;
    const QByteArray info = le32(124) + le32(quint32(rgb.width())) + le32(quint32(rgb.height())) + le16(1) + le16(24)
        + le32(0) + le32(quint32(rows.size())) + le32(2835) + le32(2835) + le32(0) + le32(0) + QByteArray(16, '\0')
        + le32(linked ? 0x4C494E4B : 0x4D424544) + QByteArray(36 + 12, '\0') + le32(4)
        + le32(124 + quint32(rows.size())) + le32(quint32(profile.size())) + le32(0);
    return "BM" + le32(start + quint32(rows.size() + profile.size())) + le32(0) + le32(start) + info + rows + profile;
}

} // namespace testsupport
