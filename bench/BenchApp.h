#pragma once
// What the bench drivers share: message boxes and sounds kept from a timed run, and a
// throwaway HOME for the app's first start. Header only: bench/sweep.sh copies it with
// its driver into older commits' trees.
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace bench {

// Nothing to show in a timed run; messages are kept, to be printed at the end.
class QuietDialogs : public platform::Dialogs {
public:
    void messageBox(const QString& text) override { messages << text; }
    void beep() override { ++beeps; }
    void playSound(const QString&) override {}
    // Both forms, without "override": sweep.sh builds this in older trees too.
    bool openUrl(const QUrl&) { return true; }
    bool revealFolder(const QString&) { return true; }
    void openUrl(const QUrl&, const QString&) {}
    void revealFolder(const QString&, const QString&) {}
    std::optional<QString> chooseFolder(const platform::FolderRequest&) override { return std::nullopt; }
    QStringList messages;
    int beeps = 0;
};

// A HOME of its own, named from `pattern` in the temporary folder: the app's first start
// creates its data there, not in the user's. Gone with this object.
class ThrowawayHome {
public:
    explicit ThrowawayHome(const QString& pattern) : m_home(QDir::tempPath() + u'/' + pattern)
    {
        const QByteArray h = QFile::encodeName(m_home.path());
        qputenv("HOME", h);
        qputenv("XDG_DATA_HOME", h + "/.local/share");
        qputenv("XDG_CONFIG_HOME", h + "/.config");
        qputenv("XDG_CACHE_HOME", h + "/.cache");
        qputenv("XDG_DESKTOP_DIR", h + "/Desktop");
        QDir(m_home.path()).mkpath(QStringLiteral(".local/share"));
        QDir(m_home.path()).mkpath(QStringLiteral("Desktop"));
    }

private:
    QTemporaryDir m_home;
};

} // namespace bench
