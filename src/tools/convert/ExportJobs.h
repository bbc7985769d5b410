#pragma once
// The work folder of the tools that gather a file's outputs in one (Sqr512, Icon128,
// Icon512, FavIcon, xTiff): where it goes, and that it is made only for a job about to
// write into it.
#include "tools/convert/ConvertCommands.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Window1;
struct ToolRow;

namespace ExportJobs {

// Where one run of a work-folder export writes.
struct Place {
    QString source;   // the file in hand, absolute
    QString folder;   // the work folder, absolute; not made yet
    QString path(const QString& name) const;
};

// The work folder for the tool's file in hand: the child of its destination folder
// named `name`, or, without one, the file's base name and the folder-suffix preference.
// None when there is no file in hand; none, with the file listed in the batch's
// failures, when no destination is chosen, it is not a folder, or the name would not
// name a child of it.
std::optional<Place> place(const Window1& w, const ToolRow& tool, const std::optional<QString>& name = std::nullopt);

// Queues the commands as the file's one job. Every output is claimed first (a clash
// lists the file and queues nothing); then the work folder is made, if need be; the
// job sets the tool's completion flag when every command worked, and a work folder this
// batch made is removed again if its jobs leave it empty. The job holds `memoryBytes` at its
// largest (ExportTargets::estimate). With `standAlone` a failed command fails alone and
// the next still runs (pages, not steps of one output).
void run(Window1& w, const ToolRow& tool, const Place& place, const std::vector<Conversions::Command>& commands,
         qint64 memoryBytes, bool standAlone = false);

} // namespace ExportJobs
