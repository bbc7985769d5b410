#pragma once
#include "platform/Dialogs.h"

#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>

// Records what the app would have shown, played or opened; answers folder dialogs
// from a queue (an empty queue answers "cancelled").
class RecordingDialogs : public platform::Dialogs {
public:
    using platform::Dialogs::messageBox;
    void messageBox(const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    void beep() override { ++beeps; }
    void playSound(const QString& wavFile) override { sounds << wavFile; }
    void notice(const QString& text, const QString& detailText, QWidget* window) override
    {
        notices << text;
        noticeWindows << window;
        messageBox(text, detailText);
    }
    void openUrl(const QUrl& url, const QString& notOpened) override
    {
        urls << url;
        if (desktopOpener)
            platform::SystemDialogs().openUrl(url, notOpened);
        else if (!answers)
            messageBox(notOpened);
    }
    void revealFolder(const QString& folder, const QString& notOpened) override
    {
        revealed << folder;
        if (desktopOpener)
            platform::SystemDialogs().revealFolder(folder, notOpened);
        else if (!answers)
            messageBox(notOpened);
    }
    std::optional<QString> chooseFolder(const platform::FolderRequest& request) override
    {
        folderRequests.push_back(request);
        if (folderAnswers.empty())
            return std::nullopt;
        // Taken apart rather than copied whole: g++ 12 warns falsely on a copied optional.
        const bool cancelled = !folderAnswers.front().has_value();
        const QString folder = folderAnswers.front().value_or(QString());
        folderAnswers.pop_front();
        if (cancelled)
            return std::nullopt;
        return folder;
    }

    void clear()
    {
        details.clear();
        messages.clear(); notices.clear(); noticeWindows.clear(); beeps = 0; sounds.clear(); urls.clear(); revealed.clear();
        folderRequests.clear(); folderAnswers.clear();
        answers = true;
        desktopOpener = false;
        onMessage = nullptr;
    }

    QStringList messages;
    QStringList details;   // of the messages that had any
    QStringList notices;   // the messages that did not wait, also in `messages`
    QList<QWidget*> noticeWindows;   // the window each of them was kept above
    int beeps = 0;
    QStringList sounds;
    QList<QUrl> urls;
    QStringList revealed;
    bool answers = true;   // whether a browser or file manager opens what it is asked to
    // The app's own opener (xdg-open from PATH) answers in place of `answers`.
    bool desktopOpener = false;
    std::vector<platform::FolderRequest> folderRequests;
    std::deque<std::optional<QString>> folderAnswers;
    std::function<void()> onMessage;   // runs as each message is recorded

protected:
    void showDetailed(const QString& text, const QString& detailText) override
    {
        messages << text;
        details << detailText;
        if (onMessage)
            onMessage();
    }
};
