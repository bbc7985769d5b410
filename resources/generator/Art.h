#pragma once
// Drawing helpers and the pictures of the application, each drawn from scratch with
// QPainter so the artwork is ours and the build is reproducible.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace art {

// DejaVu Sans at a pixel size, so text looks the same on every screen.
QFont font(int pixelSize, bool bold = false);

// A transparent (or filled) canvas in a format QPainter draws on fastest.
QImage canvas(int width, int height, const QColor& fill = Qt::transparent);

// Turns on every kind of antialiasing a picture needs.
void smooth(QPainter& painter);

// The app's mask convention: black where the picture is opaque, white where it is
// transparent, grey in between (gray = 255 - alpha).
QImage maskOf(const QImage& picture);

// A little sky-hill-sun picture filling a rectangle (cards, tiles, previews).
void miniLandscape(QPainter& painter, const QRectF& rect);

// A stable number in [0, 1) for a grid cell, so "random" patterns repeat every build.
double hash01(int x, int y, int salt);

// Window backdrops.
QImage welcomeBackdrop();      // 780x540
QImage toolsBackdrop();        // 780x540
QImage stampViewerBackdrop();  // 640x480

// Toolbar icons, 32x32 with alpha.
QImage gearIcon();
QImage homeIcon();
QImage infoIcon();
QImage stampIcon();

QImage appIcon();                 // 128x128 with alpha
QImage dropArea(bool manyFiles);  // 144x144 with alpha
QImage warningMark();             // 22x22 with alpha

// A ready lamp on pure white: the app masks it with its own grey levels.
QImage lamp(const QColor& body, const QColor& rim, const QColor& glow);

// 120x90 landscape with the kept corner framed and the rest dimmed.
QImage cropPreview(Qt::Corner kept);
// 40x22 page with a bold text bar in one corner.
QImage positionIcon(Qt::Corner corner);

// A short bell strike as a complete RIFF/WAVE file (16-bit PCM, mono, 44100 Hz).
QByteArray bellWave();

} // namespace art
