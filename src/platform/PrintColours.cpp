#include "platform/PrintColours.h"

#include <QFile>

namespace platform {

namespace {

quint32 byteAt(const QByteArray& b, qsizetype i)
{
    return i >= 0 && i < b.size() ? quint32(uchar(b[i])) : 0;
}

// A JPEG with four components (CMYK or YCCK) and an ICC profile, by its segments up to
// the frame header.
bool cmykJpegWithProfile(const QByteArray& head)
{
    bool profile = false;
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (byteAt(head, at) != 0xff)
            return false;
        const quint32 marker = byteAt(head, at + 1);
        if (marker == 0xff) {   // fill byte
            ++at;
            continue;
        }
        const qsizetype length = qsizetype(byteAt(head, at + 2) << 8 | byteAt(head, at + 3));
        if (marker == 0xe2 && head.mid(at + 4, 12) == QByteArray("ICC_PROFILE\0", 12))
            profile = true;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
            return profile && byteAt(head, at + 9) == 4;
        if (marker == 0xda || length < 2)
            return false;
        at += 2 + length;
    }
    return false;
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

bool needsColourManagedDecoding(const QString& path, const QByteArray& head, const std::string& format)
{
    if (format == "JPEG")
        return cmykJpegWithProfile(head);
    if (format == "TIFF")
        return separatedTiff(path);
    return false;
}

} // namespace platform
