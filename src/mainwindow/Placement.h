#pragma once
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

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
// where the window asked.
void keepOnScreenWhenFramed(QWidget* window);

// Where a window opens before it has a frame, given the screens' available areas, the
// primary's first: at `wanted`, moved in to fit whole, on the screen where its title bar
// can be reached; otherwise (or with nothing wanted) centred on the primary's area by its
// content's size (as its Width and Height are measured). `whole` is the window's own size,
// menus and toolbar included; with its title bar it is fitted on the area either way.
QPoint openingPosition(const QList<QRect>& areas, const std::optional<QPoint>& wanted, const QSize& content,
                       const QSize& whole);
