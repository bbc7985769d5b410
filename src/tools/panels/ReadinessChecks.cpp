// The tools' readiness checks, every 500 ms: warning marks, ready light and ready flag.
// Each tick judges every option afresh and rewrites every control it governs, so what
// other code sets on them lasts only until the next tick.
#include "mainwindow/Window1.h"

#include "app/Resources.h"
#include "tools/panels/OptionRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using Radios = std::array<QRadioButton*, 3>;
constexpr int kSameAsFile = 1;
constexpr int kElse = 2;

// Shows the warning mark when the check fails; returns whether it passed.
bool marked(BackdropWidget* mark, bool passes)
{
    mark->setVisible(!passes);
    return passes;
}

bool menuChosen(const QComboBox* menu)
{
    return menu->currentIndex() != 0;
}

// With "Same as file" the suffix is all that tells the output from its source, so it
// must hold more than blanks; whatever the destination, it must not lead out of it.
bool suffixPasses(const Radios& radios, const QLineEdit* suffix)
{
    const QString text = suffix->text();
    if (radios[kSameAsFile]->isChecked() && OptionRules::isEmptySuffix(text))
        return false;
    return OptionRules::suffixStaysInFolder(text);
}

bool destinationPasses(const Radios& radios, const QLineEdit* field)
{
    if (!radios[kElse]->isChecked())
        return true;
    return !OptionRules::existingDestination(field->text()).isEmpty();
}

bool sizesPass(const QLineEdit* width, const QLineEdit* height)
{
    return OptionRules::isSizeText(width->text()) && OptionRules::isSizeText(height->text());
}

// The ready state, in the order the drop area, label, flag and light are written.
void showReadiness(bool ready, DropCanvas* area, QLabel* label, HiddenField* flag, BackdropWidget* light)
{
    area->setEnabled(ready);
    label->setVisible(ready);
    flag->setText(ready ? QStringLiteral("1") : QStringLiteral("0"));
    light->setBackdrop(ready ? Resources::LGreen() : Resources::LRed());
    light->setToolTip(ready ? QStringLiteral("Ready") : QStringLiteral("Not ready"));
}

} // namespace

// Every check runs on every tick, so all of a tool's marks are up to date at once.
#define W1_READY(L, checks)                                                                            \
    showReadiness(checks, Canvas##L##1, ReadyText##L##1, ReadyField##L##1, ReadyCanvas##L##1)

// Format: format, JPEG quality (asked only for JPEG), suffix, destination.
void Window1::TimerA1_Action()
{
    bool ok = marked(ValidCanvasA1, menuChosen(PopupMenuA1));
    ok &= marked(ValidCanvasA2, PopupMenuA1->currentIndex() != 3 || menuChosen(PopupMenuA2));
    ok &= marked(ValidCanvasA3, suffixPasses(RadioButtonA1, SurfixFieldA1));
    ok &= marked(ValidCanvasA4, destinationPasses(RadioButtonA1, DestFieldA1));
    W1_READY(A, ok);
}

// Resize: format, both sizes (one mark), suffix, destination.
void Window1::TimerB1_Action()
{
    bool ok = marked(ValidCanvasB1, menuChosen(PopupMenuB1));
    ok &= marked(ValidCanvasB2, sizesPass(SizeFieldB1, SizeFieldB2));
    ok &= marked(ValidCanvasB3, suffixPasses(RadioButtonB1, SurfixFieldB1));
    ok &= marked(ValidCanvasB4, destinationPasses(RadioButtonB1, DestFieldB1));
    W1_READY(B, ok);
}

// Flip/Rotate: format, flip ("No flipping" is a choice), suffix, destination, angle.
void Window1::TimerC1_Action()
{
    bool ok = marked(ValidCanvasC1, menuChosen(PopupMenuC1));
    ok &= marked(ValidCanvasC2, menuChosen(PopupMenuC2));
    ok &= marked(ValidCanvasC3, suffixPasses(RadioButtonC1, SurfixFieldC1));
    ok &= marked(ValidCanvasC4, destinationPasses(RadioButtonC1, DestFieldC1));
    ok &= marked(ValidCanvasC5, OptionRules::isAngleText(RotateFieldC1->text()));
    W1_READY(C, ok);
}

// Mask: suffix and destination only.
void Window1::TimerD1_Action()
{
    bool ok = marked(ValidCanvasD3, suffixPasses(RadioButtonD1, SurfixFieldD1));
    ok &= marked(ValidCanvasD4, destinationPasses(RadioButtonD1, DestFieldD1));
    W1_READY(D, ok);
}

// Sqr512: format and destination; its outputs go into a folder of their own, so it has
// no suffix.
void Window1::TimerF1_Action()
{
    bool ok = marked(ValidCanvasF3, menuChosen(PopupMenuF1));
    ok &= marked(ValidCanvasF4, destinationPasses(RadioButtonF1, DestFieldF1));
    W1_READY(F, ok);
}

// Crop: suffix, destination, format, corner, depth, both crop sizes (one mark).
void Window1::TimerE1_Action()
{
    bool ok = marked(ValidCanvasE3, suffixPasses(RadioButtonE1, SurfixFieldE1));
    ok &= marked(ValidCanvasE4, destinationPasses(RadioButtonE1, DestFieldE1));
    ok &= marked(ValidCanvasE1, menuChosen(PopupMenuE1));
    ok &= marked(ValidCanvasE2, menuChosen(PopupMenuE2));
    ok &= marked(ValidCanvasE5, menuChosen(PopupMenuE3));
    ok &= marked(ValidCanvasE6, sizesPass(SizeFieldE1, SizeFieldE2));
    W1_READY(E, ok);
}

// The name tools: the name by the name rule (as typed, not trimmed), then the destination.
#define W1_NAME_TOOL(L, nameField)                                                                     \
    void Window1::Timer##L##1_Action()                                                                 \
    {                                                                                                  \
        bool ok = marked(ValidCanvas##L##3, OptionRules::isToolName(nameField->text()));               \
        ok &= marked(ValidCanvas##L##4, destinationPasses(RadioButton##L##1, DestField##L##1));        \
        W1_READY(L, ok);                                                                               \
    }

W1_NAME_TOOL(G, IconFieldG1)
W1_NAME_TOOL(H, IconFieldH1)
W1_NAME_TOOL(K, IconFieldK1)
W1_NAME_TOOL(J, FolderFieldJ1)

#undef W1_NAME_TOOL
#undef W1_READY
