/*
 * Paints two pieces of the app's art with QPainter: a 128-pixel icon, a dark rounded square
 * holding a three-by-three grid of gradient tiles whose centre tile shows a small landscape, and a
 * 144-pixel drop area with a dashed border, one or three photo cards, a downward arrow and a
 * caption. The local helpers card and downArrow draw into the caller's painter. card saves and
 * restores its state around a rotation, while downArrow leaves its pen and brush set.
 */
#include "Art.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

namespace {

// A photo card: white border, a small picture inside, a soft shadow.
void card(QPainter& p, const QRectF& r, double angle, bool picture)
{
    // The save and restore keep this card's translation and rotation from moving the next card or
    // the arrow.
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    // Centred on the origin so that rotate turns the card about its own centre: a 64 by 48 card
    // becomes (-32, -24, 64, 48).
    const QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    // The shadow goes first, 1.5 right and 2 down, so the card covers all of it but the offset
    // edge.
    p.drawRoundedRect(local.translated(1.5, 2), 3, 3);
    p.setPen(QPen(QColor(112, 124, 140), 1.2));
    p.setBrush(QColor(252, 252, 253));
    p.drawRoundedRect(local, 3, 3);
    const QRectF inner = local.adjusted(4, 4, -4, -4);
    if (picture) {
        miniLandscape(p, inner);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 222, 232));
        p.drawRect(inner);
    }
    p.restore();
}

void downArrow(QPainter& p, double cx, double top, double bottom)
{
    QPainterPath arrow;
    // Half-widths of head and shaft, and the head's length: for downArrow(p, 72, 12, 50) the shaft
    // runs from y 12 to 36 and the head from 36 to 50.
    const double head = 13, shaft = 4.5, headHeight = 14;
    arrow.moveTo(cx - shaft, top);
    arrow.lineTo(cx + shaft, top);
    arrow.lineTo(cx + shaft, bottom - headHeight);
    arrow.lineTo(cx + head, bottom - headHeight);
    arrow.lineTo(cx, bottom);
    arrow.lineTo(cx - head, bottom - headHeight);
    arrow.lineTo(cx - shaft, bottom - headHeight);
    arrow.closeSubpath();
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, QColor(92, 164, 240));
    g.setColorAt(1, QColor(30, 104, 200));
    p.setPen(QPen(QColor(18, 64, 130), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(arrow);
}

} // namespace

QImage appIcon()
{
    QImage img = canvas(128, 128);
    QPainter p(&img);
    smooth(p);
    const QRectF base(8, 6, 112, 112);

    // Soft shadow under the square.
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(base.translated(0, 3).adjusted(-i * 0.7, -i * 0.4, i * 0.7, i * 0.9), 24 + i * 0.5,
                          24 + i * 0.5);
    }
    QLinearGradient bg(base.topLeft(), base.bottomRight());
    bg.setColorAt(0, QColor(52, 92, 140));
    bg.setColorAt(1, QColor(18, 32, 52));
    p.setPen(QPen(QColor(12, 22, 36), 1.5));
    p.setBrush(bg);
    p.drawRoundedRect(base, 24, 24);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(base.adjusted(2, 2, -2, -2), 22, 22);

    // Three by three tiles; the centre one holds a small photo.
    const QColor colours[9] = {
        QColor(88, 160, 220), QColor(64, 150, 168), QColor(228, 170, 72),
        QColor(72, 124, 196), QColor(0, 0, 0),       QColor(98, 176, 120),
        QColor(222, 104, 88), QColor(120, 140, 200), QColor(82, 150, 210),
    };
    const double tile = 28, gap = 6;
    // (3 × 28 + 2 × 6) / 2 = 48, so origin is 16 and the grid spans 16 to 112, centred on 64.
    const double origin = 64 - (3 * tile + 2 * gap) / 2;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Rows are raised 2 to sit in the middle of base, whose centre is at y 62.
            const QRectF r(origin + col * (tile + gap), origin - 2 + row * (tile + gap), tile, tile);
            const int i = row * 3 + col;
            if (i == 4) {
                // The landscape is clipped to the tile's rounded corners, and its border is drawn
                // after the restore, outside the clip.
                QPainterPath clip;
                clip.addRoundedRect(r, 5, 5);
                p.save();
                p.setClipPath(clip);
                miniLandscape(p, r);
                p.restore();
                p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                continue;
            }
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, colours[i].lighter(130));
            g.setColorAt(1, colours[i].darker(110));
            p.setPen(QPen(QColor(10, 20, 34, 120), 1));
            p.setBrush(g);
            p.drawRoundedRect(r, 5, 5);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.drawLine(QPointF(r.left() + 5, r.top() + 1.5), QPointF(r.right() - 5, r.top() + 1.5));
        }
    }
    return img;
}

QImage dropArea(bool manyFiles)
{
    QImage img = canvas(144, 144);
    QPainter p(&img);
    smooth(p);
    const QRectF area(3, 3, 138, 138);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(244, 246, 250, 235));
    p.drawRoundedRect(area, 14, 14);
    // Dash lengths are in units of pen width: with a width of 2, 7-pixel dashes and 5-pixel gaps.
    QPen dashed(QColor(104, 118, 138), 2, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({3.5, 2.5});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2-pixel pen stays inside the filled area.
    p.drawRoundedRect(area.adjusted(1, 1, -1, -1), 13, 13);

    const QRectF front(40, 58, 64, 48);
    // The two blank cards come first, so the pictured card lies on top of them.
    if (manyFiles) {
        card(p, front.translated(-9, -9), -9, false);
        card(p, front.translated(7, -6), 7, false);
        card(p, front.translated(0, 0), -2, true);
    } else {
        card(p, front, 0, true);
    }
    // From y 12 to 50, above the front card's top at 58.
    downArrow(p, 72, 12, 50);

    p.setFont(font(12, true));
    p.setPen(QColor(64, 76, 92));
    p.drawText(QRectF(0, 114, 144, 20), Qt::AlignCenter,
               manyFiles ? QStringLiteral("Drop files") : QStringLiteral("Drop a file"));
    return img;
}

} // namespace art
