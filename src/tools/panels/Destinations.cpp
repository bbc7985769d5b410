// The tools' destination choice: "Desktop", "Same as file" or a chosen folder ("Else"),
// shown in the tool's path field with "Set", "Open" and "Drop" beside it.
#include "tools/panels/Destinations.h"

#include "mainwindow/Tools.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "preferences/WindowP.h"
#include "tools/panels/OptionRules.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace Destinations {

namespace {

// Index of the "Else" radio in the three radios a tool passes, counting from 0. followChoice reads
// only this one, so the order of the array decides which radio enables "Set".
constexpr int kElse = 2;

// The folder dialog starts in the field's folder; with an empty field in the default
// export folder; and on the Desktop when the one it would use is missing.
QString startFolder(const QLineEdit* field)
{
    const QString text = field->text();
    // The default export folder is read from the preferences window at each call, so a preference
    // changed since the last "Set" counts for the next one.
    const QString candidate = !text.isEmpty() ? text : WindowP::instance().DefaultFieldA1->text();
    // existingDestination gives the folder the candidate names, or nothing. For example, a field
    // naming a folder that was deleted since it was set falls back to the Desktop.
    const QString folder = OptionRules::existingDestination(candidate);
    return folder.isEmpty() ? platform::Paths::desktop() : folder;
}

} // namespace

void followChoice(const std::array<QRadioButton*, 3>& radios, PushButton* setButton)
{
    // The checked state is read at call time, so whichever radio's handler calls this, "Set" ends
    // up matching the "Else" radio alone.
    setButton->setEnabled(radios[kElse]->isChecked());
}

void chooseFolder(QLineEdit* field, QString& elseFolder)
{
    platform::FolderRequest request;
    request.title = QStringLiteral("Seleting a destination folder...");
    request.prompt = QString();
    request.actionCaption = QStringLiteral("Select");
    request.initialFolder = startFolder(field);
    // A cancelled dialog (no value) and an empty answer are treated alike. Both return before
    // anything is written, so `elseFolder` and the field keep their old path.
    const std::optional<QString> chosen = platform::Dialogs::instance().chooseFolder(request);
    if (!chosen || chosen->isEmpty())
        return;
    // A relative answer is resolved against the current directory, so `elseFolder`, the field's
    // text and its tooltip all hold the same absolute path.
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    elseFolder = path;
    field->setText(path);
    field->setToolTip(path);
}

// "Open" tests the field again itself: the folder may have gone since the last tick. A
// field that names a file shows the folder holding it, never opens the file. Where no
// file manager answers, it says so, as Preferences' "Show" does.
void openDestination(const QLineEdit* field)
{
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    const QString text = field->text();
    // Text that does not read as a path gets the "invalid" message before the file system is
    // consulted.
    if (!OptionRules::isPathText(text)) {
        dialogs.messageBox(QStringLiteral("The path to the selected destination is invalid"));
        return;
    }
    // Both tests must give a result: the destination must still exist, and folderToReveal must
    // find the folder to show. Either one empty gives the "does not exist" message instead of
    // opening anything.
    const QString folder = platform::folderToReveal(text);
    if (OptionRules::existingDestination(text).isEmpty() || folder.isEmpty()) {
        dialogs.messageBox(QStringLiteral("The selected destination folder does not exist"));
        return;
    }
    platform::showFolder(folder);
}

void watchField(const QLineEdit* field, PushButton* openButton, PushButton* dropButton)
{
    // One test drives both buttons, so they are always enabled or disabled together. Called from
    // each tool's drop timer, so a folder removed meanwhile is noticed at the next tick.
    const bool exists = !OptionRules::existingDestination(field->text()).isEmpty();
    openButton->setEnabled(exists);
    dropButton->setEnabled(exists);
}

void forgetPath(QLineEdit* field)
{
    // Only the text is cleared. The tooltip keeps the last chosen path, and the variable that
    // chooseFolder filled is not touched here.
    field->setText(QString());
}

} // namespace Destinations

namespace {

// These adapters apply a ToolRow's member pointers to the window, so one body serves every tool.
// `w.*t.radios` and the others pick that tool's own controls.
void followChoice(Window1& w, const ToolRow& t)
{
    Destinations::followChoice(w.*t.radios, w.*t.setButton);
}

void chooseFolder(Window1& w, const ToolRow& t)
{
    // The tool's `saveItem` member is what receives the chosen folder as `elseFolder`.
    Destinations::chooseFolder(w.*t.destField, w.*t.saveItem);
}

void openDestination(Window1& w, const ToolRow& t)
{
    Destinations::openDestination(w.*t.destField);
}

void watchField(Window1& w, const ToolRow& t)
{
    Destinations::watchField(w.*t.destField, w.*t.openButton, w.*t.dropButton);
}

void forgetPath(Window1& w, const ToolRow& t)
{
    Destinations::forgetPath(w.*t.destField);
}

} // namespace

// Each tool letter gets the same five handlers. They differ only in the ToolRow that
// Tools::byLetter returns, so a new tool needs its own five lines with its letter.
void Window1::RadioButtonA1_Action() { followChoice(*this, Tools::byLetter('A')); }
void Window1::SetButtonA1_Action() { chooseFolder(*this, Tools::byLetter('A')); }
void Window1::OpenButtonA1_Action() { openDestination(*this, Tools::byLetter('A')); }
void Window1::DropButtonA1_Action() { forgetPath(*this, Tools::byLetter('A')); }
// The drop timer's handler runs watchField, so the "Open" and "Drop" buttons follow the field on
// each tick rather than as the user types.
void Window1::DropTimerA1_Action() { watchField(*this, Tools::byLetter('A')); }

void Window1::RadioButtonB1_Action() { followChoice(*this, Tools::byLetter('B')); }
void Window1::SetButtonB1_Action() { chooseFolder(*this, Tools::byLetter('B')); }
void Window1::OpenButtonB1_Action() { openDestination(*this, Tools::byLetter('B')); }
void Window1::DropButtonB1_Action() { forgetPath(*this, Tools::byLetter('B')); }
void Window1::DropTimerB1_Action() { watchField(*this, Tools::byLetter('B')); }

void Window1::RadioButtonC1_Action() { followChoice(*this, Tools::byLetter('C')); }
void Window1::SetButtonC1_Action() { chooseFolder(*this, Tools::byLetter('C')); }
void Window1::OpenButtonC1_Action() { openDestination(*this, Tools::byLetter('C')); }
void Window1::DropButtonC1_Action() { forgetPath(*this, Tools::byLetter('C')); }
void Window1::DropTimerC1_Action() { watchField(*this, Tools::byLetter('C')); }

void Window1::RadioButtonD1_Action() { followChoice(*this, Tools::byLetter('D')); }
void Window1::SetButtonD1_Action() { chooseFolder(*this, Tools::byLetter('D')); }
void Window1::OpenButtonD1_Action() { openDestination(*this, Tools::byLetter('D')); }
void Window1::DropButtonD1_Action() { forgetPath(*this, Tools::byLetter('D')); }
void Window1::DropTimerD1_Action() { watchField(*this, Tools::byLetter('D')); }

void Window1::RadioButtonF1_Action() { followChoice(*this, Tools::byLetter('F')); }
void Window1::SetButtonF1_Action() { chooseFolder(*this, Tools::byLetter('F')); }
void Window1::OpenButtonF1_Action() { openDestination(*this, Tools::byLetter('F')); }
void Window1::DropButtonF1_Action() { forgetPath(*this, Tools::byLetter('F')); }
void Window1::DropTimerF1_Action() { watchField(*this, Tools::byLetter('F')); }

void Window1::RadioButtonG1_Action() { followChoice(*this, Tools::byLetter('G')); }
void Window1::SetButtonG1_Action() { chooseFolder(*this, Tools::byLetter('G')); }
void Window1::OpenButtonG1_Action() { openDestination(*this, Tools::byLetter('G')); }
void Window1::DropButtonG1_Action() { forgetPath(*this, Tools::byLetter('G')); }
void Window1::DropTimerG1_Action() { watchField(*this, Tools::byLetter('G')); }

void Window1::RadioButtonH1_Action() { followChoice(*this, Tools::byLetter('H')); }
void Window1::SetButtonH1_Action() { chooseFolder(*this, Tools::byLetter('H')); }
void Window1::OpenButtonH1_Action() { openDestination(*this, Tools::byLetter('H')); }
void Window1::DropButtonH1_Action() { forgetPath(*this, Tools::byLetter('H')); }
void Window1::DropTimerH1_Action() { watchField(*this, Tools::byLetter('H')); }

void Window1::RadioButtonK1_Action() { followChoice(*this, Tools::byLetter('K')); }
void Window1::SetButtonK1_Action() { chooseFolder(*this, Tools::byLetter('K')); }
void Window1::OpenButtonK1_Action() { openDestination(*this, Tools::byLetter('K')); }
void Window1::DropButtonK1_Action() { forgetPath(*this, Tools::byLetter('K')); }
void Window1::DropTimerK1_Action() { watchField(*this, Tools::byLetter('K')); }

void Window1::RadioButtonJ1_Action() { followChoice(*this, Tools::byLetter('J')); }
void Window1::SetButtonJ1_Action() { chooseFolder(*this, Tools::byLetter('J')); }
void Window1::OpenButtonJ1_Action() { openDestination(*this, Tools::byLetter('J')); }
void Window1::DropButtonJ1_Action() { forgetPath(*this, Tools::byLetter('J')); }
void Window1::DropTimerJ1_Action() { watchField(*this, Tools::byLetter('J')); }

// A handler must pass the letter of its own controls. With another letter, its buttons would act
// on another tool's field and radios.
void Window1::RadioButtonE1_Action() { followChoice(*this, Tools::byLetter('E')); }
void Window1::SetButtonE1_Action() { chooseFolder(*this, Tools::byLetter('E')); }
void Window1::OpenButtonE1_Action() { openDestination(*this, Tools::byLetter('E')); }
void Window1::DropButtonE1_Action() { forgetPath(*this, Tools::byLetter('E')); }
// Like every timer handler, this only enables or disables buttons; it never changes the field or
// the chosen folder.
void Window1::DropTimerE1_Action() { watchField(*this, Tools::byLetter('E')); }
