#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>

#include <optional>

// The text stamp: one line of text drawn into a corner of a picture. The Graphic
// Viewer's preview and the batch export both draw it with draw(), so what the user sees
// is what is written. Plain data and free functions: safe on worker threads.
namespace Stamp {

enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 3, BottomRight = 4 };

struct Settings {
    QString text;                  // untrimmed
    QString font;                  // a font family name
    double size = 0;               // text size in pixels of the picture, fractions kept
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int corner = TopLeft;          // Corner
    int marginX = 0;               // from the left or right edge, in pixels
    int marginY = 0;               // from the top or bottom edge, in pixels
    std::optional<QColor> color;   // none: the text's default, black

    bool operator==(const Settings&) const = default;
};

// The stamp's outline as it lies on a picture of `pictureSize`: its ink's outer corner
// stands at the chosen corner, inset by the margins (nothing keeps it on the picture).
// Empty for a text without ink (blanks).
QPainterPath placedOutline(const Settings& settings, QSize pictureSize);

// Draws the stamp onto `picture` at the picture's own pixel size, whatever resolution
// the picture states. The picture is turned into 32-bit colour first where it is in
// another form (premultiplied where it has an alpha channel).
void draw(QImage& picture, const Settings& settings);
// The same drawing on `part` alone, a piece of a picture of `pictureSize` whose top-left
// pixel stands at `at` there: its pixels come out as the whole picture's would.
void draw(QImage& part, const Settings& settings, QSize pictureSize, QPoint at);

} // namespace Stamp
