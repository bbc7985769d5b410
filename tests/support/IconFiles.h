#pragma once
// Icon files as the tests read them back: through libicns (elements in file order and
// each picture with its mask) and through Qt; and icon-like pictures to compare with.
#include "support/PictureFiles.h"
#include "support/TiffFixtures.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <icns.h>
}

namespace testsupport {

// An icon-like square: an opaque pattern with its bottom-right quarter fully clear.
inline QImage iconPicture(int side, int seed)
{
    QImage image = patterned(side, side, seed);
    for (int y = side / 2; y < side; ++y)
        for (int x = side / 2; x < side; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

// Same opaque pixels and the same clear ones (whose colour does not count).
inline bool sameIcon(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return false;
    const QImage a = got.convertToFormat(QImage::Format_ARGB32), b = want.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) != qAlpha(q) || (qAlpha(q) != 0 && p != q))
                return false;
        }
    return true;
}

// The icon file as libicns reads it: its elements' types in file order, and each image
// element's picture (with its mask applied).
struct IcnsContents {
    QStringList types;
    QList<QImage> images;   // by the order of the image types
};

inline IcnsContents readIcns(const QString& path)
{
    IcnsContents contents;
    icns_set_print_errors(0);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return contents;
    icns_family_t* family = nullptr;
    const int status = icns_read_family_from_file(file, &family);
    std::fclose(file);
    if (status != ICNS_STATUS_OK || !family)
        return contents;
    const QByteArray bytes = bytesOf(path);
    for (int at = 8; at + 8 <= bytes.size();) {
        const QByteArray type = bytes.mid(at, 4);
        contents.types << QString::fromLatin1(type);
        const int length = int(quint32(uchar(bytes[at + 4])) << 24 | quint32(uchar(bytes[at + 5])) << 16
                               | quint32(uchar(bytes[at + 6])) << 8 | uchar(bytes[at + 7]));
        if (!type.endsWith("mk")) {
            icns_image_t image {};
            const icns_type_t code = icns_type_t(quint32(uchar(type[0])) << 24 | quint32(uchar(type[1])) << 16
                                                 | quint32(uchar(type[2])) << 8 | uchar(type[3]));
            if (icns_get_image32_with_mask_from_family(family, code, &image) == ICNS_STATUS_OK) {
                contents.images << QImage(image.imageData, int(image.imageWidth), int(image.imageHeight),
                                          int(image.imageWidth) * 4, QImage::Format_RGBA8888)
                                       .copy();
                icns_free_image(&image);
            } else {
                contents.images << QImage();
            }
        }
        if (length < 8)
            break;
        at += length;
    }
    std::free(family);
    return contents;
}

// Every picture of an icon file as Qt reads it.
inline QList<QImage> qtIcons(const QString& path)
{
    QImageReader reader(path, "icns");
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        images << reader.read();
    }
    return images;
}

inline QList<int> widths(const QList<QImage>& images)
{
    QList<int> list;
    for (const QImage& i : images)
        list << i.width();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace testsupport
