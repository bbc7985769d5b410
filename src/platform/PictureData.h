#pragma once
// What a picture file's header promises against what the file holds: the rows of an
// uncompressed BMP, a GIF's frames and the blocks that carry them. Some decoders (Qt's
// BMP and GIF readers) report success for a file that ends early and leave the rest of
// the picture as memory held it; these checks come first. Also where a TIFF's pages and a
// JPEG's segments lie, found without loading the file. Plain C++, shared with the tools.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform::formats {

namespace detail {
inline std::uint32_t byteAt(std::string_view data, std::size_t i)
{
    return static_cast<unsigned char>(data[i]);
}
inline std::uint32_t le16At(std::string_view data, std::size_t i)
{
    return byteAt(data, i) | byteAt(data, i + 1) << 8;
}
inline std::uint32_t le32At(std::string_view data, std::size_t i)
{
    return le16At(data, i) | le16At(data, i + 2) << 16;
}
} // namespace detail

// Whether a BMP file of `fileSize` bytes, starting with `head`, holds all the rows its
// header promises. Nothing when its rows are compressed (run lengths, JPEG, PNG): then
// only a decoder that checks them can tell.
inline std::optional<bool> bmpHoldsItsRows(std::string_view head, std::uint64_t fileSize)
{
    using namespace detail;
    if (head.size() < 26)
        return false;
    const std::uint64_t start = le32At(head, 10);
    const std::uint32_t headerSize = le32At(head, 14);
    std::uint64_t width = 0, height = 0, bits = 0;
    if (headerSize == 12) {   // OS/2 core header: never compressed
        width = le16At(head, 18);
        height = le16At(head, 20);
        bits = le16At(head, 24);
    } else {
        if (head.size() < 34)
            return false;
        const std::uint32_t compression = le32At(head, 30);
        if (compression != 0 && compression != 3 && compression != 6)   // RGB, BITFIELDS, ALPHABITFIELDS
            return std::nullopt;
        const std::int64_t columns = std::int32_t(le32At(head, 18)), rows = std::int32_t(le32At(head, 22));
        width = std::uint64_t(std::max<std::int64_t>(columns, 0));
        height = std::uint64_t(rows < 0 ? -rows : rows);
        bits = le16At(head, 28);
    }
    const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
    return start + rowBytes * height <= fileSize;
}

// A GIF's frames as its decoders will take them.
struct GifFrames {
    bool frame = false;      // at least one frame whose data is all in the file
    bool complete = false;   // every block the file starts ends in it
    // The logical screen grown to hold the largest frame: a decoder may allocate a frame
    // of its own size, whatever the screen says.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Walks a GIF file's blocks to its trailer (or to the first byte that starts no block).
inline GifFrames gifFrames(std::string_view data)
{
    using namespace detail;
    GifFrames gif;
    if (data.size() < 13)
        return gif;
    gif.width = le16At(data, 6);
    gif.height = le16At(data, 8);
    const auto colourTable = [](std::uint32_t flags) {
        return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : std::size_t(0);
    };
    std::size_t at = 13 + colourTable(byteAt(data, 10));
    // Sub-blocks: a length byte and as many bytes, up to a length of 0.
    const auto skipSubBlocks = [&]() {
        while (at < data.size()) {
            const std::size_t length = byteAt(data, at++);
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    while (at < data.size()) {
        const std::uint32_t introducer = byteAt(data, at);
        if (introducer == 0x3B) {   // trailer
            gif.complete = true;
            return gif;
        }
        if (introducer == 0x21) {   // extension: its label, then sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return gif;
        } else if (introducer == 0x2C) {   // image descriptor, colour table, LZW code size, data
            if (at + 10 > data.size())
                return gif;
            gif.width = std::max(gif.width, le16At(data, at + 1) + le16At(data, at + 5));
            gif.height = std::max(gif.height, le16At(data, at + 3) + le16At(data, at + 7));
            at += 10 + colourTable(byteAt(data, at + 9)) + 1;
            if (!skipSubBlocks())
                return gif;
            gif.frame = true;
        } else {
            break;   // no block starts here: what came before is the picture
        }
    }
    // Without a trailer, a file that ends after a whole frame still holds that frame.
    gif.complete = gif.frame;
    return gif;
}

// Where each page directory of a TIFF file (classic or BigTIFF) starts, by following
// the chain of directories: no decoding, and a chain that is damaged, loops or runs past
// the file simply ends the list. Empty for a file that is no TIFF. `readAt(offset, buffer,
// size)` reads exactly `size` bytes at `offset`, or says it cannot.
template <class ReadAt>
std::vector<std::uint64_t> tiffPageOffsets(ReadAt readAt, std::uint64_t fileSize)
{
    std::vector<std::uint64_t> pages;
    unsigned char head[16] = {};
    if (!readAt(0, head, 8))
        return pages;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return pages;
    const auto number = [little](const unsigned char* bytes, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t(bytes[little ? i : size - 1 - i]) << (8 * i);
        return value;
    };
    const std::uint64_t version = number(head + 2, 2);
    const bool big = version == 43;   // BigTIFF: 8-byte counts and offsets
    if ((version != 42 && !big) || (big && !readAt(8, head + 8, 8)))
        return pages;
    const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, offsetSize = big ? 8 : 4;
    std::uint64_t offset = big ? number(head + 8, 8) : number(head + 4, 4);
    std::unordered_set<std::uint64_t> seen;
    unsigned char field[8];
    while (offset != 0 && offset < fileSize && seen.insert(offset).second) {
        if (!readAt(offset, field, countSize))
            break;
        const std::uint64_t entries = number(field, countSize);
        const std::uint64_t next = offset + std::uint64_t(countSize) + entries * std::uint64_t(entrySize);
        if (entries == 0 || entries > 65535 || !readAt(next, field, offsetSize))
            break;
        pages.push_back(offset);
        offset = number(field, offsetSize);
    }
    return pages;
}

// A segment of a JPEG file before its picture data: its marker code, and where its data
// (after the two bytes of its length) lie in the file.
struct JpegSegment {
    std::uint32_t code = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// Whether a marker code starts a frame header (SOF0..SOF15; C4, C8 and CC are others).
inline bool isJpegFrameHeader(std::uint32_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Walks a JPEG file's segments from its start to its first scan (or to the first byte that
// starts none), handing each to `visit` until it returns false. Only the markers and the
// lengths are read, each segment's data is stepped over: the segments before the frame
// header may run to megabytes (a print profile, EXIF and XMP). `readAt(offset, buffer,
// size)` reads exactly `size` bytes at `offset`, or says it cannot.
template <class ReadAt, class Visit>
void forEachJpegSegment(ReadAt readAt, Visit visit)
{
    unsigned char bytes[4];
    std::uint64_t at = 2;
    for (int segments = 0; segments < 1000; ++segments) {
        if (!readAt(at, bytes, 2) || bytes[0] != 0xFF)
            return;
        // Fill bytes: any number of 0xFF before the marker code.
        while (bytes[1] == 0xFF)
            if (!readAt(++at, bytes, 2))
                return;
        const std::uint32_t code = bytes[1];
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {   // restart markers, TEM: no length
            at += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA || !readAt(at + 2, bytes + 2, 2))
            return;
        const std::uint32_t length = bytes[2] << 8 | bytes[3];
        if (length < 2 || !visit(JpegSegment{code, at + 4, length - 2}))
            return;
        at += 2 + length;
    }
}

// Whether a JPEG file (`data` whole) ends before its picture does: no end-of-image marker
// after its first scan. Inside a scan's coded data 0xFF is always followed by 0 or a
// restart marker, so the first 0xFF 0xD9 after the scan starts is the picture's end;
// whatever a camera appends after that does not count.
inline bool jpegEndsEarly(std::string_view data)
{
    const auto readAt = [data](std::uint64_t offset, unsigned char* buffer, std::uint64_t size) {
        if (offset > data.size() || data.size() - offset < size)
            return false;
        std::copy_n(data.data() + offset, size, reinterpret_cast<char*>(buffer));
        return true;
    };
    std::uint64_t at = 2;   // past the segments: the first scan's header, after any fill bytes
    forEachJpegSegment(readAt, [&at](const JpegSegment& segment) {
        at = segment.offset + segment.length;
        return true;
    });
    while (at < data.size() && detail::byteAt(data, at) == 0xFF && at + 1 < data.size()
           && detail::byteAt(data, at + 1) == 0xFF)
        ++at;
    if (at + 4 > data.size() || detail::byteAt(data, at + 1) != 0xDA)
        return true;
    at += 2 + (detail::byteAt(data, at + 2) << 8 | detail::byteAt(data, at + 3));
    for (; at + 1 < data.size(); ++at) {
        at = data.find('\xFF', at);
        if (at == std::string_view::npos || at + 1 >= data.size())
            return true;
        if (detail::byteAt(data, at + 1) == 0xD9)
            return false;
    }
    return true;
}

} // namespace platform::formats
