#pragma once
// What a picture file's header promises against what the file holds: the rows of an
// uncompressed BMP, a GIF's frames and the blocks that carry them. Some decoders (Qt's
// BMP and GIF readers) report success for a file that ends early and leave the rest of
// the picture as memory held it; these checks come first. Also where a TIFF's pages and a
// JPEG's segments lie, found without loading the file. Plain C++, shared with the tools.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::formats {

// Numbers stored in a byte range (a string_view, a QByteArray, an array of bytes): `size`
// bytes at `at`, least significant first when `little`, else most. 0 when the number
// does not lie whole in the range.
template <class Bytes>
std::uint64_t numberAt(const Bytes& data, std::size_t at, std::size_t size, bool little)
{
    // Through a pointer: GCC 12 at -O2 merges the instantiations' loops (IPA ICF), then reads
    // a 16-byte array as a 4-byte one, past its end, and compiles that to an endless loop.
    const auto* bytes = reinterpret_cast<const unsigned char*>(std::data(data));
    const std::size_t length = std::size_t(std::size(data));
    if (at > length || length - at < size)
        return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint64_t(bytes[at + i]) << 8 * (little ? i : size - 1 - i);
    return value;
}
template <class Bytes>
std::uint32_t byteAt(const Bytes& data, std::size_t at)
{
    return std::uint32_t(numberAt(data, at, 1, true));
}
template <class Bytes>
std::uint32_t le16At(const Bytes& data, std::size_t at)
{
    return std::uint32_t(numberAt(data, at, 2, true));
}
template <class Bytes>
std::uint32_t be16At(const Bytes& data, std::size_t at)
{
    return std::uint32_t(numberAt(data, at, 2, false));
}
template <class Bytes>
std::uint32_t le32At(const Bytes& data, std::size_t at)
{
    return std::uint32_t(numberAt(data, at, 4, true));
}
template <class Bytes>
std::uint32_t be32At(const Bytes& data, std::size_t at)
{
    return std::uint32_t(numberAt(data, at, 4, false));
}

// `readAt(offset, buffer, size)` for the walkers below, which reads exactly `size` bytes
// at `offset` or says it cannot, over bytes in memory (the app reads files through
// FileBytes.h's reader instead).
inline auto memoryReader(std::string_view data)
{
    return [data](std::uint64_t offset, void* buffer, std::uint64_t size) {
        if (offset > data.size() || data.size() - offset < size)
            return false;
        std::copy_n(data.data() + offset, size, static_cast<char*>(buffer));
        return true;
    };
}

// The data colour space a colour profile's header names (its bytes 16 to 19): "RGB ",
// "GRAY", "CMYK", "Lab ", ...; empty for a profile too short to have one. Whether it
// describes pixels of `samples` colour samples: that space is theirs, GRAY for one, RGB
// for three, CMYK for four. A print profile beside RGB samples does not, nor an RGB one
// beside grey samples, nor a grey one beside RGB, nor one whose data are Lab or XYZ (a
// colour space profile) beside RGB samples: applied, each would show other colours.
inline std::string_view iccDataSpace(std::string_view profile)
{
    return profile.size() < 20 ? std::string_view() : profile.substr(16, 4);
}

inline bool iccDescribes(std::string_view profile, int samples)
{
    const std::string_view space = iccDataSpace(profile);
    return (samples == 1 && space == "GRAY") || (samples == 3 && space == "RGB ") || (samples == 4 && space == "CMYK");
}

// Whether a BMP file of `fileSize` bytes, starting with `head`, holds all the rows its
// header promises. Nothing when its rows are compressed (run lengths, JPEG, PNG): then
// only a decoder that checks them can tell.
inline std::optional<bool> bmpHoldsItsRows(std::string_view head, std::uint64_t fileSize)
{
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

// The channel masks (red, green, blue, alpha) of an uncompressed BMP of 16 bits a pixel,
// from its first bytes: 5-5-5 without bitfields. Nothing for other BMPs.
inline std::optional<std::array<std::uint32_t, 4>> bmp16BitMasks(std::string_view head)
{
    if (head.size() < 34 || le32At(head, 14) < 40 || le16At(head, 28) != 16)
        return std::nullopt;
    const std::uint32_t compression = le32At(head, 30);
    if (compression == 0)
        return std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0};
    if (compression != 3 && compression != 6)   // BITFIELDS, ALPHABITFIELDS
        return std::nullopt;
    // After a header of 40 bytes, or in the same place within a longer one; alpha's from
    // a header of 56 bytes on.
    const bool alpha = compression == 6 || le32At(head, 14) >= 56;
    return std::array<std::uint32_t, 4>{le32At(head, 54), le32At(head, 58), le32At(head, 62),
                                        alpha ? le32At(head, 66) : 0};
}

// A channel level of `bits` bits (1..7) at the top of a byte, widened to 8 bits as
// readers widen it: its bits repeated below it, so that the highest level is 255.
constexpr std::uint32_t widenedLevel(std::uint32_t top, int bits)
{
    std::uint32_t full = top;
    for (int shift = bits; bits > 0 && shift < 8; shift += bits)
        full |= top >> shift;
    return full;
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
// `readAt` as for walkJpegSegments below.
template <class ReadAt>
GifFrames gifFrames(ReadAt readAt, std::uint64_t size)
{
    GifFrames gif;
    std::array<unsigned char, 13> bytes{};
    if (!readAt(0, bytes.data(), 13))
        return gif;
    gif.width = le16At(bytes, 6);
    gif.height = le16At(bytes, 8);
    const auto colourTable = [](std::uint32_t flags) {
        return flags & 0x80 ? std::uint64_t(3) << ((flags & 7) + 1) : std::uint64_t(0);
    };
    std::uint64_t at = 13 + colourTable(bytes[10]);
    // Sub-blocks: a length byte and as many bytes, up to a length of 0.
    const auto skipSubBlocks = [&]() {
        unsigned char length = 0;
        while (at < size && readAt(at++, &length, 1)) {
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    while (at < size && readAt(at, bytes.data(), 1)) {
        const std::uint32_t introducer = bytes[0];
        if (introducer == 0x3B) {   // trailer
            gif.complete = true;
            return gif;
        }
        if (introducer == 0x21) {   // extension: its label, then sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return gif;
        } else if (introducer == 0x2C) {   // image descriptor, colour table, LZW code size, data
            if (!readAt(at, bytes.data(), 10))
                return gif;
            gif.width = std::max(gif.width, le16At(bytes, 1) + le16At(bytes, 5));
            gif.height = std::max(gif.height, le16At(bytes, 3) + le16At(bytes, 7));
            at += 10 + colourTable(bytes[9]) + 1;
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

// The same, over a file's bytes whole in memory.
inline GifFrames gifFrames(std::string_view data)
{
    return gifFrames(memoryReader(data), data.size());
}

// An entry of a TIFF directory: its tag, the type and number of its values, and the
// field that holds them when they fit in it, else their offset (4 bytes, 8 in BigTIFF;
// as stored, in the file's byte order).
struct TiffEntry {
    std::uint32_t tag = 0;
    std::uint32_t type = 0;
    std::uint64_t count = 0;
    std::array<unsigned char, 8> field{};
    std::uint64_t fieldAt = 0;   // where the field lies in the data
};

// A directory (a page) of a TIFF structure, whole in the data.
struct TiffDirectory {
    bool little = false;   // byte order II: least significant byte first
    bool big = false;      // BigTIFF: 8-byte counts and offsets
    std::uint64_t offset = 0;
    std::vector<TiffEntry> entries;
    // The next directory's offset, 0 for none; nothing when the data ends before it.
    std::optional<std::uint64_t> next;

    // A number of `size` bytes at `at` of `bytes`, in the structure's byte order.
    template <class Bytes>
    std::uint64_t number(const Bytes& bytes, std::size_t at, std::size_t size) const
    {
        return numberAt(bytes, at, size, little);
    }
    // Where an entry's values lie when they don't fit in its field.
    std::uint64_t valueOffset(const TiffEntry& entry) const { return number(entry.field, 0, big ? 8 : 4); }
};

// What a walk over TIFF directories reads of each: its entries, or only where it lies and
// where the next one does (a page count needs no more, and a file may chain thousands).
enum class TiffEntries { Read, Skipped };

// Walks the chain of directories of the TIFF structure (classic or BigTIFF) that
// `readAt(offset, buffer, size)` reads, of `size` bytes, handing each to `visit` until it
// returns false. Only directories that lie whole in the data are read, each once: a
// chain that is damaged, loops or runs past the end simply ends.
template <class ReadAt, class Visit>
void forEachTiffDirectory(ReadAt readAt, std::uint64_t size, Visit visit, TiffEntries read = TiffEntries::Read)
{
    std::array<unsigned char, 16> head{};
    if (!readAt(0, head.data(), 8))
        return;
    TiffDirectory directory;
    directory.little = head[0] == 'I' && head[1] == 'I';
    if (!directory.little && !(head[0] == 'M' && head[1] == 'M'))
        return;
    const std::uint64_t version = directory.number(head, 2, 2);
    directory.big = version == 43;
    if (version != 42
        && !(directory.big && directory.number(head, 4, 2) == 8 && readAt(8, head.data() + 8, 8)))
        return;
    const std::size_t countSize = directory.big ? 8 : 2, entrySize = directory.big ? 20 : 12;
    const std::size_t fieldSize = directory.big ? 8 : 4;
    std::uint64_t offset = directory.big ? directory.number(head, 8, 8) : directory.number(head, 4, 4);
    std::unordered_set<std::uint64_t> seen;
    std::string bytes;
    while (offset != 0 && offset < size && seen.insert(offset).second) {
        std::array<unsigned char, 8> field{};
        if (!readAt(offset, field.data(), countSize))
            return;
        const std::uint64_t count = directory.number(field, 0, countSize);
        const std::uint64_t start = offset + countSize;
        if (count == 0 || count > 65535 || start > size || (size - start) / entrySize < count)
            return;
        const std::uint64_t end = start + count * entrySize;
        bytes.resize(read == TiffEntries::Read ? std::size_t(count) * entrySize : 0);
        if (!bytes.empty() && !readAt(start, bytes.data(), bytes.size()))
            return;
        directory.offset = offset;
        directory.entries.assign(bytes.size() / entrySize, TiffEntry{});
        for (std::size_t i = 0; i < directory.entries.size(); ++i) {
            TiffEntry& entry = directory.entries[i];
            const std::size_t at = i * entrySize;
            entry.tag = std::uint32_t(directory.number(bytes, at, 2));
            entry.type = std::uint32_t(directory.number(bytes, at + 2, 2));
            entry.count = directory.number(bytes, at + 4, fieldSize);
            entry.fieldAt = start + at + 4 + fieldSize;
            std::copy_n(bytes.data() + at + 4 + fieldSize, fieldSize, entry.field.begin());
        }
        directory.next.reset();
        if (readAt(end, field.data(), fieldSize))
            directory.next = directory.number(field, 0, fieldSize);
        if (!visit(std::as_const(directory)) || !directory.next)
            return;
        offset = *directory.next;
    }
}

// A TIFF directory entry's first value, of an integer type (SHORT, LONG, LONG8), where its
// values lie in its field.
inline std::optional<std::uint64_t> tiffNumber(const TiffDirectory& directory, std::uint32_t tag)
{
    for (const TiffEntry& entry : directory.entries) {
        const std::size_t size = entry.type == 3 ? 2 : entry.type == 4 ? 4 : entry.type == 16 ? 8 : 0;
        if (entry.tag == tag && size > 0 && entry.count >= 1 && entry.count <= (directory.big ? 8u : 4u) / size)
            return directory.number(entry.field, 0, size);
    }
    return std::nullopt;
}

// Whether a TIFF directory's pixels are grey with a sample of alpha beside each (two
// samples a pixel, the second alpha), as image editors write a grey picture with
// transparency.
inline bool tiffGreyWithAlpha(const TiffDirectory& directory)
{
    const auto photometric = tiffNumber(directory, 262), extra = tiffNumber(directory, 338);
    return (photometric == 0u || photometric == 1u) && tiffNumber(directory, 277) == 2u
        && (extra == 1u || extra == 2u);
}

// A TIFF directory entry's first value, of an integer type, wherever its values lie: in its
// field, or at their offset within the `size` bytes `readAt` reads (as BitsPerSample and
// SampleFormat of three samples or more).
template <class ReadAt>
std::optional<std::uint64_t> tiffFirstNumber(const TiffDirectory& directory, std::uint32_t tag, ReadAt readAt,
                                             std::uint64_t size)
{
    for (const TiffEntry& entry : directory.entries) {
        const std::size_t bytes = entry.type == 3 ? 2 : entry.type == 4 ? 4 : entry.type == 16 ? 8 : 0;
        if (entry.tag != tag || bytes == 0 || entry.count == 0)
            continue;
        if (entry.count <= (directory.big ? 8u : 4u) / bytes)
            return directory.number(entry.field, 0, bytes);
        const std::uint64_t at = directory.valueOffset(entry);
        std::array<unsigned char, 8> value{};
        if (at > size || size - at < bytes || !readAt(at, value.data(), bytes))
            return std::nullopt;
        return directory.number(value, 0, bytes);
    }
    return std::nullopt;
}

// What a TIFF page's samples are, as far as its first directory says.
struct TiffSamples {
    std::optional<std::uint64_t> photometric;   // nothing: no Photometric entry
    std::uint64_t bits = 1, samples = 1, planar = 1, format = 1;
};
template <class ReadAt>
TiffSamples tiffSamples(const TiffDirectory& directory, ReadAt readAt, std::uint64_t size)
{
    TiffSamples s;
    s.photometric = tiffNumber(directory, 262);
    s.bits = tiffFirstNumber(directory, 258, readAt, size).value_or(1);
    s.samples = tiffNumber(directory, 277).value_or(1);
    s.planar = tiffNumber(directory, 284).value_or(1);
    s.format = tiffFirstNumber(directory, 339, readAt, size).value_or(1);
    return s;
}

// Whether Qt's TIFF reader reads a page of these samples other than libtiff and our sips
// do: grey with alpha (it drops the alpha), 16-bit RGB or RGBA in separate planes (it takes
// the planes for samples side by side), signed grey or RGB samples (it takes them as
// unsigned, so -1 is the lightest; those of CIELab and SGILog pages it reads as libtiff
// does), a page without Photometric (it refuses it, where libtiff reads the first sample
// as min-is-black grey), and 32-bit samples other than floating-point RGB side by side (it
// refuses them through libtiff's error handler, which is ImageMagick's once its TIFF coder
// is loaded, and that one aborts outside its own reads; floating-point planes it scrambles).
inline bool qtMisreadsTiff(const TiffDirectory& directory, const TiffSamples& s)
{
    return tiffGreyWithAlpha(directory) || !s.photometric || (s.format == 2 && *s.photometric <= 2u)
        || (s.planar == 2 && s.photometric == 2u && s.bits == 16)
        || (s.bits == 32 && !(s.format == 3 && s.photometric == 2u && s.planar != 2));
}

// The first directory of a TIFF structure, when it lies whole in the data.
template <class ReadAt>
std::optional<TiffDirectory> firstTiffDirectory(ReadAt readAt, std::uint64_t size)
{
    std::optional<TiffDirectory> first;
    forEachTiffDirectory(readAt, size, [&first](const TiffDirectory& directory) {
        first = directory;
        return false;
    });
    return first;
}

// The most pages a TIFF file is taken to hold: far beyond real multi-page files, while a
// small file can chain a hundred thousand tiny directories, each a tool run to extract.
inline constexpr std::size_t MaxTiffPages = 10000;

// Where each page directory of a TIFF file (classic or BigTIFF) starts: no decoding, and
// no entry read. Empty for a file that is no TIFF; MaxTiffPages + 1 offsets for a file
// that holds more than MaxTiffPages pages (the walk stops there).
template <class ReadAt>
std::vector<std::uint64_t> tiffPageOffsets(ReadAt readAt, std::uint64_t fileSize)
{
    std::vector<std::uint64_t> pages;
    forEachTiffDirectory(
        readAt, fileSize,
        [&pages](const TiffDirectory& directory) {
            if (directory.next)   // a page without its next offset is cut short
                pages.push_back(directory.offset);
            return directory.next.has_value() && pages.size() <= MaxTiffPages;
        },
        TiffEntries::Skipped);
    return pages;
}

// Walks a PNG file's chunks from its signature to its picture data (IDAT) or end,
// handing each one's type, offset and data length to `visit` until it returns false. Only
// the chunks' heads are read. `readAt` as for walkJpegSegments below.
template <class ReadAt, class Visit>
void forEachPngChunk(ReadAt readAt, Visit visit)
{
    std::uint64_t at = 8;
    for (int chunks = 0; chunks < 10000; ++chunks) {
        std::array<char, 8> head{};
        if (!readAt(at, head.data(), head.size()))
            return;
        const std::string_view type(head.data() + 4, 4);
        const std::uint32_t length = be32At(head, 0);
        if (type == "IDAT" || type == "IEND" || !visit(type, at, length))
            return;
        at += 12 + std::uint64_t(length);
    }
}

// Whether a chunk of a PNG file declares more than the file holds: among the chunks
// before its pixels, or with `toTheEnd` among all of them. Such a file is damaged, and
// libpng allocates (and clears) what a text chunk declares before it reads it: gigabytes
// for a file of a few bytes. `readAt` as for walkJpegSegments below.
template <class ReadAt>
bool pngChunkPastEnd(ReadAt readAt, std::uint64_t size, bool toTheEnd)
{
    std::array<char, 8> head{};
    if (!readAt(0, head.data(), 8) || std::string_view(head.data(), 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
        return false;
    for (std::uint64_t at = 8; at + 8 <= size && readAt(at, head.data(), 8);) {
        const std::string_view type(head.data() + 4, 4);
        const std::uint64_t end = at + 8 + be32At(head, 0);   // its data's end; then its CRC
        if (end > size)
            return toTheEnd || type != "IDAT";   // pixels cut short are the decoder's to find
        if (type == "IEND" || (!toTheEnd && type == "IDAT"))
            return false;
        at = end + 4;
    }
    return false;
}

// The same, over a file's bytes whole in memory.
inline bool pngChunkPastEnd(std::string_view data, bool toTheEnd)
{
    return pngChunkPastEnd(memoryReader(data), data.size(), toTheEnd);
}

// What a PNG file says of its colours, by its chunks before its picture data: an sRGB
// chunk, an embedded profile (iCCP), its gamma (gAMA: the file gamma x 100000, 0 for
// none) and its primaries (cHRM: the white point's, red's, green's and blue's x and y,
// x 100000).
struct PngColours {
    bool srgb = false;
    bool profile = false;
    std::uint32_t gamma = 0;
    std::optional<std::array<std::uint32_t, 8>> primaries;

    // Whether the pixels must go through the gamma and primaries to show as sRGB. A
    // decoder that knows the sRGB chunk ignores gAMA and cHRM, as the profile overrides
    // them; a gamma of 1/2.2 with sRGB's primaries (or none) is how many writers mark sRGB.
    bool gammaApplies() const
    {
        if (srgb || profile || gamma == 0)
            return false;
        static constexpr std::array<std::uint32_t, 8> srgbPrimaries = {31270, 32900, 64000, 33000,
                                                                       30000, 60000, 15000, 6000};
        bool srgbLike = true;
        for (std::size_t i = 0; primaries && i < srgbPrimaries.size(); ++i)   // within libpng's tolerance
            srgbLike = srgbLike && (*primaries)[i] + 100 >= srgbPrimaries[i] && (*primaries)[i] <= srgbPrimaries[i] + 100;
        return !(srgbLike && gamma >= 45454 && gamma <= 45456);
    }
};

template <class ReadAt>
PngColours pngColours(ReadAt readAt)
{
    PngColours colours;
    forEachPngChunk(readAt, [&](std::string_view type, std::uint64_t at, std::uint32_t length) {
        std::array<unsigned char, 32> data{};
        if (type == "sRGB")
            colours.srgb = true;
        else if (type == "iCCP")
            colours.profile = true;
        else if (type == "gAMA" && length == 4 && readAt(at + 8, data.data(), 4))
            colours.gamma = be32At(data, 0);
        else if (type == "cHRM" && length == 32 && readAt(at + 8, data.data(), 32)) {
            colours.primaries.emplace();
            for (std::size_t i = 0; i < 8; ++i)
                (*colours.primaries)[i] = be32At(data, i * 4);
        }
        return true;
    });
    return colours;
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

// A JPEG file's bytes as the walks below read them: forward, a block at a time, so that a
// walk reads each byte of the file once at most, whatever it steps over. A walk over the
// header alone takes small blocks: it reads a few bytes of each segment and steps over the
// rest.
template <class ReadAt, std::size_t BlockSize = 4096>
class JpegBytes {
public:
    JpegBytes(ReadAt& readAt, std::uint64_t size) : m_readAt(readAt), m_size(size) {}

    // The byte at `offset`; nothing past the data, or when it cannot be read.
    std::optional<unsigned char> at(std::uint64_t offset)
    {
        if (!hold(offset))
            return std::nullopt;
        return m_block[std::size_t(offset - m_start)];
    }

    // The offset of the first 0xFF from `offset` on, before `end`; nothing when there is
    // none. `zeros` gets how many zero bytes lie right before it (or before `end`).
    std::optional<std::uint64_t> nextFF(std::uint64_t offset, std::uint64_t end, std::uint64_t& zeros)
    {
        zeros = 0;
        for (; offset < end && hold(offset); offset = m_start + m_length) {
            const unsigned char* const begin = m_block.data() + (offset - m_start);
            const unsigned char* const last = m_block.data() + std::min<std::uint64_t>(m_length, end - m_start);
            const unsigned char* const found = std::find(begin, last, 0xFF);
            const unsigned char* zero = found;
            while (zero > begin && zero[-1] == 0)
                --zero;
            zeros = zero == begin ? zeros + std::uint64_t(found - begin) : std::uint64_t(found - zero);
            if (found != last)
                return offset + std::uint64_t(found - begin);
        }
        return std::nullopt;
    }

private:
    // Whether the byte at `offset` is in the block, reading the block from there if not.
    bool hold(std::uint64_t offset)
    {
        if (offset >= m_start && offset - m_start < m_length)
            return true;
        if (offset >= m_size)
            return false;
        m_start = offset;
        m_length = std::min<std::uint64_t>(m_block.size(), m_size - offset);
        if (!m_readAt(m_start, m_block.data(), m_length))
            m_length = 0;
        return m_length > 0;
    }

    ReadAt& m_readAt;
    std::uint64_t m_size;
    std::array<unsigned char, BlockSize> m_block{};
    std::uint64_t m_start = 0, m_length = 0;
};

// A marker of a JPEG file: its code, the offset of its first 0xFF and of the byte after
// the code, and what was stepped over to find it: the bytes libjpeg counts as extraneous
// (all but 0xFF, and two for each 0xFF 0x00), and the zero bytes right before its first
// 0xFF.
struct JpegMarker {
    std::uint32_t code = 0;
    std::uint64_t ff = 0;
    std::uint64_t after = 0;
    std::uint64_t extraneous = 0;
    std::uint64_t zerosBefore = 0;
};

// The first marker from `at` on, found as libjpeg finds markers: it steps over stray
// bytes before the 0xFF (warning of "extraneous bytes"), over fill bytes 0xFF before the
// code, and over 0xFF 0x00 (a zero stuffed into coded data). Nothing when the data end
// first, or when more than `most` bytes lie before the marker.
template <class Bytes>
std::optional<JpegMarker> nextJpegMarker(Bytes& bytes, std::uint64_t at, std::uint64_t most = UINT64_MAX)
{
    const std::uint64_t end = at > UINT64_MAX - most ? UINT64_MAX : at + most;
    JpegMarker marker;
    for (;;) {
        const std::optional<std::uint64_t> ff = bytes.nextFF(at, end, marker.zerosBefore);
        if (!ff)
            return std::nullopt;
        marker.extraneous += *ff - at;
        marker.ff = *ff;
        at = *ff + 1;
        std::optional<unsigned char> code;
        while ((code = bytes.at(at)) == 0xFF && at < end)
            ++at;
        if (!code || *code == 0xFF)
            return std::nullopt;
        if (*code != 0) {
            marker.code = *code;
            marker.after = at + 1;
            return marker;
        }
        marker.extraneous += 2;
        ++at;
    }
}

// Whether a marker code stands alone, with no length after it: restart markers, TEM.
inline bool isJpegLoneMarker(std::uint32_t code)
{
    return (code >= 0xD0 && code <= 0xD7) || code == 0x01;
}

// Walks a JPEG file's markers from its start as libjpeg meets them, handing each to
// `visit` with the length of its segment until it returns false: 0 for a marker that
// stands alone (a restart marker, TEM, the end of the picture), nothing where the length
// cannot be read. Each segment's data are stepped over by their length (the segments
// before the frame header may run to megabytes: a print profile, EXIF and XMP), and after
// a scan's header its coded data to the next marker, found by nextJpegMarker with at most
// `most` bytes stepped over in all. A segment whose length cannot be read, or is shorter
// than the length's own two bytes, ends the walk once handed over. Whether the walk came
// to an end-of-image marker.
template <class Bytes, class Visit>
bool walkJpegMarkers(Bytes& bytes, Visit visit, std::uint64_t most = UINT64_MAX)
{
    // Each step moves on by two bytes at least: the walk ends within the data.
    for (std::uint64_t at = 2;;) {
        const std::optional<JpegMarker> marker = nextJpegMarker(bytes, at, most);
        if (!marker)
            return false;
        most -= std::min(most, marker->after - at - 2);
        const bool alone = marker->code == 0xD9 || isJpegLoneMarker(marker->code);
        std::optional<std::uint32_t> length = 0;
        if (!alone) {
            const std::optional<unsigned char> high = bytes.at(marker->after), low = bytes.at(marker->after + 1);
            length = high && low ? std::optional<std::uint32_t>(std::uint32_t(*high) << 8 | *low) : std::nullopt;
        }
        const bool goOn = visit(*marker, length);
        if (marker->code == 0xD9)
            return true;
        if (!goOn || !length || (!alone && *length < 2))
            return false;
        at = marker->after + *length;
    }
}

// The segments of that walk (its scans' headers among them), each handed to `visit` until
// it returns false. Each byte is read once at most. `readAt(offset, buffer, size)` reads
// exactly `size` bytes at `offset` of the file's `size`, or says it cannot.
template <class ReadAt, class Visit>
bool walkJpegSegments(ReadAt readAt, std::uint64_t size, Visit visit)
{
    JpegBytes<ReadAt> bytes(readAt, size);
    return walkJpegMarkers(bytes, [&visit](const JpegMarker& marker, std::optional<std::uint32_t> length) {
        if (marker.code == 0xD9 || isJpegLoneMarker(marker.code))
            return true;
        return length && *length >= 2 && visit(JpegSegment{marker.code, marker.after + 2, *length - 2});
    });
}

// The same walk up to the first scan (or to the first marker that starts none): the first
// scan's header (0xDA) is handed over last.
template <class ReadAt, class Visit>
void forEachJpegSegment(ReadAt readAt, std::uint64_t size, Visit visit)
{
    walkJpegSegments(readAt, size, [&visit](const JpegSegment& segment) {
        return visit(segment) && segment.code != 0xDA;
    });
}

// Bytes libjpeg steps over between two header segments (stray bytes, not coded data):
// as many as it counts, the marker code after them, and where that marker lies (from its
// first 0xFF to the byte after its code).
struct JpegStrayBytes {
    std::uint64_t count = 0;
    std::uint32_t marker = 0;
    std::uint64_t markerAt = 0;
    std::uint64_t markerEnd = 0;
};

// What libjpeg meets decoding a JPEG file: its scans, its segments it keeps (comments and
// APPn: libjpeg lists them), what it steps over between header segments and the zero bytes
// right before the end of the picture (padding, as frames cut from camera streams have),
// and whether the file ends before the picture does (no end-of-image marker after a scan).
// Inside a scan's coded data 0xFF is always followed by 0 or a restart marker, so the
// first 0xFF 0xD9 the walk meets is the picture's end; whatever a camera appends after
// that does not count.
struct JpegScans {
    std::uint64_t scans = 0;
    std::uint64_t keptSegments = 0;
    bool endsEarly = true;
    std::vector<JpegStrayBytes> strayBytes;   // the first MostJpegSegments of them
    std::uint64_t zerosBeforeEnd = 0;
};

// The most segments libjpeg keeps (comments, APPn) a JPEG may have, and the most segments
// of any kind before its frame header. libjpeg appends each kept segment to a list it walks
// from its head, so that thousands of them hold a decoder for minutes. Writers make a few:
// EXIF, XMP (extended XMP in segments of 64 KB), an ICC profile (in up to 255 segments),
// Photoshop's resources, a comment.
inline constexpr std::uint64_t MostJpegSegments = 1000;

// Whether libjpeg keeps a segment of this code in its list.
inline bool isJpegKeptSegment(std::uint32_t code)
{
    return code == 0xFE || (code >= 0xE0 && code <= 0xEF);
}

template <class ReadAt>
JpegScans jpegScans(ReadAt readAt, std::uint64_t size)
{
    JpegScans found;
    JpegBytes<ReadAt> bytes(readAt, size);
    // After a header segment libjpeg steps over stray bytes; after a scan's header, over
    // its coded data, to the next marker outside them.
    bool inScan = false;
    const bool ended = walkJpegMarkers(bytes, [&](const JpegMarker& marker, std::optional<std::uint32_t> length) {
        if (isJpegLoneMarker(marker.code))
            return true;
        if (!inScan && marker.extraneous > 0 && found.strayBytes.size() < MostJpegSegments)
            found.strayBytes.push_back({marker.extraneous, marker.code, marker.ff, marker.after});
        if (marker.code == 0xD9) {
            found.zerosBeforeEnd = inScan ? marker.zerosBefore : 0;
            return true;
        }
        if (!length || *length < 2)
            return false;
        found.scans += marker.code == 0xDA ? 1 : 0;
        found.keptSegments += isJpegKeptSegment(marker.code) ? 1 : 0;
        inScan = marker.code == 0xDA;
        return true;
    });
    found.endsEarly = !ended || found.scans == 0;
    return found;
}

// The same, over a file's bytes whole in memory.
inline JpegScans jpegScans(std::string_view data)
{
    return jpegScans(memoryReader(data), data.size());
}

// The most scans a JPEG may have. libjpeg decodes the whole picture again for every scan
// and cannot be stopped midway, so a file that repeats a scan thousands of times holds a
// decoder for minutes. Writers make 1 (baseline), 10 or so (progressive), a few dozen at
// most with a hand-made script.
inline constexpr std::uint64_t MostJpegScans = 300;

// Why a JPEG with `scans` scans is not decoded; "" when it may be.
inline std::string tooManyJpegScans(std::uint64_t scans)
{
    if (scans <= MostJpegScans)
        return {};
    return "the picture has more scans (" + std::to_string(scans) + ") than any JPEG writer makes (the most is "
        + std::to_string(MostJpegScans) + ")";
}

// Why a JPEG with `segments` kept segments is not decoded; "" when it may be. Without a
// count, for a header walk that met more segments than the most before the frame header.
inline std::string tooManyJpegSegments(std::optional<std::uint64_t> segments)
{
    if (segments && *segments <= MostJpegSegments)
        return {};
    return "the picture has more segments" + (segments ? " (" + std::to_string(*segments) + ")" : std::string())
        + " than any JPEG writer makes (the most is " + std::to_string(MostJpegSegments) + ")";
}

// Why a JPEG that `walk` describes is not decoded; "" when it may be.
inline std::string jpegBeyondWriters(const JpegScans& walk)
{
    const std::string scans = tooManyJpegScans(walk.scans);
    return scans.empty() ? tooManyJpegSegments(walk.keptSegments) : scans;
}

// Whether an APP1 segment's data are an EXIF block. A JPEG's EXIF block is the first APP1
// segment that is one, wherever an XMP block (also APP1) stands.
inline bool isExifBlock(std::string_view app1)
{
    return app1.substr(0, 6) == std::string_view("Exif\0\0", 6);
}

// The EXIF orientation (1..8) in an APP1 segment's data (from "Exif\0\0" on) as Qt's JPEG
// reader reads it: the first orientation entry in up to 10 directories; 0 for none, -1
// where the block does not hold together.
inline int exifOrientation(std::string_view app1)
{
    if (app1.size() < 14 || !isExifBlock(app1))
        return -1;
    const std::string_view tiff = app1.substr(6);
    const bool little = tiff.substr(0, 2) == "II";
    if (!little && tiff.substr(0, 2) != "MM")
        return -1;
    if (numberAt(tiff, 2, 2, little) != 0x2a)
        return -1;
    std::uint64_t offset = numberAt(tiff, 4, 4, little);
    std::uint64_t position = 8;
    for (int directories = 0; directories < 10; ++directories) {
        // Never backwards, though the format allows it.
        if (offset < position || offset >= tiff.size())
            return -1;
        position = offset;
        if (position + 2 > tiff.size())
            return -1;
        std::uint64_t entries = numberAt(tiff, position, 2, little);
        position += 2;
        for (; entries > 0; --entries, position += 12) {
            if (position + 12 > tiff.size())
                return -1;
            if (numberAt(tiff, position, 2, little) != 0x0112)
                continue;
            const std::uint64_t type = numberAt(tiff, position + 2, 2, little);
            const std::uint64_t count = numberAt(tiff, position + 4, 4, little);
            const std::uint64_t value = numberAt(tiff, position + 8, 2, little);
            return count == 1 && type == 3 && value >= 1 && value <= 8 ? int(value) : -1;
        }
        if (position + 4 > tiff.size())
            return -1;
        offset = numberAt(tiff, position, 4, little);
        position += 4;
        if (offset == 0)
            return 0;
    }
    return -1;
}

// What a JPEG's header says up to its frame header: the picture's size and its EXIF
// orientation (of its EXIF block).
struct JpegHeader {
    bool frame = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int orientation = 0;
    bool tooManySegments = false;   // more than MostJpegSegments before the frame header
};

// Walks a JPEG's segments from its start to its frame header, reading of each only its
// marker and length (and the first bytes of APP1 segments up to the EXIF block, and that
// block whole), in small reads: the segments before the frame header may run to
// megabytes. Bounded whatever the file declares: at most MostJpegSegments segments, and
// at most 2 MiB of stray and fill bytes in all.
template <class ReadAt>
JpegHeader jpegHeader(ReadAt readAt, std::uint64_t size)
{
    JpegHeader header;
    JpegBytes<ReadAt, 64> bytes(readAt, size);
    bool exif = false;
    std::uint64_t segments = 0;
    const auto visit = [&](const JpegMarker& marker, std::optional<std::uint32_t> length) {
        if (marker.code == 0xD9 || marker.code == 0xDA)
            return false;
        if (++segments > MostJpegSegments) {
            header.tooManySegments = true;
            return false;
        }
        if (isJpegLoneMarker(marker.code))
            return true;
        if (!length || *length < 2)
            return false;
        const std::uint64_t at = marker.after;
        if (isJpegFrameHeader(marker.code)) {
            std::array<unsigned char, 5> frame{};
            if (*length < 2 + 5 || !readAt(at + 2, frame.data(), frame.size()))
                return false;
            header.height = be16At(frame, 1);
            header.width = be16At(frame, 3);
            header.frame = true;
            return false;
        }
        std::array<char, 6> mark{};
        if (marker.code == 0xE1 && !exif && *length >= 2 + mark.size() && readAt(at + 2, mark.data(), mark.size())
            && isExifBlock(std::string_view(mark.data(), mark.size()))) {
            exif = true;
            std::string data(*length - 2, '\0');
            if (at + *length <= size && readAt(at + 2, data.data(), data.size()))
                header.orientation = std::max(exifOrientation(data), 0);
        }
        return true;
    };
    walkJpegMarkers(bytes, visit, 2 << 20);
    return header;
}

} // namespace platform::formats
