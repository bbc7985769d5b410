#pragma once
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

class QLineEdit;
class QRadioButton;

// The table of tool settings: one row per letter, "SetA" .. "SetZ", twenty text values.
namespace SettingsTable {

inline constexpr int kRowCount = 26;
inline constexpr int kValueCount = 20;

// "create table Settingz (...)", exactly as files made by every version hold it.
QString createStatement();
// "SetA" for 0 .. "SetZ" for 25.
QString rowName(int position);
// "dSet01" .. "dSet20".
const QStringList& valueColumns();

// A value to store: its column, 1 for dSet01 .. 20 for dSet20, and its text.
using Value = std::pair<int, QString>;
// A Save: writes `values` into the row named `row` through the app's settings connection,
// found by its name; no other column changes. A failed statement shows the database
// error, a row that is not there "An error has occured: The selected record cannot be
// found."; nothing is added.
void save(const QString& row, const std::vector<Value>& values);

// A tool's destination as a Save writes it: dSet01 the choice of `radios` (0 "Desktop",
// 1 "Same as file", 2 "Else"; left out when none is selected), dSet02 the path field's
// text as it is.
void appendDestination(std::vector<Value>& values, const std::array<QRadioButton*, 3>& radios,
                       const QLineEdit* field);
// A tool's destination as a load applies it: "0", "1" or "2" selects that radio (any
// other text leaves them), the path becomes the field's text (and its help tag when not
// empty), and `elseFolder` the path when it names an existing folder, else the Desktop.
void loadDestination(const QString& choice, const QString& path, const std::array<QRadioButton*, 3>& radios,
                     QLineEdit* field, QString& elseFolder);

// How a load reads a stored text back.
// A menu index: the whole number the text begins with; item 0 for anything that is no
// item of a menu of `itemCount` items.
int menuItem(const QString& cell, int itemCount);
// A check box flag: on when the trimmed text reads as the number 1 ("1", " 1", "1.0").
bool isChecked(const QString& cell);

} // namespace SettingsTable
