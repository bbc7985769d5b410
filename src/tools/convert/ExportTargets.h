#pragma once
#include <QString>

#include <functional>

class QLineEdit;
class Window1;
struct ToolRow;

// What the exports that write one file per push share: the output file, settled when the
// file's job is queued, and the completion flag set when the job has written it.
namespace ExportTargets {

// The output file for the tool's file in hand: in its destination folder, named by the
// output name rule with the trimmed name suffix as tail. Empty when the export writes
// nothing: silently when no file is in hand; otherwise the file goes into the batch's
// failure list with the reason (no destination folder, a suffix that leaves the folder,
// an output that would replace the source, another dropped file or an earlier output).
QString claim(const Window1& w, const ToolRow& tool, const QLineEdit* suffixField, const QString& newExtension);

// The memory the picture in hand will take in the job for `source` (none known for
// another file).
qint64 memoryFor(const Window1& w, const QString& source);

// Sets the tool's completion flag, if its window is still there.
std::function<void()> completes(Window1& w, const ToolRow& tool);

} // namespace ExportTargets
