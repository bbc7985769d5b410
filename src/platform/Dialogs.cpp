#include "platform/Dialogs.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>

namespace platform {

namespace {
Dialogs* replacement = nullptr;
}

Dialogs& Dialogs::instance()
{
    static SystemDialogs system;
    return replacement ? *replacement : system;
}

void Dialogs::setInstance(Dialogs* r)
{
    replacement = r;
}

namespace {
// A dialog over the active window, if any. After a drop from another program there is
// none, and closing a box of its own would end the app when only windows that don't keep
// it running (the stamp tool's) are shown: a dialog never ends the app.
void prepareDialog(QDialog& dialog)
{
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
}

void showMessage(const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
    prepareDialog(box);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

// The opener's answer may come after the window that asked has gone: its message is said
// by the application, from a copy of its text, once the code that is running has returned.
void sayNotOpened(const QString& text)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text] { Dialogs::instance().messageBox(text); }, Qt::QueuedConnection);
}

// The opener's one argument; empty for an address it would misread: one without a scheme
// names no place it knows, and one beginning with '-' would be taken for an option.
QString openerArgument(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        return QDir::isAbsolutePath(path) ? path : QString();
    }
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}
} // namespace

void SystemDialogs::messageBox(const QString& text)
{
    showMessage(text, QString());
}

void SystemDialogs::showDetailed(const QString& text, const QString& details)
{
    showMessage(text, details);
}

void SystemDialogs::notice(const QString& text, const QString& details, QWidget* window)
{
    // Its window is its parent, so the box stays above it: after a drop from another
    // program no window of ours is active, and a click on the window would bury a box
    // that had none. Shown, not opened: open() would block the window it stands over.
    QWidget* over = window ? window->window() : QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, over);
    prepareDialog(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box->setDetailedText(details);
    box->show();
}

void SystemDialogs::beep()
{
    QApplication::beep();
}

void SystemDialogs::playSound(const QString& wavFile)
{
    // One effect per file, kept for the run; QSoundEffect stays silent without an
    // audio device.
    static QHash<QString, QSoundEffect*> effects;
    QSoundEffect*& effect = effects[wavFile];
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl::fromLocalFile(wavFile));
    }
    effect->play();
}

void SystemDialogs::openUrl(const QUrl& url, const QString& notOpened)
{
    openOnDesktop(url, notOpened);
}

void SystemDialogs::revealFolder(const QString& path, const QString& notOpened)
{
    const QString folder = folderToReveal(path);
    if (folder.isEmpty())
        sayNotOpened(notOpened);
    else
        openOnDesktop(QUrl::fromLocalFile(folder), notOpened);
}

std::optional<QString> SystemDialogs::chooseFolder(const FolderRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    prepareDialog(dialog);
    prepareFolderDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

void prepareFolderDialog(QFileDialog& dialog, const FolderRequest& request)
{
    dialog.setWindowTitle(request.title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(request.initialFolder.isEmpty() ? Paths::desktop() : request.initialFolder);
    if (!request.actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.actionCaption);
    // The prompt gets a line of its own across the dialog: in place of "Look in:" it
    // would squeeze the folder box. A dialog of the desktop's own has no such line.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (request.prompt.isEmpty() || !grid)
        return;
    auto* prompt = new QLabel(request.prompt, &dialog);
    prompt->setObjectName(QStringLiteral("promptLabel"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    grid->addWidget(prompt, grid->rowCount(), 0, 1, grid->columnCount());
}

void openPage(const QUrl& page, const QString& name)
{
    Dialogs::instance().openUrl(page, QStringLiteral("%1 (%2) could not be opened.").arg(name, page.toString()));
}

void showFolder(const QString& folder)
{
    Dialogs::instance().revealFolder(folder, QStringLiteral("The folder %1 could not be opened.").arg(folder));
}


bool openOnDesktop(const QUrl& url, const QString& notOpened)
{
    const QString argument = openerArgument(url);
    if (argument.isEmpty()) {
        sayNotOpened(notOpened);
        return false;
    }
    // Where Qt itself would hand the address to xdg-open, it is run here, so that its
    // answer is known.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            return true;
        sayNotOpened(notOpened);
        return false;
    }

    // Nothing waits for it: the window goes on taking clicks and keys, and may close, while
    // the opener runs. The process object lives until the opener has answered: destroyed
    // while it runs, it would kill the opener.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, notOpened](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             sayNotOpened(notOpened);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, notOpened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        sayNotOpened(notOpened);
        process->deleteLater();
    });
    process->start();
    return process->state() != QProcess::NotRunning;
}

QString folderToReveal(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isDir())
        return info.absoluteFilePath();
    if (info.exists() && info.absoluteDir().exists())
        return info.absolutePath();
    return {};
}

} // namespace platform
