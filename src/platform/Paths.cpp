/*
 * Works out where the application's data, the desktop, its resources and its tools lie. Resources
 * and tools default to folders beside the executable's parent folder: an executable in /x/bin
 * gives /x/Resources and /x/tools. setResourceFolder and setToolFolder replace those defaults
 * through file-scope strings.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {
QString resourceOverride;
QString toolOverride;

QString besideExecutable(const QString& name)
{
    // Steps up from the executable's own folder to its parent, then cleanPath removes any ".."
    // left in the result.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return QDir::cleanPath(dir.absoluteFilePath(name));
}
} // namespace

QString Paths::applicationData()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString Paths::desktop()
{
    const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder when no desktop is named or it does not exist.
    if (!desk.isEmpty() && QDir(desk).exists())
        return desk;
    return QDir::homePath();
}

QString Paths::resourceFolder()
{
    return resourceOverride.isEmpty() ? besideExecutable(QStringLiteral("Resources")) : resourceOverride;
}

QString Paths::toolFolder()
{
    return toolOverride.isEmpty() ? besideExecutable(QStringLiteral("tools")) : toolOverride;
}

void Paths::setToolFolder(const QString& folder)
{
    // An empty folder brings back the default beside the executable.
    toolOverride = folder;
}

void Paths::setResourceFolder(const QString& folder)
{
    resourceOverride = folder;
}

} // namespace platform
