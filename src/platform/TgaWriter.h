#pragma once
// The one TGA writer of the app and its tools: uncompressed true colour (24 bits, or 32
// with alpha), rows stored from the top, and the TGA 2.0 footer, the variant every
// reader takes (Qt's refuses files without the footer, and grey or colour-mapped ones).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::tga {

// `pixels`: `height` rows of `width` pixels, `stride` bytes apart, each pixel `step`
// bytes of straight R, G, B (and A, written when `alpha`). Empty for a picture larger
// than TGA's sides of at most MaxSide pixels, and once `goesOn`, when given, asked before
// each row, says no.
inline constexpr std::uint32_t MaxSide = 65535;
inline std::string encode(const std::uint8_t* pixels, std::size_t stride, std::size_t step, std::uint32_t width,
                          std::uint32_t height, bool alpha, const std::function<bool()>& goesOn = {})
{
    if (width > MaxSide || height > MaxSide)
        return {};
    const std::size_t bytes = alpha ? 4 : 3;
    std::string out;
    out.reserve(18 + std::size_t(width) * height * bytes + 26);
    const auto put16 = [&out](std::uint32_t v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    out += char(0);   // no image id
    out += char(0);   // no colour map
    out += char(2);   // uncompressed true colour
    out.append(5, '\0');   // the colour map's first entry, length and entry size
    put16(0);   // x origin
    put16(0);   // y origin
    put16(width);
    put16(height);
    out += char(alpha ? 32 : 24);
    out += char(0x20 | (alpha ? 8 : 0));   // top-left origin, alpha bits
    for (std::uint32_t y = 0; y < height; ++y) {
        if (goesOn && !goesOn())
            return {};
        const std::uint8_t* p = pixels + std::size_t(y) * stride;
        for (std::uint32_t x = 0; x < width; ++x, p += step) {
            out += char(p[2]);
            out += char(p[1]);
            out += char(p[0]);
            if (alpha)
                out += char(p[3]);
        }
    }
    // No extension or developer area, then the signature.
    out.append(8, '\0');
    out += "TRUEVISION-XFILE.";
    out += char(0);
    return out;
}

} // namespace platform::tga
