// The main window's life, menu commands, toolbar, page switching and status line.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/AuxiliaryWindows.h"
#include "app/Module1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "app/UpdateCheck.h"
#include "app/Window2.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "preferences/WindowP.h"
#include "stamp/Window3a.h"
#include "stamp/Window3b.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>

namespace {

// Opens one of the product's pages in the browser; says so when none answers.
void openPage(const QString& site, const char* path, const char* name)
{
    // The path is joined to the address by plain concatenation, so each path given here starts
    // with its own slash; the name is the phrase the failure message uses for the page.
    platform::openPage(QUrl(site + QLatin1String(path)), QLatin1String(name));
}

// Sets one menu item, found by its name, on or off through a one-name list.
void enable(const char* name, bool on)
{
    MenuBar1::instance().setEnabled({name}, on);
}

// A page panel standing at Left 10 is the one in view and one at 800 is parked out of sight;
// statusOf tells the page in view by this left edge alone.
constexpr int kShownLeft = 10;
constexpr int kParkedLeft = 800;
constexpr int kPageTop = 10;

// The status line for each tab of the first and of the second page.
const char* const kFirstPageStatus[] = {
    "Format: Batch-export graphic images with a selected format",
    "Resize: Batch-resize graphic images",
    "Flip/Rotate: Batch-export graphic images by flipping and/or rotating them",
    "Mask: Batch-generate mask images (in JPEG)",
    "Sqr512: Generate images at 5 other different sizes out of a 512 square-ratio image",
    "Icon128: Create a 128-pixel Mac icon",
    "Icon512: Create a 512-pixel Mac icon",
};
// Indexed by the current tab of the second page, in the same order as its tabs.
const char* const kSecondPageStatus[] = {
    "FavIcon: Batch-create favorite icons out of squared-ratio image files",
    "xTiff: Extract images at different sizes out of a TIFF-container image",
    "Crop: Batch-crop image files",
};

template <size_t N>
const char* statusOf(const QTabWidget* page, const char* const (&texts)[N])
{
    // A parked page gives no status, even when it is visible.
    if (page->x() != kShownLeft)
        return nullptr;
    const int tab = page->currentIndex();
    // Any index outside the table, including -1 for a panel with no current tab, gives no status:
    // for example, tab 2 of the first page gives the Flip/Rotate line and tab 7 gives nullptr.
    return tab >= 0 && tab < int(N) ? texts[tab] : nullptr;
}

} // namespace

QSize Window1::openedSize() const
{
    // The size hint leaves out a hidden toolbar, so its height is added to give the size once the
    // toolbar shows.
    QSize size = sizeHint();
    if (Toolbar1->isHidden())
        size.rheight() += Toolbar1->sizeHint().height();
    return size;
}

void Window1::Event_Open()
{
    // The toolbar across the top: only "Preferences" and "Start" can be used until the
    // pages are brought in.
    Toolbar1->show();
    Toolbar1->Item(2)->setEnabled(true);
    for (int i : {3, 4, 5})
        Toolbar1->Item(i)->setEnabled(false);
    setWindowTitle(App::instance()->AppTitle);
    m_content->setBackdrop(Resources::Background0());
    // Both pages are parked, so the status line stays empty until Start brings the first page in.
    TabPanel1->move(kParkedLeft, TabPanel1->y());
    TabPanel2->move(kParkedLeft, TabPanel2->y());
    // The leading :: names the update-check functions rather than this window's UpdateCheck
    // member, which is passed in.
    if (::UpdateCheck::wanted(App::instance()->MyText03))
        ::UpdateCheck::start(*UpdateCheck);
    m_opened = true;
    // Stores the opening position in Module1 and the position fields; the Preferences command and
    // the preferences save read them later.
    Event_Moved();
    UpdateButton1->push();
    LoadButtonA1->push();
    // Marks the first page's load as done; the second page's load is instead run on its first
    // Next.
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
    // While Get Info is open (WinField2 is "1") and a page is in view, the Get Info item is left
    // as it was.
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
    AboutWindow::showWindow();
    return false;
}

bool Window1::_HelpGuide_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/guide.html", "The User's Guide");
    return false;
}

bool Window1::_HelpSupport_Action()
{
    openPage(platform::Config::supportAddress(), "/support/tessarin", "The support page");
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
    // Goes through the same button the toolbar uses, so both follow one path.
    PrefButton1->push();
    return false;
}

bool Window1::_HelpWeb_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/", "The website");
    return false;
}

bool Window1::_HelpMail_Action()
{
    return false;
}

bool Window1::_HelpHistory_Action()
{
    openPage(platform::Config::siteAddress(), "/tessarin/#history", "The version history");
    return false;
}

bool Window1::_FileInfo_Action()
{
    // The menu item is only enabled while a page is in view; no further checks here.
    openGetInfo();
    return false;
}

void Window1::openGetInfo()
{
    // Opening Get Info sets WinField2 to "1", which makes the toolbar's Info and Stamp items do
    // nothing until it closes.
    AuxiliaryWindows::closeOpenWindows(false);
    Window2::showWindow();
}

// The stamp tool takes this window's place until its viewer closes.
void Window1::openStampTool()
{
    hide();
    // The main window is hidden before the stamp viewer loads.
    Window3b::instance().LoadButton3b->push();
    // The viewer shows the palette, its tool window, as it opens.
    Window3a::showWindow();
}

void Window1::Toolbar1_Action(QAction* item)
{
    // A null item gives an empty name, which matches no branch, so nothing happens.
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("ToolItemPreferences")) {
        PrefButton1->push();
    } else if (name == QLatin1String("ToolItemHome")) {
        // Brings the pages in, once per run.
        if (!WinField1->text().isEmpty())
            return;
        // Reverses what Event_Open set: Start goes off and the three items it had turned off come
        // on.
        Toolbar1->Item(2)->setEnabled(false);
        for (int i : {3, 4, 5})
            Toolbar1->Item(i)->setEnabled(true);
        TabPanel1->setEnabled(true);
        TabPanel1->setVisible(true);
        // At Left 10 the first page becomes the one the status line and pageShown() count as in
        // view.
        TabPanel1->move(kShownLeft, kPageTop);
        NextButton1->setVisible(true);
        PreviousButton1->setVisible(true);
        m_content->setBackdrop(Resources::Background1());
        WinField1->setText(QStringLiteral("1"));
    } else if (name == QLatin1String("ToolItemInfo") || name == QLatin1String("ToolItemStamp")) {
        if (!pageShown()) {
            // No page in view yet: a beep and nothing more.
            platform::Dialogs::instance().beep();
            return;
        }
        if (WinField2->text() == QLatin1String("1"))
            return;   // Get Info is open: nothing, not even a beep
        if (name == QLatin1String("ToolItemInfo"))
            openGetInfo();
        else
            openStampTool();
    }
}

void Window1::NextButton1_Action()
{
    PreviousButton1->setEnabled(true);
    NextButton1->setEnabled(false);
    TabPanel2->setVisible(true);
    TabPanel2->move(kShownLeft, kPageTop);
    TabPanel1->setVisible(false);
    TabPanel1->move(kParkedLeft, kPageTop);
    UpdateButton1->push();
    // The second page's load runs only on its first showing; its field then holds "1".
    if (LoadFieldK1->text().isEmpty()) {
        LoadButtonK1->push();
        LoadFieldK1->setText(QStringLiteral("1"));
    }
}

// The first page is not reloaded or updated when it comes back.
void Window1::PreviousButton1_Action()
{
    PreviousButton1->setEnabled(false);
    NextButton1->setEnabled(true);
    TabPanel2->setVisible(false);
    TabPanel2->move(kParkedLeft, kPageTop);
    TabPanel1->setVisible(true);
    TabPanel1->move(kShownLeft, kPageTop);
}

void Window1::Timer1_Action()
{
    // Any text but "1" in the preference field counts as off and gives "0".
    const bool read = WindowP::instance().EditField2->text() == QLatin1String("1");
    MasterField1->setText(read ? QStringLiteral("1") : QStringLiteral("0"));

    // The page in view is the one standing at Left 10, the first page tested first.
    const char* status = statusOf(TabPanel1, kFirstPageStatus);
    // When neither page stands at Left 10, as before Start, the status line is cleared.
    if (!status)
        status = statusOf(TabPanel2, kSecondPageStatus);
    StaticText2->setText(status ? QString::fromUtf8(status) : QString());
}

void Window1::UpdateCheck_Error(int code)
{
    ::UpdateCheck::error(code);
}

// Only the status and content are passed on; the address and headers are not used.
void Window1::UpdateCheck_PageReceived(const QString&, int status, const QList<QPair<QString, QString>>&,
                                       const QString& content)
{
    ::UpdateCheck::pageReceived(status, content);
}
