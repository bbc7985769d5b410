#include "tools/convert/ConvertCommands.h"

#include "tools/panels/Jobs.h"
#include "tools/convert/OutputNames.h"

#include <QDir>
#include <QFileInfo>
#include <QtMath>

#include <array>

namespace Conversions {

namespace {

// Long enough for a large picture written as JPEG 2000; a tool that hangs on a broken
// file costs that file only.
constexpr int commandTimeLimitMs = 120000;

Command last;
int runs = 0;

} // namespace

std::optional<FormatRow> formatRow(int index)
{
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

Command sipsCommand(const QStringList& options, const QString& source, const QString& output)
{
    Command command;
    command.arguments = options;
    command.arguments << source << QStringLiteral("--out") << output;
    QStringList words{QStringLiteral("sips")};
    words << options << OutputNames::shellEscaped(source) << QStringLiteral("--out")
          << OutputNames::shellEscaped(output);
    command.text = words.join(QLatin1Char(' '));
    return command;
}

void queue(const Command& command, const QString& source, const QString& output, qint64 memoryBytes,
           std::function<void()> done)
{
    last = command;
    ++runs;
    Jobs::Job job;
    job.source = source;
    job.steps = {{QStringLiteral("sips"), command.arguments, output, commandTimeLimitMs}};
    job.memoryBytes = memoryBytes;
    job.done = std::move(done);
    Jobs::push(std::move(job));
}

Command lastCommand()
{
    return last;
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
