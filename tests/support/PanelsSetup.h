#pragma once
// The set-up the tests of the main window's tools share: the app started afresh for each
// test, and the pages brought in to a tool.
#include "support/PanelsFixture.h"

#include "app/Toolbar1.h"

#include <QTabWidget>

namespace panelstest {

// Starts the app for one test, in an empty data folder and with nothing recorded yet;
// returns its main window. Its timers are held: the tools' checks run only on the
// test's own ticks, so nothing changes behind a test's back while it yields.
inline Window1* startPanels()
{
    testsupport::removeDataFolder();
    testsupport::dialogs().clear();
    testsupport::startApplicationWithTimersHeld();
    return &Window1::instance();
}

// Ends what startPanels() started: the app and its windows are gone.
inline void stopPanels()
{
    testsupport::stopApplication();
}

// Brings the pages in, as "Start" does, and turns the first page to the tab that holds
// the control (whose first showing loads the tool's stored settings).
inline void showTool(QWidget* control)
{
    Window1& w = Window1::instance();
    if (!w.pageShown())
        w.Toolbar1_Action(w.Toolbar1->ToolItemHome);
    for (int i = 0; i < w.TabPanel1->count(); ++i)
        if (w.TabPanel1->widget(i)->isAncestorOf(control))
            w.TabPanel1->setCurrentIndex(i);
    QVERIFY(control->isVisible());
}

} // namespace panelstest
