#pragma once
// A test slot run in a process of its own, in namespaces of its own (util-linux's
// unshare), where it may change what only such a process can: the computer's name, what
// is mounted at /proc. Where the tests do not run as root, a user namespace comes with
// them.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

namespace testsupport {

// Starts this test program's `slot` in new namespaces (unshare's `flags`: "--uts",
// "--mount"); false when there is no unshare to start it with.
inline bool startInNamespaces(QProcess& process, const QStringList& flags, const QString& slot)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return false;
    const QStringList user = ::geteuid() == 0 ? QStringList() : QStringList{QStringLiteral("--map-root-user")};
    process.start(unshare, user + flags + QStringList{QCoreApplication::applicationFilePath(), slot});
    return true;
}

} // namespace testsupport
