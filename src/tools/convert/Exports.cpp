// The exports of the Format, Resize and Flip/Rotate tools: one source file per push of
// the tool's export button, one output file in the destination folder, written by our
// sips tool (or, for Format's JPEG, by the graphics exporter); and Sqr512's five sizes.
#include "mainwindow/Tools.h"
#include "platform/CommandRunner.h"
#include "platform/ImageInfo.h"
#include "platform/Pictures.h"
#include "tools/convert/ConvertCommands.h"
#include "tools/convert/ExportJobs.h"
#include "tools/convert/ExportTargets.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"
#include "tools/panels/OptionRules.h"

#include <QColorSpace>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

#include <optional>

namespace {

struct Target {
    Conversions::FormatRow row;
    QString source;
    QString output;
};

// The output of one run: its format row, folder and name. None ends the run: silently
// when the format menu shows no format (changed during the batch: the user took the
// format back); otherwise as ExportTargets::claim() says.
std::optional<Target> outputOf(const Window1& w, const ToolRow& tool, const QLineEdit* suffixField,
                               const QComboBox* formatMenu)
{
    const auto row = Conversions::formatRow(formatMenu->currentIndex());
    if (!row)
        return std::nullopt;
    const QString output = ExportTargets::claim(w, tool, suffixField, row->extension);
    if (output.isEmpty())
        return std::nullopt;
    return Target{*row, QFileInfo(w.*tool.fileInHand).absoluteFilePath(), output};
}

// Queues the tool's command, reserving what the tool's options make of the picture.
void convert(Window1& w, const ToolRow& tool, const Target& target, const QStringList& options)
{
    const Conversions::Command command = Conversions::sipsCommand(options, target.source, target.output);
    Conversions::queue(command, target.source, target.output, ExportTargets::estimate(w, tool),
                       ExportTargets::completes(w, tool));
}

// Format's JPEG copy, drawn on a worker thread: the graphics exporter puts the picture
// on white, so transparent parts come out white; an opaque picture is not copied.
QString drawJpeg(const QString& source, const QString& output, int quality)
{
    QString why;
    QImage picture = platform::readPicture(source, &why);
    if (picture.isNull())
        return why;
    // A stopped job goes no further than the step it was in.
    if (platform::threadStopped())
        return platform::stoppedLine();
    // What the sips rows keep: the colour profile, the resolution the file states, EXIF.
    const auto facts = platform::readImageFacts(source, &why);
    const int dpiX = facts ? facts->dpiX : 72, dpiY = facts ? facts->dpiY : 72;
    picture.setDotsPerMeterX(qRound(dpiX / 0.0254));
    picture.setDotsPerMeterY(qRound(dpiY / 0.0254));
    const QByteArray exif = why.isEmpty() ? platform::readExif(source, &why) : QByteArray();
    if (!why.isEmpty())
        return why;
    if (!platform::exportPicture(picture, platform::ExportFormat::Jpeg, output, quality, source, &why, exif))
        return why;
    return QString();
}

QStringList formatOptions(const Conversions::FormatRow& row)
{
    return {QStringLiteral("-s"), QStringLiteral("format"), row.word};
}

// The flip menu's options: 2 horizontal, 3 vertical, 4 both (horizontal first); any
// other index flips nothing.
QStringList flipOptions(int index)
{
    const QString flip = QStringLiteral("--flip");
    const QString horizontal = QStringLiteral("horizontal"), vertical = QStringLiteral("vertical");
    switch (index) {
    case 2: return {flip, horizontal};
    case 3: return {flip, vertical};
    case 4: return {flip, horizontal, flip, vertical};
    default: return {};
    }
}

} // namespace

// Format: nine formats through sips; JPEG drawn from the picture in hand and saved by
// the graphics exporter at the chosen compression.
void Window1::ExportButtonA1_Action()
{
    const auto target = outputOf(*this, Tools::byLetter('A'), SurfixFieldA1, PopupMenuA1);
    if (!target)
        return;
    const ToolRow& tool = Tools::byLetter('A');
    if (target->row.word != QLatin1String("jpeg")) {
        convert(*this, tool, *target, formatOptions(target->row));
        return;
    }
    // "- Choose one -" (met only when the menu changed during a batch) keeps the
    // exporter's own default quality, its top one.
    const int quality = Conversions::jpegQuality(PopupMenuA2->currentIndex()).value_or(1024);
    Jobs::Job job;
    job.source = target->source;
    job.draw = [source = target->source, output = target->output, quality] { return drawJpeg(source, output, quality); };
    job.memoryBytes = ExportTargets::estimate(*this, tool);
    job.done = ExportTargets::completes(*this, tool);
    Jobs::push(std::move(job));
}

// Resize: to exactly the typed width and height; sips takes the height first.
void Window1::ExportButtonB1_Action()
{
    const auto target = outputOf(*this, Tools::byLetter('B'), SurfixFieldB1, PopupMenuB1);
    if (!target)
        return;
    const QString height = SizeFieldB2->text().trimmed();
    const QString width = SizeFieldB1->text().trimmed();
    if (!OptionRules::isSizeText(width) || !OptionRules::isSizeText(height)) {
        Batch::fail(target->source, QStringLiteral("the width and height must be 1 to 4 digits, not 0"));
        return;
    }
    convert(*this, Tools::byLetter('B'), *target, formatOptions(target->row) << QStringLiteral("-z") << height << width);
}

// Flip/Rotate: turned clockwise by the typed angle (always given, also 0), then flipped.
void Window1::ExportButtonC1_Action()
{
    const QStringList flips = flipOptions(PopupMenuC2->currentIndex());
    const auto target = outputOf(*this, Tools::byLetter('C'), SurfixFieldC1, PopupMenuC1);
    if (!target)
        return;
    const QString angle = RotateFieldC1->text().trimmed();
    if (!OptionRules::isAngleText(angle)) {
        Batch::fail(target->source, QStringLiteral("the rotation must be 0 to 359 degrees"));
        return;
    }
    convert(*this, Tools::byLetter('C'), *target, formatOptions(target->row) << QStringLiteral("-r") << angle << flips);
}

// Sqr512: five square copies of the 512-pixel picture, 256 down to 16, each from the
// source itself, in the chosen format, in the file's work folder.
void Window1::ExportButtonF1_Action()
{
    // "- Choose one -" (the menu taken back during the batch) converts nothing.
    const auto row = Conversions::formatRow(PopupMenuF1->currentIndex());
    if (!row)
        return;
    const ToolRow& tool = Tools::byLetter('F');
    const auto place = ExportJobs::place(*this, tool);
    if (!place)
        return;
    std::vector<Conversions::Command> commands;
    for (const int side : {256, 128, 48, 32, 16}) {
        const QString size = QString::number(side);
        const QString output = place->path(OutputNames::outputName(place->source, u'_' + size, row->extension));
        commands.push_back(Conversions::sipsCommand(formatOptions(*row) << QStringLiteral("-z") << size << size,
                                                    place->source, output));
    }
    ExportJobs::run(*this, tool, *place, commands, ExportTargets::estimate(*this, tool));
}
