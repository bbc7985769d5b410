#pragma once
#include <QHash>
#include <QString>
#include <span>

class QObject;
class QWidget;

// The kinds of control a window's layout table can hold.
enum class ControlKind { PushButton, Label, HiddenField, TabPanel, ListBox, Timer };

// One row of a layout table. Coordinates are relative to the parent: the window's content
// area, or a page of a tab panel named "TabPanel1:0" (panel name, tab index).
struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* parent;      // "" for the window
    int left, top, width, height;
    const char* caption;     // button and label text; tab names joined by "|"
    const char* help;        // help tag, "" for none
    bool visible;
    bool enabled;
    int fontPx;              // 0: the platform's default size
    int value;               // timer period (ms), list-box column count, selected tab
};

// Builds every control of `table` in order into `content`; returns them by name.
// Builds nothing but widgets: no handler is connected here.
QHash<QString, QObject*> buildControls(QWidget* content, std::span<const ControlSpec> table);
