// The main window's side of the tool settings: the settings cache, each tool's Save and
// Load buttons, and loading a tool's settings the first time its tab is shown.
#include "mainwindow/Tools.h"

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

// Save: writes the tool's destination and options into its row of the settings table.
void saveSettings(Window1&, const ToolRow&) {}

// Load: applies the tool's row of the settings cache (found with settingsRow(); a tool
// without a row loads nothing) to the tool's controls.
void loadSettings(Window1&, const ToolRow&) {}

} // namespace

int Window1::settingsRow(char letter) const
{
    // Rows are found by their name, never by their place in the cache.
    return Listbox1->RowOf(QStringLiteral("Set") + QLatin1Char(letter));
}

void Window1::TabPanel1_Change()
{
    UpdateButton1->push();
    if (const ToolRow* t = Tools::onTab(true, TabPanel1->currentIndex()))
        loadOnce(this->*t->loadButton, this->*t->loadField);
}

void Window1::TabPanel2_Change()
{
    UpdateButton1->push();
    if (const ToolRow* t = Tools::onTab(false, TabPanel2->currentIndex()))
        loadOnce(this->*t->loadButton, this->*t->loadField);
}

void Window1::UpdateButton1_Action()
{
    // Refills the settings cache from the settings database.
}

void Window1::SaveButtonA1_Action() { saveSettings(*this, Tools::byLetter('A')); }
void Window1::SaveButtonB1_Action() { saveSettings(*this, Tools::byLetter('B')); }
void Window1::SaveButtonC1_Action() { saveSettings(*this, Tools::byLetter('C')); }
void Window1::SaveButtonD1_Action() { saveSettings(*this, Tools::byLetter('D')); }
void Window1::SaveButtonF1_Action() { saveSettings(*this, Tools::byLetter('F')); }
void Window1::SaveButtonG1_Action() { saveSettings(*this, Tools::byLetter('G')); }
void Window1::SaveButtonH1_Action() { saveSettings(*this, Tools::byLetter('H')); }
void Window1::SaveButtonK1_Action() { saveSettings(*this, Tools::byLetter('K')); }
void Window1::SaveButtonJ1_Action() { saveSettings(*this, Tools::byLetter('J')); }
void Window1::SaveButtonE1_Action() { saveSettings(*this, Tools::byLetter('E')); }

void Window1::LoadButtonA1_Action() { loadSettings(*this, Tools::byLetter('A')); }
void Window1::LoadButtonB1_Action() { loadSettings(*this, Tools::byLetter('B')); }
void Window1::LoadButtonC1_Action() { loadSettings(*this, Tools::byLetter('C')); }
void Window1::LoadButtonD1_Action() { loadSettings(*this, Tools::byLetter('D')); }
void Window1::LoadButtonF1_Action() { loadSettings(*this, Tools::byLetter('F')); }
void Window1::LoadButtonG1_Action() { loadSettings(*this, Tools::byLetter('G')); }
void Window1::LoadButtonH1_Action() { loadSettings(*this, Tools::byLetter('H')); }
void Window1::LoadButtonK1_Action() { loadSettings(*this, Tools::byLetter('K')); }
void Window1::LoadButtonJ1_Action() { loadSettings(*this, Tools::byLetter('J')); }
void Window1::LoadButtonE1_Action() { loadSettings(*this, Tools::byLetter('E')); }
