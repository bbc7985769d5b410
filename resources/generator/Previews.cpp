/*
 * Draws the crop previews and the text-position icons, both of which place a smaller rectangle in
 * one of four corners of a larger one through cornerRect. cropPreview paints a fixed 120x90 scene,
 * dims everything outside the kept corner and frames it. positionIcon draws a small page with a
 * dark bar in the chosen corner.
 */
#include "Art.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

namespace {

// Left/right and top/bottom are decided separately. For example, with whole (0, 0, 120, 90), part
// 62x46 and BottomRightCorner, the result is at x 58, y 44.
QRectF cornerRect(const QRectF& whole, const QSizeF& part, Qt::Corner corner)
{
    const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
    const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
    return QRectF(right ? whole.right() - part.width() : whole.left(),
                  bottom ? whole.bottom() - part.height() : whole.top(), part.width(), part.height());
}

// Apart from the sky fill, every coordinate is absolute for a 120x90 area at the origin, so r must
// be that area.
void scene(QPainter& p, const QRectF& r)
{
    // The sky gradient ends at 70% of the height; below that the pad colour continues, and the
    // hills cover it.
    QLinearGradient sky(0, 0, 0, r.height() * 0.7);
    sky.setColorAt(0, QColor(70, 144, 222));
    sky.setColorAt(1, QColor(200, 228, 248));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 244, 200, 120));
    p.drawEllipse(QPointF(90, 22), 14, 14);
    p.setBrush(QColor(255, 208, 70));
    p.drawEllipse(QPointF(90, 22), 9, 9);
    // A couple of clouds on the left.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(22, 20), 9, 5);
    p.drawEllipse(QPointF(30, 17), 8, 6);
    p.drawEllipse(QPointF(37, 21), 7, 4.5);

    QPainterPath far;
    far.moveTo(0, 90);
    far.lineTo(0, 44);
    far.quadTo(28, 22, 58, 46);
    far.quadTo(84, 32, 120, 42);
    far.lineTo(120, 90);
    p.setBrush(QColor(112, 160, 116));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 90);
    near.lineTo(0, 64);
    near.quadTo(60, 44, 120, 62);
    near.lineTo(120, 90);
    p.setBrush(QColor(60, 130, 66));
    p.drawPath(near);
    // A lone tree on the near hill.
    p.setBrush(QColor(90, 62, 36));
    p.drawRect(QRectF(29, 51, 2.5, 8));
    p.setBrush(QColor(34, 96, 44));
    p.drawEllipse(QPointF(30.2, 48), 5, 6);
    // A path winding down to the lower right.
    QPainterPath trail;
    trail.moveTo(66, 56);
    trail.quadTo(70, 72, 96, 90);
    p.setPen(QPen(QColor(214, 196, 150), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trail);
}

} // namespace

QImage cropPreview(Qt::Corner kept)
{
    QImage img = canvas(120, 90, Qt::white);
    QPainter p(&img);
    smooth(p);
    const QRectF whole(0, 0, 120, 90);
    scene(p, whole);
    const QRectF keep = cornerRect(whole, QSizeF(62, 46), kept);

    QPainterPath dim;
    dim.addRect(whole);
    QPainterPath hole;
    hole.addRect(keep);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 14, 20, 165));
    // Filling the whole rectangle minus the kept one dims everything except the chosen corner.
    p.drawPath(dim.subtracted(hole));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 20, 20, 200), 1));
    // A thin dark edge on half-pixel bounds, with a 2 px yellow frame inside it.
    p.drawRect(keep.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(QColor(255, 216, 64), 2));
    p.drawRect(keep.adjusted(2, 2, -2, -2));
    p.end();
    // Returned as opaque RGB32.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage positionIcon(Qt::Corner corner)
{
    QImage img = canvas(40, 22);
    QPainter p(&img);
    smooth(p);
    const QRectF page(0.5, 0.5, 39, 21);
    QLinearGradient paper(0, 0, 0, 22);
    paper.setColorAt(0, QColor(255, 255, 255));
    paper.setColorAt(1, QColor(226, 232, 240));
    p.setPen(QPen(QColor(104, 116, 132), 1));
    p.setBrush(paper);
    p.drawRoundedRect(page, 2, 2);
    // A faint picture so the bar reads as text laid over an image.
    p.setPen(QPen(QColor(190, 200, 212), 1));
    p.drawLine(QPointF(8, 15), QPointF(16, 9));
    p.drawLine(QPointF(16, 9), QPointF(22, 13));
    p.drawLine(QPointF(22, 13), QPointF(28, 8));
    p.drawLine(QPointF(28, 8), QPointF(34, 14));

    // The page is inset by 2.5 px horizontally and 3 px vertically, so the bar keeps clear of the
    // page border.
    const QRectF bar = cornerRect(page.adjusted(2.5, 3, -2.5, -3), QSizeF(15, 4.5), corner);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 32, 46));
    p.drawRoundedRect(bar, 1.2, 1.2);
    return img;
}

} // namespace art
