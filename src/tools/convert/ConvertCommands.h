#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the command-line exports share: the rows of their format menus, the option texts
// they pass on, and the command lines of our tools.
namespace Conversions {

struct FormatRow {
    QString item;        // the menu item: "BMP" .. "TIFF"
    QString word;        // the format word after "-s format"
    QString extension;   // the output's extension, with its "."
};

// The row that a format menu's item index selects, 1 "BMP" to 10 "TIFF"; none for
// 0 "- Choose one -" or any other index.
std::optional<FormatRow> formatRow(int index);

// One command line of one of our tools: the text that is shown and compared (the tool,
// then each argument, with any word a shell would not take literally shell-escaped,
// single blanks between), and the argument vector that actually runs, word for word the
// same.
struct Command {
    QString text;
    QStringList arguments;
    QString tool;     // its name in the tool folder ("sips"), or an absolute path
    QString output;   // the file it writes
};

// `tool` with these arguments, writing `output`.
Command toolCommand(const QString& tool, const QStringList& arguments, const QString& output);

// sips, then `options` (plain words such as "-s", "format", "png"), the source, "--out"
// and the output.
Command sipsCommand(const QStringList& options, const QString& source, const QString& output);

// Hands the command to the batch's workers, which run our own sips tool from the
// application's tool folder (never a shell or PATH) with a time limit. `done` runs when
// it ended with status 0 and `output` is in place; otherwise the batch lists `source`
// with the reason.
void queue(const Command& command, const QString& source, const QString& output, qint64 memoryBytes,
           std::function<void()> done);

// The same for the commands of one file, as one job: they run in order, and the first
// that fails ends the job, so none runs on what a failed one did not write; or, with
// `standAlone`, each that fails is listed and the next still runs. `ended` runs when the
// job is over, whatever its outcome.
void queue(const std::vector<Command>& commands, const QString& source, qint64 memoryBytes,
           std::function<void()> done, std::function<void()> ended, bool standAlone = false);

// The last command that queue() was given, the commands of the last job, and how many
// commands it was given in this process.
Command lastCommand();
std::vector<Command> lastJob();
int commandsRun();

// The quality (on the exporter's 0..1024 scale) of a JPEG compression menu index:
// 1 1024, 2 1023, 3 768, 4 512, 5 256, 6 0; none for "- Choose one -" and other indexes.
std::optional<int> jpegQuality(int compressionIndex);

} // namespace Conversions
