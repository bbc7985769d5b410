/*
 * Builds the Preferences window from a table of controls, connects their signals, and runs three
 * timers for as long as it exists. Timer3 clears a folder suffix that holds a refused character,
 * Timer2 replaces refused position values and sets OkayField0, and Timer1 enables Close from
 * OkayField0. Each check box copies its state into a hidden mirror field, and RecordSettings
 * writes those fields together with the position, folder and suffix fields as the eight lines that
 * ReadSettings reads back. One window exists at a time, created by the first instance() call.
 * Closing goes through CloseButton1_Action, which saves, returns to the main window and may
 * restart the application.
 */
#include "preferences/WindowP.h"

#include "app/App.h"
#include "mainwindow/Building.h"
#include "mainwindow/Layout.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Relaunch.h"
#include "preferences/PreferenceValues.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

// The one window, created by instance(); cleared by the destructor and by destroyForTesting.
WindowP* theWindow = nullptr;

using K = ControlKind;
// Centred both ways; used for the notice text and the two position fields.
constexpr auto kCenter = Qt::AlignHCenter | Qt::AlignVCenter;
// The controls, in creation order.
const LayoutRow kWindowPLayout[] = {
    {.name = "TabPanel1", .kind = K::TabPanel, .left = 40, .top = 30, .width = 600, .height = 370,
     .items = "Settings|System files", .fontPx = 12},
    {.name = "OpenButton", .kind = K::PushButton, .parent = "TabPanel1:1", .left = 70, .top = 120,
     .width = 76, .height = 20, .caption = "Open", .help = "Click to open the system folder", .fontPx = 12},
    {.name = "StaticText2", .kind = K::Label, .parent = "TabPanel1:0", .left = 70, .top = 360, .width = 540,
     .height = 20, .caption = "Some changes may take effect after a restart", .fontPx = 12,
     .textColor = 0x008000, .align = kCenter},
    {.name = "CheckBoxA1", .kind = K::CheckBox, .parent = "TabPanel1:0", .left = 70, .top = 90, .width = 180,
     .height = 22, .caption = "Run update notification", .enabled = false, .fontPx = 12},
    {.name = "AddressField", .kind = K::TextField, .parent = "TabPanel1:1", .left = 185, .top = 90,
     .width = 415, .height = 22, .enabled = false},
    {.name = "SystemText1", .kind = K::Label, .parent = "TabPanel1:1", .left = 70, .top = 90, .width = 115,
     .height = 22, .caption = "Application folder:", .fontPx = 12},
    {.name = "CheckBoxA2", .kind = K::CheckBox, .parent = "TabPanel1:0", .left = 70, .top = 115, .width = 180,
     .height = 22, .caption = "Require restart", .fontPx = 12},
    {.name = "GroupBoxA1", .kind = K::GroupBox, .parent = "TabPanel1:0", .left = 260, .top = 90, .width = 350,
     .height = 115, .caption = "Default export folder", .fontPx = 12},
    {.name = "DefaultFieldA1", .kind = K::TextField, .parent = "GroupBoxA1", .left = 350, .top = 130,
     .width = 240, .height = 22, .enabled = false},
    {.name = "StaticTextA1", .kind = K::Label, .parent = "GroupBoxA1", .left = 278, .top = 130, .width = 70,
     .height = 22, .caption = "Location:", .fontPx = 12},
    {.name = "OpenButtonA1", .kind = K::PushButton, .parent = "GroupBoxA1", .left = 440, .top = 160,
     .width = 76, .height = 20, .caption = "Show",
     .help = "Click to open the specified default export folder"},
    {.name = "SetButtonA1", .kind = K::PushButton, .parent = "GroupBoxA1", .left = 350, .top = 160,
     .width = 76, .height = 20, .caption = "Set", .help = "Click to set a default export folder"},
    {.name = "GroupBoxA3", .kind = K::GroupBox, .parent = "TabPanel1:0", .left = 260, .top = 235, .width = 350,
     .height = 90, .caption = "Safe name", .fontPx = 12},
    {.name = "StaticTextA2", .kind = K::Label, .parent = "GroupBoxA3", .left = 278, .top = 275, .width = 95,
     .height = 22, .caption = "Folder suffix:", .fontPx = 12},
    {.name = "DefaultFieldA2", .kind = K::TextField, .parent = "GroupBoxA3", .left = 375, .top = 275,
     .width = 120, .height = 22, .enabled = false},
    {.name = "CheckBoxA100", .kind = K::CheckBox, .parent = "GroupBoxA3", .left = 505, .top = 275,
     .width = 60, .height = 20, .caption = "Edit", .fontPx = 12},
    {.name = "StaticTextA3", .kind = K::Label, .parent = "GroupBoxA3", .left = 375, .top = 300, .width = 200,
     .height = 20, .caption = "Illegal character", .visible = false, .fontPx = 10, .textColor = 0xCC0000},
    {.name = "Timer3", .kind = K::Timer, .value = 500},
    {.name = "CheckBoxA3", .kind = K::CheckBox, .parent = "TabPanel1:0", .left = 70, .top = 140, .width = 180,
     .height = 22, .caption = "Follow Properties", .fontPx = 12},
    {.name = "CheckBoxA4", .kind = K::CheckBox, .parent = "TabPanel1:0", .left = 70, .top = 165, .width = 180,
     .height = 22, .caption = "Sound audio when done", .fontPx = 12},
    {.name = "CloseButton1", .kind = K::PushButton, .left = 302, .top = 430, .width = 76, .height = 20,
     .caption = "Close", .fontPx = 12},
    {.name = "EditField2", .kind = K::HiddenField, .left = 600, .top = 1397, .width = 5, .height = 5,
     .visible = false, .enabled = false},
    {.name = "Timer2", .kind = K::Timer, .value = 250},
    {.name = "Timer1", .kind = K::Timer, .value = 250},
    {.name = "OkayField0", .kind = K::HiddenField, .left = 40, .top = 430, .width = 20, .height = 22,
     .help = "For CloseButton1", .visible = false},
    {.name = "GroupBoxA2", .kind = K::GroupBox, .left = 750, .top = 45, .width = 145, .height = 130,
     .caption = "Window position",
     .help = "Control the position of each window.  If you set each of the horizontal and vertical "
             "positions to 0, then the application window will open at the top left corner of the "
             "desktop.  Other windows will follow accordingly.",
     .visible = false, .fontPx = 12},
    {.name = "StaticText3", .kind = K::Label, .parent = "GroupBoxA2", .left = 780, .top = 80, .width = 20,
     .height = 20, .caption = "H:", .fontPx = 12},
    {.name = "ExFieldA1", .kind = K::TextField, .parent = "GroupBoxA2", .left = 810, .top = 80, .width = 50,
     .height = 22, .help = "Number of pixels from the left edge of the desktop", .fontPx = 12,
     .align = kCenter, .tabStop = true},
    {.name = "StaticText4", .kind = K::Label, .parent = "GroupBoxA2", .left = 780, .top = 105, .width = 20,
     .height = 20, .caption = "V:", .fontPx = 12},
    {.name = "ExFieldA2", .kind = K::TextField, .parent = "GroupBoxA2", .left = 810, .top = 105, .width = 50,
     .height = 22, .help = "Number of pixels from the top of the desktop", .fontPx = 12, .align = kCenter,
     .tabStop = true},
    {.name = "EditFieldA1", .kind = K::HiddenField, .left = -40, .top = 90, .width = 30, .height = 22,
     .visible = false},
    {.name = "EditFieldA2", .kind = K::HiddenField, .left = -40, .top = 115, .width = 30, .height = 22,
     .visible = false},
    {.name = "EditFieldA3", .kind = K::HiddenField, .left = -40, .top = 140, .width = 30, .height = 22,
     .visible = false},
    {.name = "EditFieldA4", .kind = K::HiddenField, .left = -40, .top = 165, .width = 30, .height = 22,
     .visible = false},
};

// The part of the main screen that windows may use, read at the moment of use.
QRect availableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen this is an empty rectangle, so every range the timers test becomes 0
    // wide.
    return screen ? screen->availableGeometry() : QRect();
}

// The main window's place and size, for repairing a position.
QRect mainWindowRect(const QRect& area)
{
    if (!Window1::exists())
        return QRect(area.topLeft(), QSize(780, 540));
    const Window1& main = Window1::instance();
    return QRect(main.Left(), main.Top(), main.Width(), main.Height());
}

QString appTitle()
{
    // Empty when there is no App, so tooltips still form without it.
    return App::instance() ? App::instance()->AppTitle : QString();
}

// A child takes its parent's font size unless told otherwise.
void usePlatformFontSize(QWidget* w)
{
    // QApplication::font(w) is the default font for w's class; only its size is copied into w's
    // own font, in pixels when it has a pixel size and in points otherwise, and the other
    // attributes stay.
    const QFont platform = QApplication::font(w);
    QFont f = w->font();
    if (platform.pixelSize() > 0)
        f.setPixelSize(platform.pixelSize());
    else
        f.setPointSizeF(platform.pointSizeF());
    w->setFont(f);
}

} // namespace

WindowP& WindowP::instance()
{
    // Created on first use and not deleted afterwards except through destroyForTesting.
    if (!theWindow)
        theWindow = new WindowP;
    return *theWindow;
}

bool WindowP::exists()
{
    return theWindow != nullptr;
}

void WindowP::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

WindowP::WindowP()
{
    // CreateControls fills the control pointers that bindEvents, the Open handlers and the timer
    // starts all use, so it must run before them; binding comes before the Open events and the
    // timers so that changes from then on reach the handlers.
    Layout();
    CreateControls();
    bindEvents();
    raiseControlOpenEvents();
    // The checks run from creation to quit, shown or hidden.
    Timer3->start();
    Timer2->start();
    Timer1->start();
    Event_Open();
    keepOnScreenWhenFramed(this);
}

WindowP::~WindowP()
{
    // The pointer is cleared only when it still points here, so instance() never returns a deleted
    // window.
    if (theWindow == this)
        theWindow = nullptr;
}

void WindowP::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedContent(this, 680, 480);
    // CustomizeWindowHint with only WindowTitleHint keeps the title bar and asks for no minimise,
    // maximise or close buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void WindowP::CreateControls()
{
    // The controls are built from the table into the central widget, then each is taken into its
    // member of the same name.
    const auto built = buildControls(centralWidget(), kWindowPLayout);
    TAKE_CONTROL(built, TabPanel1);
    TAKE_CONTROL(built, OpenButton);
    TAKE_CONTROL(built, StaticText2);
    TAKE_CONTROL(built, CheckBoxA1);
    TAKE_CONTROL(built, AddressField);
    TAKE_CONTROL(built, SystemText1);
    TAKE_CONTROL(built, CheckBoxA2);
    TAKE_CONTROL(built, GroupBoxA1);
    TAKE_CONTROL(built, DefaultFieldA1);
    TAKE_CONTROL(built, StaticTextA1);
    TAKE_CONTROL(built, OpenButtonA1);
    TAKE_CONTROL(built, SetButtonA1);
    TAKE_CONTROL(built, GroupBoxA3);
    TAKE_CONTROL(built, StaticTextA2);
    TAKE_CONTROL(built, DefaultFieldA2);
    TAKE_CONTROL(built, CheckBoxA100);
    TAKE_CONTROL(built, StaticTextA3);
    TAKE_CONTROL(built, Timer3);
    TAKE_CONTROL(built, CheckBoxA3);
    TAKE_CONTROL(built, CheckBoxA4);
    TAKE_CONTROL(built, CloseButton1);
    TAKE_CONTROL(built, EditField2);
    TAKE_CONTROL(built, Timer2);
    TAKE_CONTROL(built, Timer1);
    TAKE_CONTROL(built, OkayField0);
    TAKE_CONTROL(built, GroupBoxA2);
    TAKE_CONTROL(built, StaticText3);
    TAKE_CONTROL(built, ExFieldA1);
    TAKE_CONTROL(built, StaticText4);
    TAKE_CONTROL(built, ExFieldA2);
    TAKE_CONTROL(built, EditFieldA1);
    TAKE_CONTROL(built, EditFieldA2);
    TAKE_CONTROL(built, EditFieldA3);
    TAKE_CONTROL(built, EditFieldA4);
    // No visible control takes the keyboard focus by tabbing, the tabs included.
    TabPanel1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // These keep the platform's size rather than their tab's or group's 12.
    for (QWidget* w : std::initializer_list<QWidget*>{AddressField, DefaultFieldA1, OpenButtonA1, SetButtonA1,
                                                       DefaultFieldA2})
        usePlatformFontSize(w);
}

void WindowP::bindEvents()
{
    // toggled also fires when code changes a box's state, so ReadSettings' setChecked fills a
    // mirror field whenever it changes a box.
    connect(OpenButton, &QPushButton::clicked, this, &WindowP::OpenButton_Action);
    connect(CheckBoxA1, &QCheckBox::toggled, this, &WindowP::CheckBoxA1_Action);
    connect(CheckBoxA2, &QCheckBox::toggled, this, &WindowP::CheckBoxA2_Action);
    connect(OpenButtonA1, &QPushButton::clicked, this, &WindowP::OpenButtonA1_Action);
    connect(SetButtonA1, &QPushButton::clicked, this, &WindowP::SetButtonA1_Action);
    connect(CheckBoxA100, &QCheckBox::toggled, this, &WindowP::CheckBoxA100_Action);
    connect(Timer3, &QTimer::timeout, this, &WindowP::Timer3_Action);
    connect(CheckBoxA3, &QCheckBox::toggled, this, &WindowP::CheckBoxA3_Action);
    connect(CheckBoxA4, &QCheckBox::toggled, this, &WindowP::CheckBoxA4_Action);
    connect(CloseButton1, &QPushButton::clicked, this, &WindowP::CloseButton1_Action);
    connect(Timer2, &QTimer::timeout, this, &WindowP::Timer2_Action);
    connect(Timer1, &QTimer::timeout, this, &WindowP::Timer1_Action);
    // A changed selection, not a moved caret: setting the text never re-masks the field.
    connect(ExFieldA1, &QLineEdit::selectionChanged, this, &WindowP::ExFieldA1_SelChange);
    connect(ExFieldA2, &QLineEdit::selectionChanged, this, &WindowP::ExFieldA2_SelChange);
}

// The controls' Open events, in creation order, before the window's own.
void WindowP::raiseControlOpenEvents()
{
    // Tooltips that name the application or the screen size are formed once here; a later change
    // of screen does not update them.
    CheckBoxA1_Open();
    CheckBoxA2_Open();
    CheckBoxA3_Open();
    CheckBoxA4_Open();
    ExFieldA1_Open();
    ExFieldA2_Open();
}

void WindowP::Event_Open()
{
    // The application folder shown on the System files tab; empty when there is no App.
    const QString folder = App::instance() ? App::instance()->dFdr : QString();
    AddressField->setText(folder);
    AddressField->setToolTip(folder);
}

void WindowP::Event_EnableMenuItems()
{
    // This window gets the menu bar's auxiliary-window state.
    MenuBar1::instance().disableForAuxiliaryWindow();
}

// Check boxes and their mirror fields: "1" ticked, "0" not, "" until the first change.
void WindowP::CheckBoxA1_Action()
{
    EditFieldA1->setText(CheckBoxA1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxA2_Action()
{
    EditFieldA2->setText(CheckBoxA2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxA3_Action()
{
    EditFieldA3->setText(CheckBoxA3->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxA4_Action()
{
    EditFieldA4->setText(CheckBoxA4->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxA1_Open()
{
    CheckBoxA1->setToolTip(QStringLiteral("If this checkbox is enabled, ") + appTitle()
                           + QStringLiteral(" will automatically access software developer's website upon "
                                            "startup and see if there are any updates available"));
}

void WindowP::CheckBoxA2_Open()
{
    CheckBoxA2->setToolTip(QStringLiteral("If this checkbox is enabled, closing Preferences will automatically "
                                          "relaunch ")
                           + appTitle() + QStringLiteral(" to make sure that all new settings will reflected"));
}

void WindowP::CheckBoxA3_Open()
{
    CheckBoxA3->setToolTip(QStringLiteral("If this checkbox is enabled, Graphic Viewer will follow Properties window"));
}

void WindowP::CheckBoxA4_Open()
{
    CheckBoxA4->setToolTip(QStringLiteral(
        "If this checkbox is enabled, you will be notified of a task completion with an audio sound"));
}

void WindowP::CheckBoxA100_Action()
{
    // The suffix field can be typed in only while Edit is ticked; Timer3 checks it either way.
    DefaultFieldA2->setEnabled(CheckBoxA100->isChecked());
}

void WindowP::SetButtonA1_Action()
{
    const QFileInfo current(DefaultFieldA1->text());
    // The dialog starts in the current field's folder when that names an existing folder,
    // otherwise on the Desktop.
    const QString initial = !DefaultFieldA1->text().isEmpty() && current.isDir()
        ? QDir::cleanPath(current.absoluteFilePath())
        : QDir::cleanPath(platform::Paths::desktop());
    const platform::FolderRequest request{
        .title = QStringLiteral("Seleting a default export folder..."),
        .prompt = QStringLiteral("The export destination will automatically point to this folder"),
        .actionCaption = QStringLiteral("Select"),
        .initialFolder = initial,
    };
    const std::optional<QString> chosen = platform::Dialogs::instance().chooseFolder(request);
    // MyFolder is emptied when the dialog is cancelled, and the field then keeps its old text.
    MyFolder = chosen ? QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath()) : QString();
    if (MyFolder.isEmpty())
        return;
    DefaultFieldA1->setText(MyFolder);
    DefaultFieldA1->setToolTip(MyFolder);
}

// "Show" and "Open" reveal folders only: a file's path opens the folder that holds it.
// Where no file manager answers, they say so.
void WindowP::revealFolderOf(const QString& path)
{
    const QString folder = platform::folderToReveal(path);
    // An empty result from folderToReveal means there is nothing to show, and no call is made.
    if (!folder.isEmpty())
        platform::showFolder(folder);
}

void WindowP::OpenButtonA1_Action()
{
    // The field's text is passed as it is, even when empty; folderToReveal decides what that
    // shows.
    revealFolderOf(DefaultFieldA1->text());
}

void WindowP::OpenButton_Action()
{
    // An empty application folder reveals nothing.
    if (!AddressField->text().isEmpty())
        revealFolderOf(AddressField->text());
}

void WindowP::CloseButton1_Action()
{
    Window1& main = Window1::instance();
    ExFieldA1->setText(main.LeftField1->text());
    ExFieldA2->setText(main.TopField1->text());
    RecordSettings();
    main.show();
    hide();
    // A window manager need not activate a window shown again; its menus follow the
    // active window.
    main.raise();
    main.activateWindow();
    // The restart happens only when the mirror field holds "1", that is, when the box is ticked.
    if (EditFieldA2->text() != QLatin1String("1"))
        return;
    // "Require restart": the new run starts once this one has saved and ended. Closing
    // the main window is the normal shut-down: it saves once more and quits.
    platform::Relaunch::request();
    main.close();
    // If closing the main window did not already start a quit, the run is ended here with status
    // 0.
    if (App* app = App::instance(); app && !app->quitRequested())
        app->quit(0);
}

void WindowP::closeEvent(QCloseEvent* event)
{
    // A quit's close ends the run: the Close button would bring the main window back.
    if (App* app = App::instance(); app && app->quitRequested()) {
        event->accept();
        return;
    }
    // Every close that is not part of a quit is refused and, while this window is visible and
    // Close is enabled, handled like a click on Close; while Close is disabled, closing the window
    // does nothing.
    event->ignore();
    if (isVisible() && CloseButton1->isEnabled())
        CloseButton1_Action();
}

// Folder suffix: one refused character discards the whole suffix.
void WindowP::Timer3_Action()
{
    // The suffix is checked on each tick; a refused suffix is emptied and the warning stays shown
    // until a tick finds the text acceptable.
    if (Preferences::suffixRefused(DefaultFieldA2->text())) {
        StaticTextA3->show();
        DefaultFieldA2->setText(QString());
    } else {
        StaticTextA3->hide();
    }
}

// Position fields: each axis is accepted or replaced on its own.
void WindowP::Timer2_Action()
{
    // The screen and the main window are read on every tick, so the ranges follow the screen as it
    // is now.
    const QRect area = availableArea();
    const QRect main = mainWindowRect(area);
    // Left must lie from 0 to the area's width and top from 99 to its height; on a 1440-wide area,
    // "1500" or an empty field is replaced.
    if (!Preferences::positionAccepted(ExFieldA1->text(), 0, area.width()))
        ExFieldA1->setText(QString::number(
            Preferences::repairedPosition(area.left(), area.width(), main.left(), main.width(), 480)));
    if (!Preferences::positionAccepted(ExFieldA2->text(), 99, area.height()))
        ExFieldA2->setText(QString::number(
            Preferences::repairedPosition(area.top(), area.height(), main.top(), main.height(), 360)));
    // OkayField0 is set on every tick, so Close is enabled on Timer1's first tick after Timer2 has
    // run.
    OkayField0->setText(QStringLiteral("1"));
}

void WindowP::Timer1_Action()
{
    const QString okay = OkayField0->text();
    // Close stays disabled while OkayField0 is empty or "0".
    CloseButton1->setEnabled(!okay.isEmpty() && okay != QLatin1String("0"));
}

void WindowP::ExFieldA1_Open()
{
    ExFieldA1->setToolTip(QStringLiteral("The horizontal location must be at least 0 pixels with no more than ")
                          + QString::number(availableArea().width()));
}

void WindowP::ExFieldA2_Open()
{
    ExFieldA2->setToolTip(QStringLiteral("The vertical location must be at least 99 pixels with no more than ")
                          + QString::number(availableArea().height()));
}

namespace {
// Four digit positions, none required. Set once: setting a mask again would reset the
// text and the selection, and so raise the event anew.
void maskPosition(QLineEdit* field)
{
    // A "0" in a mask stands for an optional digit, so the field takes at most four digits and no
    // sign.
    static const QString mask = QStringLiteral("0000");
    // inputMask() can carry ";" and a blank character after the mask, so only the part before ";"
    // is compared.
    if (field->inputMask().section(u';', 0, 0) != mask)
        field->setInputMask(mask);
}
} // namespace

void WindowP::ExFieldA1_SelChange()
{
    maskPosition(ExFieldA1);
}

void WindowP::ExFieldA2_SelChange()
{
    maskPosition(ExFieldA2);
}

void WindowP::RecordSettings()
{
    // Values that were never read must not replace the user's file.
    App* app = App::instance();
    if (!app || !app->preferencesRead() || app->dFdr2.isEmpty())
        return;
    QString error;
    // The line order matches ReadSettings: position left and top, update, export folder, restart,
    // suffix, follow and sound. A mirror field still "" is saved as "", which reads as off next
    // time.
    if (!Preferences::writeLines(app->dFdr2, {ExFieldA1->text(), ExFieldA2->text(), EditFieldA1->text(),
                                              DefaultFieldA1->text(), EditFieldA2->text(), DefaultFieldA2->text(),
                                              EditFieldA3->text(), EditFieldA4->text()},
                                 &error))
        platform::Dialogs::instance().messageBox(QStringLiteral("Tessarin could not save its preferences.\n\n")
                                                 + QDir::toNativeSeparators(app->dFdr2)
                                                 + QStringLiteral("\n\n") + error);
}
