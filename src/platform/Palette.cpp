/*
 * Reduces an opaque picture to an 8-bit indexed picture of at most `colours` colours.
 * withAdaptivePalette first tries ownColours, which indexes the picture's exact colours and gives
 * up as soon as one more colour would overflow the table. Only then does ImageMagick quantize the
 * picture with Floyd–Steinberg dithering, and its result is indexed again by the same function.
 * The input's colour space and resolution are copied onto the result at the end.
 */
#include "platform/Palette.h"

#include "platform/Pictures.h"

#include <Magick++.h>

#include <QColorSpace>
#include <QHash>

namespace platform {

namespace {

// The picture as indexed pixels when it has no more than `colours` colours; null otherwise.
QImage ownColours(const QImage& rgb, int colours)
{
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    QHash<QRgb, int> index;
    QList<QRgb> table;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Setting full alpha keys each table entry on the colour alone.
            const QRgb c = in[x] | 0xff000000u;
            auto found = index.constFind(c);
            if (found == index.constEnd()) {
                // With `colours` 256, the 257th distinct colour met ends the scan and returns
                // null.
                if (table.size() == colours)
                    return {};
                found = index.insert(c, int(table.size()));
                table.append(c);
            }
            out[x] = uchar(*found);
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

} // namespace

QImage withAdaptivePalette(const QImage& opaque, int colours)
{
    const QImage rgb = opaque.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    QImage indexed = ownColours(rgb, colours);
    if (indexed.isNull()) {
        ensureMagickReady();
        try {
            const QImage rgbx = rgb.convertToFormat(QImage::Format_RGBX8888);
            Magick::Image image;
            image.quiet(true);
            image.read(Magick::Blob(rgbx.constBits(), size_t(rgbx.sizeInBytes())),
                       Magick::Geometry(size_t(rgbx.width()), size_t(rgbx.height())), 8, "RGBA");
            // Drops the alpha channel read from the RGBA bytes, so only the colours are quantized.
            image.matte(false);
            image.quantizeColors(size_t(colours));
            image.quantizeDitherMethod(Magick::FloydSteinbergDitherMethod);
            image.quantizeDither(true);
            image.quantize();
            QImage reduced(rgb.size(), QImage::Format_RGB888);
            if (reduced.isNull())
                return {};
            // Rows are written one at a time because QImage scan lines are padded to four bytes,
            // while ImageMagick writes the pixels packed.
            for (int y = 0; y < reduced.height(); ++y)
                image.write(0, ssize_t(y), size_t(reduced.width()), 1, "RGB", Magick::CharPixel, reduced.scanLine(y));
            // The quantized picture holds at most `colours` colours, so this second indexing
            // normally succeeds; a null result still returns null below.
            indexed = ownColours(reduced.convertToFormat(QImage::Format_RGB32), colours);
        } catch (const std::exception&) {
            return {};
        }
        if (indexed.isNull())
            return {};
    }
    indexed.setColorSpace(opaque.colorSpace());
    indexed.setDotsPerMeterX(opaque.dotsPerMeterX());
    indexed.setDotsPerMeterY(opaque.dotsPerMeterY());
    return indexed;
}

} // namespace platform
