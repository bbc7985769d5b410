#pragma once
#include <array>

class BackdropWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The pieces of a tool's readiness check that every tool window shares: warning marks,
// the name suffix and destination tests, and the ready state it shows.
namespace Readiness {

// Shows the warning mark when the check fails; returns whether it passed.
bool marked(BackdropWidget* mark, bool passes);
// A pop-up menu past its "- Choose one -".
bool menuChosen(const QComboBox* menu);
// With "Same as file" the suffix is all that tells the output from its source, so it
// must hold more than blanks; whatever the destination, it must not lead out of it.
bool suffixPasses(const std::array<QRadioButton*, 3>& radios, const QLineEdit* suffix);
// With "Else" the field must name something that exists.
bool destinationPasses(const std::array<QRadioButton*, 3>& radios, const QLineEdit* field);
// Writes the verdict, in the order drop area, label, flag ("1" or "0"), light (green or
// red, with its help tag).
void showVerdict(bool ready, QWidget* dropArea, QLabel* readyText, QLineEdit* readyField, BackdropWidget* readyLight);

} // namespace Readiness
