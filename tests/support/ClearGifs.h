#pragma once
// Transparent GIFs as drawing programs save logos: a clear background around a square of
// one, a few or many colours. ImageMagick writes them (Qt writes no GIF) and keeps their
// palette when it reads them, as it does every GIF.
#include "support/ColourPictures.h"

#include <QImage>
#include <QString>

namespace testsupport {

// A `side` x `side` square, clear but for its middle quarter (half the side across),
// which holds `colours` colours: bands across it for a few (up to 8), every pixel its
// neighbour's next colour for more. Greys only, when `grey`.
inline QImage clearLogo(int side, int colours, bool grey = false)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int half = side / 2, inset = side / 4;
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x) {
            const int k = colours <= 8 ? y * colours / half : (x + y * half) % colours;
            const int v = (97 * k + 200) % 256;   // 97 is odd: 256 colours at most, all different
            image.setPixel(inset + x, inset + y,
                           grey ? qRgb(v, v, v) : qRgb(v, (57 * k + 30) % 256, (23 * k + 60) % 256));
        }
    return image;
}

// Writes `picture` as a GIF file: its clear pixels transparent, its colours exact (it has
// 255 at most).
inline bool writeGif(const QImage& picture, const QString& path)
{
    return colourtest::writeMagick(colourtest::magickOf(picture, true), "GIF", path);
}

} // namespace testsupport
