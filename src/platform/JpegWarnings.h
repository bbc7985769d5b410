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
// whole: bytes it steps over between segments ("extraneous bytes before marker"), an ICC
// segment or JFIF revision it ignores, scan parameters a sequential file has no use for, an
// Adobe colour transform code it does not know.
inline constexpr std::string_view JpegDamageWarnings[] = {
    "premature end of data segment",       // JWRN_HIT_MARKER: a marker inside the data
    "premature end of jpeg file",          // JWRN_JPEG_EOF
    "bad huffman code",                    // JWRN_HUFF_BAD_CODE
    "bad arithmetic code",                 // JWRN_ARITH_BAD_CODE
    "instead of rst",                      // JWRN_MUST_RESYNC: restart intervals lost
    "inconsistent progression sequence",   // JWRN_BOGUS_PROGRESSION: scans out of order
};

namespace jpegwarnings {

inline bool holds(std::string_view text, std::string_view lowerWord)
{
    return std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(), [](char a, char b) {
               return char(std::tolower(static_cast<unsigned char>(a))) == b;
           }) != text.end();
}

} // namespace jpegwarnings

// Whether `text` (a warning, or a line or message that holds one) tells of damage.
inline bool isJpegDamage(std::string_view text)
{
    return std::any_of(std::begin(JpegDamageWarnings), std::end(JpegDamageWarnings),
                       [text](std::string_view word) { return jpegwarnings::holds(text, word); });
}

// Whether it tells that the data ends before the picture does (the first two above).
inline bool isJpegCutOff(std::string_view text)
{
    return jpegwarnings::holds(text, JpegDamageWarnings[0]) || jpegwarnings::holds(text, JpegDamageWarnings[1]);
}

} // namespace platform::formats
