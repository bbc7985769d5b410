#pragma once
// Checks of controls as a user sees them: whole, apart from their neighbours and wide
// enough for their text; and pictures of windows.
#include <QList>

#include <climits>
#include <QPixmap>
#include <QStringList>

class QWidget;

namespace testsupport {

// Problems of one control in view: outside its parent, or too narrow or low for its text.
// A pop-up menu's open list must show every item whole; of its items, the first
// `ownItems` are the program's own and must fit its closed box too, while the rest (the
// machine's fonts) must be shortened there to fit.
QStringList problemsOf(QWidget* w, int ownItems = INT_MAX);

// Overlaps among controls in view that share a parent (a label counts by its text only).
QStringList overlapsAmong(const QList<QWidget*>& shown);

// A window as the screen shows it, painted just now; as it paints itself where the
// screen can't tell (offscreen).
QPixmap windowShot(QWidget* window);

} // namespace testsupport
