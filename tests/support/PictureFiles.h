#pragma once
// What the tests read back from written picture files: their bytes, which format those
// bytes are, how coarsely a JPEG file was quantised, and whether pixels are the same.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

namespace testsupport {

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the file's first bytes are those of the format named by the sips word
// ("bmp", "jpeg", "png", ...).
inline bool hasFormat(const QString& path, const QString& word)
{
    const QByteArray b = bytesOf(path);
    const auto at = [&b](int offset, const QByteArray& magic) { return b.mid(offset, magic.size()) == magic; };
    if (word == "bmp") return at(0, "BM") && b.size() > 26;
    if (word == "gif") return at(0, "GIF8");
    if (word == "jpeg") return at(0, QByteArray("\xff\xd8\xff", 3));
    if (word == "jp2") return at(0, QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12));
    if (word == "pict") return b.size() > 530 && at(522, QByteArray("\0\x11\x02\xff", 4));
    if (word == "png") return at(0, QByteArray("\x89PNG\r\n\x1a\n", 8));
    if (word == "psd") return at(0, QByteArray("8BPS\0\x01", 6));
    if (word == "sgi") return at(0, "\x01\xda");
    if (word == "tga") return b.size() > 18 && b[1] == 0 && QByteArray("\x02\x03\x0a\x0b").contains(b[2]);
    if (word == "tiff") return at(0, QByteArray("II*\0", 4)) || at(0, QByteArray("MM\0*", 4));
    return false;
}

// The sum of the first quantisation table of a JPEG file: the lower the quality, the
// larger; -1 when the file has none.
inline int firstQuantisationSum(const QString& path)
{
    const QByteArray b = bytesOf(path);
    const auto be16 = [&b](int i) { return int(uchar(b[i])) << 8 | uchar(b[i + 1]); };
    for (int i = 2; i + 4 < b.size();) {
        if (uchar(b[i]) != 0xff)
            return -1;
        const int marker = uchar(b[i + 1]);
        const int length = be16(i + 2);
        if (marker == 0xdb) {
            const bool sixteenBit = (uchar(b[i + 4]) >> 4) != 0;
            int sum = 0;
            for (int k = 0; k < 64; ++k)
                sum += sixteenBit ? be16(i + 5 + 2 * k) : uchar(b[i + 5 + k]);
            return sum;
        }
        i += 2 + length;
    }
    return -1;
}

// Same size and the same colour in every pixel (whatever the pixel formats).
inline bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return false;
    return true;
}

} // namespace testsupport
