/*
 * Shared building blocks for every picture: a fixed font, a premultiplied canvas, the render
 * hints, the alpha-to-grey mask and a deterministic per-cell hash that repeats identically on
 * every run.
 */
#include "Art.h"

#include <cstdint>

namespace art {

QFont font(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QImage canvas(int width, int height, const QColor& fill)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void smooth(QPainter& painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
}

QImage maskOf(const QImage& picture)
{
    // Converting to straight ARGB32 guarantees the 32-bit QRgb layout the loop reinterprets,
    // whatever format the picture came in.
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    QImage mask(src.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* out = mask.scanLine(y);
        // For example, alpha 255 gives 0 (black) and alpha 0 gives 255 (white).
        for (int x = 0; x < src.width(); ++x)
            out[x] = static_cast<uchar>(255 - qAlpha(in[x]));
    }
    return mask;
}

double hash01(int x, int y, int salt)
{
    // A small integer mixer (in the spirit of splitmix) over the cell coordinates.
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u
                 ^ static_cast<uint32_t>(salt) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Keeps the low 24 bits and divides by 2^24, giving [0, 1) in exact steps of 2^-24; it never
    // reaches 1.
    return (h & 0xFFFFFF) / double(0x1000000);
}

} // namespace art
