/*
 * Builds the main window from one table of control rows, then wires each control to a member and
 * its events to member handlers. makeLayoutTable joins the fixed rows around the two pages with
 * the rows appendTool makes for each tool, then fills in shared defaults. CreateControls builds
 * the widgets from that table, and takeControls gives each one to a member, reporting any control
 * that no member takes. bindEvents then connects signals through a counter. The constructor must
 * run these steps in this order, then start the timers; drop areas get Open once, on the first
 * show, and closing cancels a running batch before Event_Close.
 */
#include "mainwindow/Window1.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "platform/HttpClient.h"
#include "mainwindow/Building.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Tools.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The single window: instance() sets it, and both the destructor and destroyForTesting clear it,
// so exists() reports false again afterwards.
Window1* theWindow = nullptr;

using K = ControlKind;
// Centres both ways; used by the hidden fields and by each tool's Ready label.
constexpr auto kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
// Text colour for the two labels drawn on the backdrop; the defaulting pass in makeLayoutTable
// leaves a label's own colour alone.
constexpr int kWhite = 0xFFFFFF;

// Places are content coordinates with the page in view at (10, 10). The first page is
// built there too and then put away at Left 800, which carries its controls 790 pixels
// to the right with it.

// Outside the pages, before the first page.
const LayoutRow kBeforePages[] = {
    {.name = "UpdateCheck", .kind = K::HttpSocket},
    {.name = "StaticText1", .kind = K::Label, .left = 50, .top = 510, .width = 80, .height = 20,
     .caption = "Developer", .help = "Click to go to software developer's website", .fontPx = 11,
     .textColor = kWhite, .tabIndex = 0},
    {.name = "PrefButton1", .kind = K::PushButton, .left = 5, .top = -52, .width = 76, .height = 20,
     .caption = "Preferences", .visible = false, .tabIndex = 1},
    {.name = "WinFieldA", .kind = K::HiddenField, .left = -35, .top = 300, .width = 22, .height = 22,
     .visible = false, .tabIndex = 3},
    {.name = "TopField1", .kind = K::HiddenField, .left = -53, .top = 160, .width = 40, .height = 22,
     .visible = false, .align = kCentre, .tabIndex = 7},
    {.name = "LeftField1", .kind = K::HiddenField, .left = -53, .top = 135, .width = 40, .height = 22,
     .visible = false, .align = kCentre, .tabIndex = 8},
    {.name = "TabPanel1", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "Format|Resize|Flip/Rotate|Mask|Sqr512|Icon128|Icon512", .visible = false, .tabIndex = 9},
};

// Outside the pages, between the two pages.
const LayoutRow kBetweenPages[] = {
    {.name = "CanvasD2", .kind = K::Canvas, .left = 0, .top = 560, .width = 188, .height = 188, .tabIndex = 10},
    {.name = "NextButton1", .kind = K::PushButton, .left = 742, .top = 510, .width = 28, .height = 20,
     .caption = ">", .help = "Click to go to the next page", .visible = false, .tabIndex = 13},
    {.name = "PreviousButton1", .kind = K::PushButton, .left = 10, .top = 510, .width = 28, .height = 20,
     .caption = "<", .help = "Click to go to the previous page", .visible = false, .enabled = false,
     .tabIndex = 14},
    {.name = "UpdateButton1", .kind = K::PushButton, .left = 95, .top = -52, .width = 76, .height = 20,
     .caption = "Update", .visible = false, .tabIndex = 16},
    {.name = "CanvasE3", .kind = K::Canvas, .left = 700, .top = 560, .width = 128, .height = 128, .tabIndex = 19},
    {.name = "WinField2", .kind = K::HiddenField, .left = -35, .top = 350, .width = 22, .height = 22,
     .visible = false, .tabIndex = 20},
    {.name = "Timer1", .kind = K::Timer, .value = 1000},
    {.name = "MasterField1", .kind = K::HiddenField, .left = -35, .top = 275, .width = 22, .height = 22,
     .visible = false, .tabIndex = 21},
    {.name = "StaticText2", .kind = K::Label, .left = 140, .top = 510, .width = 480, .height = 20, .fontPx = 11,
     .textColor = kWhite, .tabIndex = 22},
    {.name = "Listbox1", .kind = K::ListBox, .left = 0, .top = 760, .width = 300, .height = 150,
     .visible = false, .value = 11, .tabIndex = 23},
    {.name = "TabPanel2", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "FavIcon|xTiff|Crop", .visible = false, .tabIndex = 12},
};

// Outside the pages, after the second page.
const LayoutRow kAfterPages[] = {
    {.name = "WinField3a", .kind = K::HiddenField, .left = -35, .top = 373, .width = 22, .height = 22,
     .visible = false, .tabIndex = 25},
    {.name = "WinField3b", .kind = K::HiddenField, .left = -35, .top = 398, .width = 22, .height = 22,
     .visible = false, .tabIndex = 26},
    {.name = "Toolbar1", .kind = K::Toolbar, .left = 900, .top = 560, .width = 100, .height = 60,
     .visible = false},
    {.name = "WinField3c", .kind = K::HiddenField, .left = -35, .top = 423, .width = 22, .height = 22,
     .visible = false, .tabIndex = 27},
    {.name = "WinField1", .kind = K::HiddenField, .left = -35, .top = 325, .width = 22, .height = 22,
     .visible = false, .tabIndex = 28},
};

// Generated names live as long as the table.
const char* intern(const QString& text)
{
    // A deque never moves its elements when one is pushed at the back, so every pointer handed out
    // earlier stays valid; a vector could reallocate and leave them dangling. The pool is never
    // emptied, and each call adds an entry even for text it already holds.
    static std::deque<QByteArray> pool;
    pool.push_back(text.toUtf8());
    return pool.back().constData();
}

// The controls every tool's panel has, named after its letter, with its options placed
// after its destination controls.
void appendTool(std::vector<LayoutRow>& rows, const ToolRow& t)
{
    // Interns the tool's name for a stem, so the row can keep a plain const char* for the life of
    // the program.
    const auto name = [&t](const char* stem) { return intern(t.name(stem)); };
    // Chooses the page-dependent Left values of the Ready label and Ready field below.
    const bool first = t.onFirstPage();
    // Kept so the group's children can name it as their parent.
    const char* group = name("GroupBox");
    // All three radio rows share this one name; their .index (0, 1, 2) picks the array slot,
    // whatever order they are pushed in.
    const char* radios = name("RadioButton");
    // Tab indexes of controls placed straight on the page; entries 0 to 7 are read, so the tool's
    // array needs at least eight.
    const auto& tab = t.tabTabs;
    // Tab indexes of controls inside the group; entries 0 to 9 are read.
    const auto& in = t.groupTabs;

    rows.push_back({.name = name("Canvas"), .kind = K::DropArea, .parent = t.page, .left = 35, .top = 70,
                    .width = 144, .height = 144, .help = t.dropHelp, .enabled = t.dropEnabled,
                    .tabIndex = tab[0], .backdrop = t.dropPicture});
    rows.push_back({.name = group, .kind = K::GroupBox, .parent = t.page, .left = 190, .top = 55, .width = 555,
                    .height = t.groupHeight, .caption = t.groupCaption, .tabIndex = in[0]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 220, .top = 145,
                    .width = 100, .height = 20, .caption = "Same as file", .value = 1, .index = 1,
                    .tabIndex = in[1]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 220, .top = 120,
                    .width = 100, .height = 20, .caption = "Desktop", .index = 0, .tabIndex = in[2]});
    rows.push_back({.name = name("StaticText"), .kind = K::Label, .parent = group, .left = 205, .top = 90,
                    .width = 85, .height = 22, .caption = "Destination:", .tabIndex = in[3], .underline = true});
    rows.push_back({.name = name("DestField"), .kind = K::TextField, .parent = group, .left = 335, .top = 145,
                    .width = 130, .height = 22, .enabled = false, .tabIndex = in[4]});
    rows.push_back({.name = radios, .kind = K::RadioButton, .parent = group, .left = 335, .top = 120,
                    .width = t.elseWidth, .height = 20, .caption = "Else", .index = 2, .tabIndex = in[5]});
    // Built from the letter rather than t.name, so the letter 'A' gives "ValidCanvasA4", the name
    // of the member ValidCanvasA4.
    rows.push_back({.name = intern(QStringLiteral("ValidCanvas%1").arg(t.letter) + u'4'), .kind = K::Canvas,
                    .parent = group, .left = 475, .top = 145, .width = 22, .height = 22, .tabIndex = in[6],
                    .backdrop = &Resources::NotOkay});
    rows.push_back({.name = name("SetButton"), .kind = K::PushButton, .parent = group, .left = 335, .top = 175,
                    .width = 50, .height = 20, .caption = "Set", .help = "Click to set an export destination folder",
                    .enabled = t.setAndDropEnabled, .tabIndex = in[7]});
    rows.push_back({.name = name("DropButton"), .kind = K::PushButton, .parent = group, .left = 459, .top = 175,
                    .width = 50, .height = 20, .caption = "Drop", .enabled = t.setAndDropEnabled,
                    .tabIndex = in[8]});
    rows.push_back({.name = name("OpenButton"), .kind = K::PushButton, .parent = group, .left = 397, .top = 175,
                    .width = 50, .height = 20, .caption = "Open", .enabled = false, .tabIndex = in[9]});
    // The tool's own option rows follow its destination controls, so they are created, and
    // ordered, after them and before the export button.
    rows.insert(rows.end(), t.options.begin(), t.options.end());

    // The caption is built from the letter, so 'A' shows "ExportA"; the button starts hidden.
    rows.push_back({.name = name("ExportButton"), .kind = K::PushButton, .parent = t.page, .left = 60,
                    .top = 445, .width = 76, .height = 20,
                    .caption = intern(QStringLiteral("Export%1").arg(t.letter)), .visible = false,
                    .tabIndex = tab[4]});
    // A timer row has no parent and no geometry, because it is not a widget.
    rows.push_back({.name = name("Timer"), .kind = K::Timer, .value = 500});
    rows.push_back({.name = name("SaveButton"), .kind = K::PushButton, .parent = t.page, .left = 352, .top = 460,
                    .width = 76, .height = 20, .caption = "Save", .help = "Click to save settings",
                    .tabIndex = tab[5]});
    rows.push_back({.name = name("LoadButton"), .kind = K::PushButton, .parent = t.page, .left = 440, .top = 460,
                    .width = 76, .height = 20, .caption = "Load", .visible = false, .tabIndex = tab[6]});
    rows.push_back({.name = name("LoadField"), .kind = K::HiddenField, .parent = t.page, .left = 528, .top = 460,
                    .width = 22, .height = 22, .visible = false, .align = kCentre, .tabIndex = tab[7]});
    // The second page's "Ready" stands a pixel to the right and its flag a pixel to the left.
    rows.push_back({.name = name("ReadyText"), .kind = K::Label, .parent = t.page, .left = first ? 57 : 58,
                    .top = 225, .width = 100, .height = 20, .caption = "Ready", .visible = false,
                    .textColor = t.readyColor, .align = kCentre, .tabIndex = tab[1]});
    rows.push_back({.name = name("ReadyField"), .kind = K::HiddenField, .parent = t.page,
                    .left = first ? 157 : 156, .top = 225, .width = 22, .height = 22, .visible = false,
                    .align = kCentre, .tabIndex = tab[2]});
    // The flag at Left 35 is 22 wide and so ends at 57, where the first page's Ready label begins;
    // that label is 100 wide and ends at 157, where its Ready field begins.
    rows.push_back({.name = name("ReadyCanvas"), .kind = K::Canvas, .parent = t.page, .left = 35, .top = 225,
                    .width = 22, .height = 22, .tabIndex = tab[3]});
    // A second timer for each tool, bound to its own DropTimer handler.
    rows.push_back({.name = name("DropTimer"), .kind = K::Timer, .value = 500});
}

// Kinds that show no text of their own, so they are given no default font size.
bool carriesFont(ControlKind kind)
{
    switch (kind) {
    case K::Canvas:
    case K::DropArea:
    case K::Timer:
    case K::HttpSocket:
    case K::Toolbar:
        return false;
    default:
        return true;
    }
}

// Rows run in creation order: the fixed rows before the pages, the tools of the first page in
// Tools::all() order, the fixed rows between the pages, the tools of the second page, then the
// rows after the pages.
std::vector<LayoutRow> makeLayoutTable()
{
    std::vector<LayoutRow> rows(std::begin(kBeforePages), std::end(kBeforePages));
    for (const ToolRow& tool : Tools::all())
        if (tool.onFirstPage())
            appendTool(rows, tool);
    rows.insert(rows.end(), std::begin(kBetweenPages), std::end(kBetweenPages));
    for (const ToolRow& tool : Tools::all())
        if (!tool.onFirstPage())
            appendTool(rows, tool);
    rows.insert(rows.end(), std::begin(kAfterPages), std::end(kAfterPages));

    // What every control of this window shares: the system font at 12 pixels, black text,
    // and visible text fields in the keyboard order.
    for (LayoutRow& row : rows) {
        // A font size of 0 means none was set: StaticText1 keeps its 11, while a push button is
        // given 12.
        if (carriesFont(row.kind) && row.fontPx == 0)
            row.fontPx = 12;
        // Only labels with a negative colour are given black, so the two white labels keep their
        // colour.
        if (row.kind == K::Label && row.textColor < 0)
            row.textColor = 0x000000;
        // Every text field gets a tab stop, whether or not its row is visible.
        if (row.kind == K::TextField)
            row.tabStop = true;
    }
    return rows;
}

// ---- Event bindings.

enum class Event { Action, Change, SelChange };
using Handler = void (Window1::*)();

// The option controls' bindings; the tools' common controls bind from the tool table.
struct Binding {
    // The control's name in the table, looked up in m_controls when the bindings are made.
    const char* control;
    // Chooses the signal that bind() connects, from the control's type.
    Event event;
    // A member handler that takes no arguments, run through counted().
    Handler handler;
};

// A name that no control carries gives bind() a null target; every cast then fails, so it reports
// a layout fault instead of connecting.
const Binding kBindings[] = {
    {"PrefButton1", Event::Action, &Window1::PrefButton1_Action},
    {"TabPanel1", Event::Change, &Window1::TabPanel1_Change},
    {"NextButton1", Event::Action, &Window1::NextButton1_Action},
    {"PreviousButton1", Event::Action, &Window1::PreviousButton1_Action},
    {"UpdateButton1", Event::Action, &Window1::UpdateButton1_Action},
    {"Timer1", Event::Action, &Window1::Timer1_Action},
    {"TabPanel2", Event::Change, &Window1::TabPanel2_Change},
    {"PopupMenuA1", Event::Change, &Window1::PopupMenuA1_Change},
    {"SizeFieldB1", Event::SelChange, &Window1::SizeFieldB1_SelChange},
    {"SizeFieldB2", Event::SelChange, &Window1::SizeFieldB2_SelChange},
    {"RotateFieldC1", Event::SelChange, &Window1::RotateFieldC1_SelChange},
    {"PopupMenuE2", Event::Change, &Window1::PopupMenuE2_Change},
    {"SizeFieldE2", Event::SelChange, &Window1::SizeFieldE2_SelChange},
    {"SizeFieldE1", Event::SelChange, &Window1::SizeFieldE1_SelChange},
};

} // namespace

// The first call builds the whole window, with its controls, bindings and running timers.
Window1& Window1::instance()
{
    if (!theWindow)
        theWindow = new Window1;
    return *theWindow;
}

bool Window1::exists()
{
    return theWindow != nullptr;
}

// The next call to instance() then builds a fresh window.
void Window1::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

// Built once, on the first call; the rows point into the interned pool and the static tables, so
// the span stays valid for the rest of the run.
std::span<const LayoutRow> Window1::layoutTable()
{
    static const std::vector<LayoutRow> table = makeLayoutTable();
    return table;
}

// The order matters: Layout sets the backdrop on m_content, bindEvents reads the members that
// CreateControls filled, and the timers start only once everything is bound.
Window1::Window1()
{
    // Closing this window lets the application quit.
    setAttribute(Qt::WA_QuitOnClose, true);
    m_content = new BackdropWidget(this);
    // The same 780 x 540 that Width() and Height() report.
    m_content->setFixedSize(780, 540);
    setCentralWidget(m_content);
    Layout();
    CreateControls();
    bindEvents();
    AddMenuHandlers();
    keepOnScreenWhenFramed(this);
    // Every timer runs from here on; none fires before the event loop turns.
    for (QObject* o : std::as_const(m_controls))
        if (auto* timer = qobject_cast<QTimer*>(o))
            timer->start();
}

// Clears the single instance only when that instance is this window.
Window1::~Window1()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void Window1::Layout()
{
    m_content->setBackdrop(Resources::Background1());
    MenuBar1::instance().attachTo(this);
    // A document window that can be closed and minimised, but neither resized nor zoomed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    // Holds the main window at its size hint, so with fixed-size content the user cannot resize
    // it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::CreateControls()
{
    // Makes the rows that buildControls hands back to this window; any kind but HttpSocket is made
    // into the toolbar here.
    const auto makeOther = [this](const LayoutRow& s) -> QObject* {
        if (s.kind == ControlKind::HttpSocket)
            return new platform::HttpClient(this);
        // The toolbar lives in the window's toolbar area, hidden until the window opens.
        auto* bar = new ::Toolbar1(this);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(s.visible);
        // The user cannot hide the toolbar through its view action; createPopupMenu returning
        // nullptr also removes the context menu that would list it.
        bar->toggleViewAction()->setEnabled(false);
        return bar;
    };
    // m_controls maps each control's name to the object built for it.
    m_controls = buildControls(m_content, layoutTable(), makeOther);
    takeControls();
    // Puts the first page away at Left 800, as the note above the tables describes. TabPanel2
    // stays at the Left 10 of its row.
    TabPanel1->move(800, TabPanel1->y());
}

void Window1::takeControls()
{
    // Every name some member claims, so the check at the end can find controls that were built but
    // never taken.
    QSet<QString> taken;
    const auto take = [&](auto*& member, const QString& name) {
        takeControl(member, m_controls, name, "Window1");
        taken.insert(name);
    };
    // elementKey gives each slot its own key, "RadioButtonA1[2]" for i = 2, matching how the
    // radios sit in m_controls.
    const auto takeRadios = [&](std::array<QRadioButton*, 3>& members, const QString& name) {
        for (int i = 0; i < 3; ++i)
            take(members[i], elementKey(qPrintable(name), i));
    };
    // The common controls of each tool are reached through member pointers in its ToolRow, so no
    // macro line is needed for them.
    for (const ToolRow& t : Tools::all()) {
        Tools::forEachControl(t, [&](const QString& name, auto member) { take(this->*member, name); });
        takeRadios(this->*t.radios, t.name("RadioButton"));
    }

// The member's own name is stringised as the key, so W1_TAKE(Timer1) looks up "Timer1" and the two
// cannot drift apart.
#define W1_TAKE(member) take(member, QStringLiteral(#member))
    W1_TAKE(UpdateCheck);
    W1_TAKE(StaticText1);
    W1_TAKE(PrefButton1);
    W1_TAKE(WinFieldA);
    W1_TAKE(TopField1);
    W1_TAKE(LeftField1);
    W1_TAKE(TabPanel1);
    W1_TAKE(CanvasD2);
    W1_TAKE(NextButton1);
    W1_TAKE(PreviousButton1);
    W1_TAKE(UpdateButton1);
    W1_TAKE(CanvasE3);
    W1_TAKE(WinField2);
    W1_TAKE(Timer1);
    W1_TAKE(MasterField1);
    W1_TAKE(StaticText2);
    W1_TAKE(Listbox1);
    W1_TAKE(TabPanel2);
    W1_TAKE(WinField3a);
    W1_TAKE(WinField3b);
    W1_TAKE(Toolbar1);
    W1_TAKE(WinField3c);
    W1_TAKE(WinField1);

    // The option controls, which come from each tool's option rows rather than from appendTool's
    // common rows.
    W1_TAKE(StaticTextA2);
    W1_TAKE(StaticTextA3);
    W1_TAKE(StaticTextA31);
    W1_TAKE(SurfixFieldA1);
    W1_TAKE(PopupMenuA1);
    W1_TAKE(PopupMenuA2);
    W1_TAKE(ValidCanvasA1);
    W1_TAKE(ValidCanvasA2);
    W1_TAKE(ValidCanvasA3);
    W1_TAKE(StaticTextB2);
    W1_TAKE(StaticTextB3);
    W1_TAKE(StaticTextB4);
    W1_TAKE(StaticTextB5);
    W1_TAKE(StaticTextB6);
    W1_TAKE(SurfixFieldB1);
    W1_TAKE(SizeFieldB1);
    W1_TAKE(SizeFieldB2);
    W1_TAKE(PopupMenuB1);
    W1_TAKE(ValidCanvasB1);
    W1_TAKE(ValidCanvasB2);
    W1_TAKE(ValidCanvasB3);
    W1_TAKE(StaticTextC2);
    W1_TAKE(StaticTextC3);
    W1_TAKE(StaticTextC4);
    W1_TAKE(StaticTextC5);
    W1_TAKE(StaticTextC6);
    W1_TAKE(SurfixFieldC1);
    W1_TAKE(RotateFieldC1);
    W1_TAKE(PopupMenuC1);
    W1_TAKE(PopupMenuC2);
    W1_TAKE(ValidCanvasC1);
    W1_TAKE(ValidCanvasC2);
    W1_TAKE(ValidCanvasC3);
    W1_TAKE(ValidCanvasC5);
    W1_TAKE(StaticTextD2);
    W1_TAKE(SurfixFieldD1);
    W1_TAKE(ValidCanvasD3);
    W1_TAKE(StaticTextF3);
    W1_TAKE(StaticTextG2);
    W1_TAKE(StaticTextH2);
    W1_TAKE(StaticTextK2);
    W1_TAKE(StaticTextJ2);
    W1_TAKE(PopupMenuF1);
    W1_TAKE(IconFieldG1);
    W1_TAKE(IconFieldH1);
    W1_TAKE(IconFieldK1);
    W1_TAKE(FolderFieldJ1);
    W1_TAKE(ValidCanvasF3);
    W1_TAKE(ValidCanvasG3);
    W1_TAKE(ValidCanvasH3);
    W1_TAKE(ValidCanvasK3);
    W1_TAKE(ValidCanvasJ3);
    W1_TAKE(StaticTextE2);
    W1_TAKE(StaticTextE3);
    W1_TAKE(StaticTextE4);
    W1_TAKE(StaticTextE5);
    W1_TAKE(StaticTextE6);
    W1_TAKE(StaticTextE6a);
    W1_TAKE(SurfixFieldE1);
    W1_TAKE(SizeFieldE1);
    W1_TAKE(SizeFieldE2);
    W1_TAKE(PopupMenuE1);
    W1_TAKE(PopupMenuE2);
    W1_TAKE(PopupMenuE3);
    W1_TAKE(ValidCanvasE1);
    W1_TAKE(ValidCanvasE2);
    W1_TAKE(ValidCanvasE3);
    W1_TAKE(ValidCanvasE5);
    W1_TAKE(ValidCanvasE6);
    W1_TAKE(CanvasE2);
#undef W1_TAKE

    // Every control of the table belongs to a member.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        if (!taken.contains(it.key()))
            layoutFault("Window1", it.key() + QStringLiteral(" is built but no member takes it"));
}

// Each bound event raises m_eventsHandled before its handler runs. The lambda captures this, so it
// is only connected with this window as the context.
std::function<void()> Window1::counted(void (Window1::*handler)())
{
    return [this, handler] {
        ++m_eventsHandled;
        (this->*handler)();
    };
}

// Runs `handler` on `event` of `target`; a control without that event stops start-up.
void Window1::bind(QObject* target, const QString& name, int event, void (Window1::*handler)())
{
    // Built once and copied into whichever connection the switch makes.
    const std::function<void()> run = counted(handler);
    switch (Event(event)) {
    case Event::Action:
        // clicked carries a bool that the argument-less functor ignores.
        if (auto* button = qobject_cast<PushButton*>(target))
            connect(button, &QAbstractButton::clicked, this, run);
        else if (auto* timer = qobject_cast<QTimer*>(target))
            connect(timer, &QTimer::timeout, this, run);
        else
            layoutFault("Window1", name + QStringLiteral(" has no Action event"));
        return;
    case Event::Change:
        if (auto* menu = qobject_cast<QComboBox*>(target))
            connect(menu, &QComboBox::currentIndexChanged, this, run);
        else if (auto* tabs = qobject_cast<QTabWidget*>(target))
            connect(tabs, &QTabWidget::currentChanged, this, run);
        else
            layoutFault("Window1", name + QStringLiteral(" has no Change event"));
        return;
    case Event::SelChange:
        // SelChange is taken from cursorPositionChanged, so it fires on any cursor move in the
        // field, typing included.
        if (auto* field = qobject_cast<QLineEdit*>(target))
            connect(field, &QLineEdit::cursorPositionChanged, this, run);
        else
            layoutFault("Window1", name + QStringLiteral(" has no SelChange event"));
        return;
    }
}

// Binding order: the table's option and shell controls, the controls of each tool, the toolbar,
// the update check, and last the developer link.
void Window1::bindEvents()
{
    for (const Binding& b : kBindings) {
        const QString name = QString::fromLatin1(b.control);
        bind(m_controls.value(name), name, int(b.event), b.handler);
    }
    for (const ToolRow& t : Tools::all()) {
        // this->*member reads the pointer that takeControls stored, which is why this must run
        // after CreateControls.
        bind(this->*t.exportButton, t.name("ExportButton"), int(Event::Action), t.onExport);
        bind(this->*t.timer, t.name("Timer"), int(Event::Action), t.onTimer);
        bind(this->*t.setButton, t.name("SetButton"), int(Event::Action), t.onSet);
        bind(this->*t.openButton, t.name("OpenButton"), int(Event::Action), t.onOpenButton);
        bind(this->*t.dropButton, t.name("DropButton"), int(Event::Action), t.onDropButton);
        bind(this->*t.dropTimer, t.name("DropTimer"), int(Event::Action), t.onDropTimer);
        bind(this->*t.saveButton, t.name("SaveButton"), int(Event::Action), t.onSave);
        bind(this->*t.loadButton, t.name("LoadButton"), int(Event::Action), t.onLoad);
        // Each radio runs the array's one handler when it becomes the chosen one, whether
        // the user or code chose it.
        for (QRadioButton* radio : this->*t.radios)
            connect(radio, &QAbstractButton::toggled, this, [run = counted(t.onRadio)](bool on) {
                // toggled fires both for the radio that turns off and for the one that turns on;
                // keeping only "on" runs the handler once for each change of choice.
                if (on)
                    run();
            });
        DropCanvas* canvas = this->*t.canvas;
        // The Open signal is raised from showEvent, once, when the window first shows.
        connect(canvas, &DropCanvas::Open, this, counted(t.onOpen));
        const auto drop = t.onDrop;
        // The drop handler takes the file list, so it cannot go through counted(); it raises the
        // counter itself before calling.
        connect(canvas, &DropCanvas::DropObject, this, [this, drop](const QList<QUrl>& files) {
            ++m_eventsHandled;
            (this->*drop)(files);
        });
    }
    // Handlers with arguments are counted by hand, in the same way as the drops.
    connect(Toolbar1, &QToolBar::actionTriggered, this, [this](QAction* item) {
        ++m_eventsHandled;
        Toolbar1_Action(item);
    });
    connect(UpdateCheck, &platform::HttpClient::error, this, [this](int code) {
        ++m_eventsHandled;
        UpdateCheck_Error(code);
    });
    connect(UpdateCheck, &platform::HttpClient::pageReceived, this,
            [this](const QString& url, int status, const QList<QPair<QString, QString>>& headers,
                   const QString& content) {
                ++m_eventsHandled;
                UpdateCheck_PageReceived(url, status, headers, content);
            });
    bindLinkEvents();
}

void Window1::AddMenuHandlers()
{
    using MenuHandler = bool (Window1::*)();
    const std::pair<const char*, MenuHandler> handlers[] = {
        {"FileQuit", &Window1::_FileQuit_Action},
        {"HelpAbout", &Window1::_HelpAbout_Action},
        {"HelpGuide", &Window1::_HelpGuide_Action},
        {"HelpSupport", &Window1::_HelpSupport_Action},
        {"HelpDownload", &Window1::_HelpDownload_Action},
        {"HelpCheckUpdate", &Window1::_HelpCheckUpdate_Action},
        {"HelpPrefs", &Window1::_HelpPrefs_Action},
        {"HelpWeb", &Window1::_HelpWeb_Action},
        {"HelpMail", &Window1::_HelpMail_Action},
        {"HelpHistory", &Window1::_HelpHistory_Action},
        {"FileInfo", &Window1::_FileInfo_Action},
    };
    // Menu commands are not counted, so eventsHandled covers only control events.
    for (const auto& [name, handler] : handlers)
        addMenuHandler(QString::fromLatin1(name), [this, h = handler] { return (this->*h)(); });
}

// Only the Left positions are compared; visibility plays no part.
bool Window1::pageShown() const
{
    return TabPanel1->x() == 10 || TabPanel2->x() == 10;
}

// The base class runs first. The flag keeps the Open events from repeating when the window is
// shown again after being hidden, for instance by openStampTool.
void Window1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The controls' Open events come once, when the window first opens, after it is built.
    if (m_controlsOpened)
        return;
    m_controlsOpened = true;
    // Drop areas are visited in table order, first page before second, and each is cast to
    // DropCanvas, the type their members and bindings use.
    for (const LayoutRow& row : layoutTable())
        if (row.kind == ControlKind::DropArea)
            static_cast<DropCanvas*>(m_controls.value(QString::fromLatin1(row.name)))->raiseOpen();
}

// Moves are passed on only while m_opened is set, so moves made while building the window do not
// run Event_Moved.
void Window1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_opened)
        Event_Moved();
}

// The batch is cancelled and its jobs stopped before Event_Close runs. The event is then always
// accepted, so nothing here refuses the close.
void Window1::closeEvent(QCloseEvent* event)
{
    // A batch waiting in a yield stops after the file in hand; its running jobs end now.
    if (Batch::running()) {
        // Lets a batch paused in a yield stop after its current file.
        Batch::cancel();
        // Ends the jobs that are running now, rather than after the batch comes to its end.
        Jobs::stopAll();
    }
    Event_Close();
    event->accept();
}
