/*
 * Paints the three window backdrops. Each starts from a canvas with antialiasing on and lays a
 * base: a dark vertical gradient or a checkerboard. It then adds soft radial glows, the tilted
 * tile band, title text or a hint card. The welcome and tools backdrops go through dither only
 * after the painter has ended, so the grain lands on finished pixels. All three come back as
 * opaque RGB32, and because tile choice and grain come from hash01, every run gives identical
 * pixels.
 */
#include "Art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Hermite ramp: 0 at or below edge0, 1 at or above edge1, S-shaped in between. For example,
// smoothstep(430, 600, 515) has t = 0.5 and returns 0.5. Every caller here passes edge0 < edge1.
double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void darkGradient(QPainter& p, const QSize& size, const QColor& top, const QColor& bottom)
{
    // The gradient runs over the full height, so row 0 gets top and the last row gets bottom.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    p.fillRect(QRect(QPoint(0, 0), size), g);
}

void glow(QPainter& p, const QPointF& centre, double radius, const QColor& colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0.0, colour);
    // The copy keeps the glow's red, green and blue, so only alpha falls across the ramp instead
    // of fading towards black.
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(1.0, clear);
    // Only the bounding square is filled; its corners lie past the radius and take the fully
    // transparent end stop.
    p.fillRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), g);
}

// A tilted band of rounded tiles that thickens towards the lower right and fades out
// near the title and near the toolbar strip.
void mosaic(QPainter& p)
{
    // hash01 * 7 picks only indices 0 to 6, so the warm entry at index 7 appears only through the
    // rare override below.
    const QColor palette[] = {
        QColor(70, 120, 180), QColor(52, 96, 150), QColor(64, 140, 160), QColor(90, 110, 140),
        QColor(46, 78, 120),  QColor(88, 150, 200), QColor(60, 128, 150), QColor(212, 160, 72),
    };
    const double cell = 34.0;
    const double tile = 28.0;
    p.save();
    // The grid is centred at (560, 330) and turned by -14 degrees, so tile positions and the tiles
    // themselves are drawn rotated.
    p.translate(560, 330);
    p.rotate(-14);
    // A 25x25 grid of 34 px cells covers the window even after rotation; cells that land off the
    // canvas are skipped below.
    for (int gy = -12; gy <= 12; ++gy) {
        for (int gx = -12; gx <= 12; ++gx) {
            const QPointF local(gx * cell, gy * cell);
            // Maps the cell's local corner through the current transform, so visibility and
            // strength are judged in window pixels.
            const QPointF world = p.transform().map(local);
            // The 40 px margins keep tiles that are only partly on the canvas.
            if (world.x() < -40 || world.x() > 820 || world.y() < 0 || world.y() > 580)
                continue;
            // Strength of the motif at this tile: a diagonal band plus gentle fades.
            const double dx = world.x() - 610, dy = world.y() - 330;
            // (0.74, 0.67) is close to a unit vector, so along and across are distances in pixels,
            // measured along and across the band through (610, 330).
            const double along = dx * 0.74 - dy * 0.67;   // rising to the upper right
            const double across = dx * 0.67 + dy * 0.74;
            // Gaussian falloff across the band with sigma 120 px: strength is 1 on the centre
            // line, about 0.61 at 120 px and about 0.14 at 240 px.
            double strength = std::exp(-(across * across) / (2 * 120.0 * 120.0));
            // Going from along = -250 to 150 raises the factor from 0.6 to 1.
            strength *= 0.6 + 0.4 * smoothstep(-250, 150, along);
            // Zero left of x = 430, which keeps the title area clear; full right of x = 600.
            strength *= smoothstep(430, 600, world.x());
            // Zero above y = 75, full below y = 170.
            strength *= smoothstep(75, 170, world.y());
            const double r = hash01(gx, gy, 7);
            // A tile is drawn when r <= 1.25 * strength. Where strength is 0.8 or more every tile
            // shows; at 0.4 about half do.
            if (r > strength * 1.25)
                continue;
            // A few tiles are left as outlines so the band breathes.
            const bool outline = hash01(gx, gy, 11) < 0.22;
            // Each property uses its own salt, so pick, outline, size and alpha vary independently
            // per cell.
            int pick = int(hash01(gx, gy, 3) * 7);
            if (hash01(gx, gy, 5) < 0.06)
                pick = 7;  // the rare warm accent
            QColor c = palette[pick];
            // Opacity is 0.35 to 0.8 of strength, capped at 0.8.
            const double alpha = std::clamp(strength * (0.35 + 0.45 * hash01(gx, gy, 13)), 0.0, 0.8);
            // The tile is scaled to 0.7 to 1.0 of 28 px and centred in its slot. For example, a
            // factor of 0.7 gives an inset of 4.2 and a 19.6 px tile.
            const double inset = (tile - tile * (0.7 + 0.3 * hash01(gx, gy, 17))) / 2;
            const QRectF rect(local.x() + inset, local.y() + inset, tile - 2 * inset, tile - 2 * inset);
            if (outline) {
                c.setAlphaF(float(alpha * 0.9));
                p.setPen(QPen(c, 1.6));
                p.setBrush(Qt::NoBrush);
                // Shrunk by 1 px so the 1.6 px stroke stays inside the tile's footprint.
                p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 5, 5);
            } else {
                QLinearGradient g(rect.topLeft(), rect.bottomRight());
                QColor light = c.lighter(125);
                light.setAlphaF(float(alpha));
                // The far end of the diagonal gradient is weaker, so each filled tile fades from a
                // light top-left corner.
                c.setAlphaF(float(alpha * 0.8));
                g.setColorAt(0, light);
                g.setColorAt(1, c);
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(rect, 5, 5);
            }
        }
    }
    // Undoes the translate, rotate, pen and brush, so welcomeBackdrop draws the emblem and title
    // in plain window coordinates.
    p.restore();
}

// A fixed grain of about one grey level breaks up the bands a smooth dark gradient
// shows in 8-bit colour.
void dither(QImage& img)
{
    // Reads pixels as 32-bit QRgb, which matches the canvas format. The backdrops are opaque by
    // now, so a premultiplied channel shifts by the same one level.
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // hash01 * 3 lies in [0, 3), so d is -1, 0 or +1, applied equally to all three
            // channels and clamped.
            const int d = int(hash01(x, y, 29) * 3.0) - 1;
            const QRgb c = line[x];
            line[x] = qRgba(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                            std::clamp(qBlue(c) + d, 0, 255), qAlpha(c));
        }
    }
}

} // namespace

QImage welcomeBackdrop()
{
    // Drawing order matters here: each later layer is painted over the earlier ones.
    QImage img = canvas(780, 540);
    QPainter p(&img);
    smooth(p);
    darkGradient(p, img.size(), QColor(30, 42, 58), QColor(11, 16, 24));
    // This glow sits near the tile band's centre, lighting the motif from behind.
    glow(p, QPointF(600, 340), 430, QColor(56, 102, 160, 110));
    glow(p, QPointF(180, 300), 300, QColor(40, 70, 110, 60));
    mosaic(p);

    // A row of small tiles as the title's emblem.
    const QColor emblem[] = {QColor(88, 150, 200), QColor(64, 140, 160), QColor(212, 160, 72),
                             QColor(70, 120, 180)};
    // Four 16 px squares, 22 px apart, starting at x = 64.
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(emblem[i]);
        p.drawRoundedRect(QRectF(64 + i * 22, 178, 16, 16), 3.5, 3.5);
    }

    const QString title = QStringLiteral("Tessarin");
    p.setFont(font(80, true));
    p.setPen(QColor(0, 0, 0, 110));
    // The shadow pass sits 4 px right and 4 px down from the filled title drawn next.
    p.drawText(QPointF(62, 283), title);
    QLinearGradient tg(0, 215, 0, 285);
    tg.setColorAt(0, QColor(255, 255, 255));
    tg.setColorAt(1, QColor(196, 216, 240));
    // The glyphs go through a path because fillPath can take the gradient, where drawText uses
    // only a pen colour.
    QPainterPath titlePath;
    titlePath.addText(QPointF(58, 279), font(80, true), title);
    p.fillPath(titlePath, tg);

    p.setFont(font(24));
    p.setPen(QColor(150, 175, 204));
    p.drawText(QPointF(64, 324), QStringLiteral("Batch image utility"));

    p.setPen(QPen(QColor(88, 150, 200, 150), 2));
    p.drawLine(QPointF(64, 346), QPointF(150, 346));
    // Ending the painter finishes all drawing before dither edits the pixels directly.
    p.end();
    dither(img);
    // The result is opaque RGB32.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage toolsBackdrop()
{
    QImage img = canvas(780, 540);
    QPainter p(&img);
    smooth(p);
    darkGradient(p, img.size(), QColor(38, 49, 63), QColor(16, 21, 29));
    // A wide, faint glow centred above the top edge of the middle.
    glow(p, QPointF(390, 120), 420, QColor(70, 100, 140, 50));
    // The label strip along the bottom stays plainly dark for white text.
    QLinearGradient strip(0, 495, 0, 540);
    // The strip starts clear at y = 495, reaches alpha 150 by y = 513 (40% of 45 px) and 190 at
    // the bottom.
    strip.setColorAt(0, QColor(12, 16, 22, 0));
    strip.setColorAt(0.4, QColor(12, 16, 22, 150));
    strip.setColorAt(1, QColor(12, 16, 22, 190));
    p.fillRect(QRect(0, 495, 780, 45), strip);
    p.end();
    dither(img);
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage stampViewerBackdrop()
{
    QImage img = canvas(640, 480);
    QPainter p(&img);
    smooth(p);
    // 640 and 480 are multiples of 16, so the squares tile exactly, and the parity of the column
    // and row indices alternates the two greys.
    const int square = 16;
    for (int y = 0; y < 480; y += square)
        for (int x = 0; x < 640; x += square)
            p.fillRect(x, y, square, square,
                       ((x / square + y / square) % 2) ? QColor(232, 233, 235) : QColor(246, 246, 247));

    // A soft card in the middle holding a picture glyph and the hint.
    const QRectF card(170, 150, 300, 180);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRoundedRect(card, 16, 16);
    // Qt measures the dash pattern in pen widths, so {4, 3} with width 2 gives 8 px dashes and 6
    // px gaps.
    QPen dashed(QColor(150, 156, 164), 2, Qt::CustomDashLine, Qt::RoundCap);
    dashed.setDashPattern({4, 3});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // Inset by 1 px with a 15 px radius, the border sits inside the filled card.
    p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 15, 15);

    // The 72 px frame starts at x = 284, centring it on x = 320, as is the card.
    const QRectF frame(284, 180, 72, 54);
    p.setPen(QPen(QColor(140, 146, 155), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(frame, 6, 6);
    QPainterPath hills;
    hills.moveTo(frame.left() + 8, frame.bottom() - 9);
    hills.lineTo(frame.left() + 26, frame.top() + 24);
    hills.lineTo(frame.left() + 38, frame.top() + 36);
    hills.lineTo(frame.left() + 48, frame.top() + 28);
    hills.lineTo(frame.right() - 8, frame.bottom() - 9);
    // This is an open polyline; the brush is still empty from above, so only the outline is drawn.
    p.drawPath(hills);
    p.drawEllipse(QPointF(frame.right() - 17, frame.top() + 15), 5, 5);

    p.setFont(font(17));
    p.setPen(QColor(96, 102, 112));
    p.drawText(QRectF(card.left(), 250, card.width(), 40), Qt::AlignCenter,
               QStringLiteral("Drop a sample picture here"));
    p.end();
    // This backdrop is not dithered.
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace art
