#pragma once
#include "platform/Pictures.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;
class QRadioButton;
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
// The folder a destination choice names for `source` (absolute): the Desktop, the folder
// holding it, or for "Else" the folder `field` shows. None, with the file listed as
// failed, when no folder is chosen or it does not exist.
std::optional<QString> destination(const std::array<QRadioButton*, 3>& radios, const QLineEdit* field,
                                   const QString& source);
// The same as claim() for `source` (absolute) and a folder destination() gave.
QString claimIn(const QString& source, const QString& folder, const QString& suffixText,
                const QString& newExtension);

// A row of the format menus of the exports that draw their pictures (Crop, the batch
// stamp): 1 "BMP", 2 "JPEG", 3 "PNG", 4 "PSD", 5 "SGI", 6 "TGA".
struct DrawnFormat {
    QString item;
    platform::ExportFormat format;
    QString extension;               // with its "."; JPEG is ".jpeg"
};
// The row of menu index 1 .. 6; none for "- Choose one -" or another index.
std::optional<DrawnFormat> drawnFormat(int index);

// The estimate of what the tool's job for its file in hand holds at its largest
// (Jobs::jobMemory), with the tool's options as they are now: its output format, the size
// it resamples to, its turn. What the drop loop waits for and the job reserves alike.
// Another file than the picture in hand is given the whole share of one picture.
qint64 estimate(const Window1& w, const ToolRow& tool);

// Sets the tool's completion flag, if its window is still there.
std::function<void()> completes(Window1& w, const ToolRow& tool);

} // namespace ExportTargets
