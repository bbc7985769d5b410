/*
 * Draws the small pictures: a landscape used inside larger art, the 32x32 toolbar icons, a warning
 * triangle and a status lamp. Each icon gets a fresh transparent canvas with antialiasing on and
 * is returned with its alpha. The lamp instead paints on opaque white. Shapes that need union or
 * subtraction are built as QPainterPath outlines before being filled with gradients and stroked
 * with a dark pen.
 */
#include "Art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>

namespace art {

void miniLandscape(QPainter& p, const QRectF& r)
{
    // Saving and clipping keep everything inside r and hand the caller back its own clip, pen and
    // brush.
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(84, 156, 226));
    sky.setColorAt(1, QColor(196, 226, 248));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 206, 72));
    // Every position is a fraction of r, so the scene scales to any rectangle; the sun's radius is
    // 13% of the height.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.74, r.top() + r.height() * 0.28), r.height() * 0.13,
                  r.height() * 0.13);
    QPainterPath far;
    far.moveTo(r.left(), r.bottom());
    far.lineTo(r.left(), r.top() + r.height() * 0.62);
    far.quadTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.38, r.left() + r.width() * 0.62,
               r.top() + r.height() * 0.64);
    far.lineTo(r.right(), r.top() + r.height() * 0.58);
    far.lineTo(r.right(), r.bottom());
    p.setBrush(QColor(108, 168, 104));
    // The far hill is drawn first so the near hill covers its lower part.
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(r.left(), r.bottom());
    near.lineTo(r.left(), r.top() + r.height() * 0.84);
    near.quadTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.56, r.right(),
                r.top() + r.height() * 0.8);
    near.lineTo(r.right(), r.bottom());
    p.setBrush(QColor(58, 128, 70));
    p.drawPath(near);
    p.restore();
}

QImage gearIcon()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    smooth(p);
    const QPointF c(16, 16);
    // The body is a circle of radius 10.5, united with eight teeth and then holed.
    QPainterPath gear;
    gear.addEllipse(c, 10.5, 10.5);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // The tooth spans 7.2 to 15.2 px from the centre, so it overlaps the radius 10.5 body and
        // the union joins them.
        tooth.addRoundedRect(QRectF(-3.0, -15.2, 6.0, 8.0), 1.2, 1.2);
        QTransform t;
        t.translate(c.x(), c.y());
        // Adding the 22.5 degree offset keeps every tooth off the vertical and horizontal axes.
        t.rotate(i * 45.0 + 22.5);
        gear = gear.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(c, 4.2, 4.2);
    // The hole is subtracted after the union, so the centre of the finished wheel stays
    // transparent.
    gear = gear.subtracted(hole);

    QLinearGradient body(6, 3, 26, 29);
    body.setColorAt(0, QColor(200, 210, 222));
    body.setColorAt(0.55, QColor(128, 142, 160));
    body.setColorAt(1, QColor(78, 90, 106));
    p.setPen(QPen(QColor(36, 44, 56), 1.2));
    p.setBrush(body);
    p.drawPath(gear);
    // A raised hub ring gives the wheel some depth.
    p.setPen(QPen(QColor(60, 70, 84, 200), 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 7.2, 7.2);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    // Qt takes arc angles in sixteenths of a degree. This arc starts at 40 degrees and spans 110,
    // drawing a highlight on the upper rim.
    p.drawArc(QRectF(c.x() - 6.4, c.y() - 6.4, 12.8, 12.8), 40 * 16, 110 * 16);
    return img;
}

QImage homeIcon()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    smooth(p);
    const QColor ink(48, 30, 20);

    // Chimney behind the roof.
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(150, 70, 50));
    // The chimney is drawn before the roof, which covers its lower end.
    p.drawRect(QRectF(21.5, 5.5, 4, 7));

    // Walls.
    QLinearGradient wall(0, 14, 0, 29);
    wall.setColorAt(0, QColor(252, 242, 220));
    wall.setColorAt(1, QColor(222, 204, 170));
    p.setBrush(wall);
    p.drawRect(QRectF(7.5, 14.5, 17, 14));

    // Door and window.
    p.setBrush(QColor(126, 78, 40));
    p.drawRoundedRect(QRectF(13.5, 19.5, 5, 9), 1, 1);
    p.setBrush(QColor(120, 180, 230));
    p.drawRect(QRectF(19.5, 17.5, 3.5, 3.5));

    // Roof with a little overhang.
    QPainterPath roof;
    // The path is a thick inverted V: the outer edge rises to the apex at y 3.5 and the inner edge
    // returns through y 6.8, so the walls show beneath.
    roof.moveTo(2.5, 16.5);
    roof.lineTo(16, 3.5);
    roof.lineTo(29.5, 16.5);
    roof.lineTo(26.5, 16.5);
    roof.lineTo(16, 6.8);
    roof.lineTo(5.5, 16.5);
    roof.closeSubpath();
    QLinearGradient red(0, 3, 0, 17);
    red.setColorAt(0, QColor(236, 104, 60));
    red.setColorAt(1, QColor(184, 54, 30));
    // RoundJoin softens the apex and corners of the closed roof outline.
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(red);
    p.drawPath(roof);
    return img;
}

QImage infoIcon()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    smooth(p);
    const QPointF c(16, 16);
    // The gradient is centred up and left of the disc, so the light spot sits at the top-left.
    QRadialGradient body(QPointF(13, 10), 18);
    body.setColorAt(0, QColor(96, 162, 240));
    body.setColorAt(1, QColor(26, 86, 172));
    p.setPen(QPen(QColor(14, 50, 104), 1.2));
    p.setBrush(body);
    p.drawEllipse(c, 14.2, 14.2);
    // Gloss on the upper half.
    QLinearGradient gloss(0, 2, 0, 16);
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The gloss ellipse spans y 3 to 15, and its gradient is fully clear by y 16.
    p.drawEllipse(QRectF(6, 3, 20, 12));
    // The "i": a dot and a stem with a small foot.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9.2), 2.3, 2.3);
    QPainterPath stem;
    // The outline traces the stem with a short cap at its top-left and a wider foot, from 12.4 to
    // 19.6, at the bottom.
    stem.moveTo(12.5, 13);
    stem.lineTo(17.8, 13);
    stem.lineTo(17.8, 22.2);
    stem.lineTo(19.6, 22.2);
    stem.lineTo(19.6, 24.6);
    stem.lineTo(12.4, 24.6);
    stem.lineTo(12.4, 22.2);
    stem.lineTo(14.2, 22.2);
    stem.lineTo(14.2, 15.4);
    stem.lineTo(12.5, 15.4);
    stem.closeSubpath();
    p.drawPath(stem);
    return img;
}

QImage stampIcon()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    smooth(p);
    const QColor ink(42, 26, 16);
    // This ink pen outlines every part until the stamped mark below turns it off.
    p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // Wooden knob and neck.
    QRadialGradient knob(QPointF(14.5, 4.5), 6);
    knob.setColorAt(0, QColor(224, 160, 96));
    knob.setColorAt(1, QColor(150, 86, 38));
    p.setBrush(knob);
    // The parts are drawn top to bottom, each overlapping the one above.
    p.drawEllipse(QPointF(16, 6.5), 5, 4.6);
    QLinearGradient wood(12, 0, 20, 0);
    wood.setColorAt(0, QColor(196, 128, 66));
    wood.setColorAt(0.4, QColor(226, 166, 102));
    wood.setColorAt(1, QColor(140, 80, 36));
    p.setBrush(wood);
    p.drawRect(QRectF(13.5, 10.5, 5, 5));

    // Flared block.
    QPainterPath block;
    block.moveTo(12.5, 15.5);
    block.lineTo(19.5, 15.5);
    block.lineTo(26.5, 20.5);
    block.lineTo(5.5, 20.5);
    block.closeSubpath();
    QLinearGradient blockWood(5, 0, 27, 0);
    blockWood.setColorAt(0, QColor(170, 104, 50));
    blockWood.setColorAt(0.45, QColor(222, 160, 96));
    blockWood.setColorAt(1, QColor(128, 72, 32));
    p.setBrush(blockWood);
    p.drawPath(block);

    // Mount plate and the red rubber die.
    p.setBrush(QColor(72, 76, 84));
    p.drawRect(QRectF(3.5, 20.5, 25, 3.2));
    p.setBrush(QColor(204, 36, 36));
    p.drawRect(QRectF(4.5, 23.7, 23, 3));

    // A freshly stamped mark below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(204, 36, 36, 200));
    p.drawRoundedRect(QRectF(6, 28.6, 20, 2.4), 1, 1);
    return img;
}

QImage warningMark()
{
    QImage img = canvas(22, 22);
    QPainter p(&img);
    smooth(p);
    QPainterPath tri;
    tri.moveTo(11, 1.2);
    tri.lineTo(21.2, 19.8);
    tri.lineTo(0.8, 19.8);
    tri.closeSubpath();
    QLinearGradient fill(0, 1, 0, 20);
    fill.setColorAt(0, QColor(255, 140, 60));
    fill.setColorAt(1, QColor(216, 52, 24));
    p.setPen(QPen(QColor(130, 30, 10), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath bar;
    // The bar narrows from 2.6 px at the top to 1.4 px at the bottom, above the round dot.
    bar.moveTo(9.7, 7.0);
    bar.lineTo(12.3, 7.0);
    bar.lineTo(11.7, 13.6);
    bar.lineTo(10.3, 13.6);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(11, 16.4), 1.45, 1.45);
    return img;
}

QImage lamp(const QColor& bodyColour, const QColor& rim, const QColor& glowColour)
{
    // Drawn on white: the app turns light pixels transparent, so the lamp keeps to
    // saturated, fairly dark tones and a dark rim, and its highlight stays coloured.
    QImage img(22, 22, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    smooth(p);
    const QPointF c(11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawEllipse(c, 9.8, 9.8);
    // The centre is (9.5, 8.5) with a focal point slightly higher, so the glow sits up and left of
    // the lamp's middle.
    QRadialGradient body(QPointF(9.5, 8.5), 9.5, QPointF(9.5, 8.0));
    body.setColorAt(0, glowColour);
    body.setColorAt(0.45, bodyColour);
    // darker(190) divides the body colour's brightness by 1.9 at the rim of the gradient.
    body.setColorAt(1, bodyColour.darker(190));
    p.setBrush(body);
    p.drawEllipse(c, 8.4, 8.4);
    QLinearGradient gloss(0, 3.5, 0, 10);
    QColor hi = glowColour;
    hi.setAlpha(170);
    gloss.setColorAt(0, hi);
    hi.setAlpha(0);
    gloss.setColorAt(1, hi);
    p.setBrush(gloss);
    // The highlight ellipse covers the upper part of the body and fades out by y 10.
    p.drawEllipse(QRectF(6.6, 4.0, 8.8, 5.4));
    return img;
}

} // namespace art
