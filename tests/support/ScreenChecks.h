#pragma once
// Checks of controls as a user sees them: whole, apart from their neighbours and wide
// enough for their text.
#include <QList>
#include <QStringList>

class QWidget;

namespace testsupport {

// Problems of one control in view: outside its parent, or too narrow or low for its text.
QStringList problemsOf(QWidget* w);

// Overlaps among controls in view that share a parent (a label counts by its text only).
QStringList overlapsAmong(const QList<QWidget*>& shown);

} // namespace testsupport
