// The main window's life, menu commands and toolbar.
#include "app/App.h"
#include "app/Module1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"

#include <QTabWidget>
#include <QUrl>

namespace {
void openPage(const QString& site, const char* path)
{
    platform::Dialogs::instance().openUrl(QUrl(site + QLatin1String(path)));
}

void enable(const char* name, bool on)
{
    if (MenuItem* item = MenuBar1::instance().item(QString::fromLatin1(name)))
        item->Enabled = on;
}
} // namespace

void Window1::Event_Open()
{
    Toolbar1->show();
    setWindowTitle(App::instance()->AppTitle);
    m_content->setBackdrop(Resources::Background0());
    TabPanel1->move(800, TabPanel1->y());
    TabPanel2->move(800, TabPanel2->y());
    m_opened = true;
    Event_Moved();
    UpdateButton1->push();
    LoadButtonA1->push();
    LoadFieldA1->setText(QStringLiteral("1"));
}

void Window1::Event_EnableMenuItems()
{
    enable("HelpAbout", true);
    enable("HelpCheckUpdate", false);
    enable("HelpDownload", false);
    enable("HelpGuide", true);
    enable("HelpPrefs", true);
    enable("HelpSupport", true);
    enable("HelpWeb", true);
    enable("HelpHistory", true);
    enable("HelpMail", false);
    enable("FileNew", false);
    if (!pageShown())
        enable("FileInfo", false);
    else if (WinField2->text() != QLatin1String("1"))
        enable("FileInfo", true);
    enable("FileClose", false);
    enable("FileSave", false);
    enable("FileSaveAs", false);
    enable("FileQuit", true);
}

void Window1::Event_Moved()
{
    Module1::WindowLeft = Left();
    Module1::WindowTop = Top();
    LeftField1->setText(QString::number(Module1::WindowLeft));
    TopField1->setText(QString::number(Module1::WindowTop));
}

bool Window1::_HelpAbout_Action()
{
    // Shows the About window once it exists.
    return false;
}

bool Window1::_HelpGuide_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/guide.html");
    return false;
}

bool Window1::_HelpSupport_Action()
{
    openPage(platform::Config::supportAddress(), "/support/tessarin");
    return false;
}

bool Window1::_HelpDownload_Action()
{
    return false;
}

bool Window1::_HelpCheckUpdate_Action()
{
    return false;
}

bool Window1::_HelpPrefs_Action()
{
    PrefButton1->push();
    return false;
}

bool Window1::_HelpWeb_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/");
    return false;
}

bool Window1::_HelpMail_Action()
{
    return false;
}

bool Window1::_HelpHistory_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/#history");
    return false;
}

bool Window1::_FileInfo_Action()
{
    // Shows the Get Info window once it exists.
    return false;
}

void Window1::Toolbar1_Action(QAction*)
{
    // The toolbar's commands come with its items.
}

void Window1::NextButton1_Action()
{
}

void Window1::PreviousButton1_Action()
{
}

void Window1::Timer1_Action()
{
}

void Window1::UpdateCheck_Error(int)
{
}

void Window1::UpdateCheck_PageReceived(const QString&, int, const QList<QPair<QString, QString>>&,
                                       const QString&)
{
}
