#pragma once
// TIFF pages as icon pictures: straight RGBA in sRGB, as a colour-managed viewer shows the
// page (an icon file carries no colour profile). libtiff's RGBA reading loses the alpha
// of CMYK pages, takes grey+alpha for premultiplied, refuses a palette page with an alpha
// sample of less than 8 bits and shows one of 8 bits opaque, so the common pages (grey,
// RGB, CMYK or palette, 1 to 16 bits, with or without alpha) are read as stored here; the
// rest go through libtiff's RGBA reading. Alpha is read as TIFF defines it, 0 clear (the
// palette pages of 1 bit that ImageMagick writes say 1 for clear; sips writes none).
#include "platform/cli/ColourProfiles.h"
#include "platform/cli/IcnsWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::cli::icns {

namespace detail {

// The page's layout, when it is one read as stored. `colours` samples come first (a
// palette's index is one), then the alpha; `channels` are the colours they stand for.
struct Layout {
    uint16_t photometric = 0, bits = 0, samples = 0, colours = 0, channels = 0;
    bool alpha = false, premultiplied = false;
    // A palette's colour map: red, green and blue at 16 bits, 1 << bits entries each;
    // times `mapScale`, for the old maps of 8 bits that libtiff's reading takes too.
    const uint16_t* map[3] = {nullptr, nullptr, nullptr};
    uint32_t mapScale = 1;
};

inline bool storedLayout(TIFF* t, Layout& l)
{
    uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inks);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric) || TIFFIsTiled(t) || planar != PLANARCONFIG_CONTIG
        || format != SAMPLEFORMAT_UINT
        || (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16))
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK: l.colours = l.channels = 1; break;
    case PHOTOMETRIC_RGB: l.colours = l.channels = 3; break;
    case PHOTOMETRIC_SEPARATED: l.colours = l.channels = inks == INKSET_CMYK ? 4 : 0; break;
    case PHOTOMETRIC_PALETTE: {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        l.colours = 1;
        l.channels = 3;
        l.map[0] = red, l.map[1] = green, l.map[2] = blue;
        const auto small = [entries = 1u << l.bits](const uint16_t* m) {
            return std::all_of(m, m + entries, [](uint16_t v) { return v < 256; });
        };
        l.mapScale = small(red) && small(green) && small(blue) ? 257 : 1;
        break;
    }
    default: return false;
    }
    if (l.colours == 0 || l.samples < l.colours)
        return false;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra
        && l.samples > l.colours) {
        l.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

} // namespace detail

// Reads the page `t` is on into `picture`; false with `why` when it cannot.
inline bool readPage(TIFF* t, uint64_t maxPixels, Picture& picture, std::string& why)
{
    detail::Layout l;
    if (!detail::storedLayout(t, l)) {
        tiff::Rgba rgba;
        if (!tiff::readRgba(t, maxPixels, rgba, why))
            return false;
        picture = pictureOf(rgba);
        return true;
    }
    uint32_t width = 0, height = 0;
    tiff::pageSize(t, width, height);
    const uint64_t count = uint64_t(width) * height;
    if (count == 0 || count > maxPixels) {
        why = "the page is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, too large";
        return false;
    }
    const tmsize_t lineSize = TIFFScanlineSize(t);
    if (lineSize < tmsize_t((uint64_t(width) * l.samples * l.bits + 7) / 8)) {
        why = "the page's rows are shorter than its pixels";
        return false;
    }

    // Colours through the page's own profile (CMYK without one by the usual formula).
    uint32_t iccSize = 0;
    void* icc = nullptr;
    colour::Transform transform;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
        const cmsUInt32Number type = l.channels == 4 ? TYPE_CMYK_16 : l.channels == 3 ? TYPE_RGB_16 : TYPE_GRAY_16;
        transform = colour::toSrgb(icc, iccSize, type);
    }

    picture.size = width;
    picture.rgba.assign(count * 4, 0);
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    std::vector<uint16_t> colours(size_t(width) * l.channels);
    std::vector<uint8_t> rgb(size_t(width) * 3);
    tiff::pendingError().clear();
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) {
            why = tiff::withReason("the page cannot be read");
            return false;
        }
        // Sample `s` of pixel `x` as stored (below 8 bits, from the top bit of each byte
        // down), and scaled to 16 bits.
        const auto stored = [&](uint32_t x, uint16_t s) -> uint32_t {
            const size_t i = size_t(x) * l.samples + s;
            if (l.bits == 8)
                return line[i];
            if (l.bits == 16) {
                uint16_t v;
                std::memcpy(&v, line.data() + i * 2, 2);
                return v;
            }
            const size_t bit = i * l.bits;
            return uint32_t(line[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
        };
        const uint32_t top = (1u << l.bits) - 1;
        const auto sample = [&](uint32_t x, uint16_t s) -> uint32_t { return stored(x, s) * 65535 / top; };
        uint8_t* out = picture.rgba.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = l.alpha ? sample(x, l.colours) : 65535;
            const uint32_t index = l.map[0] ? stored(x, 0) : 0;
            for (uint16_t c = 0; c < l.channels; ++c) {
                uint32_t v = l.map[0] ? l.map[c][index] * l.mapScale : sample(x, c);
                if (l.premultiplied)
                    v = a == 0 ? 0 : std::min<uint32_t>(65535, (v * 65535 + a / 2) / a);
                colours[size_t(x) * l.channels + c] = uint16_t(v);
            }
            out[size_t(x) * 4 + 3] = uint8_t((a + 128) / 257);
        }
        if (transform) {
            cmsDoTransform(transform.get(), colours.data(), rgb.data(), width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t* c = colours.data() + size_t(x) * l.channels;
                const auto eight = [](uint32_t v) { return uint8_t((v + 128) / 257); };
                uint8_t* o = rgb.data() + size_t(x) * 3;
                if (l.channels == 1) {
                    o[0] = o[1] = o[2] = eight(c[0]);
                } else if (l.channels == 3) {
                    o[0] = eight(c[0]), o[1] = eight(c[1]), o[2] = eight(c[2]);
                } else {
                    const uint32_t k = 65535 - c[3];
                    for (int i = 0; i < 3; ++i)
                        o[i] = eight(uint32_t(uint64_t(65535 - c[i]) * k / 65535));
                }
            }
        }
        for (uint32_t x = 0; x < width; ++x) {
            const bool clear = out[size_t(x) * 4 + 3] == 0;
            for (int i = 0; i < 3; ++i)
                out[size_t(x) * 4 + i] = clear ? 0 : rgb[size_t(x) * 3 + i];
        }
    }
    return true;
}

} // namespace platform::cli::icns
