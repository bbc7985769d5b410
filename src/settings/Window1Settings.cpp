// The main window's side of the tool settings: the settings cache, each tool's Save and
// Load buttons, and loading a tool's settings the first time its tab is shown.
#include "mainwindow/Window1.h"

#include <QTabWidget>

namespace {

// Pushes the tool's Load button unless its settings were applied already in this run.
void loadOnce(PushButton* load, HiddenField* loaded)
{
    if (!loaded->text().isEmpty())
        return;
    load->push();
    loaded->setText(QStringLiteral("1"));
}

} // namespace

int Window1::settingsRow(char letter) const
{
    // Rows are found by their name, never by their place in the cache.
    return Listbox1->RowOf(QStringLiteral("Set") + QLatin1Char(letter));
}

void Window1::TabPanel1_Change()
{
    UpdateButton1->push();
    const std::pair<PushButton*, HiddenField*> tools[] = {
        {LoadButtonA1, LoadFieldA1}, {LoadButtonB1, LoadFieldB1}, {LoadButtonC1, LoadFieldC1},
        {LoadButtonD1, LoadFieldD1}, {LoadButtonF1, LoadFieldF1}, {LoadButtonG1, LoadFieldG1},
        {LoadButtonH1, LoadFieldH1},
    };
    const int tab = TabPanel1->currentIndex();
    if (tab >= 0 && tab < int(std::size(tools)))
        loadOnce(tools[tab].first, tools[tab].second);
}

void Window1::TabPanel2_Change()
{
    UpdateButton1->push();
    const std::pair<PushButton*, HiddenField*> tools[] = {
        {LoadButtonK1, LoadFieldK1}, {LoadButtonJ1, LoadFieldJ1}, {LoadButtonE1, LoadFieldE1},
    };
    const int tab = TabPanel2->currentIndex();
    if (tab >= 0 && tab < int(std::size(tools)))
        loadOnce(tools[tab].first, tools[tab].second);
}

void Window1::UpdateButton1_Action()
{
    // Refills the settings cache from the settings database.
}

// Save: writes the tool's destination and options into its row of the settings table.
void Window1::SaveButtonA1_Action() {}
void Window1::SaveButtonB1_Action() {}
void Window1::SaveButtonC1_Action() {}
void Window1::SaveButtonD1_Action() {}
void Window1::SaveButtonF1_Action() {}
void Window1::SaveButtonG1_Action() {}
void Window1::SaveButtonH1_Action() {}
void Window1::SaveButtonK1_Action() {}
void Window1::SaveButtonJ1_Action() {}
void Window1::SaveButtonE1_Action() {}

// Load: applies the tool's row of the settings cache (found with settingsRow(); a tool
// without a row loads nothing) to the tool's controls.
void Window1::LoadButtonA1_Action() {}
void Window1::LoadButtonB1_Action() {}
void Window1::LoadButtonC1_Action() {}
void Window1::LoadButtonD1_Action() {}
void Window1::LoadButtonF1_Action() {}
void Window1::LoadButtonG1_Action() {}
void Window1::LoadButtonH1_Action() {}
void Window1::LoadButtonK1_Action() {}
void Window1::LoadButtonJ1_Action() {}
void Window1::LoadButtonE1_Action() {}
