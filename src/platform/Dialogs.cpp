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
#include <QPointer>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QWindow>

#include <utility>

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
    keepInView(box);
}

namespace {
// The first of a window's transient parents, up the line (the window itself when it has
// none); none when that one is hidden.
QWindow* shownRoot(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible() || !window->windowHandle())
        return nullptr;
    QWindow* root = window->windowHandle();
    while (QWindow* up = root->transientParent())
        root = up;
    return root->isVisible() ? root : nullptr;
}

// An app's window a box may stand over: none of the boxes themselves, menus or tips.
bool standsAlone(const QWidget* window)
{
    if (!window || qobject_cast<const QDialog*>(window))
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// Keeps a box that does not wait above whichever window of the app is shown: the window
// it speaks for while that one is shown, else the window shown in its place (the stamp
// tool and Preferences hide the main window), and its own window again once that
// returns. Every window's showing and hiding passes through here, and the box follows
// once that window has been mapped or unmapped, so that it is mapped above it.
class BoxKeeper : public QObject {
public:
    BoxKeeper(QWidget* box, QWidget* owner) : QObject(box), m_box(box), m_owner(owner)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || window == m_box)
            return false;
        if (event->type() == QEvent::Show) {
            m_lastShown = window;
            m_ownerReturned = m_ownerReturned || window == m_owner;
        }
        if (!m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, &BoxKeeper::follow, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void follow()
    {
        m_pending = false;
        const bool raise = std::exchange(m_ownerReturned, false);
        QWindow* handle = m_box->windowHandle();
        QWindow* over = m_owner && m_owner->isVisible() ? m_owner->windowHandle() : inPlace();
        if (!over || !handle || !m_box->isVisible())
            return;
        if (handle->transientParent() != over) {
            // The window system hears of a transient parent as the box is mapped: it is
            // shown again where it stands, and leaves the focus where it is.
            const QPoint at = m_box->pos();
            const bool quiet = m_box->testAttribute(Qt::WA_ShowWithoutActivating);
            m_box->hide();
            handle->setTransientParent(over);
            if (!quiet) {
                m_box->setAttribute(Qt::WA_ShowWithoutActivating);
                handle->setProperty("_q_showWithoutActivating", true);
            }
            m_box->move(at);
            m_box->show();
            if (!quiet) {
                m_box->setAttribute(Qt::WA_ShowWithoutActivating, false);
                handle->setProperty("_q_showWithoutActivating", QVariant());
            }
        }
        else if (raise) {
            m_box->raise();
        }
    }

    // The window shown in the owner's place: the one shown last, the active one, the one
    // the box stands over now, or any other shown.
    QWindow* inPlace() const
    {
        QList<QWidget*> windows{m_lastShown.data(), QApplication::activeWindow()};
        if (QWindow* now = m_box->windowHandle() ? m_box->windowHandle()->transientParent() : nullptr)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == now)
                    windows << w;
        windows << QApplication::topLevelWidgets();
        for (QWidget* w : std::as_const(windows))
            if (w != m_box && standsAlone(w))
                if (QWindow* root = shownRoot(w); root && root != m_box->windowHandle())
                    return root;
        return nullptr;
    }

    QWidget* m_box;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_lastShown;
    bool m_pending = false;
    bool m_ownerReturned = false;
};
} // namespace

void keepInView(QWidget* box)
{
    new BoxKeeper(box, box->parentWidget() ? box->parentWidget()->window() : nullptr);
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
