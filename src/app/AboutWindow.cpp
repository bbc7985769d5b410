/*
 * Builds and runs the About window as a single instance held in a file-local pointer. instance()
 * constructs it, and the constructor lays out the controls from kAboutLayout, wires the link
 * label, fills the texts, places the window over the main window and shows it. Event_Open sets the
 * main window's WinFieldA to "1", and Event_Close sets it back to "0". Every close passes through
 * closeEvent, which clears the pointer and schedules deletion, so the next instance() call builds
 * a fresh window.
 */
#include "app/AboutWindow.h"

#include "app/App.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "app/WebLinkLabel.h"
#include "mainwindow/Building.h"
#include "mainwindow/Layout.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>

namespace {

// The live window, or null. closeEvent, the destructor and destroyForTesting each clear it.
AboutWindow* theWindow = nullptr;

using K = ControlKind;
constexpr int Black = 0x000000;
// The controls, in creation order; all but the button lie inside the group box.
const LayoutRow kAboutLayout[] = {
    {.name = "GroupBox1", .kind = K::GroupBox, .left = 32, .top = 36, .width = 390, .height = 404, .fontPx = 12},
    {.name = "StaticText1", .kind = K::Label, .parent = "GroupBox1", .left = 55, .top = 245, .width = 346,
     .height = 20, .fontPx = 12, .textColor = Black},
    {.name = "StaticText2", .kind = K::Label, .parent = "GroupBox1", .left = 55, .top = 290, .width = 120,
     .height = 20, .caption = "Drelwick", .fontPx = 12, .textColor = Black},
    {.name = "Canvas1", .kind = K::Canvas, .parent = "GroupBox1", .left = 85, .top = 70, .width = 128,
     .height = 128},
    {.name = "StaticText0", .kind = K::Label, .parent = "GroupBox1", .left = 245, .top = 70, .width = 145,
     .height = 60, .fontPx = 12, .textColor = Black, .align = Qt::AlignLeft | Qt::AlignTop},
    {.name = "StaticText3", .kind = K::Label, .parent = "GroupBox1", .left = 55, .top = 315, .width = 308,
     .height = 20, .fontPx = 12, .textColor = Black},
    {.name = "CloseAbout", .kind = K::PushButton, .left = 190, .top = 458, .width = 76, .height = 20,
     .caption = "Close"},
};

const QColor LinkColor(0, 0, 0);
const QColor LinkHoverColor(0, 0, 255);

// Empty while no App exists, in which case the title reads just "About ".
QString appTitle()
{
    return App::instance() ? App::instance()->AppTitle : QString();
}

} // namespace

// Building the window also shows it, because the constructor ends with show(). Reaching the window
// this way therefore opens it.
AboutWindow& AboutWindow::instance()
{
    if (!theWindow)
        theWindow = new AboutWindow;
    return *theWindow;
}

bool AboutWindow::exists()
{
    return theWindow != nullptr;
}

// raise and activateWindow bring forward a window that already existed behind others, which show
// alone does not do.
void AboutWindow::showWindow()
{
    AboutWindow& window = instance();
    window.show();
    window.raise();
    window.activateWindow();
}

// close() delivers the close event before it returns, so Event_Close has run and the pointer is
// null by the time this call ends. With no window, the call does nothing.
void AboutWindow::closeWindow()
{
    if (theWindow)
        theWindow->close();
}

// Deletes at once without a close event, so WinFieldA keeps whatever it last read.
void AboutWindow::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

// A window of the main window's: it stays over it and goes when it goes.
AboutWindow::AboutWindow()
    : QMainWindow(Window1::exists() ? &Window1::instance() : nullptr)
{
    // Keeps this window out of the application's quit-on-last-window-closed rule, so closing it
    // never ends the run.
    setAttribute(Qt::WA_QuitOnClose, false);
    Layout();
    CreateControls();
    // Comes after CreateControls because WebLinkLabel::of(StaticText3) needs the label that
    // CreateControls attached.
    StaticText3_Open();
    // Sizes settle before the placement reads them.
    layout()->activate();
    adjustSize();
    // Runs after adjustSize because it centres the window using Width(), which is read from the
    // settled central widget.
    Event_Open();
    keepOnScreenWhenFramed(this);
    show();
}

// The pointer is cleared only when it still names this window, so a window deleted later does not
// forget a newer one.
AboutWindow::~AboutWindow()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void AboutWindow::Layout()
{
    MenuBar1::instance().attachTo(this);
    // A placeholder; Event_Open sets the real title.
    setWindowTitle(QString());
    setFixedContent(this, 456, 500);
    // A movable dialog without close, minimise or maximise boxes: "Close" is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void AboutWindow::CreateControls()
{
    // Builds one control per table row. The seven TAKE_CONTROL lines match the seven rows.
    const auto built = buildControls(centralWidget(), kAboutLayout);
    TAKE_CONTROL(built, GroupBox1);
    TAKE_CONTROL(built, StaticText1);
    TAKE_CONTROL(built, StaticText2);
    TAKE_CONTROL(built, Canvas1);
    TAKE_CONTROL(built, StaticText0);
    TAKE_CONTROL(built, StaticText3);
    TAKE_CONTROL(built, CloseAbout);

    GroupBox1->setTitle(QString());
    QFont bold = StaticText2->font();
    bold.setBold(true);
    StaticText2->setFont(bold);
    Canvas1->setBackdrop(Resources::Icon_128());
    Canvas1->setFocusPolicy(Qt::NoFocus);
    // The link label's URL callback reads the same address again each time it is called.
    StaticText3->setText(platform::Config::makerAddress());
    CloseAbout->setFocusPolicy(Qt::NoFocus);
    CloseAbout->setDefault(false);

    // The label is reached later only through WebLinkLabel::of(StaticText3).
    auto* link = new WebLinkLabel(StaticText3, LinkColor, LinkHoverColor,
                                  [] { return platform::Config::makerAddress(); },
                                  QStringLiteral("The developer's website"));
    // Each event passes through the window's StaticText3_* methods, which in turn call back into
    // the label.
    link->setHandlers({
        .mouseEnter = [this] { StaticText3_MouseEnter(); },
        .mouseExit = [this] { StaticText3_MouseExit(); },
        .mouseDown = [this](int x, int y) { return StaticText3_MouseDown(x, y); },
    });
    connect(CloseAbout, &QPushButton::clicked, this, &AboutWindow::CloseAbout_Action);
}

void AboutWindow::Event_Open()
{
    setWindowTitle(QStringLiteral("About ") + appTitle());
    // With AppTitle "Tessarin" this reads "About Tessarin", a blank line, then "Version " followed
    // by LongVersion().
    StaticText0->setText(windowTitle() + QStringLiteral("\n\n") + QStringLiteral("Version ") + App::LongVersion());
    StaticText1->setText(appTitle() + QStringLiteral(" is developed in association with"));
    // Without a main window, the window stays where adjustSize left it and no open flag is set.
    if (!Window1::exists())
        return;
    Window1& main = Window1::instance();
    // Above the main window by the toolbar's height while the toolbar shows.
    const int top = main.Toolbar1->isVisibleTo(&main) ? main.Top() - 56 : main.Top();
    // Centres horizontally. For example, main Left 100 and Width 800 with this Width 456 gives 100
    // + int(344 / 2.0) = 272. When this window is the wider one the half is negative and int()
    // truncates toward zero: (401 − 456) / 2.0 = −27.5 becomes −27.
    const int left = main.Left() + int((main.Width() - Width()) / 2.0);
    placeFitted(this, {left, top}, &main);
    // AuxiliaryWindows::closeOpenWindows reads this "1" to decide whether to close this window.
    main.WinFieldA->setText(QStringLiteral("1"));
}

void AboutWindow::Event_Close()
{
    if (Window1::exists())
        Window1::instance().WinFieldA->setText(QStringLiteral("0"));
}

// MenuBar1::updateEnabledStatesFor calls this after its own pass whenever this window is the
// frontmost host.
void AboutWindow::Event_EnableMenuItems()
{
    MenuBar1::instance().disableForAuxiliaryWindow();
}

// The main window is brought forward before the close, so it takes the focus this window gives up.
void AboutWindow::CloseAbout_Action()
{
    if (Window1::exists()) {
        Window1& main = Window1::instance();
        main.show();
        main.raise();
        main.activateWindow();
    }
    close();
}

void AboutWindow::StaticText3_Open()
{
    // The link's resting look: not underlined, black.
    WebLinkLabel::of(StaticText3)->mouseExit();
}

void AboutWindow::StaticText3_MouseEnter()
{
    WebLinkLabel::of(StaticText3)->mouseEnter();
}

void AboutWindow::StaticText3_MouseExit()
{
    WebLinkLabel::of(StaticText3)->mouseExit();
}

// The label's mouseDown result is returned unchanged to whatever called the handler.
bool AboutWindow::StaticText3_MouseDown(int, int)
{
    return WebLinkLabel::of(StaticText3)->mouseDown();
}

// Closes from the Close button or closeWindow are not spontaneous, so they skip the raise and run
// only Event_Close and the teardown.
void AboutWindow::closeEvent(QCloseEvent* event)
{
    // The window has no close box: a close from the window manager (Alt+F4) does what
    // "Close" does, bringing the main window back.
    if (event->spontaneous() && Window1::exists()) {
        Window1& main = Window1::instance();
        main.show();
        main.raise();
    }
    Event_Close();
    event->accept();
    // The pointer is cleared first, so instance() builds a new window at once. Deletion is
    // deferred because this code is running inside the window's own event handler.
    if (theWindow == this) {
        theWindow = nullptr;
        deleteLater();
    }
}
