/*
 * The Properties palette of the stamp tool: a fixed-size floating window whose fields describe the
 * stamp (text, margins, font, size, corner, style, colour) and the viewer's content size. Its
 * controls are built from a layout table and tied to handlers by name. Most handlers push the
 * hidden GoButton1, whose Action redraws the preview in the viewer once the settings are complete,
 * while Timer1 rechecks completeness on each tick to enable Export and Normal. Return in the width
 * or height field resizes the viewer through an event filter. One palette exists at a time in
 * thePalette, which the constructor sets before building and which a close clears before deleting
 * the window later.
 */
#include "stamp/Window3b.h"

#include "app/Resources.h"
#include "mainwindow/Building.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "preferences/PreferenceValues.h"
#include "preferences/WindowP.h"
#include "stamp/StampColors.h"
#include "stamp/StampEvents.h"
#include "stamp/Window3a.h"
#include "stamp/Window3c.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// The one palette, or null. The constructor sets it, and closeEvent and the destructor clear it,
// so instance() builds a fresh palette after a close.
Window3b* thePalette = nullptr;

using K = ControlKind;
constexpr auto kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kBlack = 0x000000;

// The palette's controls, in creation order. Six lie outside the content area and are
// never seen: GoButton1, ValidField1, HeightField0, WidthField0, LoadButton3b and
// SaveButton3b.
std::vector<LayoutRow> makeLayoutTable()
{
    // Static because the row keeps only constData()'s pointer, so the joined colour names must
    // outlive the table.
    static const QByteArray colorItems = StampColors::menuItems().join(u'|').toUtf8();
    std::vector<LayoutRow> rows = {
        {.name = "StaticText1", .kind = K::Label, .left = 20, .top = 15, .width = 80, .height = 22,
         .caption = "Text:"},
        {.name = "LabelField1", .kind = K::TextField, .left = 105, .top = 15, .width = 230, .height = 22,
         .tabStop = true, .tabIndex = 1},
        {.name = "StaticText2", .kind = K::Label, .left = 360, .top = 15, .width = 80, .height = 22,
         .caption = "Margin:"},
        {.name = "MarginField1", .kind = K::TextField, .left = 445, .top = 15, .width = 40, .height = 22,
         .help = "Horizontal margin", .align = kCentre, .tabStop = true, .tabIndex = 2},
        {.name = "MarginField2", .kind = K::TextField, .left = 490, .top = 15, .width = 40, .height = 22,
         .help = "Vertical margin", .align = kCentre, .tabStop = true, .tabIndex = 3},
        {.name = "StaticText3", .kind = K::Label, .left = 20, .top = 40, .width = 80, .height = 22,
         .caption = "Font:"},
        {.name = "FontMenu1", .kind = K::PopupMenu, .left = 105, .top = 40, .width = 180, .height = 20},
        {.name = "StaticText4", .kind = K::Label, .left = 360, .top = 40, .width = 80, .height = 22,
         .caption = "Text size:"},
        {.name = "SizeField1", .kind = K::TextField, .left = 445, .top = 40, .width = 40, .height = 22,
         .align = kCentre, .tabStop = true, .tabIndex = 4},
        {.name = "StaticText5", .kind = K::Label, .left = 20, .top = 65, .width = 80, .height = 22,
         .caption = "Position:"},
        {.name = "PositionMenu1", .kind = K::PopupMenu, .left = 105, .top = 65, .width = 160, .height = 20,
         .items = "- Choose one -|Top-left|Top-right|Bottom-left|Bottom-right"},
        {.name = "CheckBox1", .kind = K::CheckBox, .left = 360, .top = 65, .width = 60, .height = 20,
         .caption = "Bold"},
        {.name = "CheckBox2", .kind = K::CheckBox, .left = 430, .top = 65, .width = 60, .height = 20,
         .caption = "Italic"},
        {.name = "CheckBox3", .kind = K::CheckBox, .left = 500, .top = 65, .width = 100, .height = 20,
         .caption = "Underline"},
        {.name = "Timer1", .kind = K::Timer, .value = 500},
        {.name = "GoButton1", .kind = K::PushButton, .left = 182, .top = -47, .width = 76, .height = 20,
         .caption = "Mark", .visible = false},
        {.name = "ValidField1", .kind = K::TextField, .left = -30, .top = 30, .width = 22, .height = 22,
         .align = kCentre},
        {.name = "HeightField1", .kind = K::TextField, .left = 525, .top = 90, .width = 50, .height = 22,
         .align = kCentre, .tabStop = true, .tabIndex = 6},
        {.name = "WidthField1", .kind = K::TextField, .left = 445, .top = 90, .width = 50, .height = 22,
         .align = kCentre, .tabStop = true, .tabIndex = 5},
        {.name = "StaticText6", .kind = K::Label, .left = 360, .top = 90, .width = 85, .height = 22,
         .caption = "Dimensions:"},
        {.name = "StaticText7", .kind = K::Label, .left = 495, .top = 90, .width = 30, .height = 22,
         .caption = "x", .align = kCentre},
        {.name = "HeightField0", .kind = K::TextField, .left = -58, .top = 85, .width = 50, .height = 22,
         .visible = false, .align = kCentre},
        {.name = "WidthField0", .kind = K::TextField, .left = -58, .top = 60, .width = 50, .height = 22,
         .visible = false, .align = kCentre},
        {.name = "NormalButton1", .kind = K::PushButton, .left = 584, .top = 90, .width = 76, .height = 20,
         .caption = "Normal", .help = "Click to set original dimensions", .enabled = false},
        {.name = "StaticText8", .kind = K::Label, .left = 20, .top = 90, .width = 80, .height = 22,
         .caption = "Text color:"},
        {.name = "ColorMenu1", .kind = K::PopupMenu, .left = 105, .top = 90, .width = 180, .height = 20,
         .items = colorItems.constData()},
        {.name = "Canvas1", .kind = K::Canvas, .left = 295, .top = 90, .width = 40, .height = 22},
        {.name = "ExportButton1", .kind = K::PushButton, .left = 584, .top = 15, .width = 76, .height = 20,
         .caption = "Export", .help = "Click to batch-stamp image files"},
        {.name = "LoadButton3b", .kind = K::PushButton, .left = 94, .top = -47, .width = 76, .height = 20,
         .caption = "Load", .visible = false},
        {.name = "SaveButton3b", .kind = K::PushButton, .left = 6, .top = -47, .width = 76, .height = 20,
         .caption = "Save", .help = "Click to save settings"},
        {.name = "Canvas2", .kind = K::Canvas, .left = 295, .top = 65, .width = 40, .height = 22},
    };
    // The system font at 12 pixels for every control with text; black labels.
    for (LayoutRow& row : rows) {
        // Canvases and the timer show no text, so they get no font size.
        if (row.kind != K::Canvas && row.kind != K::Timer)
            row.fontPx = 12;
        if (row.kind == K::Label)
            row.textColor = kBlack;
    }
    return rows;
}

// The lenient reading of a field: the number its text begins with, else 0.
double valueOf(const QLineEdit* field)
{
    // A field reading "12px" gives 12, and an empty field gives 0.
    return Preferences::leadingNumber(field->text());
}

// A number made whole for placing, kept within 32 bits.
int wholeOf(double value)
{
    // NaN and the infinities give 0. Finite values truncate toward zero and then clamp, so -3.7
    // becomes -3 and 1e12 becomes INT_MAX.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

// Where several foundries ship one family, Qt tells them apart by a tag ("Nimbus Sans [UKWN]");
// a family is known by its own name, so the menu lists it once and a stored tag is ignored.
QString untagged(const QString& family)
{
    // Removes only a final bracketed tag and the spaces before it, so "Nimbus Sans [UKWN]" becomes
    // "Nimbus Sans" and brackets earlier in a name stay. It is compiled once.
    static const QRegularExpression tag(QStringLiteral("\\s*\\[[^\\[\\]]*\\]$"));
    return QString(family).remove(tag);
}

bool isReturn(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

Window3b& Window3b::instance()
{
    // The constructor stores itself in thePalette, so the result of new need not be kept.
    if (!thePalette)
        new Window3b;
    return *thePalette;
}

bool Window3b::exists()
{
    return thePalette != nullptr;
}

void Window3b::showWindow()
{
    Window3b& palette = instance();
    // Runs before the first show(): once the palette is visible, serveTheViewer returns at once.
    palette.serveTheViewer();
    palette.show();
    // With its frame where the window system has drawn it already.
    palette.keepInPlace();
    palette.raise();
    palette.activateWindow();
}

// A tool window of the viewer's, as Get Info is of the main window's: the window manager
// keeps it above the viewer, so that a click there never hides it. The window manager
// reads whose it is as the palette maps, and only from a window it already knows: the
// viewer shows first.
void Window3b::serveTheViewer()
{
    // Skipped once visible, since the window manager reads the parent only as the palette maps.
    // Skipped with no viewer too, so no viewer is built just to be a parent.
    if (isVisible() || !Window3a::exists())
        return;
    Window3a& viewer = Window3a::instance();
    viewer.show();
    // Creates the native window so that windowHandle() is non-null when its transient parent is
    // set.
    winId();
    windowHandle()->setTransientParent(viewer.windowHandle());
}

// On its screen; with the viewer open, where the viewer's title bar and menu bar stay in view.
void Window3b::keepInPlace()
{
    // standWithPalette places both windows together; the palette alone is kept on screen only when
    // no viewer exists.
    if (Window3a::exists())
        Window3a::instance().standWithPalette();
    else
        keepOnScreen(this);
}

void Window3b::closeWindow()
{
    // Goes through closeEvent, which is not spontaneous here, so the viewer and the main window
    // are left as they are.
    if (thePalette)
        thePalette->close();
}

void Window3b::destroyForTesting()
{
    // Deletes at once without closeEvent, so Event_Close never runs and the main window's
    // WinField3b keeps its value.
    delete thePalette;
    thePalette = nullptr;
}

std::span<const LayoutRow> Window3b::layoutTable()
{
    // Built on the first call and kept for the program's life; the returned span views this static
    // vector.
    static const std::vector<LayoutRow> table = makeLayoutTable();
    return table;
}

Window3b::Window3b()
{
    // Reaches of the palette while it is being built find this one.
    thePalette = this;
    // Closing the palette never quits the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Order matters: the window and size come first, then the controls, which bindEvents and the
    // font list need. The layout is activated and sized before Event_Open places the window.
    Layout();
    CreateControls();
    bindEvents();
    AddMenuHandlers();
    FontMenu1_Open();
    layout()->activate();
    adjustSize();
    Event_Open();
    keepOnScreenWhenFramed(this, [this] { keepInPlace(); });
    // Until now moveEvent skips Event_Moved, so the placing done during building never drags the
    // viewer along.
    m_opened = true;
    Timer1->start();
}

Window3b::~Window3b()
{
    // After a close has cleared thePalette, a newer palette may hold it, so only this palette's
    // own entry is cleared.
    if (thePalette == this)
        thePalette = nullptr;
}

void Window3b::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QStringLiteral("Properties"));
    // The content is fixed at 680 by 125, and every visible row of the table falls inside it.
    setFixedContent(this, 680, 125);
    // A floating palette: above the document windows, no close box, no zoom; it can be
    // minimised.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
}

void Window3b::CreateControls()
{
    // The member of each control's name is filled from built, which the focus, default and filter
    // steps below then use.
    const auto built = buildControls(centralWidget(), layoutTable());
    TAKE_CONTROL(built, StaticText1);
    TAKE_CONTROL(built, LabelField1);
    TAKE_CONTROL(built, StaticText2);
    TAKE_CONTROL(built, MarginField1);
    TAKE_CONTROL(built, MarginField2);
    TAKE_CONTROL(built, StaticText3);
    TAKE_CONTROL(built, FontMenu1);
    TAKE_CONTROL(built, StaticText4);
    TAKE_CONTROL(built, SizeField1);
    TAKE_CONTROL(built, StaticText5);
    TAKE_CONTROL(built, PositionMenu1);
    TAKE_CONTROL(built, CheckBox1);
    TAKE_CONTROL(built, CheckBox2);
    TAKE_CONTROL(built, CheckBox3);
    TAKE_CONTROL(built, Timer1);
    TAKE_CONTROL(built, GoButton1);
    TAKE_CONTROL(built, ValidField1);
    TAKE_CONTROL(built, HeightField1);
    TAKE_CONTROL(built, WidthField1);
    TAKE_CONTROL(built, StaticText6);
    TAKE_CONTROL(built, StaticText7);
    TAKE_CONTROL(built, HeightField0);
    TAKE_CONTROL(built, WidthField0);
    TAKE_CONTROL(built, NormalButton1);
    TAKE_CONTROL(built, StaticText8);
    TAKE_CONTROL(built, ColorMenu1);
    TAKE_CONTROL(built, Canvas1);
    TAKE_CONTROL(built, ExportButton1);
    TAKE_CONTROL(built, LoadButton3b);
    TAKE_CONTROL(built, SaveButton3b);
    TAKE_CONTROL(built, Canvas2);

    // Only the six visible text fields take the keyboard focus.
    const QList<QWidget*> typed = {LabelField1, MarginField1, MarginField2, SizeField1, WidthField1, HeightField1};
    // Menus, check boxes, buttons, canvases and the hidden fields get NoFocus, so Tab moves only
    // among the typed fields. Timer1 is no QWidget, so the cast gives null and it is skipped.
    for (QObject* control : built)
        if (auto* w = qobject_cast<QWidget*>(control); w && !typed.contains(w))
            w->setFocusPolicy(Qt::NoFocus);
    // No button is a default button, so Return in a field never pushes one; in WidthField1 and
    // HeightField1 it resizes the viewer instead.
    for (PushButton* button : {GoButton1, NormalButton1, ExportButton1, LoadButton3b, SaveButton3b})
        button->setDefault(false);
    // The palette sees these fields' key presses first (see eventFilter).
    WidthField1->installEventFilter(this);
    HeightField1->installEventFilter(this);
}

void Window3b::bindEvents()
{
    using Handler = void (Window3b::*)();
    // One control, its table name, the event kind it raises and the member handler that runs for
    // it.
    struct Binding {
        QObject* control;
        const char* name;
        StampEvent event;
        Handler handler;
    };
    const Binding bindings[] = {
        {LabelField1, "LabelField1", StampEvent::SelChange, &Window3b::LabelField1_SelChange},
        {MarginField1, "MarginField1", StampEvent::SelChange, &Window3b::MarginField1_SelChange},
        {MarginField2, "MarginField2", StampEvent::SelChange, &Window3b::MarginField2_SelChange},
        {FontMenu1, "FontMenu1", StampEvent::Change, &Window3b::FontMenu1_Change},
        {SizeField1, "SizeField1", StampEvent::SelChange, &Window3b::SizeField1_SelChange},
        {PositionMenu1, "PositionMenu1", StampEvent::Change, &Window3b::PositionMenu1_Change},
        {CheckBox1, "CheckBox1", StampEvent::Action, &Window3b::CheckBox1_Action},
        {CheckBox2, "CheckBox2", StampEvent::Action, &Window3b::CheckBox2_Action},
        {CheckBox3, "CheckBox3", StampEvent::Action, &Window3b::CheckBox3_Action},
        {Timer1, "Timer1", StampEvent::Action, &Window3b::Timer1_Action},
        {GoButton1, "GoButton1", StampEvent::Action, &Window3b::GoButton1_Action},
        {HeightField1, "HeightField1", StampEvent::SelChange, &Window3b::HeightField1_SelChange},
        {WidthField1, "WidthField1", StampEvent::SelChange, &Window3b::WidthField1_SelChange},
        {HeightField0, "HeightField0", StampEvent::SelChange, &Window3b::HeightField0_SelChange},
        {WidthField0, "WidthField0", StampEvent::SelChange, &Window3b::WidthField0_SelChange},
        {NormalButton1, "NormalButton1", StampEvent::Action, &Window3b::NormalButton1_Action},
        {ColorMenu1, "ColorMenu1", StampEvent::Change, &Window3b::ColorMenu1_Change},
        {ExportButton1, "ExportButton1", StampEvent::Action, &Window3b::ExportButton1_Action},
        {LoadButton3b, "LoadButton3b", StampEvent::Action, &Window3b::LoadButton3b_Action},
        {SaveButton3b, "SaveButton3b", StampEvent::Action, &Window3b::SaveButton3b_Action},
    };
    // Each handler's member pointer is captured by value and called on this palette when its
    // control raises that event.
    for (const Binding& b : bindings)
        bindStampEvent(this, b.control, QString::fromLatin1(b.name), b.event, [this, h = b.handler] { (this->*h)(); });
}

void Window3b::AddMenuHandlers()
{
    // File > Save answers with _FileSave_Action's result, which is always false.
    addMenuHandler(QStringLiteral("FileSave"), [this] { return _FileSave_Action(); });
}

// ---- The stamp settings.

bool Window3b::stampComplete() const
{
    // Index 0 of each menu is its "Choose one" item, so a menu not yet chosen (or an empty one at
    // -1) leaves the stamp incomplete.
    if (FontMenu1->currentIndex() < 1 || PositionMenu1->currentIndex() < 1)
        return false;
    if (valueOf(MarginField1) < 0 || valueOf(MarginField2) < 0)
        return false;
    // Both bounds are inclusive: "4" fails, while "5" and "999" pass.
    if (valueOf(SizeField1) < 5 || valueOf(SizeField1) > 999)
        return false;
    // The text must not be empty, and ColorMenu1 must be past its first item.
    return !LabelField1->text().isEmpty() && ColorMenu1->currentIndex() >= 1;
}

Stamp::Settings Window3b::stampSettings() const
{
    // Reads the controls as they stand, complete or not; the preview asks for this only after
    // stampComplete passes.
    Stamp::Settings s;
    s.text = LabelField1->text();
    // With "Choose one" still selected, the font keeps Settings' default.
    if (FontMenu1->currentIndex() >= 1)
        s.font = FontMenu1->currentText();
    s.size = valueOf(SizeField1);
    s.bold = CheckBox1->isChecked();
    s.italic = CheckBox2->isChecked();
    s.underline = CheckBox3->isChecked();
    // The menu index itself: 1 to 4 for the four corners, 0 when none is chosen.
    s.corner = PositionMenu1->currentIndex();
    // Margins are made whole, so "12.9" gives 12.
    s.marginX = wholeOf(valueOf(MarginField1));
    s.marginY = wholeOf(valueOf(MarginField2));
    s.color = StampColors::colorOf(ColorMenu1->currentIndex());
    return s;
}

int Window3b::fontItem(const QString& name) const
{
    // A stored tag is dropped first, so "nimbus sans [UKWN]" finds the item "Nimbus Sans"
    // case-insensitively. An empty or unlisted name gives 0, the "Choose one" item.
    const QString family = untagged(name);
    if (family.isEmpty())
        return 0;
    for (int i = 1; i < FontMenu1->count(); ++i)
        if (FontMenu1->itemText(i).compare(family, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// ---- Control handlers.

void Window3b::LabelField1_SelChange()
{
    // The tool tip shows the whole text, which may be wider than the field.
    GoButton1->push();
    LabelField1->setToolTip(LabelField1->text());
}

void Window3b::numberFieldChanged(QLineEdit* field)
{
    // Digits only: three for margins and sizes; five for the viewer's sizes, which reach
    // 32000 and are written here by the viewer.
    if (!field->validator()) {
        // The validator is added on the first change and is parented to the field, so it is
        // deleted with it. "\d{0,3}" accepts anything from the empty text up to 999.
        const bool dimension = field == WidthField1 || field == HeightField1 || field == WidthField0
            || field == HeightField0;
        const QRegularExpression digits(dimension ? QStringLiteral("\\d{0,5}") : QStringLiteral("\\d{0,3}"));
        field->setValidator(new QRegularExpressionValidator(digits, field));
    }
    GoButton1->push();
}

void Window3b::MarginField1_SelChange() { numberFieldChanged(MarginField1); }
void Window3b::MarginField2_SelChange() { numberFieldChanged(MarginField2); }
void Window3b::SizeField1_SelChange() { numberFieldChanged(SizeField1); }
void Window3b::HeightField1_SelChange() { numberFieldChanged(HeightField1); }
void Window3b::WidthField1_SelChange() { numberFieldChanged(WidthField1); }
void Window3b::HeightField0_SelChange() { numberFieldChanged(HeightField0); }
void Window3b::WidthField0_SelChange() { numberFieldChanged(WidthField0); }

void Window3b::FontMenu1_Open()
{
    // One snapshot of the installed fonts, in the platform's order, added at once.
    QStringList families;
    QSet<QString> listed;
    // Names are untagged and deduplicated by case folding; the first spelling met is the one
    // listed.
    for (const QString& family : QFontDatabase::families()) {
        const QString name = untagged(family);
        if (!listed.contains(name.toCaseFolded())) {
            listed.insert(name.toCaseFolded());
            families << name;
        }
    }
    // "Choose one" takes index 0, so family items start at 1, as fontItem and stampComplete
    // expect.
    FontMenu1->addItem(QStringLiteral("Choose one"));
    FontMenu1->addItems(families);
}

void Window3b::FontMenu1_Change()
{
    GoButton1->push();
}

void Window3b::PositionMenu1_Change()
{
    GoButton1->push();
    LabelField1->setText(LabelField1->text());
    // Items 1 to 4 show Position1 to Position4 in Canvas2, and 0 clears it. Any other index leaves
    // the icon as it was.
    const QImage* (*const icons[])() = {&Resources::Position1, &Resources::Position2, &Resources::Position3,
                                        &Resources::Position4};
    const int index = PositionMenu1->currentIndex();
    if (index == 0)
        Canvas2->setBackdrop(nullptr);
    else if (index >= 1 && index <= 4)
        Canvas2->setBackdrop(icons[index - 1]());
}

void Window3b::CheckBox1_Action() { GoButton1->push(); }
void Window3b::CheckBox2_Action() { GoButton1->push(); }
void Window3b::CheckBox3_Action() { GoButton1->push(); }

void Window3b::Timer1_Action()
{
    // Each tick writes "1" or "0" into ValidField1 and enables Export only for a complete stamp.
    // Normal is enabled only while both hidden original-dimension fields hold text.
    const bool valid = stampComplete();
    ValidField1->setText(valid ? QStringLiteral("1") : QStringLiteral("0"));
    ExportButton1->setEnabled(valid);
    NormalButton1->setEnabled(!WidthField0->text().isEmpty() && !HeightField0->text().isEmpty());
}

// The preview: the stamp drawn afresh over the viewer's picture, when it is complete.
void Window3b::GoButton1_Action()
{
    // Nothing is drawn once the close has begun. Otherwise instance() would build and open a
    // viewer when none exists.
    if (m_closed || !stampComplete())
        return;
    Window3a::instance().drawStamp(stampSettings());
}

bool Window3b::WidthField1_KeyDown(QKeyEvent* key)
{
    // An empty or zero width is ignored. The viewer clamps the size to 128–32000 and writes back
    // the size it took. Returning false lets the key reach the field.
    const double width = valueOf(WidthField1);
    if (isReturn(key) && width > 0)
        Window3a::instance().setContentWidth(wholeOf(width));
    return false;
}

bool Window3b::HeightField1_KeyDown(QKeyEvent* key)
{
    const double height = valueOf(HeightField1);
    if (isReturn(key) && height > 0)
        Window3a::instance().setContentHeight(wholeOf(height));
    return false;
}

void Window3b::NormalButton1_Action()
{
    // Restores the size held in WidthField0 and HeightField0; the viewer shrinks it, keeping its
    // shape, where the screen has no room.
    Window3a::instance().fitContentTo(QSize(wholeOf(valueOf(WidthField0)), wholeOf(valueOf(HeightField0))));
}

void Window3b::ColorMenu1_Change()
{
    GoButton1->push();
    const std::optional<QColor> color = StampColors::colorOf(ColorMenu1->currentIndex());
    // An item with no colour hides the swatch.
    if (!color) {
        Canvas1->hide();
        return;
    }
    Canvas1->show();
    // A one-pixel black frame on the swatch's edge around the colour.
    m_swatch = QImage(Canvas1->size(), QImage::Format_RGB32);
    m_swatch.fill(Qt::black);
    for (int y = 1; y < m_swatch.height() - 1; ++y)
        for (int x = 1; x < m_swatch.width() - 1; ++x)
            m_swatch.setPixelColor(x, y, *color);
    Canvas1->setBackdrop(&m_swatch);
}

void Window3b::ExportButton1_Action()
{
    // Export opens the batch window.
    Window3c::showWindow();
}

// ---- Window events.

void Window3b::Event_Open()
{
    // Without a main window, the palette keeps the place it was built at.
    if (!Window1::exists())
        return;
    Window1& main = Window1::instance();
    // Above the main window's place, which it keeps while hidden.
    placeFitted(this, {main.Left(), main.Top() - 62}, &main);
    // "1" tells the main window the palette is open; Event_Close writes "0".
    main.WinField3b->setText(QStringLiteral("1"));
}

void Window3b::Event_Close()
{
    if (Window1::exists())
        Window1::instance().WinField3b->setText(QStringLiteral("0"));
}

// With "Follow Properties" on, an open viewer keeps its place under the palette, or
// where the pair rule puts it around the palette where it was put (see placeWithPalette).
void Window3b::Event_Moved()
{
    // Acts only when the preferences window holds "1" in EditFieldA3 and the main window reports
    // the viewer open. The viewer's window height beyond its content is passed with the gap, so
    // the pair rule can place it.
    if (!WindowP::exists() || !Window1::exists())
        return;
    if (WindowP::instance().EditFieldA3->text() != QLatin1String("1"))
        return;
    if (Window1::instance().WinField3a->text() != QLatin1String("1"))
        return;
    Window3a& viewer = Window3a::instance();
    placeWithPalette(this, &viewer, viewer.height() - viewer.Height(), Window3a::PaletteGap,
                     positionUnder(geometry(), frameOf(this), frameOf(&viewer), Window3a::PaletteGap), true);
}

void Window3b::Event_EnableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    // While these menus are set, Help, Preferences, New and Quit are off and only Save is on.
    bar.setEnabled({"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"}, false);
    bar.setEnabled({"FileSave"}, true);
}

bool Window3b::_FileSave_Action()
{
    // Save is handled by the hidden SaveButton3b, and false is always returned.
    SaveButton3b->push();
    return false;
}

void Window3b::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Skipped while the palette is being built and once its close has begun.
    if (m_opened && !m_closed)
        Event_Moved();
}

bool Window3b::eventFilter(QObject* watched, QEvent* event)
{
    // The key still reaches the field: the handlers never swallow it.
    if (event->type() == QEvent::KeyPress) {
        // The cast holds because the type was checked. Key presses on other fields, and all other
        // events, go on to QMainWindow.
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == WidthField1)
            return WidthField1_KeyDown(key);
        if (watched == HeightField1)
            return HeightField1_KeyDown(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window3b::closeEvent(QCloseEvent* event)
{
    // Accepted every time, so a repeated close is never refused.
    event->accept();
    if (m_closed)
        return;
    // No close box: a close from the window manager (Alt+F4) ends the stamp tool, as the
    // viewer's close does, so the main window comes back.
    if (event->spontaneous() && Window1::exists()) {
        Window1& main = Window1::instance();
        // With the viewer open, closing it ends the tool, which brings the main window back.
        // Otherwise the main window is shown here.
        if (main.WinField3a->text() == QLatin1String("1") && Window3a::exists()) {
            Window3a::closeWindow();
        } else {
            main.show();
            main.raise();
        }
    }
    // The timer stops before the Close steps. Then m_closed blocks the preview and Event_Moved,
    // thePalette is cleared so the next reach builds a new palette, and deletion waits for the
    // event loop.
    Timer1->stop();
    Event_Close();
    m_closed = true;
    if (thePalette == this)
        thePalette = nullptr;
    deleteLater();
}
