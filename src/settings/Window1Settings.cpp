// The main window's side of the tool settings: the settings cache, each tool's Save and
// Load buttons, and loading a tool's settings the first time its tab is shown.
#include "mainwindow/Tools.h"

#include "app/App.h"
#include "platform/Database.h"
#include "settings/SettingsTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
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

constexpr int kOptionColumns = 8;   // dSet03 .. dSet10

QString storedValue(const Window1& w, const SettingColumn& column)
{
    switch (column.kind) {
    case SettingColumn::Trimmed:
        return (w.*column.field)->text().trimmed();
    case SettingColumn::Raw:
        return (w.*column.field)->text();
    case SettingColumn::Menu:
        return QString::number((w.*column.menu)->currentIndex());
    case SettingColumn::Empty:
        break;
    }
    return QString();
}

// Save: writes the tool's destination and options into its row of the settings table,
// found by its name. dSet01 keeps its value when no destination is chosen.
void saveSettings(Window1& w, const ToolRow& t)
{
    std::vector<SettingsTable::Value> values;
    SettingsTable::appendDestination(values, w.*t.radios, w.*t.destField);
    for (int i = 0; i < kOptionColumns; ++i)
        values.emplace_back(3 + i, size_t(i) < t.settings.size() ? storedValue(w, t.settings[size_t(i)]) : QString());
    SettingsTable::save(SettingsTable::rowName(t.letter - 'A'), values);
}

// Load: applies the tool's row of the settings cache to its controls; a tool without a
// row loads nothing. Each value set raises the control's own handler, as the user's
// choice of it does.
void loadSettings(Window1& w, const ToolRow& t)
{
    const int row = w.settingsRow(t.letter);
    if (row < 0)
        return;
    const auto cell = [&w, row](int column) { return w.Listbox1->Cell(row, column); };

    SettingsTable::loadDestination(cell(1), cell(2), w.*t.radios, w.*t.destField, w.*t.saveItem);

    for (size_t i = 0; i < t.settings.size(); ++i) {
        const SettingColumn& column = t.settings[i];
        const QString value = cell(3 + int(i));
        if (column.kind == SettingColumn::Menu)
            (w.*column.menu)->setCurrentIndex(SettingsTable::menuItem(value, (w.*column.menu)->count()));
        else if (column.kind != SettingColumn::Empty)
            (w.*column.field)->setText(value);
    }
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
    if (const ToolRow* t = Tools::onTab(true, TabPanel1->currentIndex()))
        loadOnce(this->*t->loadButton, this->*t->loadField);
}

void Window1::TabPanel2_Change()
{
    UpdateButton1->push();
    if (const ToolRow* t = Tools::onTab(false, TabPanel2->currentIndex()))
        loadOnce(this->*t->loadButton, this->*t->loadField);
}

// Refills the settings cache from the settings database: the whole table, read at once
// and put in place at once, so that no reader ever sees it half filled. A table that
// cannot be read leaves the cache empty, and the loads find no rows.
void Window1::UpdateButton1_Action()
{
    std::vector<QStringList> rows;
    App* app = App::instance();
    if (app && app->myDB2 && app->myDB2->isOpen()) {
        const QString query = QStringLiteral("SELECT dName,%1 FROM Settingz")
                                  .arg(SettingsTable::valueColumns().join(u','));
        rows = app->myDB2->select(query).value_or(std::vector<QStringList>());
    }
    Listbox1->DeleteAllRows();
    for (const QStringList& cells : rows)
        Listbox1->AddRow(cells);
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
