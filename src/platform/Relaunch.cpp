/*
 * Notes a restart request in one process-wide flag and, when startIfRequested is called after the
 * run, starts this executable again as a new detached process.
 */
#include "platform/Relaunch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {
bool restartRequested = false;
}

void Relaunch::request()
{
    restartRequested = true;
}

bool Relaunch::requested()
{
    return restartRequested;
}

void Relaunch::clearForTesting()
{
    restartRequested = false;
}

QString Relaunch::program()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

bool Relaunch::startIfRequested()
{
    if (!restartRequested)
        return false;
    // Cleared before the checks, so a failed or refused start is not retried by a later call.
    restartRequested = false;
    const QString executable = program();
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return false;
    // An argument vector, never a shell.
    return QProcess::startDetached(executable, {});
}

} // namespace platform
