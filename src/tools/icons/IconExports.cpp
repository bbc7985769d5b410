// The icon, favourite-icon and TIFF-extraction exports: one source file per push, its
// outputs gathered in a work folder, all of them one job whose steps stop at the first
// that fails, so that an icon is never built from copies that are missing or stale.
#include "mainwindow/Tools.h"
#include "platform/FileBytes.h"
#include "platform/Paths.h"
#include "platform/PictureData.h"
#include "tools/convert/ConvertCommands.h"
#include "tools/convert/ExportJobs.h"
#include "tools/convert/ExportTargets.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <map>

namespace {

using Commands = std::vector<Conversions::Command>;

// The format of the copies the icons are built from.
const QString tiff = QStringLiteral("tiff");

// TIFF copies of the source at these sizes, in this order, named by the size tags.
Commands tiffCopies(const ExportJobs::Place& place, std::initializer_list<int> sides, std::map<int, QString>& copies)
{
    Commands commands;
    for (const int side : sides) {
        const QString size = QString::number(side);
        copies[side] = place.path(OutputNames::outputName(place.source, u'_' + size, QStringLiteral(".tif")));
        commands.push_back(Conversions::sipsCommand(
            {QStringLiteral("-s"), QStringLiteral("format"), tiff, QStringLiteral("-z"), size, size},
            place.source, copies[side]));
    }
    return commands;
}

// Where an icon export writes: the work folder, and the icon file in it named by the
// tool's name field. None, with the file listed, when there is nowhere to write or the
// name would leave the work folder.
struct IconTarget {
    ExportJobs::Place place;
    QString icon;
};

std::optional<IconTarget> iconTarget(const Window1& w, const ToolRow& tool, const QLineEdit* field,
                                     const QString& extension, const QString& defaultName)
{
    const auto place = ExportJobs::place(w, tool);
    if (!place)
        return std::nullopt;
    const QString name = OutputNames::fieldName(field->text(), extension, defaultName);
    if (!OutputNames::isPlainName(name)) {
        Batch::fail(place->source, QStringLiteral("the icon name would place the icon outside its folder"));
        return std::nullopt;
    }
    return IconTarget{*place, place->path(name)};
}

// How many pages a TIFF file holds, by following the chain of its page directories:
// no decoding and no library in the app's process. 0 for a file that is no TIFF; more
// than MaxTiffPages for one that holds more. `failure` gets why the file could not be
// read, when it could not.
int tiffPageCount(const QString& path, QString& failure)
{
    platform::FileBytes file(path);
    const auto pages = platform::formats::tiffPageOffsets(file.reader(), file.size());
    failure = file.failure();
    return int(pages.size());
}

} // namespace

// Icon128: TIFF copies at 128, 48, 32 and 16 pixels, joined smallest first into
// "output.tif", which becomes the icon file.
void Window1::ExportButtonG1_Action()
{
    const ToolRow& tool = Tools::byLetter('G');
    const auto target = iconTarget(*this, tool, IconFieldG1, QStringLiteral(".icns"), QStringLiteral("MyIcon.icns"));
    if (!target)
        return;
    const ExportJobs::Place& place = target->place;
    std::map<int, QString> copies;
    Commands commands = tiffCopies(place, {128, 48, 32, 16}, copies);
    const QString joined = place.path(QStringLiteral("output.tif"));
    commands.push_back(Conversions::toolCommand(
        QStringLiteral("tiffutil"),
        {QStringLiteral("-cat"), copies[16], copies[32], copies[48], copies[128], QStringLiteral("-out"), joined},
        joined));
    commands.push_back(Conversions::toolCommand(QStringLiteral("tiff2icns"), {joined, target->icon}, target->icon));
    ExportJobs::run(*this, tool, place, commands, ExportTargets::estimate(*this, tool));
}

// Icon512: TIFF copies at 512 down to 16 pixels, built into the icon file by the icon
// builder of the resource folder.
void Window1::ExportButtonH1_Action()
{
    const ToolRow& tool = Tools::byLetter('H');
    const auto target = iconTarget(*this, tool, IconFieldH1, QStringLiteral(".icns"), QStringLiteral("MyIcon.icns"));
    if (!target)
        return;
    const ExportJobs::Place& place = target->place;
    // Without the builder no copy is worth making.
    const QString builder = QDir(platform::Paths::resourceFolder()).filePath(QStringLiteral("makeicns"));
    if (!QFileInfo(builder).isFile() || !QFileInfo(builder).isExecutable()) {
        Batch::fail(place.source, QStringLiteral("the icon builder makeicns is missing from %1")
                                       .arg(platform::Paths::resourceFolder()));
        return;
    }
    std::map<int, QString> copies;
    Commands commands = tiffCopies(place, {512, 256, 128, 48, 32, 16}, copies);
    QStringList arguments;
    for (const int side : {512, 256, 128, 48, 32, 16})
        arguments << u'-' + QString::number(side) << copies[side];
    arguments << QStringLiteral("-out") << target->icon;
    commands.push_back(Conversions::toolCommand(builder, arguments, target->icon));
    ExportJobs::run(*this, tool, place, commands, ExportTargets::estimate(*this, tool));
}

// FavIcon: a real 16 x 16 ICO file.
void Window1::ExportButtonK1_Action()
{
    const ToolRow& tool = Tools::byLetter('K');
    const auto target = iconTarget(*this, tool, IconFieldK1, QStringLiteral(".ico"), QStringLiteral("favicon.ico"));
    if (!target)
        return;
    const QStringList options{QStringLiteral("-s"), QStringLiteral("format"), QStringLiteral("ico"),
                              QStringLiteral("-z"), QStringLiteral("16"), QStringLiteral("16")};
    ExportJobs::run(*this, tool, target->place, {Conversions::sipsCommand(options, target->place.source, target->icon)},
                    ExportTargets::estimate(*this, tool));
}

// xTiff: every page of the TIFF file on a file of its own, "_" and the page's index
// after the base name, ".tif" always, in the folder the tool's field names.
void Window1::ExportButtonJ1_Action()
{
    const ToolRow& tool = Tools::byLetter('J');
    const QString folderName = FolderFieldJ1->text().trimmed();
    if (folderName.isEmpty()) {
        if (!MyPictFileJ.isEmpty())
            Batch::fail(MyPictFileJ, QStringLiteral("no folder name is given"));
        return;
    }
    const auto place = ExportJobs::place(*this, tool, folderName);
    if (!place)
        return;
    // A file that shows no page still gets page 0 asked for, so that tiffutil tells why.
    QString failure;
    const int pages = std::max(1, tiffPageCount(place->source, failure));
    if (!failure.isEmpty()) {
        Batch::fail(place->source, failure);
        return;
    }
    if (pages > int(platform::formats::MaxTiffPages)) {
        Batch::fail(place->source, QStringLiteral("more than %1 pages, the most xTiff extracts from one file")
                                       .arg(platform::formats::MaxTiffPages));
        return;
    }
    Commands commands;
    const QString base = OutputNames::baseName(place->source);
    for (int page = 0; page < pages; ++page) {
        const QString index = QString::number(page);
        const QString output = place->path(base + u'_' + index + QStringLiteral(".tif"));
        commands.push_back(Conversions::toolCommand(
            QStringLiteral("tiffutil"), {QStringLiteral("-extract"), index, place->source, QStringLiteral("-out"), output},
            output));
    }
    // Each page is extracted on its own: a damaged page does not cost the others. Its
    // first page's size stands for theirs.
    ExportJobs::run(*this, tool, *place, commands, ExportTargets::estimate(*this, tool), true);
}
