#pragma once
// What a JPEG file's own markers say: the quality its quantisation table was made with,
// its chroma sampling, resolution, colour profile and EXIF block.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>

namespace testsupport {

struct JpegMarkers {
    int quality = -1;          // the libjpeg quality whose luminance table the file holds; -1: none
    bool fullChroma = false;   // every component sampled 1x1
    int densityUnit = -1;      // JFIF: 0 none, 1 per inch, 2 per cm
    int dpiX = 0, dpiY = 0;
    QByteArray icc;
    QByteArray exif;           // the TIFF structure after "Exif\0\0"
};

// The quality (1..100) whose scaled standard luminance table holds `table`'s values.
inline int jpegQualityOf(std::array<int, 64> table)
{
    static constexpr std::array<int, 64> standard = {
        16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
        14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
        18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // The file stores the table in zigzag order: compare the values, not their places.
    std::sort(table.begin(), table.end());
    for (int quality = 100; quality >= 1; --quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        std::array<int, 64> scaled {};
        for (size_t i = 0; i < 64; ++i)
            scaled[i] = std::clamp((standard[i] * scale + 50) / 100, 1, 255);
        std::sort(scaled.begin(), scaled.end());
        if (scaled == table)
            return quality;
    }
    return -1;
}

inline JpegMarkers readJpegMarkers(const QString& path)
{
    JpegMarkers m;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return m;
    const QByteArray b = file.readAll();
    const auto u8 = [&b](qsizetype i) { return int(uchar(b[i])); };
    const auto be16 = [&](qsizetype i) { return u8(i) << 8 | u8(i + 1); };
    for (qsizetype at = 2; at + 4 <= b.size() && u8(at) == 0xff;) {
        const int marker = u8(at + 1);
        const qsizetype length = be16(at + 2), body = at + 4, end = at + 2 + length;
        if (marker == 0xda || end > b.size())
            break;
        if (marker == 0xe0 && b.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            m.densityUnit = u8(body + 7);
            m.dpiX = be16(body + 8);
            m.dpiY = be16(body + 10);
        } else if (marker == 0xe1 && b.mid(body, 6) == QByteArray("Exif\0\0", 6)) {
            m.exif = b.mid(body + 6, end - body - 6);
        } else if (marker == 0xe2 && b.mid(body, 12) == QByteArray("ICC_PROFILE\0", 12)) {
            m.icc += b.mid(body + 14, end - body - 14);
        } else if (marker == 0xdb) {
            for (qsizetype t = body; t + 65 <= end;) {
                const bool wide = u8(t) >> 4;
                if (!wide && (u8(t) & 15) == 0) {
                    std::array<int, 64> table {};
                    for (int i = 0; i < 64; ++i)
                        table[size_t(i)] = u8(t + 1 + i);
                    m.quality = jpegQualityOf(table);
                }
                t += 1 + (wide ? 128 : 64);
            }
        } else if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            const int components = u8(body + 5);
            m.fullChroma = true;
            for (int c = 0; c < components; ++c)
                m.fullChroma = m.fullChroma && u8(body + 6 + c * 3 + 1) == 0x11;
        }
        at = end;
    }
    return m;
}

// The orientation tag (0x0112) of an EXIF block's first directory; 0 when it has none.
inline int exifOrientation(const QByteArray& exif)
{
    if (exif.size() < 8)
        return 0;
    const bool little = exif.startsWith("II");
    const auto word = [&](qsizetype i) {
        const int a = uchar(exif[i]), b = uchar(exif[i + 1]);
        return little ? b << 8 | a : a << 8 | b;
    };
    const qsizetype directory = little ? (word(6) << 16 | word(4)) : (word(4) << 16 | word(6));
    if (directory + 2 > exif.size())
        return 0;
    for (int i = 0; i < word(directory); ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (entry + 12 <= exif.size() && word(entry) == 0x0112)
            return word(entry + 8);
    }
    return 0;
}

// A little-endian EXIF block whose first directory holds only an orientation tag.
inline QByteArray exifBlock(int orientation)
{
    QByteArray b("II*\0\x08\0\0\0\x01\0", 10);                 // header, one entry
    b += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);               // 0x0112, SHORT, count 1
    b += char(orientation);
    b += QByteArray(7, '\0');                                      // value padding, no next directory
    return b;
}

// An EXIF block as damaged files have it: its first directory declares three entries but
// the block ends after the first, an orientation tag. Qt still turns the pixels by it.
inline QByteArray exifBlockCutShort(int orientation)
{
    QByteArray b = exifBlock(orientation);
    b[8] = 3;
    return b.left(8 + 2 + 12);
}

// A JPEG segment: its marker (0xE1 for APP1, ...), its length and `data` (at most 65533
// bytes).
inline QByteArray jpegSegment(int marker, const QByteArray& data)
{
    const qsizetype length = data.size() + 2;
    const char head[4] = {char(0xff), char(marker), char(length >> 8), char(length & 0xff)};
    return QByteArray(head, 4) + data;
}

// An ICC profile in `count` APP2 segments of near equal parts (at most 65519 bytes each),
// numbered as JPEG carries a profile.
inline QByteArray iccSegments(const QByteArray& icc, int count)
{
    QByteArray segments;
    const qsizetype part = (icc.size() + count - 1) / count;
    for (int i = 0; i < count; ++i)
        segments += jpegSegment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count)
                                          + icc.mid(i * part, part));
    return segments;
}

// XMP metadata of `size` bytes in APP1 segments, as photo editors write it: the packet,
// padded to leave room for edits, and the rest as extended XMP.
inline QByteArray xmpSegments(qsizetype size)
{
    const QByteArray end = "<?xpacket end=\"w\"?>";
    QByteArray packet = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
        + "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
    const qsizetype first = std::min<qsizetype>(size, 65000);
    packet += QByteArray(first - packet.size() - end.size(), ' ') + end;
    QByteArray segments = jpegSegment(0xE1, packet);
    for (qsizetype at = 0, rest = size - first; at < rest; at += 65000) {
        const qsizetype part = std::min<qsizetype>(rest - at, 65000);
        const char sizes[8] = {char(rest >> 24), char(rest >> 16), char(rest >> 8), char(rest),
                               char(at >> 24),   char(at >> 16),   char(at >> 8),   char(at)};
        segments += jpegSegment(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/\0", 35)
                                          + QByteArray(32, 'A') + QByteArray(sizes, 8) + QByteArray(part, ' '));
    }
    return segments;
}

// A colour profile in APP2 segments, as JPEG writers store it: numbered chunks of at most
// 65519 bytes.
inline QByteArray iccSegments(const QByteArray& profile)
{
    const qsizetype chunk = 65519;
    const qsizetype count = (profile.size() + chunk - 1) / chunk;
    QByteArray segments;
    for (qsizetype i = 0; i < count; ++i)
        segments += jpegSegment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count)
                                          + profile.mid(i * chunk, chunk));
    return segments;
}

// The JPEG `jpeg` with `segments` put right after its JFIF header (or its start).
inline QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    qsizetype at = 2;
    if (jpeg.mid(2, 2) == QByteArray("\xff\xe0", 2))
        at += 2 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return jpeg.left(at) + segments + jpeg.mid(at);
}

} // namespace testsupport
