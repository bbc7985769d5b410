// The tools' destination choice: "Desktop", "Same as file" or a chosen folder ("Else"),
// shown in the tool's path field with "Set", "Open" and "Drop" beside it.
#include "mainwindow/Window1.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "preferences/WindowP.h"
#include "tools/panels/OptionRules.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using Radios = std::array<QRadioButton*, 3>;
constexpr int kElse = 2;

// "Set" is usable only while "Else" is chosen; the chosen folder stays either way.
void followChoice(const Radios& radios, PushButton* set)
{
    set->setEnabled(radios[kElse]->isChecked());
}

// The folder dialog starts in the field's folder; with an empty field in the default
// export folder; and on the Desktop when the one it would use is missing.
QString startFolder(const QLineEdit* field)
{
    const QString text = field->text();
    const QString candidate = !text.isEmpty() ? text : WindowP::instance().DefaultFieldA1->text();
    const QString folder = OptionRules::existingDestination(candidate);
    return folder.isEmpty() ? platform::Paths::desktop() : folder;
}

void chooseFolder(QLineEdit* field, QString& saveItem)
{
    platform::FolderRequest request;
    request.title = QStringLiteral("Seleting a destination folder...");
    request.prompt = QString();
    request.actionCaption = QStringLiteral("Select");
    request.initialFolder = startFolder(field);
    const std::optional<QString> chosen = platform::Dialogs::instance().chooseFolder(request);
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    saveItem = path;
    field->setText(path);
    field->setToolTip(path);
}

// "Open" tests the field again itself: the folder may have gone since the last tick. A
// field that names a file shows the folder holding it, never opens the file.
void openDestination(const QLineEdit* field)
{
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    const QString text = field->text();
    if (!OptionRules::isPathText(text)) {
        dialogs.messageBox(QStringLiteral("The path to the selected destination is invalid"));
        return;
    }
    const QString folder = platform::folderToReveal(text);
    if (OptionRules::existingDestination(text).isEmpty() || folder.isEmpty()) {
        dialogs.messageBox(QStringLiteral("The selected destination folder does not exist"));
        return;
    }
    dialogs.revealFolder(folder);
}

// "Open" and "Drop" are usable while the field names something that exists.
void watchField(const QLineEdit* field, PushButton* open, PushButton* drop)
{
    const bool exists = !OptionRules::existingDestination(field->text()).isEmpty();
    open->setEnabled(exists);
    drop->setEnabled(exists);
}

} // namespace

#define W1_DESTINATION(L)                                                                              \
    void Window1::RadioButton##L##1_Action() { followChoice(RadioButton##L##1, SetButton##L##1); }    \
    void Window1::SetButton##L##1_Action() { chooseFolder(DestField##L##1, SaveItem##L); }            \
    void Window1::OpenButton##L##1_Action() { openDestination(DestField##L##1); }                     \
    /* "Drop" forgets the path shown; the folder itself and the help tag stay. */                      \
    void Window1::DropButton##L##1_Action() { DestField##L##1->setText(QString()); }                  \
    void Window1::DropTimer##L##1_Action() { watchField(DestField##L##1, OpenButton##L##1, DropButton##L##1); }

W1_DESTINATION(A)
W1_DESTINATION(B)
W1_DESTINATION(C)
W1_DESTINATION(D)
W1_DESTINATION(F)
W1_DESTINATION(G)
W1_DESTINATION(H)
W1_DESTINATION(K)
W1_DESTINATION(J)
W1_DESTINATION(E)

#undef W1_DESTINATION
