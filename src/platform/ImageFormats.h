#pragma once
// What Tessarin knows of picture file formats without decoding them: the signatures at
// the start of a file, the names' suffixes, and the fixed headers that hold a picture's
// size. Plain C++, so that the command-line tools share it without Qt.
//
// Formats go by ImageMagick's coder names ("PNG", "JPEG", "TGA", ...); "" is none.

#include "platform/PictureData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::formats {

// Whether `bytes` holds `magic` at `offset`.
inline bool hasAt(std::string_view bytes, std::size_t offset, std::string_view magic)
{
    return bytes.size() >= offset + magic.size() && bytes.compare(offset, magic.size(), magic) == 0;
}

// Readers accept a PDF header anywhere in the first kilobyte.
inline bool isPdf(std::string_view head)
{
    return head.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

// The format named by a file's first bytes (its first kilobyte is plenty); "" when they name
// none. TGA has no signature, and ICO/CUR only a weak one: see the functions below.
inline std::string_view formatFromContent(std::string_view head)
{
    using namespace std::string_view_literals;
    if (hasAt(head, 0, "\x89PNG\r\n\x1a\n"sv)) return "PNG";
    if (hasAt(head, 0, "\xff\xd8\xff"sv)) return "JPEG";
    if (hasAt(head, 0, "GIF87a"sv) || hasAt(head, 0, "GIF89a"sv)) return "GIF";
    // The smallest BMP header: 14 bytes of file header and a 12-byte core header.
    if (hasAt(head, 0, "BM"sv) && head.size() >= 26) return "BMP";
    if (hasAt(head, 0, "II*\0"sv) || hasAt(head, 0, "MM\0*"sv) || hasAt(head, 0, "II+\0"sv)
        || hasAt(head, 0, "MM\0+"sv))
        return "TIFF";
    if (hasAt(head, 0, "RIFF"sv) && hasAt(head, 8, "WEBP"sv)) return "WEBP";
    if (hasAt(head, 0, "8BPS\0\x01"sv)) return "PSD";
    if (hasAt(head, 0, "8BPS\0\x02"sv)) return "PSB";
    if (hasAt(head, 0, "\x01\xda"sv)) return "SGI";
    if (hasAt(head, 0, "\0\0\0\x0cjP  \r\n\x87\n"sv)) return "JP2";
    if (hasAt(head, 0, "\xff\x4f\xff\x51"sv)) return "J2K";
    // PICT: a 512-byte application header, then size and frame, then the version opcode.
    if (hasAt(head, 522, "\0\x11\x02\xff"sv) || hasAt(head, 522, "\x11\x01"sv)) return "PICT";
    return {};
}

// ICO or CUR: reserved 0, type 1 or 2, at least one image. Other data can start so too,
// so the app goes by the name for these; "" when the bytes don't fit.
inline std::string_view iconFormatFromContent(std::string_view head)
{
    if (head.size() >= 22 && hasAt(head, 0, std::string_view("\0\0", 2)) && (head[2] == 1 || head[2] == 2)
        && head[3] == 0 && (head[4] != 0 || head[5] != 0))
        return head[2] == 1 ? "ICO" : "CUR";
    return {};
}

// The format a file's name suggests by its suffix (letter case ignored); "" for none.
inline std::string_view formatFromName(std::string_view path)
{
    static constexpr std::pair<std::string_view, std::string_view> bySuffix[] = {
        {"png", "PNG"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"jpe", "JPEG"}, {"jfif", "JPEG"},
        {"gif", "GIF"}, {"bmp", "BMP"}, {"dib", "BMP"}, {"tif", "TIFF"}, {"tiff", "TIFF"},
        {"webp", "WEBP"}, {"ico", "ICO"}, {"cur", "CUR"}, {"heic", "HEIC"}, {"heif", "HEIC"},
        {"tga", "TGA"}, {"targa", "TGA"}, {"icb", "TGA"}, {"vda", "TGA"}, {"vst", "TGA"},
        {"psd", "PSD"}, {"psb", "PSB"}, {"sgi", "SGI"}, {"rgb", "SGI"}, {"rgba", "SGI"},
        {"bw", "SGI"}, {"jp2", "JP2"}, {"jpx", "JP2"}, {"jpf", "JP2"}, {"j2k", "J2K"},
        {"j2c", "J2K"}, {"jpc", "J2K"}, {"pict", "PICT"}, {"pct", "PICT"}, {"pic", "PICT"},
        {"pcx", "PCX"},
    };
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view suffix = name.substr(dot + 1);
    const auto sameLetter = [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == lower;
    };
    for (const auto& [known, format] : bySuffix)
        if (std::equal(suffix.begin(), suffix.end(), known.begin(), known.end(), sameLetter))
            return format;
    return {};
}

// The TGA 2.0 footer, the one mark a TGA file may carry: `tail` is the file's last 18 bytes.
inline bool hasTgaFooter(std::string_view tail)
{
    return tail == std::string_view("TRUEVISION-XFILE.\0", 18);
}

// The pixel size in the fixed header of a PSD, PSB, SGI, TGA, JPEG 2000 or PICT file.
struct HeaderSize {
    bool valid = false;   // the header passes the checks ImageMagick's reader makes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the header of a JPEG 2000 file (JP2 boxes or a bare codestream) says.
struct Jpeg2000Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    std::uint32_t bits = 0;          // per component
    std::uint32_t colourSpace = 0;   // the JP2 colour box's enumerated space (16 sRGB, 17 grey, 12 CMYK); 0 unknown
};

// Reads the image header box (JP2) or the SIZ marker (J2K) in `head`, which should hold
// the file's first 64 KiB: writers put the header right after the file type box.
inline std::optional<Jpeg2000Header> jpeg2000Header(std::string_view head)
{
    const auto sane = [](const Jpeg2000Header& h) {
        return h.width >= 1 && h.height >= 1 && h.components >= 1 && h.components <= 16384 && h.bits >= 1
            && h.bits <= 38;
    };
    using namespace std::string_view_literals;
    if (hasAt(head, 0, "\xff\x4f\xff\x51"sv)) {
        if (head.size() < 43)
            return std::nullopt;
        Jpeg2000Header h;
        const std::uint32_t right = be32At(head, 8), bottom = be32At(head, 12);
        const std::uint32_t left = be32At(head, 16), top = be32At(head, 20);
        if (right <= left || bottom <= top)
            return std::nullopt;
        h.width = right - left;
        h.height = bottom - top;
        h.components = be16At(head, 40);
        h.bits = (byteAt(head, 42) & 0x7f) + 1;
        if (!sane(h))
            return std::nullopt;
        return h;
    }
    // Boxes: a 32-bit length (1: a 64-bit one follows the type; 0: to the end), a type.
    const auto findBox = [&](std::size_t from, std::size_t to, std::string_view type)
        -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t at = from; at + 8 <= to;) {
            std::uint64_t length = be32At(head, at);
            std::size_t content = at + 8;
            if (length == 1) {
                if (at + 16 > to)
                    return std::nullopt;
                length = std::uint64_t(be32At(head, at + 8)) << 32 | be32At(head, at + 12);
                content = at + 16;
            } else if (length == 0) {
                length = to - at;
            }
            if (length < content - at)
                return std::nullopt;
            const std::size_t end = length > to - at ? to : at + std::size_t(length);
            if (head.compare(at + 4, 4, type) == 0)
                return std::pair{content, end};
            if (length > to - at)
                return std::nullopt;
            at = end;
        }
        return std::nullopt;
    };
    if (!hasAt(head, 0, "\0\0\0\x0cjP  \r\n\x87\n"sv))
        return std::nullopt;
    const auto jp2h = findBox(12, head.size(), "jp2h");
    if (!jp2h)
        return std::nullopt;
    const auto ihdr = findBox(jp2h->first, jp2h->second, "ihdr");
    if (!ihdr || ihdr->second - ihdr->first < 14)
        return std::nullopt;
    Jpeg2000Header h;
    h.height = be32At(head, ihdr->first);
    h.width = be32At(head, ihdr->first + 4);
    h.components = be16At(head, ihdr->first + 8);
    h.bits = (byteAt(head, ihdr->first + 10) & 0x7f) + 1;
    if (const auto colr = findBox(jp2h->first, jp2h->second, "colr");
        colr && colr->second - colr->first >= 7 && byteAt(head, colr->first) == 1)
        h.colourSpace = be32At(head, colr->first + 3);
    if (!sane(h))
        return std::nullopt;
    return h;
}

// The size in the header at the start of `head` for the formats that keep it at known
// places; pinging these through Magick++ would load the whole file (PSD files run to
// hundreds of megabytes). Nothing: `format` has no such header.
inline std::optional<HeaderSize> fixedHeaderSize(std::string_view head, std::string_view format)
{
    const auto checked = [](bool valid, std::uint32_t width, std::uint32_t height) {
        return valid ? HeaderSize{true, width, height} : HeaderSize{};
    };
    if (format == "PSD" || format == "PSB") {
        if (head.size() < 26)
            return HeaderSize{};
        const std::uint32_t channels = be16At(head, 12), rows = be32At(head, 14), columns = be32At(head, 18);
        const std::uint32_t depth = be16At(head, 22);
        const std::uint32_t limit = format == "PSD" ? 30000 : 300000;
        return checked(channels >= 1 && channels <= 56 && rows >= 1 && columns >= 1 && rows <= limit
                           && columns <= limit && (depth == 1 || depth == 8 || depth == 16 || depth == 32),
                       columns, rows);
    }
    if (format == "SGI") {
        if (head.size() < 12)
            return HeaderSize{};
        const std::uint32_t storage = byteAt(head, 2), bytesPerChannel = byteAt(head, 3), dimension = be16At(head, 4);
        const std::uint32_t columns = be16At(head, 6), rows = be16At(head, 8);
        return checked(storage <= 1 && bytesPerChannel >= 1 && bytesPerChannel <= 2 && dimension >= 1
                           && dimension <= 3 && columns >= 1 && rows >= 1,
                       columns, rows);
    }
    if (format == "TGA") {
        if (head.size() < 18)
            return HeaderSize{};
        const std::uint32_t mapType = byteAt(head, 1), type = byteAt(head, 2), bits = byteAt(head, 16);
        const std::uint32_t columns = le16At(head, 12), rows = le16At(head, 14);
        const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        return checked(mapType <= 1 && knownType && columns >= 1 && rows >= 1
                           && (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32),
                       columns, rows);
    }
    if (format == "JP2" || format == "J2K") {
        const auto header = jpeg2000Header(head);
        return header ? HeaderSize{true, header->width, header->height} : HeaderSize{};
    }
    if (format == "PICT") {
        // The picture frame after the 512-byte application header: top, left, bottom, right.
        if (head.size() < 522)
            return HeaderSize{};
        const auto s16 = [&](std::size_t i) { return std::int32_t(std::int16_t(std::uint16_t(be16At(head, i)))); };
        const std::int32_t width = s16(520) - s16(516), height = s16(518) - s16(514);
        return checked(width >= 1 && height >= 1, std::uint32_t(width), std::uint32_t(height));
    }
    return std::nullopt;
}

// The size a PNG file's first chunk (IHDR, right after the signature) states.
inline HeaderSize pngHeaderSize(std::string_view head)
{
    if (head.size() < 24 || !hasAt(head, 12, "IHDR"))
        return HeaderSize{};
    const std::uint32_t columns = be32At(head, 16), rows = be32At(head, 20);
    return columns >= 1 && rows >= 1 ? HeaderSize{true, columns, rows} : HeaderSize{};
}

} // namespace platform::formats
