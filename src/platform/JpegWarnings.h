#pragma once
// libjpeg's warnings that mean part of a picture was not decoded. libjpeg only warns, and
// fills what it could not decode grey or with garbled blocks, so every decoder that uses it
// (Qt's reader in the app, ImageMagick's and poppler's in our sips) reads its warnings
// against this one list. Plain C++, shared with the tools.

#include "platform/PictureData.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::formats {

// Of libjpeg's warnings (jerror.h's JWRN_*), these leave part of the picture undrawn: data
// that ends early, or that does not decode. The others are remarks on a picture it reads
// whole: bytes it steps over between segments (see below), an ICC segment or JFIF revision
// it ignores, scan parameters a sequential file has no use for, an Adobe colour transform
// code it does not know.
inline constexpr std::string_view JpegDamageWarnings[] = {
    "premature end of data segment",       // JWRN_HIT_MARKER: a marker inside the data
    "premature end of jpeg file",          // JWRN_JPEG_EOF: the file ends
    "bad huffman code",                    // JWRN_HUFF_BAD_CODE
    "bad arithmetic code",                 // JWRN_ARITH_BAD_CODE
    "instead of rst",                      // JWRN_MUST_RESYNC: restart intervals lost
    "inconsistent progression sequence",   // JWRN_BOGUS_PROGRESSION: scans out of order
};

// JWRN_EXTRANEOUS_DATA, "Corrupt JPEG data: N extraneous bytes before marker 0xXX": bytes
// libjpeg stepped over to find a marker. Between header segments they are stray bytes, a
// remark; zero bytes before the end of the picture are padding, a remark too. Anything else
// is coded data left over once every block was filled (before the end, a restart marker, or
// in a progressive file the next scan's tables): data that did not decode as it was
// written. Where the file was walked, JpegWarningJudge below tells them apart by where the
// bytes lie; without a walk (a picture inside a PDF) by the marker that follows them.
inline constexpr std::string_view JpegExtraneousBytes = "extraneous bytes before marker 0x";

namespace jpegwarnings {

// Where `lowerWord` starts in `text`, whatever its case; npos when it is not there.
inline size_t find(std::string_view text, std::string_view lowerWord)
{
    const auto at = std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(), [](char a, char b) {
        return char(std::tolower(static_cast<unsigned char>(a))) == b;
    });
    return at == text.end() ? std::string_view::npos : size_t(at - text.begin());
}

inline bool holds(std::string_view text, std::string_view lowerWord)
{
    return find(text, lowerWord) != std::string_view::npos;
}

// The marker a warning of extraneous bytes names; -1 when `text` holds none.
inline int markerAfterExtraneousBytes(std::string_view text)
{
    const size_t at = find(text, JpegExtraneousBytes);
    if (at == std::string_view::npos)
        return -1;
    int code = 0, digits = 0;
    for (size_t i = at + JpegExtraneousBytes.size(); i < text.size() && digits < 2; ++i, ++digits) {
        const int c = std::tolower(static_cast<unsigned char>(text[i]));
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            break;
        code = code * 16 + value;
    }
    return digits == 2 ? code : -1;
}

// How many extraneous bytes a warning of them counts; nothing when `text` holds none.
inline std::optional<std::uint64_t> extraneousByteCount(std::string_view text)
{
    const size_t at = find(text, JpegExtraneousBytes);
    if (at == std::string_view::npos)
        return std::nullopt;
    // "N extraneous bytes": the digits before the word's space.
    const std::string_view before = text.substr(0, find(text, " extraneous bytes"));
    size_t first = before.size();
    while (first > 0 && std::isdigit(static_cast<unsigned char>(before[first - 1])))
        --first;
    if (first == before.size() || before.size() - first > 18)
        return std::nullopt;
    std::uint64_t count = 0;
    for (size_t i = first; i < before.size(); ++i)
        count = count * 10 + std::uint64_t(before[i] - '0');
    return count;
}

// Whether `text` tells of extraneous bytes left over from coded data (see above).
inline bool tellsOfLeftOverData(std::string_view text)
{
    const int marker = markerAfterExtraneousBytes(text);
    return marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7);
}

inline bool namesDamage(std::string_view text)
{
    return std::any_of(std::begin(JpegDamageWarnings), std::end(JpegDamageWarnings),
                       [text](std::string_view word) { return holds(text, word); });
}

} // namespace jpegwarnings

// Whether `text` (a warning, or a line or message that holds one) tells of damage.
// Without a walk over the file: extraneous bytes are judged by the marker after them.
inline bool isJpegDamage(std::string_view text)
{
    return jpegwarnings::tellsOfLeftOverData(text) || jpegwarnings::namesDamage(text);
}

// libjpeg's warnings on a file whose markers were walked (JpegScans): extraneous bytes are
// a remark where the walk found them between header segments, or zero bytes before the
// end; any other extraneous bytes are damage, as is every warning the list names. Each
// warning is judged once, in the order libjpeg gives them.
class JpegWarningJudge {
public:
    explicit JpegWarningJudge(const JpegScans& walk) : m_walk(walk), m_used(walk.strayBytes.size(), false) {}

    // Whether `text` (a warning, or a line that holds one) tells of damage. `position`,
    // where known, is where libjpeg was in the file as it warned: at the marker it found.
    bool isDamage(std::string_view text, std::optional<std::uint64_t> position = std::nullopt)
    {
        if (jpegwarnings::namesDamage(text))
            return true;
        const std::optional<std::uint64_t> count = jpegwarnings::extraneousByteCount(text);
        const int marker = jpegwarnings::markerAfterExtraneousBytes(text);
        if (!count || marker < 0)
            return false;
        if (marker == 0xD9 && *count <= m_walk.zerosBeforeEnd)
            return false;
        for (std::size_t i = 0; i < m_used.size(); ++i) {
            const JpegStrayBytes& stray = m_walk.strayBytes[i];
            if (m_used[i] || stray.count != *count || int(stray.marker) != marker
                || (position && (*position < stray.markerAt || *position > stray.markerEnd)))
                continue;
            m_used[i] = true;
            return false;
        }
        return true;
    }

private:
    const JpegScans& m_walk;
    std::vector<bool> m_used;
};

// Whether `text` is libjpeg's remark of stray bytes between segments: a picture read whole.
// Decoders that pass libjpeg's warnings on among reports of their own (poppler) take it as
// one of their remarks.
inline bool isJpegRemark(std::string_view text)
{
    return jpegwarnings::holds(text, JpegExtraneousBytes) && !isJpegDamage(text);
}

// Whether it tells that the file ends before the picture does. A marker met inside the
// coded data ("premature end of data segment") is damage of a whole file as often: coded
// data that does not decode runs on into the marker that ends it.
inline bool isJpegCutOff(std::string_view text)
{
    return jpegwarnings::holds(text, JpegDamageWarnings[1]);
}

} // namespace platform::formats
