#pragma once
#include <QString>
#include <QUrl>
#include <optional>

class QFileDialog;
class QWidget;

namespace platform {

// What a folder-choosing dialog shows.
struct FolderRequest {
    QString title;          // window title
    QString prompt;         // the line that tells the user what to pick
    QString actionCaption;  // caption of the accept button
    QString initialFolder;  // where the dialog starts; empty for the Desktop
};

// The desktop services that a headless run can't show: modal message boxes, the
// system beep, sound, the browser, the file manager and the folder dialog. The app
// reaches them through instance(); tests install a recording stand-in.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void messageBox(const QString& text) = 0;       // modal, no title
    // The same, with selectable details behind a button; none when `details` is empty.
    virtual void messageBox(const QString& text, const QString& details)
    {
        if (details.isEmpty())
            messageBox(text);
        else
            showDetailed(text, details);
    }
    // A message that does not wait for its OK: what the app is doing goes on meanwhile.
    // It stays above `window`, the window it speaks for, without blocking it, and above
    // the app's window shown in that one's place while it is hidden.
    virtual void notice(const QString& text, const QString& details, QWidget* window)
    {
        Q_UNUSED(window);
        messageBox(text, details);
    }
    virtual void beep() = 0;
    virtual void playSound(const QString& wavFile) = 0;       // returns at once
    // The default browser and the file manager. Both return at once; where nothing opens
    // the address, `notOpened` is said in a message whenever that is known.
    virtual void openUrl(const QUrl& url, const QString& notOpened) = 0;
    virtual void revealFolder(const QString& folder, const QString& notOpened) = 0;
    virtual std::optional<QString> chooseFolder(const FolderRequest& request) = 0;

    static Dialogs& instance();
    // Installs a replacement (not owned); nullptr restores the system's.
    static void setInstance(Dialogs* replacement);

protected:
    // A message with details; stand-ins that keep no details show the text alone.
    virtual void showDetailed(const QString& text, const QString& details)
    {
        Q_UNUSED(details);
        messageBox(text);
    }
};

// The real services, through Qt.
class SystemDialogs : public Dialogs {
public:
    void messageBox(const QString& text) override;
    void notice(const QString& text, const QString& details, QWidget* window) override;
    void beep() override;
    void playSound(const QString& wavFile) override;
    void openUrl(const QUrl& url, const QString& notOpened) override;
    void revealFolder(const QString& folder, const QString& notOpened) override;
    std::optional<QString> chooseFolder(const FolderRequest& request) override;

protected:
    void showDetailed(const QString& text, const QString& details) override;
};

// Keeps a shown box that does not wait above the app's window in view until it closes:
// the window it speaks for (its parent's) while that is shown, else the window of the app
// shown in that one's place; raised when its own window is shown again.
void keepInView(QWidget* box);

// Sets up a folder dialog for `request`, as chooseFolder() shows it.
void prepareFolderDialog(QFileDialog& dialog, const FolderRequest& request);

// Opens a web page in the browser; where none answers, a message says "<name> (<page>) could
// not be opened."
void openPage(const QUrl& page, const QString& name);

// Shows a folder in the file manager; where none answers, a message says "The folder
// <folder> could not be opened."
void showFolder(const QString& folder);

// Opens an address (a web page, a folder) the desktop's way and returns at once, true when
// the opener was started. Where xdg-open is on PATH it is run itself, the address its one
// argument, and its exit status is the answer: Qt counts an opener that started as an open
// that worked, but xdg-open exits non-zero when nothing can open the address, sometimes
// after seconds, and may run the browser in the foreground. Whenever it ends so, or fails
// to start, `notOpened` is said in a message; so it is for an address without a scheme,
// which never reaches the opener.
bool openOnDesktop(const QUrl& url, const QString& notOpened);

// The folder to reveal for a path: the path itself when it is a folder, else the
// folder that holds it; empty when neither exists.
QString folderToReveal(const QString& path);

} // namespace platform
