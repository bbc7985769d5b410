#include "platform/PrintColours.h"

#include "platform/FileBytes.h"
#include "platform/PictureData.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// A JPEG with four components (CMYK or YCCK) and an ICC profile, by its segments up to
// its first scan: print profiles run to megabytes before the frame header.
bool cmykJpegWithProfile(FileBytes& file)
{
    const auto readAt = file.reader();
    bool profile = false, inks = false;
    formats::forEachJpegSegment(readAt, file.size(), [&](const formats::JpegSegment& segment) {
        char data[12];
        if (segment.code == 0xE2 && segment.length >= 12 && readAt(segment.offset, data, 12)
            && std::memcmp(data, "ICC_PROFILE\0", 12) == 0)
            profile = true;
        if (formats::isJpegFrameHeader(segment.code))
            inks = segment.length >= 6 && readAt(segment.offset + 5, data, 1) && data[0] == 4;
        return true;
    });
    return profile && inks;
}

// A TIFF whose first page stores inks (photometric 5), by its first page directory.
bool separatedTiff(FileBytes& file)
{
    const auto first = formats::firstTiffDirectory(file.reader(), file.size());
    if (!first || first->big)   // BigTIFF: left to Qt
        return false;
    for (const formats::TiffEntry& entry : first->entries)
        if (entry.tag == 262)   // photometric interpretation, a short
            return first->number(entry.field, 0, 2) == 5;
    return false;
}

// A PNG whose gamma and primaries make other colours than sRGB's: our sips applies them,
// for its own outputs and for the app's alike.
bool pngWithOwnGamma(FileBytes& file)
{
    return formats::pngColours(file.reader()).gammaApplies();
}

// A BMP whose version 5 header says its colours are those of a profile embedded in it,
// which Qt's reader leaves unread. A linked profile names a file on the computer that
// made the picture: no reader here opens it, and the picture is read as sRGB everywhere.
bool bmpWithEmbeddedProfile(FileBytes& file)
{
    std::array<unsigned char, 14 + 124> head{};
    if (file.size() < head.size() || !file.readAt(0, head.data(), head.size()))
        return false;
    constexpr std::uint32_t Embedded = 0x4D424544;   // "MBED"
    return formats::le32At(head, 14) >= 124 && formats::le32At(head, 14 + 56) == Embedded
        && formats::le32At(head, 14 + 116) > 0;
}

} // namespace

bool needsColourManagedDecoding(FileBytes& file, const std::string& format)
{
    if (format == "JPEG")
        return cmykJpegWithProfile(file);
    if (format == "TIFF")
        return separatedTiff(file);
    if (format == "PNG")
        return pngWithOwnGamma(file);
    if (format == "BMP")
        return bmpWithEmbeddedProfile(file);
    return false;
}

bool needsColourManagedDecoding(const QString& path, const std::string& format)
{
    FileBytes file(path);
    return needsColourManagedDecoding(file, format);
}

} // namespace platform
