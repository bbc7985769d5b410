#include "stamp/StampDrawing.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QFont>
#include <QPainter>
#include <QTransform>

namespace Stamp {

namespace {

// Fonts come in whole pixel sizes: the outline is made at a large size and scaled down,
// which keeps a fractional size and the shapes' proportions.
constexpr int kOutlinePixels = 1000;

QPainterPath outline(const Settings& s)
{
    QFont font(s.font);
    font.setPixelSize(kOutlinePixels);
    font.setBold(s.bold);
    font.setItalic(s.italic);
    font.setUnderline(s.underline);
    // Unhinted outlines scale truly: the same stamp on any picture size.
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(0, 0, font, s.text);
    const double scale = s.size / kOutlinePixels;
    return QTransform::fromScale(scale, scale).map(path);
}

} // namespace

QPainterPath placedOutline(const Settings& s, QSize pictureSize)
{
    QPainterPath path = outline(s);
    if (path.isEmpty())
        return path;
    const QRectF ink = path.boundingRect();
    const double W = pictureSize.width(), H = pictureSize.height();
    const bool right = s.corner == TopRight || s.corner == BottomRight;
    const bool bottom = s.corner == BottomLeft || s.corner == BottomRight;
    const double x = right ? (W - s.marginX) - ink.right() : s.marginX - ink.left();
    const double y = bottom ? (H - s.marginY) - ink.bottom() : s.marginY - ink.top();
    path.translate(x, y);
    return path;
}

void draw(QImage& picture, const Settings& settings)
{
    draw(picture, settings, picture.size(), QPoint(0, 0));
}

void draw(QImage& picture, const Settings& settings, QSize pictureSize, QPoint at)
{
    const QImage::Format paintable = picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32;
    if (picture.format() != paintable)
        picture = picture.convertToFormat(paintable);
    const QPainterPath path = placedOutline(settings, pictureSize).translated(-at);
    if (path.isEmpty() || picture.isNull())
        return;
    // The ink is chosen in sRGB: a picture in another colour space gets the values that show
    // that colour there.
    QColor ink = settings.color.value_or(QColor(Qt::black));
    const QColorSpace space = picture.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        ink = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(space).map(ink);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, ink);
}

} // namespace Stamp
