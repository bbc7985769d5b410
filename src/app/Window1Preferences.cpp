// The main window's side of the preferences: the Preferences command, the developer
// link, and saving the preferences when the run ends.
#include "app/App.h"
#include "app/AuxiliaryWindows.h"
#include "app/Module1.h"
#include "app/Toolbar1.h"
#include "app/WebLinkLabel.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "preferences/WindowP.h"

#include <QLabel>

#include <algorithm>
#include <climits>

// Both places that save the main window's position with the preferences.
void Window1::savePreferencesOnce()
{
    // No Preferences window means the preferences were never read: nothing to save.
    if (m_preferencesSaved || !WindowP::exists())
        return;
    m_preferencesSaved = true;
    WindowP& prefs = WindowP::instance();
    prefs.ExFieldA1->setText(LeftField1->text());
    prefs.ExFieldA2->setText(TopField1->text());
    prefs.RecordSettings();
}

void Window1::Event_Close()
{
    savePreferencesOnce();
    if (App* app = App::instance(); app && !app->quitRequested())
        app->quit(0);
}

bool Window1::_FileQuit_Action()
{
    savePreferencesOnce();
    if (App* app = App::instance())
        app->quitStarted();
    return false;
}

// The Preferences command: close what is open, then show the Preferences window in the
// main window's place. Each flag is read after the closings before it have run.
void Window1::PrefButton1_Action()
{
    AuxiliaryWindows::closeOpenWindows(true);

    WindowP& prefs = WindowP::instance();
    // The toolbar's own visibility, whatever the window's.
    const bool toolbarShown = Toolbar1->isVisibleTo(this);
    const qint64 top = qint64(Module1::WindowTop) - (toolbarShown ? 56 : 0);
    placeFitted(&prefs, {Module1::WindowLeft, int(std::clamp<qint64>(top, INT_MIN, INT_MAX))}, this);
    hide();
    prefs.show();
}

// The developer link.
void Window1::StaticText1_MouseDown()
{
    if (WebLinkLabel* link = WebLinkLabel::of(StaticText1))
        link->mouseDown();
}

void Window1::StaticText1_MouseEnter()
{
    if (WebLinkLabel* link = WebLinkLabel::of(StaticText1))
        link->mouseEnter();
}

void Window1::StaticText1_MouseExit()
{
    if (WebLinkLabel* link = WebLinkLabel::of(StaticText1))
        link->mouseExit();
}

void Window1::bindLinkEvents()
{
    auto* link = new WebLinkLabel(StaticText1, QColor(255, 255, 255), QColor(200, 200, 200),
                                  [] { return platform::Config::makerAddress(); },
                                  QStringLiteral("The developer's website"));
    link->setHandlers({
        .mouseEnter = [this] { StaticText1_MouseEnter(); },
        .mouseExit = [this] { StaticText1_MouseExit(); },
        .mouseDown = [this](int, int) { StaticText1_MouseDown(); return true; },
    });
}
