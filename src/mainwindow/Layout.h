#pragma once
#include <QHash>
#include <QString>
#include <Qt>
#include <functional>
#include <span>

class QImage;
class QObject;
class QWidget;

// The kinds of control a window's layout table can hold.
enum class ControlKind {
    PushButton,    // PushButton (push() runs its Action)
    Label,         // QLabel, plain text
    TextField,     // QLineEdit
    HiddenField,   // HiddenField: never shown, a named store
    CheckBox,      // QCheckBox; value 1 = ticked
    RadioButton,   // QRadioButton, element `index` of the array `name`; value 1 = selected
    PopupMenu,     // QComboBox; items joined by "|"; value = selected index
    GroupBox,      // QGroupBox with a caption
    Canvas,        // BackdropWidget
    TabPanel,      // QTabWidget; items = tab names joined by "|"; value = selected tab
    ListBox,       // Listbox; value = declared column count
    Timer,         // QTimer; value = period in ms (started by the window)
    DropArea,      // DropCanvas: a canvas that takes dropped files
    HttpSocket,    // made by the window's own factory (see buildControls)
    Toolbar,       // made by the window's own factory (see buildControls)
};

// One row of a layout table. Places are in the window's content coordinates, also for a
// control whose parent is a page ("TabPanel1:2": panel name, tab index) or a group box:
// the builder turns them into the parent's coordinates, so moving a page moves its
// controls along.
struct LayoutRow {
    const char* name = "";
    ControlKind kind = ControlKind::Label;
    const char* parent = "";
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    const char* help = "";
    const char* items = "";
    bool visible = true;
    bool enabled = true;
    int fontPx = 0;                 // 0: the platform's default size
    int value = 0;
    int textColor = -1;             // 0xRRGGBB, -1: the platform's
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool tabStop = false;
    int index = -1;                 // element of a control array
    int tabIndex = -1;              // place in the keyboard order among its siblings; -1: none
    bool underline = false;
    const char* cue = "";           // grey hint of an empty text field
    const QImage* (*backdrop)() = nullptr;   // a canvas's picture, fetched when it is built
};

// The key under which an array element is returned: "RadioButtonA1[2]".
QString elementKey(const char* name, int index);

// Makes a control of a kind the builder does not know (HttpSocket, Toolbar).
using ControlFactory = std::function<QObject*(const LayoutRow&)>;

// Builds every control of `table` in order into `content`; returns them by name (array
// elements by elementKey()). Builds widgets only: no handler is connected here, so
// construction runs none. Siblings with a tabIndex are chained in that keyboard order.
QHash<QString, QObject*> buildControls(QWidget* content, std::span<const LayoutRow> table,
                                       const ControlFactory& makeOther = {});
