#pragma once
#include <QString>
#include <QStringList>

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

} // namespace SettingsTable
