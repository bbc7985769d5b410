#pragma once
// libjpeg's warnings that mean part of a picture was not decoded. libjpeg only warns, and
// fills what it could not decode grey or with garbled blocks, so every decoder that uses it
// (Qt's reader in the app, ImageMagick's and poppler's in our sips) reads its warnings
// against this one list. Plain C++, shared with the tools.

#include <algorithm>
#include <cctype>
#include <string_view>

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
// libjpeg stepped over to find a marker. Before a segment they are stray bytes, a remark;
// before the end of the picture (0xD9) or a restart marker (0xD0..0xD7) they are coded data
// left over once every block was filled: data that did not decode as it was written.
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

// Whether `text` tells of extraneous bytes left over from coded data (see above).
inline bool tellsOfLeftOverData(std::string_view text)
{
    const int marker = markerAfterExtraneousBytes(text);
    return marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace jpegwarnings

// Whether `text` (a warning, or a line or message that holds one) tells of damage.
inline bool isJpegDamage(std::string_view text)
{
    return jpegwarnings::tellsOfLeftOverData(text)
        || std::any_of(std::begin(JpegDamageWarnings), std::end(JpegDamageWarnings),
                       [text](std::string_view word) { return jpegwarnings::holds(text, word); });
}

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
