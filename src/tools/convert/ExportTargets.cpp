#include "tools/convert/ExportTargets.h"

#include "mainwindow/Tools.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

namespace ExportTargets {

QString claim(const Window1& w, const ToolRow& tool, const QLineEdit* suffixField, const QString& newExtension)
{
    const QString& file = w.*tool.fileInHand;
    if (file.isEmpty())
        return {};
    const QString source = QFileInfo(file).absoluteFilePath();
    const std::optional<QString> folder = destination(w.*tool.radios, w.*tool.destField, source);
    if (!folder)
        return {};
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
        Batch::fail(source, QStringLiteral("the folder's name is not UTF-8"));
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        Batch::fail(source, QStringLiteral("no destination folder is chosen"));
        return std::nullopt;
    }
    const QFileInfo info(folder);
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
    if (!OutputNames::isPlainName(name)) {
        Batch::fail(source, QStringLiteral("the name suffix would place the output outside its folder"));
        return {};
    }
    const QString output = QDir(OutputNames::realFolder(folder)).filePath(name);
    if (!Batch::claimOutput(source, output))
        return {};
    return output;
}

std::optional<DrawnFormat> drawnFormat(int index)
{
    using F = platform::ExportFormat;
    static const DrawnFormat rows[] = {
        {QStringLiteral("BMP"), F::Bmp, QStringLiteral(".bmp")},  {QStringLiteral("JPEG"), F::Jpeg, QStringLiteral(".jpeg")},
        {QStringLiteral("PNG"), F::Png, QStringLiteral(".png")},  {QStringLiteral("PSD"), F::Psd, QStringLiteral(".psd")},
        {QStringLiteral("SGI"), F::Sgi, QStringLiteral(".sgi")},  {QStringLiteral("TGA"), F::Tga, QStringLiteral(".tga")},
    };
    if (index < 1 || index > int(std::size(rows)))
        return std::nullopt;
    return rows[index - 1];
}

qint64 memoryFor(const Window1& w, const QString& source, const QString& format, QSize resample, int degrees)
{
    const bool inHand = QFileInfo(w.p.path()).absoluteFilePath() == source;
    return Jobs::jobMemory(inHand ? w.p.size() : QSize(), format, resample, degrees);
}

std::function<void()> completes(Window1& w, const ToolRow& tool)
{
    return [window = QPointer<Window1>(&w), flag = tool.complete] {
        if (window)
            window->*flag = true;
    };
}

} // namespace ExportTargets
