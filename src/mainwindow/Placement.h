#pragma once
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

// Where top-level windows stand. A window's Left and Top are its geometry's (its frame
// excluded); the rules here keep the frame, title bar included, on a screen's available
// area, so that every window can be reached and moved.

// Places a window so that its Left and Top are the given numbers.
void placeWindow(QWidget* window, int left, int top);

// The available area of the screen a window stands on (the primary screen's when it
// stands on none).
QRect screenAreaOf(const QWidget* window);
// The room a window's frame takes around its geometry; until the window system drew it,
// the title bar it is expected to have.
QMargins frameOf(const QWidget* window);

// The Left and Top nearest `wanted` at which a window of `size`, with `frame` around it,
// lies whole within `area`; one larger than the area keeps its frame's top-left corner,
// and so its title bar, in it.
QPoint fittedPosition(const QRect& area, const QMargins& frame, const QPoint& wanted, const QSize& size);

// Places a window at the Left and Top nearest `wanted` at which it lies whole, frame
// included, on the available area of the screen `anchor` stands on (see fittedPosition).
void placeFitted(QWidget* window, const QPoint& wanted, const QWidget* anchor);

// Moves a window by the least that brings it, frame included, within its screen's
// available area (see fittedPosition).
void keepOnScreen(QWidget* window);

// Keeps a window on its screen with the frame the window system really gave it, once:
// the first time it is exposed with that frame known. Before then its place is judged
// with an expected title bar, and a window manager may put the frame, not the window,
// where the window asked. `place`, where given, places it then instead of keepOnScreen.
void keepOnScreenWhenFramed(QWidget* window, std::function<void()> place = {});

// A floating palette and the document window it serves (the palette stays above it). Each
// is given by where it is wanted, its size and its frame; `bar` is the height of the
// document's menu bar, at its top.
struct PlacedWindow {
    QPoint wanted;
    QSize size;
    QMargins frame;
};

// The Left and Top of a document under a palette whose geometry is `palette`: `gap` pixels
// below its bottom edge, or as many more as the two frames need between them.
QPoint positionUnder(const QRect& palette, const QMargins& paletteFrame, const QMargins& documentFrame, int gap);

// The Left and Top of a palette and of its document on `area`, each fitted whole on it (see
// fittedPosition), such that the palette leaves the document's title bar and menu bar in
// view wherever the area has room for that: each where it is wanted, where that does;
// else the document under the palette (see positionUnder), or where the area's bottom edge
// holds it up, the palette as far above it; else the two side by side, the palette on the
// left, where the area is wide enough for both; else the palette just under the
// document's menu bar. With `paletteStays` (the user has just put it where it is wanted)
// only the document moves: where it is wanted or under the palette, where it stands clear
// of the palette there; else beside the palette, on its right or, where only that has
// room, on its left; else with its menu bar just above the palette.
std::pair<QPoint, QPoint> paletteAndDocumentPositions(const QRect& area, const PlacedWindow& palette,
                                                      const PlacedWindow& document, int bar, int gap,
                                                      bool paletteStays = false);

// Places a palette and its document by that rule on the screen the palette stands on,
// each wanted where it stands, or the document at `documentWanted` where given; with
// `paletteStays`, the document only.
void placeWithPalette(QWidget* palette, QWidget* document, int bar, int gap,
                      const std::optional<QPoint>& documentWanted = std::nullopt, bool paletteStays = false);

// Where a window opens before it has a frame, given the screens' available areas, the
// primary's first: at `wanted`, moved in to fit whole, on the screen where its title bar
// can be reached; otherwise (or with nothing wanted) centred on the primary's area by its
// content's size (as its Width and Height are measured). `whole` is the window's own size,
// menus and toolbar included; with its title bar it is fitted on the area either way.
QPoint openingPosition(const QList<QRect>& areas, const std::optional<QPoint>& wanted, const QSize& content,
                       const QSize& whole);
