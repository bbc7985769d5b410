// Settings row "SetZ", shared by the stamp tool's two windows: the batch stamp window
// keeps its destination, name suffix and format in dSet01 .. dSet04, the Properties
// palette its stamp in dSet05 .. dSet14. Each window writes only its own columns, and
// applies them every time it opens.
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"

#include "mainwindow/Window1.h"
#include "settings/SettingsTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

const QString kRow = SettingsTable::rowName('Z' - 'A');

QString flag(const QCheckBox* box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

QString index(const QComboBox* menu)
{
    return QString::number(menu->currentIndex());
}

// The row's cells in the settings cache, refilled first; none when the row is missing.
std::optional<QStringList> refilledRow()
{
    if (!Window1::exists())
        return std::nullopt;
    Window1& main = Window1::instance();
    main.UpdateButton1->push();
    const int row = main.settingsRow('Z');
    if (row < 0)
        return std::nullopt;
    QStringList cells;
    for (int column = 0; column <= SettingsTable::kValueCount; ++column)
        cells << main.Listbox1->Cell(row, column);
    return cells;
}

} // namespace

void Window3b::SaveButton3b_Action()
{
    SettingsTable::save(kRow, {
                                  {5, FontMenu1->currentText()},
                                  {6, index(PositionMenu1)},
                                  {7, index(ColorMenu1)},
                                  {8, LabelField1->text().trimmed()},
                                  {9, MarginField1->text().trimmed()},
                                  {10, MarginField2->text().trimmed()},
                                  {11, SizeField1->text().trimmed()},
                                  {12, flag(CheckBox1)},
                                  {13, flag(CheckBox2)},
                                  {14, flag(CheckBox3)},
                              });
}

// Each value set raises its control's own handler, which redraws the preview once the
// stamp is complete.
void Window3b::LoadButton3b_Action()
{
    const std::optional<QStringList> cells = refilledRow();
    if (!cells)
        return;
    const auto cell = [&cells](int column) { return cells->at(column); };
    FontMenu1->setCurrentIndex(fontItem(cell(5)));
    PositionMenu1->setCurrentIndex(SettingsTable::menuItem(cell(6), PositionMenu1->count()));
    ColorMenu1->setCurrentIndex(SettingsTable::menuItem(cell(7), ColorMenu1->count()));
    LabelField1->setText(cell(8));
    MarginField1->setText(cell(9));
    MarginField2->setText(cell(10));
    SizeField1->setText(cell(11));
    CheckBox1->setChecked(SettingsTable::isChecked(cell(12)));
    CheckBox2->setChecked(SettingsTable::isChecked(cell(13)));
    CheckBox3->setChecked(SettingsTable::isChecked(cell(14)));
}

void Window3c::SaveButton3c_Action()
{
    std::vector<SettingsTable::Value> values;
    SettingsTable::appendDestination(values, RadioButtonZ1, DestFieldZ1);
    values.emplace_back(3, SurfixFieldZ1->text().trimmed());
    values.emplace_back(4, index(PopupMenuZ1));
    SettingsTable::save(kRow, values);
}

void Window3c::LoadButton3c_Action()
{
    const std::optional<QStringList> cells = refilledRow();
    if (!cells)
        return;
    const auto cell = [&cells](int column) { return cells->at(column); };
    SettingsTable::loadDestination(cell(1), cell(2), RadioButtonZ1, DestFieldZ1, SaveItemZ);
    SurfixFieldZ1->setText(cell(3));
    PopupMenuZ1->setCurrentIndex(SettingsTable::menuItem(cell(4), PopupMenuZ1->count()));
}
