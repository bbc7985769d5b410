#include "platform/ImageInfo.h"

#include "platform/ImageFormats.h"
#include "platform/FileBytes.h"
#include "platform/PictureData.h"
#include "platform/Pictures.h"
#include "platform/PixelThreads.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cmath>
#include <memory>

namespace platform {

namespace {

// ---- bytes -----------------------------------------------------------------------

using formats::be16At;
using formats::be32At;
using formats::byteAt;
using formats::le16At;
using formats::le32At;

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

// `n` bytes at `offset` of the file, fewer at its end; empty past it, or when the read
// fails (the file says why).
QByteArray readAt(FileBytes& file, qint64 offset, qint64 n)
{
    if (offset < 0 || n <= 0 || quint64(offset) >= file.size())
        return {};
    QByteArray bytes(qsizetype(std::min(quint64(n), file.size() - quint64(offset))), Qt::Uninitialized);
    return file.readAt(quint64(offset), bytes.data(), quint64(bytes.size())) ? bytes : QByteArray();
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
    // Reads the first directory of the TIFF structure in the file, or in `data`; either
    // must outlive it.
    explicit TiffDirectory(FileBytes& file) : TiffDirectory(file.reader(), file.size()) {}
    explicit TiffDirectory(std::string_view data) : TiffDirectory(formats::memoryReader(data), data.size()) {}

    bool isValid() const { return m_first.has_value(); }

    // The `index`-th value of an integer tag.
    std::optional<quint64> number(quint16 tag, quint64 index = 0) const
    {
        const formats::TiffEntry* entry = find(tag);
        if (!entry || index >= entry->count)
            return std::nullopt;
        const int size = typeSize(entry->type);
        if (size == 0 || entry->type == 5 || entry->type == 10)
            return std::nullopt;
        const QByteArray v = value(*entry, index * size, size);
        if (v.size() != size)
            return std::nullopt;
        switch (entry->type) {
        case 1: case 3: case 4: case 6: case 7: case 8: case 9: case 13: case 16: case 17: case 18:
            return m_first->number(v, 0, size_t(size));
        default: return std::nullopt;
        }
    }

    // The first value of a rational tag (integers are taken too).
    std::optional<double> real(quint16 tag) const
    {
        const formats::TiffEntry* entry = find(tag);
        if (!entry || entry->count == 0)
            return std::nullopt;
        if (entry->type == 5) {
            const QByteArray v = value(*entry, 0, 8);
            if (v.size() != 8 || m_first->number(v, 4, 4) == 0)
                return std::nullopt;
            return double(m_first->number(v, 0, 4)) / double(m_first->number(v, 4, 4));
        }
        if (const auto n = number(tag))
            return double(*n);
        return std::nullopt;
    }

    // The first `size` bytes of a tag's values (an embedded profile's header); empty where
    // it holds fewer.
    QByteArray leading(quint16 tag, int size) const
    {
        const formats::TiffEntry* entry = find(tag);
        if (!entry || entry->count * quint64(typeSize(entry->type)) < quint64(size))
            return {};
        return value(*entry, 0, size);
    }

private:
    using ReadAt = std::function<bool(quint64, void*, quint64)>;
    TiffDirectory(ReadAt readAt, quint64 size)
        : m_readAt(std::move(readAt)), m_first(formats::firstTiffDirectory(m_readAt, size))
    {
    }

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

    // The last entry of a tag that is repeated.
    const formats::TiffEntry* find(quint16 tag) const
    {
        if (!m_first)
            return nullptr;
        const auto& entries = m_first->entries;
        const auto it = std::find_if(entries.rbegin(), entries.rend(),
                                     [tag](const formats::TiffEntry& entry) { return entry.tag == tag; });
        return it == entries.rend() ? nullptr : &*it;
    }

    QByteArray value(const formats::TiffEntry& e, quint64 offset, int size) const
    {
        const quint64 total = e.count * quint64(typeSize(e.type));
        const int fieldSize = m_first->big ? 8 : 4;
        if (total <= quint64(fieldSize))
            return QByteArray(reinterpret_cast<const char*>(e.field.data()), fieldSize).mid(qsizetype(offset), size);
        QByteArray bytes(size, Qt::Uninitialized);
        return m_readAt(m_first->valueOffset(e) + offset, bytes.data(), quint64(size)) ? bytes : QByteArray();
    }

    ReadAt m_readAt;
    std::optional<formats::TiffDirectory> m_first;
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

std::optional<ImageFacts> tiffFacts(FileBytes& file)
{
    const TiffDirectory dir(file);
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

// The colour samples of a colour space the facts name: 1 for grey, 3 for RGB, 4 for CMYK;
// 0 for the others.
int colourSamples(const QString& space)
{
    return space == QLatin1String("Gray") ? 1 : space == QLatin1String("RGB") ? 3 : space == QLatin1String("CMYK") ? 4 : 0;
}

// ---- the other formats with headers of their own ---------------------------------

std::optional<ImageFacts> pngFacts(FileBytes& file)
{
    const QByteArray ihdr = readAt(file, 8, 25);
    if (ihdr.size() < 25 || be32At(ihdr, 0) != 13 || !has(ihdr, 4, "IHDR", 4))
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("PNG");
    f.width = int(std::min<quint32>(be32At(ihdr, 8), INT_MAX));
    f.height = int(std::min<quint32>(be32At(ihdr, 12), INT_MAX));
    const int bits = int(byteAt(ihdr, 16)), type = int(byteAt(ihdr, 17));
    static const QHash<int, int> channels = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
    if (!channels.contains(type))
        return std::nullopt;
    f.depth = bits * channels.value(type);
    f.colorSpace = (type == 0 || type == 4) ? QStringLiteral("Gray") : QStringLiteral("RGB");
    // pHYs comes before the first IDAT; unit 1 is the metre, 0 gives an aspect ratio only.
    formats::forEachPngChunk(file.reader(), [&](std::string_view type, quint64 at, quint32 length) {
        if (type != "pHYs" || length != 9)
            return true;
        const QByteArray phys = readAt(file, qint64(at) + 8, 9);
        if (phys.size() == 9 && byteAt(phys, 8) == 1)
            setDpi(f, be32At(phys, 0) * 0.0254, be32At(phys, 4) * 0.0254);
        return false;
    });
    return f;
}

// Resolution from an Exif block (a TIFF structure after "Exif\0\0").
std::optional<std::pair<double, double>> exifResolution(const QByteArray& exif)
{
    return tiffResolution(TiffDirectory(bytesOf(exif)));
}

// Walks a JPEG file's segments before its picture data, handing each one's marker code
// and data to `visit` until it returns false. Only the segments in `wanted` are read: the
// others (a print profile, say) can run to megabytes.
void forEachJpegSegment(FileBytes& file, const std::function<bool(quint32)>& wanted,
                        const std::function<bool(quint32, const QByteArray&)>& visit)
{
    formats::forEachJpegSegment(file.reader(), file.size(), [&](const formats::JpegSegment& segment) {
        return !wanted(segment.code) || visit(segment.code, readAt(file, qint64(segment.offset), segment.length));
    });
}

std::optional<ImageFacts> jpegFacts(FileBytes& file)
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
            const quint32 units = byteAt(data, 7), x = be16At(data, 8), y = be16At(data, 10);
            if ((units == 1 || units == 2) && x > 0 && y > 0)
                jfif = std::make_pair(x * (units == 2 ? 2.54 : 1.0), y * (units == 2 ? 2.54 : 1.0));
        } else if (code == 0xE1 && has(data, 0, "Exif\0\0", 6) && !exif) {
            exif = exifResolution(data.mid(6));
        } else if (sof && data.size() >= 6) {
            const int precision = int(byteAt(data, 0)), components = int(byteAt(data, 5));
            f.height = int(be16At(data, 1));
            f.width = int(be16At(data, 3));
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

std::optional<ImageFacts> bmpFacts(FileBytes& file)
{
    const QByteArray h = readAt(file, 0, 54);
    if (h.size() < 26)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("BMP");
    f.colorSpace = QStringLiteral("RGB");
    const quint32 headerSize = le32At(h, 14);
    if (headerSize == 12) {
        f.width = int(le16At(h, 18));
        f.height = int(le16At(h, 20));
        f.depth = int(le16At(h, 24));
        return f;
    }
    if (headerSize < 40 || h.size() < 54)
        return std::nullopt;
    // Negative: stored top-down. In 64 bits: the smallest 32-bit number has no 32-bit negation.
    f.width = int(std::min<qint64>(std::abs(qint64(qint32(le32At(h, 18)))), INT_MAX));
    f.height = int(std::min<qint64>(std::abs(qint64(qint32(le32At(h, 22)))), INT_MAX));
    f.depth = int(le16At(h, 28));
    const qint32 x = qint32(le32At(h, 38)), y = qint32(le32At(h, 42));
    if (x > 0 && y > 0)
        setDpi(f, x * 0.0254, y * 0.0254);
    return f;
}

std::optional<ImageFacts> gifFacts(FileBytes& file)
{
    const QByteArray screen = readAt(file, 0, 13);
    if (screen.size() < 13)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("GIF");
    f.colorSpace = QStringLiteral("RGB");
    f.width = int(le16At(screen, 6));
    f.height = int(le16At(screen, 8));
    const quint32 packed = byteAt(screen, 10);
    // The colour table of the first image sets the bits per pixel: its own, else the global one.
    f.depth = (packed & 0x80) ? int(packed & 7) + 1 : 8;
    qint64 at = 13 + ((packed & 0x80) ? 3 * (qint64(2) << (packed & 7)) : 0);
    for (int blocks = 0; blocks < 10000; ++blocks) {
        const QByteArray kind = readAt(file, at, 1);
        if (kind.isEmpty() || byteAt(kind, 0) == 0x3B)
            break;
        if (byteAt(kind, 0) == 0x2C) {
            const QByteArray image = readAt(file, at, 10);
            if (image.size() == 10 && (byteAt(image, 9) & 0x80))
                f.depth = int(byteAt(image, 9) & 7) + 1;
            break;
        }
        if (byteAt(kind, 0) != 0x21)
            break;
        at += 2;   // introducer and label, then data sub-blocks up to an empty one
        for (;;) {
            const QByteArray size = readAt(file, at, 1);
            if (size.isEmpty())
                return f;
            at += 1 + byteAt(size, 0);
            if (byteAt(size, 0) == 0)
                break;
        }
    }
    return f;
}

// PSD or PSB, as `format` says.
std::optional<ImageFacts> psdFacts(FileBytes& file, std::string_view format)
{
    const QByteArray h = readAt(file, 0, 30);
    const formats::HeaderSize size = headerSize(h, format);
    if (h.size() < 30 || !size.valid)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("psd");
    const quint32 channels = be16At(h, 12), bits = be16At(h, 22), mode = be16At(h, 24);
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
    qint64 at = 26 + 4 + qint64(be32At(h, 26));
    const QByteArray sectionLength = readAt(file, at, 4);
    if (sectionLength.size() < 4)
        return f;
    const qint64 end = at + 4 + qint64(be32At(sectionLength, 0));
    at += 4;
    for (int blocks = 0; blocks < 10000 && at + 12 <= end; ++blocks) {
        const QByteArray block = readAt(file, at, 8);
        if (block.size() < 8 || !has(block, 0, "8BIM", 4))
            break;
        const quint32 id = be16At(block, 4);
        const quint32 nameLength = byteAt(block, 6);
        const qint64 sizeAt = at + 6 + ((1 + nameLength + 1) & ~1u);
        const QByteArray sizeBytes = readAt(file, sizeAt, 4);
        if (sizeBytes.size() < 4)
            break;
        const quint32 size = be32At(sizeBytes, 0);
        if (id == 0x03ED && size >= 16) {
            const QByteArray r = readAt(file, sizeAt + 4, 16);
            if (r.size() == 16)
                setDpi(f, be32At(r, 0) / 65536.0, be32At(r, 8) / 65536.0);
            break;
        }
        at = sizeAt + 4 + ((qint64(size) + 1) & ~qint64(1));
    }
    return f;
}

std::optional<ImageFacts> sgiFacts(FileBytes& file)
{
    const QByteArray h = readAt(file, 0, 12);
    const formats::HeaderSize size = headerSize(h, "SGI");
    if (!size.valid)
        return std::nullopt;
    ImageFacts f;
    f.fileType = QStringLiteral("SGI");
    const quint32 bytes = byteAt(h, 3), dimension = be16At(h, 4);
    const quint32 planes = dimension < 3 ? 1 : be16At(h, 10);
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
    const quint32 type = byteAt(h, 2), bits = byteAt(h, 16);
    ImageFacts f;
    f.fileType = QStringLiteral("tga");
    f.width = int(size.width);
    f.height = int(size.height);
    f.depth = int(bits);
    f.colorSpace = (type == 3 || type == 11) ? QStringLiteral("Gray") : QStringLiteral("RGB");
    return f;
}

// ---- JPEG 2000, PICT and PDF ---------------------------------------------------

std::optional<ImageFacts> jpeg2000Facts(FileBytes& file)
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
    const QSize size = findPictureSize(path);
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

namespace {

// The facts of the file at `path`, as readImageFacts gives them. On the window's thread
// (`window`), within the reads it makes of a file (FileBytes.h): where they do not hold the
// facts, and for a PDF (poppler may read the whole file), `left` is set and nothing given.
std::optional<ImageFacts> factsOf(const QString& path, QString* why, bool window, bool* left)
{
    if (why)
        why->clear();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    FileBytes file(path);
    const QByteArray head = readAt(file, 0, 1024);
    if (head.isEmpty()) {
        if (why)
            *why = file.failure();
        return std::nullopt;
    }
    if (window)
        file.limitToWindow();
    const std::string_view format = formats::formatFromContent(bytesOf(head));
    std::optional<ImageFacts> facts;
    if (formats::isPdf(bytesOf(head)))
        facts = window ? std::nullopt : pdfFacts(path);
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
        const QByteArray footer = readAt(file, qint64(file.size()) - 18, 18);
        if (formats::hasTgaFooter(bytesOf(footer))
            || formats::formatFromName(QFile::encodeName(path).toStdString()) == "TGA")
            facts = tgaFacts(head);
    }
    if (window && (file.pastWindow() || formats::isPdf(bytesOf(head)))) {
        *left = true;
        return std::nullopt;
    }
    if (why)
        *why = file.failure();
    if (!facts || !sane(*facts) || !file.failure().isEmpty())
        return std::nullopt;
    return facts;
}

// Get Info's read that goes on on another thread, while its answer is awaited: stopped
// when a newer read takes its place, when Get Info lets it go, and as the application ends.
std::shared_ptr<std::atomic<bool>> factsStop;

void stopFactsRead()
{
    if (factsStop)
        *factsStop = true;
    factsStop.reset();
}

std::function<void(const QString&)>& factsReadHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

int factsTimeLimitMs = DefaultTimeLimitMs;

// Reads of facts the window's thread leaves to another: never ahead of painting
// (PixelThreads.h). The application stops them and waits for them as it ends, within
// PixelThreads::EndWaitMs.
PixelThreads& factsReads()
{
    static PixelThreads* threads = [] {
        qAddPostRoutine([] {
            stopFactsRead();
            factsReads().waitAtEnd();
        });
        return new PixelThreads;
    }();
    return *threads;
}

} // namespace

std::optional<ImageFacts> readImageFacts(const QString& path, QString* why)
{
    return factsOf(path, why, false, nullptr);
}

void startImageFactsRead(const QString& path, std::function<void(const std::optional<ImageFacts>&, bool)> answered)
{
    stopFactsRead();
    bool left = false;
    const auto facts = factsOf(path, nullptr, true, &left);
    if (!left)
        return answered(facts, false);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    factsStop = stop;
    factsReads().start([path, stop, answered = std::move(answered), hook = factsReadHook(),
                        limitMs = factsTimeLimitMs] {
        if (hook)
            hook(path);
        const ThreadRunLimits within({limitMs, stop.get()});
        const auto facts = factsOf(path, nullptr, false, nullptr);
        // Reads cut off by the time limit leave no facts, and say nothing of the file.
        const bool late = !facts && threadRunLimits().expired();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [stop, answered, facts, late] {
            // Stopped meanwhile: nobody waits for it any more.
            if (*stop)
                return;
            if (factsStop == stop)
                factsStop.reset();
            answered(facts, late);
        }, Qt::QueuedConnection);
    });
}

void stopImageFactsRead()
{
    stopFactsRead();
}

QByteArray readExif(const QString& path, QString* why)
{
    FileBytes file(path);
    const auto failed = [&file, why] {
        if (why)
            *why = file.failure();
        return !file.failure().isEmpty();
    };
    if (formats::formatFromContent(bytesOf(readAt(file, 0, 16))) != "JPEG") {
        failed();
        return {};
    }
    QByteArray exif;
    const auto wanted = [](quint32 code) { return code == 0xE1; };
    forEachJpegSegment(file, wanted, [&exif](quint32 code, const QByteArray& data) {
        if (code == 0xE1 && has(data, 0, "Exif\0\0", 6))
            exif = data.mid(6);
        return exif.isEmpty();
    });
    if (failed() || exif.size() < 8 || (!has(exif, 0, "II", 2) && !has(exif, 0, "MM", 2)))
        return {};
    // Orientation (0x0112) in the first directory, set to top-left: in every entry that
    // lies whole in the block, even where the directory is cut short, since Qt turns the
    // pixels by such an entry.
    const QByteArray block = exif;
    const bool little = has(block, 0, "II", 2);
    const auto number = [&block, little](quint64 at, size_t size) {
        return formats::numberAt(bytesOf(block), size_t(at), size, little);
    };
    const quint64 directory = number(4, 4);
    for (quint64 i = 0, count = number(directory, 2); i < count; ++i) {
        const quint64 entry = directory + 2 + 12 * i;
        if (entry + 12 > quint64(block.size()))
            break;
        if (number(entry, 2) == 0x0112 && number(entry + 2, 2) == 3) {
            exif[qsizetype(entry) + 8] = char(little ? 1 : 0);
            exif[qsizetype(entry) + 9] = char(little ? 0 : 1);
        }
    }
    return exif;
}

int pictureColourSamples(const QString& path)
{
    const auto facts = factsOf(path, nullptr, false, nullptr);
    const int samples = facts ? colourSamples(facts->colorSpace) : 0;
    return samples > 0 ? samples : 3;
}

bool embedsColourProfile(const QString& path, QString* why)
{
    FileBytes file(path);
    const std::string_view format = formats::formatFromContent(bytesOf(readAt(file, 0, 1024)));
    bool found = false;
    if (format == "JPEG") {
        // The profile's header is in its first segment; the frame header tells the samples.
        QByteArray profile;
        int samples = 0;
        const auto wanted = [&profile](quint32 code) {
            return (code == 0xE2 && profile.isEmpty()) || formats::isJpegFrameHeader(code);
        };
        forEachJpegSegment(file, wanted, [&](quint32 code, const QByteArray& data) {
            if (code == 0xE2 && has(data, 0, "ICC_PROFILE\0", 12) && byteAt(data, 12) == 1)
                profile = data.mid(14);
            else if (formats::isJpegFrameHeader(code))
                samples = int(byteAt(data, 5));
            return true;
        });
        found = !profile.isEmpty() && formats::iccDescribes(bytesOf(profile), samples);
    } else if (format == "PNG") {
        formats::forEachPngChunk(file.reader(), [&found](std::string_view type, quint64, quint32) {
            found = type == "iCCP";
            return !found;
        });
    } else if (format == "TIFF") {
        // The profile's data colour space is in its header; the first page's photometric
        // tells the samples.
        const auto facts = tiffFacts(file);
        found = facts && formats::iccDescribes(bytesOf(TiffDirectory(file).leading(IccProfile, 20)),
                                               colourSamples(facts->colorSpace));
    }
    if (why)
        *why = file.failure();
    return found && file.failure().isEmpty();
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

void setImageFactsReadHookForTesting(std::function<void(const QString&)> hook)
{
    factsReadHook() = std::move(hook);
}

void setImageFactsTimeLimitForTesting(int limitMs)
{
    factsTimeLimitMs = limitMs > 0 ? limitMs : DefaultTimeLimitMs;
}

bool waitForImageFactsReadsForTesting(int timeoutMs)
{
    return factsReads().waitForDone(timeoutMs);
}

} // namespace platform
