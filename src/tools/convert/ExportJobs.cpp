#include "tools/convert/ExportJobs.h"

#include "mainwindow/Tools.h"
#include "preferences/WindowP.h"
#include "tools/convert/ExportTargets.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

namespace ExportJobs {

namespace {

// The work folders that queued jobs write into: how many of those jobs have not ended,
// and whether one of them made the folder.
struct InUse {
    int jobs = 0;
    bool made = false;
};
QHash<QString, InUse> workFolders;

// Makes the work folder, or finds it there already, for one more job.
bool enter(const QString& folder, QString& why)
{
    InUse& use = workFolders[folder];
    if (use.jobs == 0) {
        const QFileInfo info(folder);
        if (info.isSymLink()) {
            // Never followed: its target may be any folder, the source's own among them.
            why = QStringLiteral("a link has the work folder's name \"%1\"").arg(info.fileName());
        } else if (!info.isDir()) {
            if (info.exists())
                why = QStringLiteral("a file has the name of the work folder \"%1\"").arg(info.fileName());
            else if (!QDir().mkdir(folder))
                why = QStringLiteral("the work folder \"%1\" could not be made").arg(info.fileName());
            else
                use.made = true;
        }
        if (!why.isEmpty()) {
            workFolders.remove(folder);
            return false;
        }
    }
    ++use.jobs;
    return true;
}

// A job in the work folder ended: once the last has, a folder they made and left empty
// goes again.
void leave(const QString& folder)
{
    const auto it = workFolders.find(folder);
    if (it == workFolders.end() || --it->jobs > 0)
        return;
    if (it->made)
        QDir().rmdir(folder);   // only ever removes an empty folder
    workFolders.erase(it);
}

} // namespace

QString Place::path(const QString& name) const
{
    return QDir(folder).filePath(name);
}

std::optional<Place> place(const Window1& w, const ToolRow& tool, const std::optional<QString>& name)
{
    const QString& file = w.*tool.fileInHand;
    if (file.isEmpty())
        return std::nullopt;
    const QString source = QFileInfo(file).absoluteFilePath();
    const std::optional<QString> destination = ExportTargets::destination(w.*tool.radios, w.*tool.destField, source);
    if (!destination)
        return std::nullopt;
    const QString folderName =
        name ? *name : OutputNames::workFolderName(source, WindowP::instance().DefaultFieldA2->text());
    if (!OutputNames::isPlainName(folderName)) {
        Batch::fail(source, folderName.isEmpty()
                                ? QStringLiteral("the work folder would have no name")
                                : QStringLiteral("the work folder's name would place it outside the destination folder"));
        return std::nullopt;
    }
    return Place{source, QDir(OutputNames::realFolder(*destination)).filePath(folderName)};
}

void run(Window1& w, const ToolRow& tool, const Place& place, const std::vector<Conversions::Command>& commands,
         qint64 memoryBytes, bool standAlone)
{
    for (const Conversions::Command& command : commands)
        if (!Batch::claimOutput(place.source, command.output))
            return;
    QString why;
    if (!enter(place.folder, why)) {
        Batch::fail(place.source, why);
        return;
    }
    Conversions::queue(commands, place.source, memoryBytes, ExportTargets::completes(w, tool),
                       [folder = place.folder] { leave(folder); }, standAlone);
}

} // namespace ExportJobs
