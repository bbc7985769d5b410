#pragma once
// A tool that never ends its work, in place of one of ours: as a single run or as a
// server alike, it writes its process number beside itself and then waits for an hour,
// answering nothing. Only a time limit or a stop ends it.
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>

namespace testsupport {

// Makes the tool `name` in `folder`; returns its path, empty when it could not be made.
// Once it runs, its process number is in the file of its path and ".pid" (written whole,
// through a rename).
inline QString hangingTool(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\necho $$ > \"$0.new\" && mv \"$0.new\" \"$0.pid\"\nexec sleep 3600\n");
    script.close();
    if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return path;
}

// The process number the tool at `path` wrote; 0 while it has not run.
inline qint64 hangingToolProcess(const QString& path)
{
    QFile file(path + QStringLiteral(".pid"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// Whether that process has ended and was reaped: not even a zombie is left.
inline bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace testsupport
