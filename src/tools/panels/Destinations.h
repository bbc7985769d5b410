#pragma once
#include <QString>

#include <array>

class PushButton;
class QLineEdit;
class QRadioButton;

// A tool's destination choice: "Desktop", "Same as file" or a chosen folder ("Else"),
// shown in the tool's path field with "Set", "Open" and "Drop" beside it. Every tool
// window's handlers run these on its own controls.
namespace Destinations {

// "Set" is usable only while "Else" is chosen; the chosen folder stays either way.
void followChoice(const std::array<QRadioButton*, 3>& radios, PushButton* setButton);
// "Set": the folder dialog; a chosen folder becomes `elseFolder`, the field's text and
// its help tag; a cancelled one changes nothing.
void chooseFolder(QLineEdit* field, QString& elseFolder);
// "Open": reveals the folder the field names, or tells why it can't.
void openDestination(const QLineEdit* field);
// The destination timer: "Open" and "Drop" are usable while the field names something
// that exists.
void watchField(const QLineEdit* field, PushButton* openButton, PushButton* dropButton);
// "Drop": forgets the path shown; the folder itself and the help tag stay.
void forgetPath(QLineEdit* field);

} // namespace Destinations
