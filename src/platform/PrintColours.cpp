#include "platform/PrintColours.h"

#include "platform/PictureData.h"

#include <QFile>

#include <cstring>

namespace platform {

namespace {

quint32 byteAt(const QByteArray& b, qsizetype i)
{
    return i >= 0 && i < b.size() ? quint32(uchar(b[i])) : 0;
}

// A JPEG with four components (CMYK or YCCK) and an ICC profile, by its segments up to
// its first scan, read from the file: print profiles run to megabytes before the frame
// header.
bool cmykJpegWithProfile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto readAt = [&file](std::uint64_t offset, void* buffer, qint64 size) {
        return file.seek(qint64(offset)) && file.read(static_cast<char*>(buffer), size) == size;
    };
    bool profile = false, inks = false;
    formats::forEachJpegSegment(readAt, [&](const formats::JpegSegment& segment) {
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
bool separatedTiff(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(8);
    const bool little = header.startsWith("II");
    if (header.size() < 8 || (!little && !header.startsWith("MM")))
        return false;
    const auto number = [little](const QByteArray& b, qsizetype at, int size) {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value |= byteAt(b, at + (little ? i : size - 1 - i)) << (8 * i);
        return value;
    };
    if (number(header, 2, 2) != 42)   // BigTIFF: left to Qt
        return false;
    if (!file.seek(number(header, 4, 4)))
        return false;
    const QByteArray count = file.read(2);
    const quint32 entries = number(count, 0, 2);
    if (count.size() != 2 || entries == 0)
        return false;
    const QByteArray directory = file.read(qint64(entries) * 12);
    for (qsizetype e = 0; e + 12 <= directory.size(); e += 12)
        if (number(directory, e, 2) == 262)   // photometric interpretation, a short
            return number(directory, e + 8, 2) == 5;
    return false;
}

} // namespace

bool needsColourManagedDecoding(const QString& path, const std::string& format)
{
    if (format == "JPEG")
        return cmykJpegWithProfile(path);
    if (format == "TIFF")
        return separatedTiff(path);
    return false;
}

} // namespace platform
