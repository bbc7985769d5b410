/*
 * Derives the names and folders an export writes to from a source path and a tool's options. The
 * extension rule of GetExtension, with hasExtension refusing "" and "0", decides both baseName and
 * outputName, so every output name is built the same way. The destination comes from the first
 * checked of three radio buttons. The remaining helpers check a name or path before it is written
 * to, or format it for display.
 */
#include "tools/convert/OutputNames.h"

#include "platform/CommandRunner.h"
#include "platform/DroppedFiles.h"
#include "platform/Paths.h"
#include "platform/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

namespace OutputNames {

namespace {

// On this platform a file's display name is its name.
QString nameOf(const QString& file)
{
    return QFileInfo(file).fileName();
}

} // namespace

QString GetExtension(const QString& file)
{
    if (file.isEmpty())
        return {};
    const QString name = nameOf(file);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool hasExtension(const QString& extension)
{
    return !extension.isEmpty() && extension != QLatin1String("0");
}

QString baseName(const QString& file)
{
    const QString name = nameOf(file);
    const QString extension = GetExtension(file);
    if (!hasExtension(extension))
        return name;
    // The extra 1 drops the dot: "photo.png" is 9 long and its extension 3, so left(5) gives
    // "photo".
    return name.left(name.size() - extension.size() - 1);
}

QString outputName(const QString& file, const QString& tail, const QString& newExtension)
{
    // A name such as "photo." yields no extension, so it keeps its whole name with the dot, and
    // the new extension is dropped.
    if (!hasExtension(GetExtension(file)))
        return nameOf(file) + tail;
    return baseName(file) + tail + newExtension;
}

QString tail(const QString& suffixText)
{
    return suffixText.trimmed();
}

QString workFolderName(const QString& file, const QString& folderSuffix)
{
    return baseName(file) + folderSuffix;
}

QString fieldName(const QString& fieldText, const QString& extension, const QString& defaultName)
{
    if (fieldText.trimmed().isEmpty())
        return defaultName;
    return (fieldText + extension).trimmed();
}

QString destinationFolder(const std::array<QRadioButton*, 3>& choice, const QString& elseFolder,
                          const QString& file)
{
    // A null button counts as unchecked, and the first checked button in index order wins.
    const auto selected = [&choice](int i) { return choice[i] && choice[i]->isChecked(); };
    if (selected(0))
        return platform::Paths::desktop();
    if (selected(1))
        return platform::DroppedFiles::folderOf(file).value_or(QString());
    if (selected(2))
        return elseFolder;
    return {};
}

QString realFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a folder comes back as
    // given.
    return real.isEmpty() ? folder : real;
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool isSameFile(const QString& output, const QString& source)
{
    if (output.isEmpty() || source.isEmpty())
        return false;
    const QFileInfo out(output), in(source);
    // The cleaned absolute paths are compared first, without touching the disk. platform::sameFile
    // then catches hard links, using the file system's local byte encoding of both names.
    if (QDir::cleanPath(out.absoluteFilePath()) == QDir::cleanPath(in.absoluteFilePath()))
        return true;
    return platform::sameFile(QFile::encodeName(output).toStdString(), QFile::encodeName(source).toStdString());
}

QString shellEscaped(const QString& path)
{
    // The command runner quotes every word of its display text this way; a command with
    // no arguments is the one word alone.
    return platform::commandLineText(path, {});
}

} // namespace OutputNames
