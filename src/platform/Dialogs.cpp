#include "platform/Dialogs.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTimer>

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
} // namespace

void SystemDialogs::messageBox(const QString& text)
{
    showMessage(text, QString());
}

void SystemDialogs::showDetailed(const QString& text, const QString& details)
{
    showMessage(text, details);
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

bool SystemDialogs::openUrl(const QUrl& url)
{
    return openOnDesktop(url);
}

bool SystemDialogs::revealFolder(const QString& path)
{
    const QString folder = folderToReveal(path);
    return !folder.isEmpty() && openOnDesktop(QUrl::fromLocalFile(folder));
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
    Dialogs& dialogs = Dialogs::instance();
    if (!dialogs.openUrl(page))
        dialogs.messageBox(QStringLiteral("%1 (%2) could not be opened.").arg(name, page.toString()));
}

void showFolder(const QString& folder)
{
    Dialogs& dialogs = Dialogs::instance();
    if (!dialogs.revealFolder(folder))
        dialogs.messageBox(QStringLiteral("The folder %1 could not be opened.").arg(folder));
}

bool openOnDesktop(const QUrl& url, int timeLimitMs)
{
    // Where Qt itself would hand the address to xdg-open, it is run here, so that its
    // answer is known.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);

    // On the heap: one still running at the limit is left to run, and its object goes
    // when it ends (a QProcess destroyed would kill what it started).
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    if (process->state() != QProcess::NotRunning) {
        // Windows repaint and batches go on meanwhile; clicks and closes wait until the
        // opener has answered, so the window that asked is still there for its message.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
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
