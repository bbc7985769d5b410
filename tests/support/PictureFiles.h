#pragma once
// What the tests read back from written picture files: their bytes, which format those
// bytes are, and whether pixels are the same; and the small files they are made from.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace testsupport {

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the file's first bytes are those of the format named by the sips word
// ("bmp", "jpeg", "png", ...); an ico file must hold exactly one picture.
inline bool hasFormat(const QString& path, const QString& word)
{
    const QByteArray b = bytesOf(path);
    const auto at = [&b](int offset, const QByteArray& magic) { return b.mid(offset, magic.size()) == magic; };
    if (word == "bmp") return at(0, "BM") && b.size() > 26;
    if (word == "gif") return at(0, "GIF8");
    if (word == "ico") return at(0, QByteArray("\0\0\1\0\1\0", 6)) && b.size() > 22;
    if (word == "jpeg") return at(0, QByteArray("\xff\xd8\xff", 3));
    if (word == "jp2") return at(0, QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12));
    if (word == "pict") return b.size() > 530 && at(522, QByteArray("\0\x11\x02\xff", 4));
    if (word == "png") return at(0, QByteArray("\x89PNG\r\n\x1a\n", 8));
    if (word == "psd") return at(0, QByteArray("8BPS\0\x01", 6));
    if (word == "sgi") return at(0, "\x01\xda");
    if (word == "tga") return b.size() > 18 && b[1] == 0 && QByteArray("\x02\x03\x0a\x0b").contains(b[2]);
    if (word == "tiff") return at(0, QByteArray("II*\0", 4)) || at(0, QByteArray("MM\0*", 4));
    return false;
}

// Same size and the same colour in every pixel (whatever the pixel formats).
inline bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return false;
    return true;
}

// A picture with a photo's kind of content, at a camera's size if asked: smooth gradients
// under fine noise that the encoders cannot squeeze away. The same for the same size.
inline QImage photoLike(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 noise = 2463534242u;
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int grain = int(noise % 24) - 12;
            line[x] = qRgb(qBound(0, 40 + 180 * x / size.width() + grain, 255),
                           qBound(0, 60 + 150 * y / size.height() + grain, 255),
                           qBound(0, 200 - 120 * (x + y) / (size.width() + size.height()) + grain, 255));
        }
    }
    return image;
}

// A GIF whose one frame, `frameWidth` x `frameHeight` at (left, top), is one pixel of LZW
// data: the rest is the decoder's to fill. With a frame larger than its 16 x 16 screen
// it is the 35-byte file that costs gigabytes when sized by its screen.
inline QByteArray gifWithFrame(int frameWidth, int frameHeight, int left = 0, int top = 0, int screenWidth = 16,
                               int screenHeight = 16)
{
    const auto le16 = [](int v) {
        const char bytes[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
        return QByteArray(bytes, 2);
    };
    QByteArray gif = "GIF89a" + le16(screenWidth) + le16(screenHeight);
    gif += QByteArray("\x80\x00\x00", 3);                          // two colours, background 0
    gif += QByteArray("\x00\x00\x00\xff\xff\xff", 6);                // black, white
    gif += ',' + le16(left) + le16(top) + le16(frameWidth) + le16(frameHeight) + '\0';
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);                // codes: clear, 0, end; trailer
    return gif;
}

inline QByteArray be32Bytes(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// A PNG chunk: its length, type, data and check sum.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char c : type + data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return be32Bytes(quint32(data.size())) + type + data + be32Bytes(~crc);
}

// A PNG file's bytes with `chunks` put right after its header chunk, where the chunks
// that describe its colours go.
inline QByteArray withPngChunks(const QByteArray& png, const QByteArray& chunks)
{
    const qsizetype afterHeader = 8 + 25;   // signature, IHDR
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

// A PNG as Qt writes `picture`: no chunk about its colours.
inline QByteArray plainPng(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// A PNG whose header declares `width` x `height` and whose data is a few bytes: enough
// for a reader to learn the size, and nothing to decode.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
        + pngChunk("IHDR", be32Bytes(width) + be32Bytes(height) + QByteArray("\x08\x02\0\0\0", 5))
        + pngChunk("IDAT", QByteArray("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) + pngChunk("IEND", QByteArray());
}

// A channel's level of `bits` bits widened to 8 bits by repeating its bits, as most
// readers widen it.
inline int widenedLevel(int level, int bits)
{
    int full = level << (8 - bits);
    for (int k = bits; k < 8; k += bits)
        full |= full >> k;
    return full;
}

// A TGA file written out by hand, as Pillow and most writers store one: `picture` in
// 24-bit true colour without the TGA 2.0 footer, its rows stored from the bottom (the
// format's default origin) or from the top, plain or run-length coded. With 16 `bits`,
// 5 bits a colour, and an attribute bit for alpha where `picture` has an alpha channel
// (see fiveBitLook).
inline QByteArray handMadeTga(const QImage& picture, bool bottomUp, bool runLength, int bits = 24)
{
    const bool alphaBit = bits == 16 && picture.hasAlphaChannel();
    const QImage rgb = picture.convertToFormat(alphaBit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray tga(18, '\0');
    tga[2] = char(runLength ? 10 : 2);
    tga[12] = char(rgb.width() & 0xff);
    tga[13] = char(rgb.width() >> 8);
    tga[14] = char(rgb.height() & 0xff);
    tga[15] = char(rgb.height() >> 8);
    tga[16] = char(bits);
    tga[17] = char((bottomUp ? 0 : 0x20) | (alphaBit ? 1 : 0));
    const auto bgr = [bits](QRgb p) {
        if (bits == 16) {
            const int v = (qAlpha(p) >= 128 ? 0x8000 : 0) | (qRed(p) >> 3) << 10 | (qGreen(p) >> 3) << 5 | qBlue(p) >> 3;
            const char bytes[2] = {char(v & 0xff), char(v >> 8)};
            return QByteArray(bytes, 2);
        }
        const char bytes[3] = {char(qBlue(p)), char(qGreen(p)), char(qRed(p))};
        return QByteArray(bytes, 3);
    };
    for (int i = 0; i < rgb.height(); ++i) {
        const int y = bottomUp ? rgb.height() - 1 - i : i;
        const auto at = [&](int x) { return rgb.pixel(x, y); };
        for (int x = 0; x < rgb.width();) {
            if (!runLength) {
                tga += bgr(at(x++));
                continue;
            }
            int same = 1;
            while (x + same < rgb.width() && same < 128 && at(x + same) == at(x))
                ++same;
            if (same > 1) {   // a run packet: one pixel, repeated
                tga += char(0x80 | (same - 1));
                tga += bgr(at(x));
                x += same;
                continue;
            }
            int raw = 1;   // a raw packet, up to the next run
            while (x + raw < rgb.width() && raw < 128 && !(x + raw + 1 < rgb.width() && at(x + raw + 1) == at(x + raw)))
                ++raw;
            tga += char(raw - 1);
            for (int k = 0; k < raw; ++k)
                tga += bgr(at(x + k));
            x += raw;
        }
    }
    return tga;
}

// How readers show `picture` written in a TGA of 16 bits (handMadeTga): each colour cut
// to 5 bits and widened again, alpha on or off.
inline QImage fiveBitLook(const QImage& picture)
{
    QImage look = picture.convertToFormat(QImage::Format_ARGB32);
    const auto level = [](int v) { return widenedLevel(v >> 3, 5); };
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x) {
            const QRgb p = look.pixel(x, y);
            look.setPixel(x, y, qRgba(level(qRed(p)), level(qGreen(p)), level(qBlue(p)), qAlpha(p) >= 128 ? 255 : 0));
        }
    return look;
}

// A 16-bit BMP written out by hand, stored from the bottom row, and how other readers show
// it: each channel widened to 8 bits by repeating its high bits. 5-5-5 without `masks`,
// else with these red, green and blue masks (bitfields), and an alpha mask as a fourth
// (in a version 4 header): its top half opaque, its bottom half at every level alpha
// holds. Every colour channel takes every level it holds.
struct Bmp16 {
    QByteArray file;
    QImage look;
};
inline Bmp16 bmp16Bits(const QList<quint32>& masks = {})
{
    const int width = 64, height = 40;
    const QList<quint32> used = masks.isEmpty() ? QList<quint32>{0x7C00, 0x03E0, 0x001F} : masks;
    Bmp16 bmp;
    bmp.look = QImage(width, height, QImage::Format_ARGB32);
    QByteArray rows;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            quint32 pixel = 0;
            int levels[4] = {0, 0, 0, 255};
            for (int c = 0; c < used.size(); ++c) {
                const quint32 mask = used[c];
                const int shift = std::countr_zero(mask), bits = std::popcount(mask);
                const int top = (1 << bits) - 1;
                const int level = c == 3 ? (y < height / 2 ? top : (x * 5 + y) & top)
                                         : (c == 0 ? x : c == 1 ? top - x : x * 3 + y * 5) & top;
                pixel |= quint32(level) << shift;
                levels[c] = widenedLevel(level, bits);
            }
            bmp.look.setPixel(x, y, qRgba(levels[0], levels[1], levels[2], levels[3]));
            rows += char(pixel & 0xff);
            rows += char(pixel >> 8);
        }
    }
    const auto le32 = [](quint32 v) {
        const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto le16 = [&le32](quint32 v) { return le32(v).left(2); };
    QByteArray fields;
    for (const quint32 mask : masks)
        fields += le32(mask);
    const bool alpha = masks.size() == 4;
    if (alpha)   // a version 4 header: colour space "sRGB", no end points or curves
        fields += "BGRs" + QByteArray(48, '\0');
    const quint32 header = alpha ? 108 : 40;
    const quint32 start = 14 + header + (alpha ? 0 : quint32(fields.size()));
    bmp.file = "BM" + le32(start + quint32(rows.size())) + le32(0) + le32(start)
        + le32(header) + le32(width) + le32(height) + le16(1) + le16(16) + le32(masks.isEmpty() ? 0 : 3)
        + le32(quint32(rows.size())) + le32(2835) + le32(2835) + le32(0) + le32(0) + fields + rows;
    return bmp;
}

// A JPEG of a few hundred bytes whose frame header declares `width` x `height`, cut a
// little after its headers: a bomb, as a reader would meet it.
inline QByteArray jpegHeaderOnly(quint16 width, quint16 height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    small.setDotsPerMeterX(2835);   // 72 dpi, whatever the screen's
    small.setDotsPerMeterY(2835);
    small.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    const qsizetype scan = bytes.indexOf("\xff\xda");
    if (frame < 0 || scan < 0)
        return {};
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    bytes.truncate(scan + 20);
    return bytes;
}

// A PDF document written out by hand: `objects` numbered from 1, the first the catalog,
// and the cross-reference table that finds them.
inline QByteArray handWrittenPdf(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A stream object: its dictionary's `entries`, the length it states (`data`'s own when
// negative) and `data`.
inline QByteArray pdfStream(const QByteArray& entries, const QByteArray& data, qsizetype statedLength = -1)
{
    return "<< " + entries + " /Length " + QByteArray::number(statedLength < 0 ? data.size() : statedLength)
        + " >>\nstream\n" + data + "\nendstream";
}

// A one-page PDF whose page of `page` points holds a picture (`pictureStream`, an image
// object; none when empty) at one point a pixel, and `content` drawn over it with the font
// F1 (`font`'s first object, the next objects numbered from 7); `pageEntries` go into the
// page's dictionary (object 3), `catalogEntries` into the catalog's.
inline QByteArray handWrittenPdfPage(QSize page, const QByteArray& pictureStream, const QByteArray& content = {},
                                     const QList<QByteArray>& font = {"<< /Type /Font /Subtype /Type1 "
                                                                       "/BaseFont /Helvetica >>"},
                                     const QByteArray& pageEntries = {}, const QByteArray& catalogEntries = {})
{
    const QByteArray w = QByteArray::number(page.width()), h = QByteArray::number(page.height());
    const QByteArray picture = pictureStream.isEmpty() ? QByteArray() : "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    const QByteArray pictures = pictureStream.isEmpty() ? QByteArray() : "/XObject << /Im0 5 0 R >> ";
    return handWrittenPdf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + ">>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + ' ' + h
                                                + "] /Resources << " + pictures + "/Font << /F1 6 0 R >> >>"
                                                + " /Contents 4 0 R " + pageEntries + ">>",
                                            pdfStream({}, picture + content),
                                            pictureStream.isEmpty() ? "<< >>" : pictureStream}
                          + font);
}

// What the PDF pages below show: bands of colour, so that a part left undrawn shows.
inline QImage pdfPicture()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    const QRgb bands[] = {qRgb(200, 40, 30), qRgb(40, 160, 60), qRgb(30, 60, 200), qRgb(230, 200, 40)};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, bands[y * 4 / picture.height()]);
    return picture;
}

// A JPEG file with one byte that is no marker between two of its header segments (before
// its quantisation tables): libjpeg steps over it with a warning and reads the picture
// whole.
inline QByteArray withStrayByte(QByteArray jpeg)
{
    return jpeg.insert(jpeg.indexOf("\xff\xdb"), '\x2a');
}

// A JPEG file whose picture data holds, near its end, a run of one bits longer than any
// Huffman code: libjpeg warns "Corrupt JPEG data: bad Huffman code" and draws the rest in
// garbled blocks, the file otherwise whole.
inline QByteArray withBadHuffmanCode(QByteArray jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    if (scan < 0 || end < scan + 80)
        return {};
    // Not after a 0xff: the run must not join a marker or a stuffed byte.
    qsizetype at = std::max(end - 48, scan + 2 + 12);
    while (jpeg[at - 1] == '\xff' || jpeg[at] == '\xff')
        ++at;
    return jpeg.replace(at, 6, QByteArray("\xff\x00\xff\x00\xff\x00", 6));
}

// A JPEG file with one stray byte right before the segment of marker `code` (its frame
// header, 0xC0..0xC2, when none is given), found by walking its segments: a search could
// match the bytes of a profile.
inline QByteArray withStrayByteBefore(QByteArray jpeg, int code = -1)
{
    qsizetype at = 2;
    for (; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff; at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]))) {
        const int marker = uchar(jpeg[at + 1]);
        if (code < 0 ? marker >= 0xc0 && marker <= 0xc2 : marker == code)
            break;
    }
    return jpeg.insert(at, '\x2a');
}

// `jpeg` written again as a progressive JPEG, in libjpeg's usual scans (10 in colour).
inline QByteArray progressiveJpeg(const QByteArray& jpeg)
{
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    return writer.write(QImage::fromData(jpeg, "JPEG")) ? progressive : QByteArray();
}

// How many segments libjpeg keeps (comments, APPn) a JPEG file has before its first scan.
inline int jpegKeptSegments(const QByteArray& jpeg)
{
    int kept = 0;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && uchar(jpeg[at + 1]) != 0xda;
         at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3])))
        kept += uchar(jpeg[at + 1]) == 0xfe || (uchar(jpeg[at + 1]) & 0xf0) == 0xe0 ? 1 : 0;
    return kept;
}

// Where each scan of a JPEG file ends: the marker after its coded data, in which 0xff is
// followed by 0 or a restart marker.
inline QList<qsizetype> jpegScanEnds(const QByteArray& jpeg)
{
    QList<qsizetype> ends;
    const auto u8 = [&jpeg](qsizetype i) { return int(uchar(jpeg[i])); };
    for (qsizetype at = 2; at + 4 <= jpeg.size() && u8(at) == 0xff && u8(at + 1) != 0xd9;) {
        const bool scan = u8(at + 1) == 0xda;
        at += 2 + (u8(at + 2) << 8 | u8(at + 3));
        while (scan && at + 1 < jpeg.size() && (u8(at) != 0xff || u8(at + 1) == 0 || (u8(at + 1) & 0xf8) == 0xd0))
            ++at;
        if (scan)
            ends << at;
    }
    return ends;
}

// A progressive JPEG whose second scan (its first of AC coefficients), with the table
// segments before it, is repeated `times` more before its end, each time at full precision
// so that libjpeg reads every repeat without a warning: a valid file for which libjpeg
// passes over the whole picture once a scan.
inline QByteArray withRepeatedScan(const QByteArray& progressive, int times)
{
    const QList<qsizetype> ends = jpegScanEnds(progressive);
    if (ends.size() < 2 || !progressive.endsWith("\xff\xd9"))
        return {};
    QByteArray scan = progressive.mid(ends[0], ends[1] - ends[0]);
    qsizetype header = 0;
    while (uchar(scan[header + 1]) != 0xda)
        header += 2 + (uchar(scan[header + 2]) << 8 | uchar(scan[header + 3]));
    // After the component count and its pairs: Ss, Se, then Ah and Al in a byte.
    const qsizetype approximation = header + 5 + 2 * uchar(scan[header + 4]) + 2;
    scan[approximation] = char(uchar(scan[approximation]) & 0xf0);
    return progressive.chopped(2) + scan.repeated(times) + "\xff\xd9";
}

namespace detail {

// libjpeg's reports on one file: its warnings in order, and the error that stopped it.
struct LibjpegReports {
    jpeg_error_mgr manager;   // first: libjpeg hands this back as the whole
    std::jmp_buf stop;
    char warnings[8][JMSG_LENGTH_MAX];
    int count;
    char error[JMSG_LENGTH_MAX];

    void attach(jpeg_common_struct* info)
    {
        info->err = jpeg_std_error(&manager);
        manager.error_exit = [](j_common_ptr c) {
            auto* self = reinterpret_cast<LibjpegReports*>(c->err);
            c->err->format_message(c, self->error);
            std::longjmp(self->stop, 1);
        };
        manager.emit_message = [](j_common_ptr c, int level) {
            auto* self = reinterpret_cast<LibjpegReports*>(c->err);
            if (level < 0 && self->count < 8)
                c->err->format_message(c, self->warnings[self->count++]);
        };
    }
};

} // namespace detail

// libjpeg's warnings as it decodes `jpeg` whole, in order; a last line "error: ..." when
// it stops.
inline QStringList libjpegWarnings(const QByteArray& jpeg)
{
    detail::LibjpegReports reports {};
    jpeg_decompress_struct info {};
    reports.attach(reinterpret_cast<jpeg_common_struct*>(&info));
    std::vector<JSAMPLE> row;
    bool stopped = false;
    if (setjmp(reports.stop) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        row.resize(size_t(info.output_width) * size_t(info.output_components));
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
    } else {
        stopped = true;
    }
    jpeg_destroy_decompress(&info);
    QStringList said;
    for (int i = 0; i < reports.count; ++i)
        said << QString::fromLatin1(reports.warnings[i]);
    if (stopped)
        said << "error: " + QString::fromLatin1(reports.error);
    return said;
}

// `jpeg` coded again with a restart marker after every block (MCU), its coefficients as
// they were, as jpegtran writes it; empty when libjpeg cannot.
inline QByteArray withRestartMarkers(const QByteArray& jpeg)
{
    detail::LibjpegReports reports {};
    jpeg_decompress_struct source {};
    jpeg_compress_struct copy {};
    reports.attach(reinterpret_cast<jpeg_common_struct*>(&source));
    copy.err = source.err;   // one report for both, as jpegtran has it
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    QByteArray out;
    if (setjmp(reports.stop) == 0) {
        jpeg_create_decompress(&source);
        jpeg_create_compress(&copy);
        jpeg_mem_src(&source, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&source, TRUE);
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
        jpeg_copy_critical_parameters(&source, &copy);
        copy.restart_interval = 1;
        jpeg_mem_dest(&copy, &buffer, &size);
        jpeg_write_coefficients(&copy, coefficients);
        jpeg_finish_compress(&copy);
        jpeg_finish_decompress(&source);
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    }
    jpeg_destroy_compress(&copy);
    jpeg_destroy_decompress(&source);
    std::free(buffer);
    return out;
}

// `jpeg` with only the first half of its picture data before its end marker, as libjpeg
// meets a whole file whose damaged code takes more data than were written: it decodes
// into the end marker ("premature end of data segment").
inline QByteArray withHalfItsPictureData(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    if (scan < 0 || end < scan + 4)
        return {};
    const qsizetype start = scan + 2 + (uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]));
    return jpeg.left(start + (end - start) / 2) + "\xff\xd9";
}

// `jpeg` with coded data that no block reads left over before the marker at `marker` (an
// offset): what a damaged code leaves where it let libjpeg fill every block before the
// data ran out. libjpeg steps over them ("Corrupt JPEG data: N extraneous bytes before
// marker 0xXX") as over a stray byte between segments, with its blocks garbled or, here,
// whole. `warning` gets libjpeg's warning; empty, and no file, unless it is the only one.
inline QByteArray withDataLeftOverAt(QByteArray jpeg, qsizetype marker, QString* warning)
{
    warning->clear();
    if (marker < 0)
        return {};
    jpeg.insert(marker, QByteArray(32, '\x5a'));
    const QStringList said = libjpegWarnings(jpeg);
    if (said.size() != 1 || !said.first().contains(" extraneous bytes before marker 0x"))
        return {};
    *warning = said.first();
    return jpeg;
}

// The same before its end marker.
inline QByteArray withDataLeftOverBeforeEnd(const QByteArray& jpeg, QString* warning)
{
    return withDataLeftOverAt(jpeg, jpeg.lastIndexOf("\xff\xd9"), warning);
}

// The same before a restart marker, `jpeg` coded again with them. In coded data a 0xff is
// followed by a stuffed zero or a restart marker's code.
inline QByteArray withDataLeftOverBeforeRestart(const QByteArray& jpeg, QString* warning)
{
    const QByteArray restarts = withRestartMarkers(jpeg);
    return withDataLeftOverAt(restarts, restarts.indexOf("\xff\xd0", restarts.indexOf("\xff\xda")), warning);
}

// A JPEG file as libjpeg meets it, and whether libjpeg reads its picture whole; `damage`,
// libjpeg's warning where it reads the file but cannot draw it whole; `refused`, why the
// walk over its markers refuses it before any decoding.
struct JpegEndCase {
    JpegEndCase(QString name, QByteArray jpeg, bool whole, QString damage = {}, QString refused = {})
        : name(std::move(name)), jpeg(std::move(jpeg)), whole(whole), damage(std::move(damage)),
          refused(std::move(refused))
    {
    }
    QString name;
    QByteArray jpeg;
    bool whole = true;
    QString damage;
    QString refused;
    QByteArray clean;   // the file without the changes: what a whole one reads as

    // Why a file that is not read whole is refused.
    QString why() const
    {
        if (!refused.isEmpty())
            return refused;
        return damage.isEmpty() ? QStringLiteral("the file ends before the picture does")
                                : "the picture is damaged: " + damage;
    }
};

// `jpeg` with what libjpeg steps over between its segments (a stray byte, stray bytes,
// fill bytes), cut short inside its picture data, with and without a stray byte, with a
// code in its picture data that does not decode, with picture data too short for the
// picture in a whole file (a marker met inside them is damage, not a file cut off), and
// with data left over before its end marker or a restart marker, with zero bytes before its
// end marker (padding, as frames cut from camera streams have), with a stray byte and then
// data left over, with more comments than any writer makes; written again as a progressive
// JPEG, and so with data left over after a scan and with one of its scans repeated 1000
// times.
inline QList<JpegEndCase> jpegEndCases(const QByteArray& jpeg)
{
    const auto before = [&jpeg](const char* marker, const QByteArray& bytes) {
        QByteArray changed = jpeg;
        return changed.insert(changed.indexOf(marker), bytes);
    };
    QString beforeEnd, beforeRestart;
    const QByteArray leftOverBeforeEnd = withDataLeftOverBeforeEnd(jpeg, &beforeEnd);
    const QByteArray leftOverBeforeRestart = withDataLeftOverBeforeRestart(jpeg, &beforeRestart);
    QList<JpegEndCase> cases = {
        {"a stray byte between its segments", withStrayByte(jpeg), true},
        {"stray bytes before its picture data", before("\xff\xda", "Tessarin"), true},
        {"fill bytes between its segments", before("\xff\xc4", QByteArray(64, '\xff')), true},
        {"cut inside its picture data", jpeg.left(jpeg.size() / 2), false},
        {"a stray byte, cut inside its picture data", withStrayByte(jpeg).left(jpeg.size() / 2), false},
        {"a bad Huffman code in its picture data", withBadHuffmanCode(jpeg), false,
         "Corrupt JPEG data: bad Huffman code"},
        {"picture data that run into its end marker", withHalfItsPictureData(jpeg), false,
         "Corrupt JPEG data: premature end of data segment"},
        {"data left over before its end marker", leftOverBeforeEnd, false, beforeEnd},
        {"data left over before a restart marker", leftOverBeforeRestart, false, beforeRestart}};
    for (int zeros : {4, 16, 64})
        cases << JpegEndCase{QString("%1 zero bytes before its end marker").arg(zeros),
                             QByteArray(jpeg).insert(jpeg.lastIndexOf("\xff\xd9"), QByteArray(zeros, '\0')), true};
    // A stray byte libjpeg remarks on first, then coded data left over.
    QByteArray strayThenLeftOver = withStrayByte(jpeg);
    strayThenLeftOver.insert(strayThenLeftOver.lastIndexOf("\xff\xd9"), QByteArray(32, '\x5a'));
    cases << JpegEndCase{"a stray byte between its segments, then data left over", strayThenLeftOver, false,
                         libjpegWarnings(strayThenLeftOver).value(1)};
    QByteArray comments = jpeg;
    cases << JpegEndCase{"more comments than any writer makes",
                         comments.insert(comments.indexOf("\xff\xda"), QByteArray("\xff\xfe\x00\x02", 4).repeated(1000)),
                         false, {},
                         QString("the picture has more segments (%1) than any JPEG writer makes (the most is 1000)")
                             .arg(1000 + jpegKeptSegments(jpeg))};
    for (JpegEndCase& c : cases)
        c.clean = jpeg;
    const QByteArray progressive = progressiveJpeg(jpeg);
    cases << JpegEndCase{"progressive", progressive, true};
    cases.back().clean = progressive;
    QString afterScan;
    const QByteArray leftOverAfterScan = withDataLeftOverAt(progressive, jpegScanEnds(progressive).value(0, -1), &afterScan);
    cases << JpegEndCase{"data left over after a progressive scan", leftOverAfterScan, false, afterScan};
    const QByteArray repeated = withRepeatedScan(progressive, 1000);
    cases << JpegEndCase{"a progressive scan repeated 1000 times", repeated, false, {},
                         QString("the picture has more scans (%1) than any JPEG writer makes (the most is 300)")
                             .arg(jpegScanEnds(repeated).size())};
    return cases;
}

// A one-page PDF of the kinds people drop, and whether poppler meets damage as it draws
// the page.
struct PdfCase {
    PdfCase(QString name, QByteArray pdf, bool damaged, QImage shows, QString named = {})
        : name(std::move(name)), pdf(std::move(pdf)), damaged(damaged), shows(std::move(shows)), named(std::move(named))
    {
    }
    QString name;
    QByteArray pdf;
    bool damaged = false;
    QImage shows;    // what the page shows; null: not compared
    QString named;   // what the reason of a damaged page names; empty: not compared
};

// Pages with a picture in JPEG (DCTDecode) and deflated, whole and cut short, and in JPEG
// with a code that does not decode or data left over; pages that Qt writes, with a JPEG
// picture and with text; pages that poppler remarks on but draws whole: text in a font
// whose description it warns about (an odd weight), operators it skips, a link whose
// destination it cannot follow, a JPEG picture with a byte libjpeg steps over, form
// fields and a link it cannot draw whole.
inline QList<PdfCase> pdfCases()
{
    const QImage picture = pdfPicture();
    const QByteArray size = "/Width 160 /Height 120 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
    }
    QByteArray samples;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            samples += char(qRed(p));
            samples += char(qGreen(p));
            samples += char(qBlue(p));
        }
    const QByteArray deflated = qCompress(samples).mid(4);   // the zlib stream behind Qt's length
    const QByteArray asJpeg = "/Type /XObject /Subtype /Image " + size + " /Filter /DCTDecode";
    const QByteArray asDeflated = "/Type /XObject /Subtype /Image " + size + " /Filter /FlateDecode";

    QList<PdfCase> cases;
    cases << PdfCase{"JPEG picture", handWrittenPdfPage(picture.size(), pdfStream(asJpeg, jpeg)), false, picture};
    // As a file that lost bytes has it: the stream still states the whole picture's length.
    cases << PdfCase{"JPEG picture cut short",
                     handWrittenPdfPage(picture.size(), pdfStream(asJpeg, jpeg.left(jpeg.size() / 2), jpeg.size())),
                     true, {}};
    // As a writer would store a cut-off JPEG: its end marker after the cut, the stream's
    // length stated right.
    cases << PdfCase{"JPEG picture cut short, its end marker kept",
                     handWrittenPdfPage(picture.size(), pdfStream(asJpeg, jpeg.left(jpeg.size() / 2) + "\xff\xd9")),
                     true, {}};
    cases << PdfCase{"JPEG picture with a bad Huffman code",
                     handWrittenPdfPage(picture.size(), pdfStream(asJpeg, withBadHuffmanCode(jpeg))), true, {},
                     "Corrupt JPEG data: bad Huffman code"};
    // poppler stops reading a JPEG at its last block, so only a restart marker shows data
    // left over to it.
    {
        QString warning;
        const QByteArray leftOver = withDataLeftOverBeforeRestart(jpeg, &warning);
        cases << PdfCase{"JPEG picture with data left over before a restart marker",
                         handWrittenPdfPage(picture.size(), pdfStream(asJpeg, leftOver)), true, {}, warning};
    }
    cases << PdfCase{"deflated picture", handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated)), false,
                     picture};
    cases << PdfCase{"deflated picture cut short",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated.left(deflated.size() / 2))),
                     true, {}};
    // Remarks on what is skipped: "Unknown operator 'sh0w'", "Too few (2) args to 'rg'
    // operator", "Unknown annotation destination type", "Corrupt JPEG data: 1 extraneous
    // bytes before marker 0xdb".
    cases << PdfCase{"an unknown operator",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated), "1 0 0 rg sh0w"), false,
                     picture};
    cases << PdfCase{"an operator with too few arguments",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated), "0 0 rg"),
                     false, picture};
    cases << PdfCase{"a link with a bad destination",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated), {},
                                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                        "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 80 60] /Border [0 0 0]"
                                        " /Dest [3 0 R /Nowhere] >>]"),
                     false, picture};
    // As a careless edit leaves a file: the picture's entry in the cross-reference table a
    // few bytes off. poppler finds the object by scanning the file ("xref num 5 not found
    // but needed, try to reconstruct") and draws the page whole.
    {
        QByteArray moved = handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated));
        const qsizetype entry = moved.indexOf("\n0000000000 65535 f \n") + 1 + 5 * 20;   // object 5
        moved.replace(entry, 10, QByteArray::number(moved.mid(entry, 10).toLongLong() + 7).rightJustified(10, '0'));
        cases << PdfCase{"a cross-reference entry a few bytes off", moved, false, picture};
    }
    // Annotations and form fields that poppler cannot draw whole, on pages it draws whole:
    // the page is converted with them, as poppler shows it. Forms that have their fields
    // drawn afresh (/NeedAppearances) with a check box in ZapfDingbats, a font the form's
    // own (/DR) lack ("Unknown font tag 'ZaDb'"), and a link whose appearance names an
    // object missing from the file ("Couldn't find trailer dictionary", "Invalid XRef entry
    // 99").
    {
        const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        const auto form = [](const QByteArray& fields, const QByteArray& fonts) {
            return "/AcroForm << /Fields [" + fields + "] /DR << /Font << " + fonts + " >> >> /NeedAppearances true >>";
        };
        const auto appearance = [](const QByteArray& box, const QByteArray& fonts, const QByteArray& drawing) {
            return pdfStream("/Type /XObject /Subtype /Form /BBox [" + box + "] /Resources << " + fonts + ">>", drawing);
        };
        // As LibreOffice writes one: a text field, a ticked check box and a list box, each
        // with its appearance, the check box's "on" appearance named /on while its value
        // and state say /Yes.
        cases << PdfCase{"a form with a ticked check box, as LibreOffice writes it",
                         handWrittenPdfPage(
                             picture.size(), pdfStream(asDeflated, deflated), {},
                             {helvetica,
                              "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Tessarin) /DA (/F1 12 Tf 0 g)"
                              " /F 4 /Rect [10 90 150 110] /P 3 0 R /AP << /N 10 0 R >> >>",
                              "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Tick) /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g)"
                              " /MK << /CA (8) >> /F 4 /Rect [10 60 30 80] /P 3 0 R"
                              " /AP << /N << /on 11 0 R /Off 12 0 R >> >> >>",
                              "<< /Type /Annot /Subtype /Widget /FT /Ch /T (List) /Opt [(One) (Two)] /V (One)"
                              " /DA (/F1 10 Tf 0 g) /F 4 /Rect [40 10 150 50] /P 3 0 R /AP << /N 13 0 R >> >>",
                              appearance("0 0 140 20", "/Font << /F1 6 0 R >> ",
                                         "/Tx BMC BT /F1 12 Tf 0 g 2 5 Td (Tessarin) Tj ET EMC"),
                              appearance("0 0 20 20", {}, "0 g 4 4 12 12 re f"), appearance("0 0 20 20", {}, {}),
                              appearance("0 0 110 40", "/Font << /F1 6 0 R >> ",
                                         "/Tx BMC BT /F1 10 Tf 0 g 2 28 Td (One) Tj 0 -12 Td (Two) Tj ET EMC")},
                             "/Annots [7 0 R 8 0 R 9 0 R]", form("7 0 R 8 0 R 9 0 R", "/F1 6 0 R")),
                         false, {}};
        // A check box without an appearance, ticked in green on green: the page shows a
        // green square where it is.
        QImage withBox = picture.copy();
        QPainter(&withBox).fillRect(10, 40, 20, 20, QColor(0, 255, 0));
        cases << PdfCase{"a form whose check box's font the form lacks",
                         handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated), {},
                                            {helvetica,
                                             "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Tick) /V /Yes /AS /Yes"
                                             " /DA (/ZaDb 0 Tf 0 1 0 rg) /MK << /BG [0 1 0] /CA (4) >> /F 4"
                                             " /Rect [10 60 30 80] /P 3 0 R >>"},
                                            "/Annots [7 0 R]", form("7 0 R", "/Helv 6 0 R")),
                         false, withBox};
        // Its appearance fills a black rectangle before it names the lost object.
        QImage withLink = picture.copy();
        QPainter(&withLink).fillRect(0, 90, 40, 30, Qt::black);
        cases << PdfCase{"a link whose appearance names an object missing from the file",
                         handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated), {},
                                            {helvetica,
                                             "<< /Type /Annot /Subtype /Link /Rect [0 0 80 60] /Border [0 0 0]"
                                             " /Dest [3 0 R /Fit] /AP << /N 8 0 R >> >>",
                                             appearance("0 0 80 60", "/XObject << /Im9 99 0 R >> ",
                                                        "0 g 0 0 40 30 re f q 40 0 0 30 0 0 cm /Im9 Do Q")},
                                            "/Annots [7 0 R]"),
                         false, withLink};
    }
    // Damage poppler reads on past, with part of the page undrawn: a picture it cannot
    // decode, one the page's resources do not hold, text cut off in the content.
    cases << PdfCase{"a picture in a filter poppler does not know",
                     handWrittenPdfPage(picture.size(),
                                        pdfStream("/Type /XObject /Subtype /Image " + size + " /Filter /FooDecode",
                                                  deflated)),
                     true, {}, "Unknown filter 'FooDecode'"};
    cases << PdfCase{"a picture missing from the page's resources",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated),
                                        "q 160 0 0 120 0 0 cm /Im7 Do Q"),
                     true, {}, "XObject 'Im7' is unknown"};
    cases << PdfCase{"an unterminated string",
                     handWrittenPdfPage(picture.size(), pdfStream(asDeflated, deflated),
                                        "BT /F1 12 Tf 10 10 Td (Tessarin 42 Tj ET"),
                     true, {}, "Unterminated string"};
    cases << PdfCase{"JPEG picture with a stray byte between its segments",
                     handWrittenPdfPage(picture.size(), pdfStream(asJpeg, withStrayByte(jpeg))), false, picture};
    const QByteArray oddWeight = "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931]"
                                 " /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 /FontWeight 450 >>";
    cases << PdfCase{"text in a font of an odd weight",
                     handWrittenPdfPage(QSize(200, 60), {}, "BT /F1 24 Tf 10 20 Td (Tessarin 42) Tj ET",
                                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 7 0 R >>",
                                         oddWeight}),
                     false, {}};
    // Qt stores a picture as JPEG (empty when it stored it otherwise), and embeds the
    // fonts of its text.
    for (const bool withText : {false, true}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QSizeF(picture.size()), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            QPainter painter(&writer);
            if (withText) {
                painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
                painter.drawText(QPointF(10, 40), QStringLiteral("Tessarin 42"));
                painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 12));
                painter.drawText(QPointF(10, 80), QStringLiteral("Colours and inks"));
            } else {
                painter.drawImage(QPoint(0, 0), picture);
            }
        }
        const bool jpegInside = buffer.data().contains("/DCTDecode");
        cases << PdfCase{withText ? "Qt's, with text" : "Qt's, with a JPEG picture",
                         withText || jpegInside ? buffer.data() : QByteArray(), false, withText ? QImage() : picture};
    }
    return cases;
}

} // namespace testsupport
