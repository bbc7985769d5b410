/*
 * Settles where a one-file export writes and what its job may hold. claim() makes the tool's file
 * in hand absolute, asks destination() for the folder, then lets claimIn() build the name and
 * register it with Batch::claimOutput. A step that fails lists the file in the batch with its
 * reason and yields nothing, so a caller queues a job only for a non-empty output. estimate()
 * reads the tool's current menus and fields into a format, a resample size and an angle for
 * Jobs::jobMemory. completes() gives the job the callback that raises the tool's flag.
 */
#include "tools/convert/ExportTargets.h"

#include "mainwindow/Tools.h"
#include "mainwindow/Window1.h"
#include "tools/convert/ConvertCommands.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"
#include "tools/panels/OptionRules.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

namespace ExportTargets {

QString claim(const Window1& w, const ToolRow& tool, const QLineEdit* suffixField, const QString& newExtension)
{
    // The tool row names Window1 members through pointers to members, so one function serves every
    // tool.
    const QString& file = w.*tool.fileInHand;
    if (file.isEmpty())
        return {};
    const QString source = QFileInfo(file).absoluteFilePath();
    const std::optional<QString> folder = destination(w.*tool.radios, w.*tool.destField, source);
    if (!folder)
        return {};
    // suffixField is dereferenced, so it must not be null.
    return claimIn(source, *folder, suffixField->text(), newExtension);
}

std::optional<QString> destination(const std::array<QRadioButton*, 3>& radios, const QLineEdit* field,
                                   const QString& source)
{
    // With "Else" only the folder the field shows: never the Desktop a load put in place
    // of a stored folder that was missing.
    const QString folder = OutputNames::destinationFolder(radios, field->text(), source);
    // "Same as file" gives no folder only when Qt cannot name the one that holds the file.
    if (folder.isEmpty() && radios[1] && radios[1]->isChecked()) {
        // Checked before the general empty case so that "Same as file" reports its own reason.
        Batch::fail(source, QStringLiteral("the folder's name is not UTF-8"));
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        Batch::fail(source, QStringLiteral("no destination folder is chosen"));
        return std::nullopt;
    }
    const QFileInfo info(folder);
    // A relative path typed for "Else" fails here, even if a folder of that name lies under the
    // working directory.
    if (!info.isAbsolute() || !info.isDir()) {
        Batch::fail(source, QStringLiteral("the destination folder does not exist"));
        return std::nullopt;
    }
    return info.absoluteFilePath();
}

QString claimIn(const QString& source, const QString& folder, const QString& suffixText,
                const QString& newExtension)
{
    const QString name = OutputNames::outputName(source, OutputNames::tail(suffixText), newExtension);
    // The name is judged before anything is claimed, so a suffix that would leave the folder
    // claims no output.
    if (!OutputNames::isPlainName(name)) {
        Batch::fail(source, QStringLiteral("the name suffix would place the output outside its folder"));
        return {};
    }
    const QString output = QDir(OutputNames::realFolder(folder)).filePath(name);
    // Batch::claimOutput does the refusing; here an empty result only stops the export.
    if (!Batch::claimOutput(source, output))
        return {};
    return output;
}

std::optional<DrawnFormat> drawnFormat(int index)
{
    using F = platform::ExportFormat;
    // JPEG's extension here is ".jpeg", unlike the ".jpg" of Conversions::formatRow.
    static const DrawnFormat rows[] = {
        {QStringLiteral("BMP"), F::Bmp, QStringLiteral(".bmp")},  {QStringLiteral("JPEG"), F::Jpeg, QStringLiteral(".jpeg")},
        {QStringLiteral("PNG"), F::Png, QStringLiteral(".png")},  {QStringLiteral("PSD"), F::Psd, QStringLiteral(".psd")},
        {QStringLiteral("SGI"), F::Sgi, QStringLiteral(".sgi")},  {QStringLiteral("TGA"), F::Tga, QStringLiteral(".tga")},
    };
    // Index 2 gives rows[1], JPEG; 0 and 7 give none.
    if (index < 1 || index > int(std::size(rows)))
        return std::nullopt;
    return rows[index - 1];
}

qint64 estimate(const Window1& w, const ToolRow& tool)
{
    const auto formatWord = [](const QComboBox* menu) {
        const auto row = Conversions::formatRow(menu->currentIndex());
        return row ? row->word : QString();
    };
    const auto typedSize = [](const QLineEdit* width, const QLineEdit* height) {
        const QString x = width->text().trimmed(), y = height->text().trimmed();
        // If either field is not a valid size, QSize() means no resample is counted.
        return OptionRules::isSizeText(x) && OptionRules::isSizeText(y) ? QSize(x.toInt(), y.toInt()) : QSize();
    };
    QString format;
    QSize resample;
    int degrees = 0;
    switch (tool.letter) {
    case 'A': format = formatWord(w.PopupMenuA1); break;
    case 'B': format = formatWord(w.PopupMenuB1); resample = typedSize(w.SizeFieldB1, w.SizeFieldB2); break;
    case 'C': {
        format = formatWord(w.PopupMenuC1);
        const QString angle = w.RotateFieldC1->text().trimmed();
        // An invalid angle counts as no turn.
        degrees = OptionRules::isAngleText(angle) ? angle.toInt() : 0;
        break;
    }
    case 'D': format = QStringLiteral("jpeg"); break;
    case 'E': {
        const auto row = drawnFormat(w.PopupMenuE1->currentIndex());
        // The lower-cased menu item, such as "jpeg", stands for the format word the sips rows use.
        format = row ? row->item.toLower() : QString();
        resample = typedSize(w.SizeFieldE1, w.SizeFieldE2);
        break;
    }
    case 'F': format = formatWord(w.PopupMenuF1); resample = QSize(256, 256); break;
    case 'G': format = QStringLiteral("tiff"); resample = QSize(128, 128); break;
    case 'H': format = QStringLiteral("tiff"); resample = QSize(512, 512); break;
    case 'K': format = QStringLiteral("ico"); resample = QSize(16, 16); break;
    // Covers J and any letter not listed above.
    default: format = QStringLiteral("tiff"); break;   // J: xTiff's pages
    }
    // The size is known only when the tool's file in hand is the picture loaded in w.p; any other
    // file passes QSize().
    const bool inHand = QFileInfo(w.p.path()).absoluteFilePath() == QFileInfo(w.*tool.fileInHand).absoluteFilePath();
    return Jobs::jobMemory(inHand ? w.p.size() : QSize(), format, resample, degrees);
}

std::function<void()> completes(Window1& w, const ToolRow& tool)
{
    // The QPointer makes a job that ends after the window is gone do nothing; flag points to the
    // tool's bool member of Window1.
    return [window = QPointer<Window1>(&w), flag = tool.complete] {
        if (window)
            window->*flag = true;
    };
}

} // namespace ExportTargets
