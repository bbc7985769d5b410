#include "preferences/WindowP.h"

#include "app/App.h"
#include "mainwindow/Layout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

WindowP* theWindow = nullptr;

using K = ControlKind;
constexpr auto kCenter = Qt::AlignHCenter | Qt::AlignVCenter;
// The controls, in creation order.
const ControlSpec kWindowPLayout[] = {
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

template <class T>
void take(T*& member, const QHash<QString, QObject*>& built, const char* name)
{
    member = qobject_cast<T*>(built.value(QString::fromLatin1(name)));
    Q_ASSERT_X(member, "WindowP", name);
}

} // namespace

WindowP& WindowP::instance()
{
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
    Layout();
    CreateControls();
    Event_Open();
}

WindowP::~WindowP()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void WindowP::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QStringLiteral("Preferences"));
    auto* content = new QWidget(this);
    content->setFixedSize(680, 480);
    setCentralWidget(content);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void WindowP::CreateControls()
{
    const auto built = buildControls(centralWidget(), kWindowPLayout);
    take(TabPanel1, built, "TabPanel1");
    take(OpenButton, built, "OpenButton");
    take(StaticText2, built, "StaticText2");
    take(CheckBoxA1, built, "CheckBoxA1");
    take(AddressField, built, "AddressField");
    take(SystemText1, built, "SystemText1");
    take(CheckBoxA2, built, "CheckBoxA2");
    take(GroupBoxA1, built, "GroupBoxA1");
    take(DefaultFieldA1, built, "DefaultFieldA1");
    take(StaticTextA1, built, "StaticTextA1");
    take(OpenButtonA1, built, "OpenButtonA1");
    take(SetButtonA1, built, "SetButtonA1");
    take(GroupBoxA3, built, "GroupBoxA3");
    take(StaticTextA2, built, "StaticTextA2");
    take(DefaultFieldA2, built, "DefaultFieldA2");
    take(CheckBoxA100, built, "CheckBoxA100");
    take(StaticTextA3, built, "StaticTextA3");
    take(Timer3, built, "Timer3");
    take(CheckBoxA3, built, "CheckBoxA3");
    take(CheckBoxA4, built, "CheckBoxA4");
    take(CloseButton1, built, "CloseButton1");
    take(EditField2, built, "EditField2");
    take(Timer2, built, "Timer2");
    take(Timer1, built, "Timer1");
    take(OkayField0, built, "OkayField0");
    take(GroupBoxA2, built, "GroupBoxA2");
    take(StaticText3, built, "StaticText3");
    take(ExFieldA1, built, "ExFieldA1");
    take(StaticText4, built, "StaticText4");
    take(ExFieldA2, built, "ExFieldA2");
    take(EditFieldA1, built, "EditFieldA1");
    take(EditFieldA2, built, "EditFieldA2");
    take(EditFieldA3, built, "EditFieldA3");
    take(EditFieldA4, built, "EditFieldA4");
}

void WindowP::Event_Open()
{
    const QString folder = App::instance() ? App::instance()->dFdr : QString();
    AddressField->setText(folder);
    AddressField->setToolTip(folder);
}

void WindowP::Event_EnableMenuItems()
{
    for (const char* name : {"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"})
        if (MenuItem* item = MenuBar1::instance().item(QString::fromLatin1(name)))
            item->Enabled = false;
}

// Handlers: filled in with the window's behaviour and checks.
void WindowP::OpenButton_Action() {}
void WindowP::CheckBoxA1_Action() {}
void WindowP::CheckBoxA1_Open() {}
void WindowP::CheckBoxA2_Action() {}
void WindowP::CheckBoxA2_Open() {}
void WindowP::OpenButtonA1_Action() {}
void WindowP::SetButtonA1_Action() {}
void WindowP::CheckBoxA100_Action() {}
void WindowP::Timer3_Action() {}
void WindowP::CheckBoxA3_Action() {}
void WindowP::CheckBoxA3_Open() {}
void WindowP::CheckBoxA4_Action() {}
void WindowP::CheckBoxA4_Open() {}
void WindowP::CloseButton1_Action() {}
void WindowP::Timer2_Action() {}
void WindowP::Timer1_Action() {}
void WindowP::ExFieldA1_Open() {}
void WindowP::ExFieldA1_SelChange() {}
void WindowP::ExFieldA2_Open() {}
void WindowP::ExFieldA2_SelChange() {}
void WindowP::RecordSettings() {}
