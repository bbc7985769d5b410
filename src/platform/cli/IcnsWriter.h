#pragma once
// Writing .icns icon files that every reader opens: the sizes 16, 32, 48 and 128 as the
// classic pairs of a run-length coded 24-bit image and an 8-bit mask, 256 and 512 as PNG
// (what current systems write themselves; libicns would write JPEG 2000 there, which
// Qt cannot read). A file is built in memory and read back through libicns before
// anyone writes it.
#include "platform/cli/TiffSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

extern "C" {   // the header declares no C linkage of its own
#include <icns.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform::cli::icns {

// How each size is stored: its image element, and its mask element (none for PNG).
struct Kind {
    uint32_t size;
    const char* image;
    const char* mask;
};
inline constexpr Kind kinds[] = {
    {16, "is32", "s8mk"}, {32, "il32", "l8mk"}, {48, "ih32", "h8mk"},
    {128, "it32", "t8mk"}, {256, "ic08", nullptr}, {512, "ic09", nullptr},
};

inline const Kind* kindFor(uint32_t size)
{
    for (const Kind& k : kinds)
        if (k.size == size)
            return &k;
    return nullptr;
}

// "16, 32, 48, 128, 256 or 512", for messages.
inline std::string sizeList()
{
    return "16, 32, 48, 128, 256 or 512";
}

// One square picture: straight (not premultiplied) RGBA, four bytes a pixel, rows from
// the top.
struct Picture {
    uint32_t size = 0;
    std::vector<uint8_t> rgba;
};

// A page read by libtiff, its alpha taken out of the colours again.
inline Picture pictureOf(const tiff::Rgba& page)
{
    Picture picture;
    picture.size = page.width;
    picture.rgba.resize(page.pixels.size() * 4);
    uint8_t* o = picture.rgba.data();
    for (uint32_t p : page.pixels) {
        const uint32_t a = TIFFGetA(p);
        const auto straight = [a](uint32_t c) { return a == 0 ? 0u : a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a); };
        *o++ = uint8_t(straight(TIFFGetR(p)));
        *o++ = uint8_t(straight(TIFFGetG(p)));
        *o++ = uint8_t(straight(TIFFGetB(p)));
        *o++ = uint8_t(a);
    }
    return picture;
}

namespace detail {

inline void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

inline void appendElement(std::string& file, const char* type, const std::string& data)
{
    file.append(type, 4);
    appendBigEndian(file, uint32_t(8 + data.size()));
    file += data;
}

// The icon format's run-length code, one channel at a time: a byte below 0x80 is
// followed by that many plus one literal bytes; a byte from 0x80 repeats the next byte
// that many minus 0x80 plus three times.
inline void appendRunLength(const uint8_t* channel, size_t count, std::string& out)
{
    const auto at = [channel](size_t i) { return channel[i * 4]; };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 130 && at(i + run) == at(i))
            ++run;
        if (run >= 3) {
            out += char(0x80 + run - 3);
            out += char(at(i));
            i += run;
            continue;
        }
        const size_t start = i;
        while (i < count && i - start < 128) {
            if (i + 2 < count && at(i) == at(i + 1) && at(i) == at(i + 2))
                break;
            ++i;
        }
        out += char(i - start - 1);
        for (size_t k = start; k < i; ++k)
            out += char(at(k));
    }
}

inline std::string imageData(const Picture& p)
{
    std::string data;
    if (p.size == 128)
        data.append(4, '\0');   // this element starts with four bytes of zero
    const size_t count = size_t(p.size) * p.size;
    for (int channel = 0; channel < 3; ++channel)
        appendRunLength(p.rgba.data() + channel, count, data);
    return data;
}

inline std::string maskData(const Picture& p)
{
    std::string data;
    data.reserve(size_t(p.size) * p.size);
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        data += char(p.rgba[i]);
    return data;
}

inline bool pngData(const Picture& p, std::string& data)
{
    const QImage image(p.rgba.data(), int(p.size), int(p.size), int(p.size) * 4, QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    data.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

struct FamilyFree {
    void operator()(icns_family_t* f) const { std::free(f); }
};

} // namespace detail

// The icon file holding these pictures, smallest first; empty with a reason when a
// picture is not one of the six sizes or cannot be coded.
inline std::string build(std::vector<Picture> pictures, std::string& why)
{
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) { return a.size < b.size; });
    std::string body;
    for (const Picture& p : pictures) {
        const Kind* kind = kindFor(p.size);
        if (!kind || p.rgba.size() != size_t(p.size) * p.size * 4) {
            why = "an icon file holds squares of " + sizeList() + " pixels";
            return {};
        }
        if (kind->mask) {
            detail::appendElement(body, kind->image, detail::imageData(p));
            detail::appendElement(body, kind->mask, detail::maskData(p));
        } else {
            std::string png;
            if (!detail::pngData(p, png)) {
                why = "the " + std::to_string(p.size) + "-pixel picture cannot be coded as PNG";
                return {};
            }
            detail::appendElement(body, kind->image, png);
        }
    }
    std::string file = "icns";
    detail::appendBigEndian(file, uint32_t(8 + body.size()));
    return file + body;
}

// Whether `file` reads back through libicns with exactly the pictures given, pixel for
// pixel (colours where the mask is not clear, and the mask).
inline bool readsBack(const std::string& file, const std::vector<Picture>& pictures, std::string& why)
{
    icns_set_print_errors(0);
    icns_family_t* raw = nullptr;
    std::vector<icns_byte_t> bytes(file.begin(), file.end());
    if (icns_import_family_data(icns_size_t(bytes.size()), bytes.data(), &raw) != ICNS_STATUS_OK || !raw) {
        why = "the new icon file does not read back";
        return false;
    }
    const std::unique_ptr<icns_family_t, detail::FamilyFree> family(raw);
    icns_sint32_t elements = 0;
    icns_count_elements_in_family(family.get(), &elements);
    size_t expected = 0;
    for (const Picture& p : pictures)
        expected += kindFor(p.size)->mask ? 2 : 1;
    if (elements < 0 || size_t(elements) != expected) {
        why = "the new icon file reads back with " + std::to_string(elements) + " elements, not "
            + std::to_string(expected);
        return false;
    }
    for (const Picture& p : pictures) {
        const char* name = kindFor(p.size)->image;
        const icns_type_t type = icns_type_t(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
                                             | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
        icns_image_t image {};
        const int status = icns_get_image32_with_mask_from_family(family.get(), type, &image);
        bool same = status == ICNS_STATUS_OK && image.imageWidth == p.size && image.imageHeight == p.size
            && image.imageChannels == 4 && image.imageData && image.imageDataSize >= p.rgba.size();
        for (size_t i = 0; same && i < p.rgba.size(); i += 4) {
            const uint8_t* got = image.imageData + i;
            const uint8_t* want = p.rgba.data() + i;
            same = got[3] == want[3] && (want[3] == 0 || std::memcmp(got, want, 3) == 0);
        }
        icns_free_image(&image);
        if (!same) {
            why = "the " + std::to_string(p.size) + "-pixel icon does not read back as written";
            return false;
        }
    }
    return true;
}

// Builds the icon file, checks it and writes it to `output` through a temporary file and
// a rename; fails the run with a one-line reason otherwise.
inline void write(const std::vector<Picture>& pictures, const std::string& output, const std::vector<std::string>& sources)
{
    std::string why, target;
    const std::string file = build(pictures, why);
    if (file.empty())
        fail(ExitFailure, why);
    if (!readsBack(file, pictures, why))
        fail(ExitFailure, why);
    // A source may have been swapped for the output's name while we worked.
    for (const std::string& source : sources)
        if (!checkOutputPath(output, source, target, why))
            fail(ExitFailure, why);
    if (!writeFileAtomically(target, file.data(), file.size(), why))
        fail(ExitFailure, why);
}

} // namespace platform::cli::icns
