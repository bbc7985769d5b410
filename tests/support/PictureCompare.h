#pragma once
// Comparing a written picture with what it should look like: both on white, inside the
// flat areas of the wanted picture (the edges between them are where resamplers and lossy
// encoders rightly differ).
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace testsupport {

// The picture on white, as a format without transparency shows it.
inline QRgb onWhite(QRgb c)
{
    const int a = qAlpha(c);
    const auto mix = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
}

// The same, blended as a CMYK picture is: each ink (the black too) thinned by the
// transparency, in ImageMagick's plain CMYK.
inline QRgb inksOnWhite(QRgb c)
{
    const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0, a = qAlpha(c) / 255.0;
    const double k = 1.0 - std::max({r, g, b});
    const auto ink = [k](double v) { return k >= 1.0 ? 0.0 : (1.0 - v - k) / (1.0 - k); };
    const auto light = [&](double v) { return qRound(255.0 * (1.0 - a * ink(v)) * (1.0 - a * k)); };
    return qRgb(light(r), light(g), light(b));
}

// A picture stored with a tone curve of this exponent (a PNG's gamma of 1/exponent, with
// sRGB's primaries) as it shows in sRGB.
inline QImage inSrgbFromGamma(const QImage& stored, double exponent)
{
    const auto level = [exponent](int v) {
        const double light = std::pow(v / 255.0, exponent);
        const double srgb = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
        return int(std::lround(srgb * 255));
    };
    QImage shown = stored.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            shown.setPixel(x, y, qRgba(level(qRed(p)), level(qGreen(p)), level(qBlue(p)), qAlpha(p)));
        }
    return shown;
}

// The largest difference of two pictures of the same size in any channel, alpha too; 256
// for pictures of other sizes.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// How flat `want` must be around a pixel for the pixel to count: within `radius` pixels
// (an eighth of the shorter side at most); `inks` blends `want` as CMYK; with `enough`,
// fewer than a quarter of the pixels in flat areas is a mismatch too (nothing much was
// compared), where a caller compares a picture with few flat areas otherwise as well.
struct FlatAreas {
    int radius = 3;
    bool inks = false;
    bool enough = true;
};

// Where `back` differs from `want` by more than `tolerance` in a channel, both on white,
// and in alpha when `alpha`, inside the flat areas of `want`; empty when nowhere.
inline QString mismatch(const QImage& back, const QImage& want, int tolerance, bool alpha, FlatAreas areas = {})
{
    if (back.size() != want.size())
        return QStringLiteral("size %1x%2, want %3x%4")
            .arg(back.width()).arg(back.height()).arg(want.width()).arg(want.height());
    const auto close = [](QRgb a, QRgb b, int t) {
        return qAbs(qRed(a) - qRed(b)) <= t && qAbs(qGreen(a) - qGreen(b)) <= t && qAbs(qBlue(a) - qBlue(b)) <= t;
    };
    const int radius = std::min(areas.radius, std::min(want.width(), want.height()) / 8);
    qint64 flat = 0;
    for (int y = radius; y < want.height() - radius; ++y)
        for (int x = radius; x < want.width() - radius; ++x) {
            const QRgb w = want.pixel(x, y);
            bool isFlat = true;
            for (int j = -radius; j <= radius && isFlat; ++j)
                for (int i = -radius; i <= radius && isFlat; ++i) {
                    const QRgb n = want.pixel(x + i, y + j);
                    isFlat = close(onWhite(n), onWhite(w), 2) && qAbs(qAlpha(n) - qAlpha(w)) <= 2;
                }
            if (!isFlat)
                continue;
            ++flat;
            const QRgb b = back.pixel(x, y);
            if (!close(onWhite(b), areas.inks ? inksOnWhite(w) : onWhite(w), tolerance)
                || (alpha && qAbs(qAlpha(b) - qAlpha(w)) > tolerance))
                return QStringLiteral("at (%1,%2): got %3 want %4").arg(x).arg(y)
                    .arg(QColor::fromRgba(b).name(QColor::HexArgb), QColor::fromRgba(w).name(QColor::HexArgb));
        }
    if (areas.enough && flat * 4 < qint64(want.width()) * want.height())
        return QStringLiteral("too few flat pixels to compare (%1)").arg(flat);
    return {};
}

} // namespace testsupport
