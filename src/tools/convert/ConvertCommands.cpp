/*
 * Builds the command lines the exports hand to the batch, and turns menu indexes into format rows
 * and JPEG qualities. queue() copies each command's tool, arguments and output into one step of a
 * Jobs::Job and pushes the job. It also records the commands in file-level state. lastCommand()
 * and lastJob() read back only what the most recent queue() call was given, and commandsRun()
 * reads back a running total.
 */
#include "tools/convert/ConvertCommands.h"

#include "platform/CommandRunner.h"
#include "tools/panels/Jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QtMath>

#include <array>

namespace Conversions {

namespace {

// Replaced, not appended to, by each queue() call; runs only ever grows.
std::vector<Command> lastQueued;
int runs = 0;

} // namespace

std::optional<FormatRow> formatRow(int index)
{
    // Index 1 is the first row, so formatRow(3) gives rows[2], JPEG with ".jpg"; 0 and 11 give
    // none.
    static const std::array<FormatRow, 10> rows{{
        {QStringLiteral("BMP"), QStringLiteral("bmp"), QStringLiteral(".bmp")},
        {QStringLiteral("GIF"), QStringLiteral("gif"), QStringLiteral(".gif")},
        {QStringLiteral("JPEG"), QStringLiteral("jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("JPEG2"), QStringLiteral("jp2"), QStringLiteral(".jp2")},
        {QStringLiteral("PICT"), QStringLiteral("pict"), QStringLiteral(".pct")},
        {QStringLiteral("PNG"), QStringLiteral("png"), QStringLiteral(".png")},
        {QStringLiteral("PSD"), QStringLiteral("psd"), QStringLiteral(".psd")},
        {QStringLiteral("SGI"), QStringLiteral("sgi"), QStringLiteral(".sgi")},
        {QStringLiteral("TGA"), QStringLiteral("tga"), QStringLiteral(".tga")},
        {QStringLiteral("TIFF"), QStringLiteral("tiff"), QStringLiteral(".tif")},
    }};
    if (index < 1 || index > int(rows.size()))
        return std::nullopt;
    return rows[size_t(index - 1)];
}

Command toolCommand(const QString& tool, const QStringList& arguments, const QString& output)
{
    return Command{platform::commandLineText(tool, arguments), arguments, tool, output};
}

Command sipsCommand(const QStringList& options, const QString& source, const QString& output)
{
    return toolCommand(QStringLiteral("sips"), QStringList(options) << source << QStringLiteral("--out") << output,
                       output);
}

void queue(const Command& command, const QString& source, const QString& output, qint64 memoryBytes,
           std::function<void()> done)
{
    // The copy takes the given output in place of the command's own, so the single step writes
    // where the caller claimed; the job has no ended callback and is not stand-alone.
    Command step = command;
    step.output = output;
    queue(std::vector<Command>{step}, source, memoryBytes, std::move(done), {});
}

void queue(const std::vector<Command>& commands, const QString& source, qint64 memoryBytes,
           std::function<void()> done, std::function<void()> ended, bool standAlone)
{
    lastQueued = commands;
    // Counts commands, not jobs: a five-command Sqr512 job adds 5.
    runs += int(commands.size());
    Jobs::Job job;
    job.source = source;
    for (const Command& c : commands)
        job.steps.push_back({c.tool, c.arguments, c.output});
    job.memoryBytes = memoryBytes;
    job.stepsStandAlone = standAlone;
    job.done = std::move(done);
    job.ended = std::move(ended);
    Jobs::push(std::move(job));
}

Command lastCommand()
{
    // With no queue() call yet, or an empty job last, this is a default Command with empty text
    // and output.
    return lastQueued.empty() ? Command() : lastQueued.back();
}

std::vector<Command> lastJob()
{
    return lastQueued;
}

int commandsRun()
{
    return runs;
}

std::optional<int> jpegQuality(int compressionIndex)
{
    static constexpr std::array<int, 6> qualities{1024, 1023, 768, 512, 256, 0};
    if (compressionIndex < 1 || compressionIndex > int(qualities.size()))
        return std::nullopt;
    return qualities[size_t(compressionIndex - 1)];
}

} // namespace Conversions
