#include "platform/ImageInfo.h"

#include "platform/ImageFormats.h"
#include "platform/PdfPages.h"
#include "platform/PictureData.h"


#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <climits>
#include <functional>
#include <cmath>

namespace platform {

namespace {

// ---- bytes -----------------------------------------------------------------------

quint32 u8(const QByteArray& b, qsizetype i) { return quint32(uchar(b[i])); }
quint32 be16(const QByteArray& b, qsizetype i) { return u8(b, i) << 8 | u8(b, i + 1); }
quint32 le16(const QByteArray& b, qsizetype i) { return u8(b, i + 1) << 8 | u8(b, i); }
quint32 be32(const QByteArray& b, qsizetype i) { return be16(b, i) << 16 | be16(b, i + 2); }
quint32 le32(const QByteArray& b, qsizetype i) { return le16(b, i + 2) << 16 | le16(b, i); }

std::string_view bytesOf(const QByteArray& b)
{
    return {b.constData(), size_t(b.size())};
}

bool has(const QByteArray& b, qsizetype offset, const char* magic, qsizetype length)
{
    return formats::hasAt(bytesOf(b), size_t(offset), std::string_view(magic, size_t(length)));
}

// The size in a PSD, PSB, SGI or TGA header; not valid when the header fails the checks.
formats::HeaderSize headerSize(const QByteArray& head, std::string_view format)
{
    return formats::fixedHeaderSize(bytesOf(head), format).value_or(formats::HeaderSize{});
}

// `n` bytes at `offset`, fewer at the end of the device; empty when it can't seek there.
QByteArray readAt(QIODevice& device, qint64 offset, qint64 n)
{
    if (offset < 0 || n <= 0 || !device.seek(offset))
        return {};
    return device.read(n);
}

// A resolution that holds something, as whole dots per inch.
std::optional<int> wholeDpi(double perInch)
{
    if (!std::isfinite(perInch) || perInch < 0.5 || perInch > 1e6)
        return std::nullopt;
    return int(std::lround(perInch));
}

void setDpi(ImageFacts& facts, double x, double y)
{
    const auto dx = wholeDpi(x), dy = wholeDpi(y);
    if (dx && dy) {
        facts.dpiX = *dx;
        facts.dpiY = *dy;
    }
}

bool sane(const ImageFacts& f)
{
    return f.width > 0 && f.height > 0 && f.depth > 0;
}

// ---- TIFF directories (TIFF files and the Exif block of JPEG files) ---------------

class TiffDirectory {
public:
    // Reads the first directory of the TIFF structure that starts at `base`.
    TiffDirectory(QIODevice& device, qint64 base) : m_device(device), m_base(base)
    {
        const QByteArray header = readAt(device, base, 16);
        if (header.size() < 8)
            return;
        if (has(header, 0, "II", 2))
            m_little = true;
        else if (!has(header, 0, "MM", 2))
            return;
        const quint32 version = u16(header, 2);
        quint64 first = 0;
        if (version == 42 && header.size() >= 8) {
            first = u32(header, 4);
        } else if (version == 43 && header.size() >= 16 && u16(header, 4) == 8) {
            m_big = true;
            first = quint64(u32(header, 8)) | quint64(u32(header, 12)) << 32;
        } else {
            return;
        }
        const int countSize = m_big ? 8 : 2, entrySize = m_big ? 20 : 12;
        const QByteArray countBytes = readAt(device, base + qint64(first), countSize);
        if (countBytes.size() != countSize)
            return;
        const quint64 count = m_big ? (quint64(u32(countBytes, 0)) | quint64(u32(countBytes, 4)) << 32)
                                    : u16(countBytes, 0);
        if (count == 0 || count > 4096)
            return;
        const QByteArray entries = readAt(device, base + qint64(first) + countSize, qint64(count) * entrySize);
        if (entries.size() != qsizetype(count) * entrySize)
            return;
        for (quint64 i = 0; i < count; ++i) {
            const qsizetype at = qsizetype(i) * entrySize;
            Entry e;
            e.type = u16(entries, at + 2);
            e.count = m_big ? (quint64(u32(entries, at + 4)) | quint64(u32(entries, at + 8)) << 32)
                            : u32(entries, at + 4);
            e.inline_ = entries.mid(at + (m_big ? 12 : 8), m_big ? 8 : 4);
            m_entries.insert(u16(entries, at), e);
        }
        m_valid = true;
    }

    bool isValid() const { return m_valid; }

    // The `index`-th value of an integer tag.
    std::optional<quint64> number(quint16 tag, quint64 index = 0) const
    {
        const auto it = m_entries.constFind(tag);
        if (it == m_entries.constEnd() || index >= it->count)
            return std::nullopt;
        const int size = typeSize(it->type);
        if (size == 0 || it->type == 5 || it->type == 10)
            return std::nullopt;
        const QByteArray v = value(*it, index * size, size);
        if (v.size() != size)
            return std::nullopt;
        switch (it->type) {
        case 1: case 6: case 7: return u8(v, 0);
        case 3: case 8: return u16(v, 0);
        case 4: case 9: case 13: return u32(v, 0);
        case 16: case 17: case 18: return quint64(u32(v, m_little ? 0 : 4)) | quint64(u32(v, m_little ? 4 : 0)) << 32;
        default: return std::nullopt;
        }
    }

    // The first value of a rational tag (integers are taken too).
    std::optional<double> real(quint16 tag) const
    {
        const auto it = m_entries.constFind(tag);
        if (it == m_entries.constEnd() || it->count == 0)
            return std::nullopt;
        if (it->type == 5) {
            const QByteArray v = value(*it, 0, 8);
            if (v.size() != 8 || u32(v, 4) == 0)
                return std::nullopt;
            return double(u32(v, 0)) / double(u32(v, 4));
        }
        if (const auto n = number(tag))
            return double(*n);
        return std::nullopt;
    }

private:
    struct Entry {
        quint32 type = 0;
        quint64 count = 0;
        QByteArray inline_;   // the value, or the offset of the value
    };

    static int typeSize(quint32 type)
    {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;
        default: return 0;
        }
    }

    QByteArray value(const Entry& e, quint64 offset, int size) const
    {
        const quint64 total = e.count * quint64(typeSize(e.type));
        if (total <= quint64(e.inline_.size()))
            return e.inline_.mid(qsizetype(offset), size);
        const quint64 at = m_big ? (quint64(u32(e.inline_, 0)) | quint64(u32(e.inline_, 4)) << 32)
                                 : u32(e.inline_, 0);
        return readAt(m_device, m_base + qint64(at + offset), size);
    }

    quint32 u16(const QByteArray& b, qsizetype i) const { return m_little ? le16(b, i) : be16(b, i); }
    quint32 u32(const QByteArray& b, qsizetype i) const { return m_little ? le32(b, i) : be32(b, i); }

    QIODevice& m_device;
    qint64 m_base;
    bool m_little = false;
    bool m_big = false;
    bool m_valid = false;
    QHash<quint16, Entry> m_entries;
};

enum TiffTag : quint16 {
    ImageWidth = 256, ImageLength = 257, BitsPerSample = 258, Photometric = 262,
    SamplesPerPixel = 277, XResolution = 282, YResolution = 283, ResolutionUnit = 296, InkSet = 332,
    IccProfile = 34675,
};

// Resolution per inch: unit 2 is the inch, 3 the centimetre; 1 (no unit) gives an
// aspect ratio only, which says nothing about the resolution.
std::optional<std::pair<double, double>> tiffResolution(const TiffDirectory& dir)
{
    const quint64 unit = dir.number(ResolutionUnit).value_or(2);
    const auto x = dir.real(XResolution), y = dir.real(YResolution);
    if (!dir.isValid() || !x || !y || (unit != 2 && unit != 3))
        return std::nullopt;
    const double scale = unit == 3 ? 2.54 : 1.0;
    return std::make_pair(*x * scale, *y * scale);
}

std::optional<ImageFacts> tiffFacts(QIODevice& file)
{
    const TiffDirectory dir(file, 0);
    if (!dir.isValid())
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("TIFF");
    f.width = int(std::min<quint64>(dir.number(ImageWidth).value_or(0), INT_MAX));
    f.height = int(std::min<quint64>(dir.number(ImageLength).value_or(0), INT_MAX));
    const quint64 bits = dir.number(BitsPerSample).value_or(1);
    const quint64 samples = dir.number(SamplesPerPixel).value_or(1);
    const auto photometric = dir.number(Photometric);
    const quint64 kind = photometric.value_or(samples >= 3 ? 2 : 1);
    switch (kind) {
    case 0: case 1: case 4: case 32844: f.colorSpace = QStringLiteral("Gray"); break;
    case 2: case 3: case 6: f.colorSpace = QStringLiteral("RGB"); break;
    case 5:
        // Separated: CMYK unless the ink set names other inks.
        if (dir.number(InkSet).value_or(1) == 1)
            f.colorSpace = QStringLiteral("CMYK");
        break;
    case 8: case 9: case 10: f.colorSpace = QStringLiteral("Lab"); break;
    case 32845: f.colorSpace = QStringLiteral("XYZ"); break;
    default: break;
    }
    f.depth = int(std::min<quint64>(kind == 3 ? bits : bits * samples, 1024));
    if (const auto r = tiffResolution(dir))
        setDpi(f, r->first, r->second);
    return f;
}

// ---- the other formats with headers of their own ---------------------------------

// Walks a PNG file's chunks before its picture data, handing each one's type, offset and
// data length to `visit` until it returns false.
void forEachPngChunk(QIODevice& file, const std::function<bool(const QByteArray&, qint64, quint32)>& visit)
{
    qint64 at = 8;
    for (int chunks = 0; chunks < 10000; ++chunks) {
        const QByteArray head = readAt(file, at, 8);
        if (head.size() < 8)
            break;
        const QByteArray type = head.mid(4, 4);
        const quint32 length = be32(head, 0);
        if (type == "IDAT" || type == "IEND" || !visit(type, at, length))
            break;
        at += 12 + qint64(length);
    }
}

std::optional<ImageFacts> pngFacts(QIODevice& file)
{
    const QByteArray ihdr = readAt(file, 8, 25);
    if (ihdr.size() < 25 || be32(ihdr, 0) != 13 || !has(ihdr, 4, "IHDR", 4))
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("PNG");
    f.width = int(std::min<quint32>(be32(ihdr, 8), INT_MAX));
    f.height = int(std::min<quint32>(be32(ihdr, 12), INT_MAX));
    const int bits = int(u8(ihdr, 16)), type = int(u8(ihdr, 17));
    static const QHash<int, int> channels = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
    if (!channels.contains(type))
        return std::nullopt;
    f.depth = bits * channels.value(type);
    f.colorSpace = (type == 0 || type == 4) ? QStringLiteral("Gray") : QStringLiteral("RGB");
    // pHYs comes before the first IDAT; unit 1 is the metre, 0 gives an aspect ratio only.
    forEachPngChunk(file, [&](const QByteArray& type, qint64 at, quint32 length) {
        if (type != "pHYs" || length != 9)
            return true;
        const QByteArray phys = readAt(file, at + 8, 9);
        if (phys.size() == 9 && u8(phys, 8) == 1)
            setDpi(f, be32(phys, 0) * 0.0254, be32(phys, 4) * 0.0254);
        return false;
    });
    return f;
}

// Resolution from an Exif block (a TIFF structure after "Exif\0\0").
std::optional<std::pair<double, double>> exifResolution(const QByteArray& exif)
{
    QByteArray copy = exif;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return tiffResolution(TiffDirectory(buffer, 0));
}

// Walks a JPEG file's segments before its picture data, handing each one's marker code
// and data to `visit` until it returns false. Only the segments in `wanted` are read: the
// others (a print profile, say) can run to megabytes.
void forEachJpegSegment(QIODevice& file, const std::function<bool(quint32)>& wanted,
                        const std::function<bool(quint32, const QByteArray&)>& visit)
{
    const auto readFrom = [&file](std::uint64_t offset, void* buffer, qint64 size) {
        return file.seek(qint64(offset)) && file.read(static_cast<char*>(buffer), size) == size;
    };
    formats::forEachJpegSegment(readFrom, [&](const formats::JpegSegment& segment) {
        return !wanted(segment.code) || visit(segment.code, readAt(file, qint64(segment.offset), segment.length));
    });
}

std::optional<ImageFacts> jpegFacts(QIODevice& file)
{
    ImageFacts f;
    f.fileType = QStringLiteral("JPEG");
    std::optional<std::pair<double, double>> jfif, exif;
    bool frame = false;
    const auto wanted = [](quint32 code) {
        return code == 0xE0 || code == 0xE1 || formats::isJpegFrameHeader(code);
    };
    forEachJpegSegment(file, wanted, [&](quint32 code, const QByteArray& data) {
        const bool sof = formats::isJpegFrameHeader(code);
        if (code == 0xE0 && has(data, 0, "JFIF\0", 5) && data.size() >= 12) {
            const quint32 units = u8(data, 7), x = be16(data, 8), y = be16(data, 10);
            if ((units == 1 || units == 2) && x > 0 && y > 0)
                jfif = std::make_pair(x * (units == 2 ? 2.54 : 1.0), y * (units == 2 ? 2.54 : 1.0));
        } else if (code == 0xE1 && has(data, 0, "Exif\0\0", 6) && !exif) {
            exif = exifResolution(data.mid(6));
        } else if (sof && data.size() >= 6) {
            const int precision = int(u8(data, 0)), components = int(u8(data, 5));
            f.height = int(be16(data, 1));
            f.width = int(be16(data, 3));
            f.depth = precision * components;
            if (components == 1)
                f.colorSpace = QStringLiteral("Gray");
            else if (components == 3)
                f.colorSpace = QStringLiteral("RGB");
            else if (components == 4)
                f.colorSpace = QStringLiteral("CMYK");
            frame = true;
        }
        return !frame;
    });
    if (!frame)
        return std::nullopt;
    if (const auto& r = jfif ? jfif : exif)
        setDpi(f, r->first, r->second);
    return f;
}

std::optional<ImageFacts> bmpFacts(QIODevice& file)
{
    const QByteArray h = readAt(file, 0, 54);
    if (h.size() < 26)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("BMP");
    f.colorSpace = QStringLiteral("RGB");
    const quint32 headerSize = le32(h, 14);
    if (headerSize == 12) {
        f.width = int(le16(h, 18));
        f.height = int(le16(h, 20));
        f.depth = int(le16(h, 24));
        return f;
    }
    if (headerSize < 40 || h.size() < 54)
        return std::nullopt;
    f.width = std::abs(qint32(le32(h, 18)));
    f.height = std::abs(qint32(le32(h, 22)));   // negative: stored top-down
    f.depth = int(le16(h, 28));
    const qint32 x = qint32(le32(h, 38)), y = qint32(le32(h, 42));
    if (x > 0 && y > 0)
        setDpi(f, x * 0.0254, y * 0.0254);
    return f;
}

std::optional<ImageFacts> gifFacts(QIODevice& file)
{
    const QByteArray screen = readAt(file, 0, 13);
    if (screen.size() < 13)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("GIF");
    f.colorSpace = QStringLiteral("RGB");
    f.width = int(le16(screen, 6));
    f.height = int(le16(screen, 8));
    const quint32 packed = u8(screen, 10);
    // The colour table of the first image sets the bits per pixel: its own, else the global one.
    f.depth = (packed & 0x80) ? int(packed & 7) + 1 : 8;
    qint64 at = 13 + ((packed & 0x80) ? 3 * (qint64(2) << (packed & 7)) : 0);
    for (int blocks = 0; blocks < 10000; ++blocks) {
        const QByteArray kind = readAt(file, at, 1);
        if (kind.isEmpty() || u8(kind, 0) == 0x3B)
            break;
        if (u8(kind, 0) == 0x2C) {
            const QByteArray image = readAt(file, at, 10);
            if (image.size() == 10 && (u8(image, 9) & 0x80))
                f.depth = int(u8(image, 9) & 7) + 1;
            break;
        }
        if (u8(kind, 0) != 0x21)
            break;
        at += 2;   // introducer and label, then data sub-blocks up to an empty one
        for (;;) {
            const QByteArray size = readAt(file, at, 1);
            if (size.isEmpty())
                return f;
            at += 1 + u8(size, 0);
            if (u8(size, 0) == 0)
                break;
        }
    }
    return f;
}

// PSD or PSB, as `format` says.
std::optional<ImageFacts> psdFacts(QIODevice& file, std::string_view format)
{
    const QByteArray h = readAt(file, 0, 30);
    const formats::HeaderSize size = headerSize(h, format);
    if (h.size() < 30 || !size.valid)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("psd");
    const quint32 channels = be16(h, 12), bits = be16(h, 22), mode = be16(h, 24);
    f.height = int(size.height);
    f.width = int(size.width);
    switch (mode) {
    case 0: f.depth = 1; f.colorSpace = QStringLiteral("Gray"); break;
    case 2: f.depth = 8; f.colorSpace = QStringLiteral("RGB"); break;
    case 1: case 8: f.colorSpace = QStringLiteral("Gray"); break;
    case 3: f.colorSpace = QStringLiteral("RGB"); break;
    case 4: f.colorSpace = QStringLiteral("CMYK"); break;
    case 9: f.colorSpace = QStringLiteral("Lab"); break;
    default: break;
    }
    if (f.depth == 0)
        f.depth = int(std::min<quint32>(channels * bits, 1024));
    // Image resources follow the colour mode data; resource 0x03ED holds the resolution,
    // always in pixels per inch (16.16 fixed point).
    qint64 at = 26 + 4 + qint64(be32(h, 26));
    const QByteArray sectionLength = readAt(file, at, 4);
    if (sectionLength.size() < 4)
        return f;
    const qint64 end = at + 4 + qint64(be32(sectionLength, 0));
    at += 4;
    for (int blocks = 0; blocks < 10000 && at + 12 <= end; ++blocks) {
        const QByteArray block = readAt(file, at, 8);
        if (block.size() < 8 || !has(block, 0, "8BIM", 4))
            break;
        const quint32 id = be16(block, 4);
        const quint32 nameLength = u8(block, 6);
        const qint64 sizeAt = at + 6 + ((1 + nameLength + 1) & ~1u);
        const QByteArray sizeBytes = readAt(file, sizeAt, 4);
        if (sizeBytes.size() < 4)
            break;
        const quint32 size = be32(sizeBytes, 0);
        if (id == 0x03ED && size >= 16) {
            const QByteArray r = readAt(file, sizeAt + 4, 16);
            if (r.size() == 16)
                setDpi(f, be32(r, 0) / 65536.0, be32(r, 8) / 65536.0);
            break;
        }
        at = sizeAt + 4 + ((qint64(size) + 1) & ~qint64(1));
    }
    return f;
}

std::optional<ImageFacts> sgiFacts(QIODevice& file)
{
    const QByteArray h = readAt(file, 0, 12);
    const formats::HeaderSize size = headerSize(h, "SGI");
    if (!size.valid)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("SGI");
    const quint32 bytes = u8(h, 3), dimension = be16(h, 4);
    const quint32 planes = dimension < 3 ? 1 : be16(h, 10);
    f.width = int(size.width);
    f.height = dimension < 2 ? 1 : int(size.height);
    f.depth = int(bytes * 8 * planes);
    f.colorSpace = planes < 3 ? QStringLiteral("Gray") : QStringLiteral("RGB");
    return f;
}

// TGA has no signature; its header has to make sense (and the caller asks for more).
std::optional<ImageFacts> tgaFacts(const QByteArray& h)
{
    const formats::HeaderSize size = headerSize(h, "TGA");
    if (!size.valid)
        return std::nullopt;
    const quint32 type = u8(h, 2), bits = u8(h, 16);
    ImageFacts f;
    f.fileType = QStringLiteral("tga");
    f.width = int(size.width);
    f.height = int(size.height);
    f.depth = int(bits);
    f.colorSpace = (type == 3 || type == 11) ? QStringLiteral("Gray") : QStringLiteral("RGB");
    return f;
}

// ---- JPEG 2000, PICT and PDF ---------------------------------------------------

std::optional<ImageFacts> jpeg2000Facts(QIODevice& file)
{
    const auto header = formats::jpeg2000Header(bytesOf(readAt(file, 0, 64 * 1024)));
    if (!header)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("jpg2");
    f.width = int(std::min<quint32>(header->width, INT_MAX));
    f.height = int(std::min<quint32>(header->height, INT_MAX));
    const bool gray = header->colourSpace == 17 || (header->colourSpace == 0 && header->components < 3);
    f.colorSpace = gray ? QStringLiteral("Gray")
        : header->colourSpace == 12 ? QStringLiteral("CMYK") : QStringLiteral("RGB");
    f.depth = int(std::min<quint32>(header->components * std::min<quint32>(header->bits, 16), 1024));
    return f;
}

// PICT keeps its frame after a 512-byte header; its pixels are RGB.
std::optional<ImageFacts> pictFacts(const QByteArray& head)
{
    const formats::HeaderSize size = headerSize(head, "PICT");
    if (!size.valid)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("PICT");
    f.colorSpace = QStringLiteral("RGB");
    f.width = int(size.width);
    f.height = int(size.height);
    f.depth = 24;
    return f;
}

// The page as the app pictures it: rendered at 72 dpi into 32-bit pixels.
std::optional<ImageFacts> pdfFacts(const QString& path)
{
    const QSize size = firstPdfPageSize(path);
    if (!size.isValid())
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("PDF");
    f.colorSpace = QStringLiteral("RGB");
    f.width = size.width();
    f.height = size.height();
    f.depth = 32;
    return f;
}

// ---- the image-information answers -------------------------------------------------

std::function<void()>& yieldHook()
{
    static std::function<void()> hook;
    return hook;
}

// Takes the parameters one at a time, yielding after each, then answers for the first
// text value (the file's path).
QString answer(const QVariantList& parameters, QString ImageFacts::*field)
{
    QString path;
    bool havePath = false;
    for (const QVariant& value : parameters) {
        const bool integer = value.typeId() == QMetaType::Int;
        if (!integer && !havePath) {
            path = value.toString();
            havePath = true;
        }
        QCoreApplication::processEvents();
        if (yieldHook())
            yieldHook()();
    }
    if (!havePath || path.isEmpty())
        return {};
    const auto facts = readImageFacts(path);
    return facts ? (*facts).*field : QString();
}

QString firstFound(const QString& text, std::initializer_list<std::pair<const char*, const char*>> table)
{
    for (const auto& [word, shown] : table)
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return QString::fromLatin1(shown);
    return QStringLiteral("Unknown");
}

} // namespace

std::optional<ImageFacts> readImageFacts(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(1024);
    if (head.isEmpty())
        return std::nullopt;
    const std::string_view format = formats::formatFromContent(bytesOf(head));
    std::optional<ImageFacts> facts;
    if (formats::isPdf(bytesOf(head)))
        facts = pdfFacts(path);
    else if (format == "PNG")
        facts = pngFacts(file);
    else if (format == "JPEG")
        facts = jpegFacts(file);
    else if (format == "GIF")
        facts = gifFacts(file);
    else if (format == "BMP")
        facts = bmpFacts(file);
    else if (format == "TIFF")
        facts = tiffFacts(file);
    else if (format == "PSD" || format == "PSB")
        facts = psdFacts(file, format);
    else if (format == "SGI")
        facts = sgiFacts(file);
    else if (format == "JP2" || format == "J2K")
        facts = jpeg2000Facts(file);
    else if (format == "PICT")
        facts = pictFacts(head);
    else if (format.empty()) {
        // TGA: a header that makes sense, and the TGA 2.0 footer or a TGA name.
        const QByteArray footer = readAt(file, file.size() - 18, 18);
        if (formats::hasTgaFooter(bytesOf(footer))
            || formats::formatFromName(QFile::encodeName(path).toStdString()) == "TGA")
            facts = tgaFacts(head);
    }
    if (!facts || !sane(*facts))
        return std::nullopt;
    return facts;
}

QByteArray readExif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || formats::formatFromContent(bytesOf(file.peek(16))) != "JPEG")
        return {};
    QByteArray exif;
    const auto wanted = [](quint32 code) { return code == 0xE1; };
    forEachJpegSegment(file, wanted, [&exif](quint32 code, const QByteArray& data) {
        if (code == 0xE1 && has(data, 0, "Exif\0\0", 6))
            exif = data.mid(6);
        return exif.isEmpty();
    });
    if (exif.size() < 8)
        return {};
    // Orientation (0x0112) in the first directory, set to top-left.
    const bool little = has(exif, 0, "II", 2);
    if (!little && !has(exif, 0, "MM", 2))
        return {};
    const auto word = [&](qsizetype i) { return little ? le16(exif, i) : be16(exif, i); };
    const qint64 directory = little ? le32(exif, 4) : be32(exif, 4);
    if (directory < 8 || directory + 2 > exif.size())
        return exif;
    const quint32 count = word(directory);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (entry + 12 > exif.size())
            break;
        if (word(entry) == 0x0112 && word(entry + 2) == 3) {
            exif[entry + 8] = char(little ? 1 : 0);
            exif[entry + 9] = char(little ? 0 : 1);
        }
    }
    return exif;
}

bool embedsColourProfile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::string_view format = formats::formatFromContent(bytesOf(file.peek(1024)));
    bool found = false;
    if (format == "JPEG") {
        const auto app2 = [](quint32 code) { return code == 0xE2; };
        forEachJpegSegment(file, app2, [&found](quint32, const QByteArray& data) {
            found = has(data, 0, "ICC_PROFILE\0", 12);
            return !found;
        });
    } else if (format == "PNG") {
        forEachPngChunk(file, [&found](const QByteArray& type, qint64, quint32) {
            found = type == "iCCP";
            return !found;
        });
    } else if (format == "TIFF") {
        found = TiffDirectory(file, 0).number(IccProfile).has_value();
    }
    return found;
}

QString ImageInfoCS(const QVariantList& parameters)
{
    return answer(parameters, &ImageFacts::colorSpace);
}

QString ImageInfoFT(const QVariantList& parameters)
{
    return answer(parameters, &ImageFacts::fileType);
}

QString colorSpaceScan(const QString& text)
{
    return firstFound(text, {{"RGB", "RGB"}, {"CMYK", "CMYK"}, {"XYZ", "XYZ"}, {"Gray", "Gray"}, {"Lab", "Lab"}});
}

QString fileTypeScan(const QString& text)
{
    return firstFound(text, {{"JPEG", "JPEG"}, {"PNG", "PNG"}, {"jpg2", "JPEG2"}, {"TIF", "TIFF"}, {"BMP", "BMP"},
                             {"tga", "TGA"}, {"psd", "PSD"}, {"GIF", "GIF"}, {"PDF", "PDF"}});
}

QString colorCountName(int depth)
{
    switch (depth) {
    case 1: return QStringLiteral("2 colors");
    case 2: return QStringLiteral("4 colors");
    case 4: return QStringLiteral("16 colors");
    case 8: return QStringLiteral("256 colors");
    case 16: return QStringLiteral("Thousands of colors");
    case 24: return QStringLiteral("Millions of colors");
    case 32: return QStringLiteral("Millions of colors+");
    default: return {};
    }
}

void setImageInfoYieldHookForTesting(std::function<void()> hook)
{
    yieldHook() = std::move(hook);
}

} // namespace platform
