#include "mainwindow/Window1.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "mainwindow/Layout.h"
#include "platform/HttpClient.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

Window1* theWindow = nullptr;

using K = ControlKind;
// The controls of the main window, in creation order.
const ControlSpec kWindow1Layout[] = {
    {"TabPanel1", K::TabPanel, "", 800, 10, 760, 485,
     "Format|Resize|Flip/Rotate|Mask|Sqr512|Icon128|Icon512", "", false, true, 12, 0},
    {"TabPanel2", K::TabPanel, "", 10, 10, 760, 485, "FavIcon|xTiff|Crop", "", false, true, 12, 0},
    {"NextButton1", K::PushButton, "", 742, 510, 28, 20, ">", "Click to go to the next page",
     false, true, 12, 0},
    {"PreviousButton1", K::PushButton, "", 10, 510, 28, 20, "<", "Click to go to the previous page",
     false, false, 12, 0},
    {"StaticText1", K::Label, "", 50, 510, 80, 20, "Developer",
     "Click to go to software developer's website", true, true, 11, 0},
    {"StaticText2", K::Label, "", 140, 510, 480, 20, "", "", true, true, 11, 0},
    {"Timer1", K::Timer, "", 0, 0, 0, 0, "", "", false, true, 0, 1000},
    {"PrefButton1", K::PushButton, "", 5, -52, 76, 20, "Preferences", "", false, true, 12, 0},
    {"UpdateButton1", K::PushButton, "", 95, -52, 76, 20, "Update", "", false, true, 12, 0},
    {"LoadButtonA1", K::PushButton, "TabPanel1:0", -100, -100, 76, 20, "Load", "", false, true, 12, 0},
    {"LoadFieldA1", K::HiddenField, "TabPanel1:0", -100, -100, 22, 22, "", "", false, true, 0, 0},
    {"LoadButtonK1", K::PushButton, "TabPanel2:0", -100, -100, 76, 20, "Load", "", false, true, 12, 0},
    {"LoadFieldK1", K::HiddenField, "TabPanel2:0", -100, -100, 22, 22, "", "", false, true, 0, 0},
    {"LeftField1", K::HiddenField, "", -80, 100, 60, 22, "", "", false, true, 0, 0},
    {"TopField1", K::HiddenField, "", -80, 130, 60, 22, "", "", false, true, 0, 0},
    {"WinField1", K::HiddenField, "", -35, 160, 22, 22, "", "", false, true, 0, 0},
    {"WinFieldA", K::HiddenField, "", -35, 190, 22, 22, "", "", false, true, 0, 0},
    {"WinField2", K::HiddenField, "", -35, 220, 22, 22, "", "", false, true, 0, 0},
    {"WinField3a", K::HiddenField, "", -35, 250, 22, 22, "", "", false, true, 0, 0},
    {"WinField3b", K::HiddenField, "", -35, 280, 22, 22, "", "", false, true, 0, 0},
    {"WinField3c", K::HiddenField, "", -35, 310, 22, 22, "", "", false, true, 0, 0},
    {"MasterField1", K::HiddenField, "", -35, 340, 22, 22, "", "", false, true, 0, 0},
    {"Listbox1", K::ListBox, "", 0, 760, 300, 150, "", "", false, true, 0, 11},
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

    for (QLabel* label : {StaticText1, StaticText2}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }
    UpdateCheck = new platform::HttpClient(this);
    setFixedSize(sizeHint());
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
