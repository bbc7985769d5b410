// The tools' readiness checks, every 500 ms: warning marks, ready light and ready flag.
// Each tick judges every option afresh and rewrites every control it governs, so what
// other code sets on them lasts only until the next tick.
#include "tools/panels/Readiness.h"

#include "mainwindow/Tools.h"

#include "app/Resources.h"
#include "tools/panels/OptionRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace Readiness {

namespace {
constexpr int kSameAsFile = 1;
constexpr int kElse = 2;
} // namespace

bool marked(BackdropWidget* mark, bool passes)
{
    mark->setVisible(!passes);
    return passes;
}

bool menuChosen(const QComboBox* menu)
{
    return menu->currentIndex() != 0;
}

bool suffixPasses(const std::array<QRadioButton*, 3>& radios, const QLineEdit* suffix)
{
    const QString text = suffix->text();
    if (radios[kSameAsFile]->isChecked() && OptionRules::isEmptySuffix(text))
        return false;
    return OptionRules::suffixStaysInFolder(text);
}

bool destinationPasses(const std::array<QRadioButton*, 3>& radios, const QLineEdit* field)
{
    if (!radios[kElse]->isChecked())
        return true;
    return !OptionRules::existingDestination(field->text()).isEmpty();
}

void showVerdict(bool ready, QWidget* dropArea, QLabel* readyText, QLineEdit* readyField, BackdropWidget* readyLight)
{
    dropArea->setEnabled(ready);
    readyText->setVisible(ready);
    readyField->setText(ready ? QStringLiteral("1") : QStringLiteral("0"));
    readyLight->setBackdrop(ready ? Resources::LGreen() : Resources::LRed());
    readyLight->setToolTip(ready ? QStringLiteral("Ready") : QStringLiteral("Not ready"));
}

} // namespace Readiness

using namespace Readiness;

namespace {

bool sizesPass(const QLineEdit* width, const QLineEdit* height)
{
    return OptionRules::isSizeText(width->text()) && OptionRules::isSizeText(height->text());
}

// Every check runs on every tick, so all of a tool's marks are up to date at once.
void checkReadiness(Window1& w, const ToolRow& t)
{
    bool ready = t.optionsReady(w);
    ready &= marked(w.*t.destMark, destinationPasses(w.*t.radios, w.*t.destField));
    showVerdict(ready, w.*t.canvas, w.*t.readyText, w.*t.readyField, w.*t.readyLight);
}

} // namespace

namespace ToolRules {

// Format: format, JPEG quality (asked only for JPEG), suffix.
bool formatOptions(Window1& w)
{
    bool ok = marked(w.ValidCanvasA1, menuChosen(w.PopupMenuA1));
    ok &= marked(w.ValidCanvasA2, w.PopupMenuA1->currentIndex() != 3 || menuChosen(w.PopupMenuA2));
    ok &= marked(w.ValidCanvasA3, suffixPasses(w.RadioButtonA1, w.SurfixFieldA1));
    return ok;
}

// Resize: format, both sizes (one mark), suffix.
bool resizeOptions(Window1& w)
{
    bool ok = marked(w.ValidCanvasB1, menuChosen(w.PopupMenuB1));
    ok &= marked(w.ValidCanvasB2, sizesPass(w.SizeFieldB1, w.SizeFieldB2));
    ok &= marked(w.ValidCanvasB3, suffixPasses(w.RadioButtonB1, w.SurfixFieldB1));
    return ok;
}

// Flip/Rotate: format, flip ("No flipping" is a choice), suffix, angle.
bool flipRotateOptions(Window1& w)
{
    bool ok = marked(w.ValidCanvasC1, menuChosen(w.PopupMenuC1));
    ok &= marked(w.ValidCanvasC2, menuChosen(w.PopupMenuC2));
    ok &= marked(w.ValidCanvasC3, suffixPasses(w.RadioButtonC1, w.SurfixFieldC1));
    ok &= marked(w.ValidCanvasC5, OptionRules::isAngleText(w.RotateFieldC1->text()));
    return ok;
}

// Mask: the suffix only.
bool maskOptions(Window1& w)
{
    return marked(w.ValidCanvasD3, suffixPasses(w.RadioButtonD1, w.SurfixFieldD1));
}

// Sqr512: the format; its outputs go into a folder of their own, so it has no suffix.
bool sqr512Options(Window1& w)
{
    return marked(w.ValidCanvasF3, menuChosen(w.PopupMenuF1));
}

// Crop: suffix, format, corner, depth, both crop sizes (one mark).
bool cropOptions(Window1& w)
{
    bool ok = marked(w.ValidCanvasE3, suffixPasses(w.RadioButtonE1, w.SurfixFieldE1));
    ok &= marked(w.ValidCanvasE1, menuChosen(w.PopupMenuE1));
    ok &= marked(w.ValidCanvasE2, menuChosen(w.PopupMenuE2));
    ok &= marked(w.ValidCanvasE5, menuChosen(w.PopupMenuE3));
    ok &= marked(w.ValidCanvasE6, sizesPass(w.SizeFieldE1, w.SizeFieldE2));
    return ok;
}

bool nameOptions(const QLineEdit* name, BackdropWidget* mark)
{
    return marked(mark, OptionRules::isToolName(name->text()));
}

} // namespace ToolRules

void Window1::TimerA1_Action() { checkReadiness(*this, Tools::byLetter('A')); }
void Window1::TimerB1_Action() { checkReadiness(*this, Tools::byLetter('B')); }
void Window1::TimerC1_Action() { checkReadiness(*this, Tools::byLetter('C')); }
void Window1::TimerD1_Action() { checkReadiness(*this, Tools::byLetter('D')); }
void Window1::TimerF1_Action() { checkReadiness(*this, Tools::byLetter('F')); }
void Window1::TimerG1_Action() { checkReadiness(*this, Tools::byLetter('G')); }
void Window1::TimerH1_Action() { checkReadiness(*this, Tools::byLetter('H')); }
void Window1::TimerK1_Action() { checkReadiness(*this, Tools::byLetter('K')); }
void Window1::TimerJ1_Action() { checkReadiness(*this, Tools::byLetter('J')); }
void Window1::TimerE1_Action() { checkReadiness(*this, Tools::byLetter('E')); }
