#include "mainwindow/Window1.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "mainwindow/Layout.h"
#include "platform/HttpClient.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

Window1* theWindow = nullptr;

using K = ControlKind;
// The controls of the main window, in creation order.
const ControlSpec kWindow1Layout[] = {
    // Both pages are laid out where they show; TabPanel1 is then put away (see Layout()).
    {.name = "TabPanel1", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "Format|Resize|Flip/Rotate|Mask|Sqr512|Icon128|Icon512", .visible = false, .fontPx = 12},
    {.name = "TabPanel2", .kind = K::TabPanel, .left = 10, .top = 10, .width = 760, .height = 485,
     .items = "FavIcon|xTiff|Crop", .visible = false, .fontPx = 12},
    {.name = "NextButton1", .kind = K::PushButton, .left = 742, .top = 510, .width = 28, .height = 20,
     .caption = ">", .help = "Click to go to the next page", .visible = false, .fontPx = 12},
    {.name = "PreviousButton1", .kind = K::PushButton, .left = 10, .top = 510, .width = 28, .height = 20,
     .caption = "<", .help = "Click to go to the previous page", .visible = false, .enabled = false,
     .fontPx = 12},
    {.name = "StaticText1", .kind = K::Label, .left = 50, .top = 510, .width = 80, .height = 20,
     .caption = "Developer", .help = "Click to go to software developer's website", .fontPx = 11,
     .textColor = 0xFFFFFF},
    {.name = "StaticText2", .kind = K::Label, .left = 140, .top = 510, .width = 480, .height = 20,
     .fontPx = 11, .textColor = 0xFFFFFF},
    {.name = "Timer1", .kind = K::Timer, .value = 1000},
    {.name = "PrefButton1", .kind = K::PushButton, .left = 5, .top = -52, .width = 76, .height = 20,
     .caption = "Preferences", .visible = false, .fontPx = 12},
    {.name = "UpdateButton1", .kind = K::PushButton, .left = 95, .top = -52, .width = 76, .height = 20,
     .caption = "Update", .visible = false, .fontPx = 12},
    {.name = "LoadButtonA1", .kind = K::PushButton, .parent = "TabPanel1:0", .left = 600, .top = -100,
     .width = 76, .height = 20, .caption = "Load", .visible = false, .fontPx = 12},
    {.name = "LoadFieldA1", .kind = K::HiddenField, .parent = "TabPanel1:0", .left = 700, .top = -100,
     .width = 22, .height = 22, .visible = false},
    {.name = "LoadButtonK1", .kind = K::PushButton, .parent = "TabPanel2:0", .left = 600, .top = -100,
     .width = 76, .height = 20, .caption = "Load", .visible = false, .fontPx = 12},
    {.name = "LoadFieldK1", .kind = K::HiddenField, .parent = "TabPanel2:0", .left = 700, .top = -100,
     .width = 22, .height = 22, .visible = false},
    {.name = "LeftField1", .kind = K::HiddenField, .left = -80, .top = 100, .width = 60, .height = 22,
     .visible = false},
    {.name = "TopField1", .kind = K::HiddenField, .left = -80, .top = 130, .width = 60, .height = 22,
     .visible = false},
    {.name = "WinField1", .kind = K::HiddenField, .left = -35, .top = 160, .width = 22, .height = 22, .visible = false},
    {.name = "WinFieldA", .kind = K::HiddenField, .left = -35, .top = 190, .width = 22, .height = 22, .visible = false},
    {.name = "WinField2", .kind = K::HiddenField, .left = -35, .top = 220, .width = 22, .height = 22, .visible = false},
    {.name = "WinField3a", .kind = K::HiddenField, .left = -35, .top = 250, .width = 22, .height = 22, .visible = false},
    {.name = "WinField3b", .kind = K::HiddenField, .left = -35, .top = 280, .width = 22, .height = 22, .visible = false},
    {.name = "WinField3c", .kind = K::HiddenField, .left = -35, .top = 310, .width = 22, .height = 22, .visible = false},
    {.name = "MasterField1", .kind = K::HiddenField, .left = -35, .top = 340, .width = 22, .height = 22,
     .visible = false},
    {.name = "Listbox1", .kind = K::ListBox, .left = 0, .top = 760, .width = 300, .height = 150,
     .visible = false, .value = 11},
};

template <class T>
void take(T*& member, const QHash<QString, QObject*>& built, const char* name)
{
    member = qobject_cast<T*>(built.value(QString::fromLatin1(name)));
    Q_ASSERT_X(member, "Window1", name);
}

} // namespace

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

void Window1::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

Window1::Window1()
{
    setAttribute(Qt::WA_QuitOnClose, true);
    m_content = new BackdropWidget(this);
    m_content->setFixedSize(780, 540);
    setCentralWidget(m_content);
    Layout();
    bindEvents();
    AddMenuHandlers();
    Timer1->start();
}

Window1::~Window1()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void Window1::Layout()
{
    MenuBar1::instance().attachTo(this);
    m_content->setBackdrop(Resources::Background1());
    Toolbar1 = new ::Toolbar1(this);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    Toolbar1->hide();

    const auto built = buildControls(m_content, kWindow1Layout);
    take(TabPanel1, built, "TabPanel1");
    take(TabPanel2, built, "TabPanel2");
    take(NextButton1, built, "NextButton1");
    take(PreviousButton1, built, "PreviousButton1");
    take(StaticText1, built, "StaticText1");
    take(StaticText2, built, "StaticText2");
    take(Timer1, built, "Timer1");
    take(PrefButton1, built, "PrefButton1");
    take(UpdateButton1, built, "UpdateButton1");
    take(LoadButtonA1, built, "LoadButtonA1");
    take(LoadFieldA1, built, "LoadFieldA1");
    take(LoadButtonK1, built, "LoadButtonK1");
    take(LoadFieldK1, built, "LoadFieldK1");
    take(LeftField1, built, "LeftField1");
    take(TopField1, built, "TopField1");
    take(WinField1, built, "WinField1");
    take(WinFieldA, built, "WinFieldA");
    take(WinField2, built, "WinField2");
    take(WinField3a, built, "WinField3a");
    take(WinField3b, built, "WinField3b");
    take(WinField3c, built, "WinField3c");
    take(MasterField1, built, "MasterField1");
    take(Listbox1, built, "Listbox1");

    TabPanel1->move(800, TabPanel1->y());
    UpdateCheck = new platform::HttpClient(this);
    // Not resizable: the window follows its bars and the fixed content area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::bindEvents()
{
    using Handler = void (Window1::*)();
    const std::pair<PushButton*, Handler> buttons[] = {
        {NextButton1, &Window1::NextButton1_Action},
        {PreviousButton1, &Window1::PreviousButton1_Action},
        {PrefButton1, &Window1::PrefButton1_Action},
        {UpdateButton1, &Window1::UpdateButton1_Action},
        {LoadButtonA1, &Window1::LoadButtonA1_Action},
        {LoadButtonK1, &Window1::LoadButtonK1_Action},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
    connect(TabPanel1, &QTabWidget::currentChanged, this, &Window1::TabPanel1_Change);
    connect(TabPanel2, &QTabWidget::currentChanged, this, &Window1::TabPanel2_Change);
    connect(Timer1, &QTimer::timeout, this, &Window1::Timer1_Action);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &Window1::Toolbar1_Action);
    connect(UpdateCheck, &platform::HttpClient::error, this, &Window1::UpdateCheck_Error);
    connect(UpdateCheck, &platform::HttpClient::pageReceived, this, &Window1::UpdateCheck_PageReceived);
    bindLinkEvents();
}

void Window1::AddMenuHandlers()
{
    using Handler = bool (Window1::*)();
    const std::pair<const char*, Handler> handlers[] = {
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
    for (const auto& [name, handler] : handlers)
        addMenuHandler(QString::fromLatin1(name), [this, h = handler] { return (this->*h)(); });
}

bool Window1::pageShown() const
{
    return TabPanel1->x() == 10 || TabPanel2->x() == 10;
}

void Window1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_opened)
        Event_Moved();
}

void Window1::closeEvent(QCloseEvent* event)
{
    Event_Close();
    event->accept();
}
