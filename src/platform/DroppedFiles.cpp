#include "platform/DroppedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <climits>
#include <memory>

#include <unistd.h>

namespace platform::DroppedFiles {

namespace {

bool isUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The file's name with each byte that is not UTF-8 replaced. A replaced byte takes three,
// so a long name is cut short before its extension to stay a name the system takes.
QString linkName(const QByteArray& onDisk)
{
    QString name = QString::fromUtf8(onDisk);
    while (QFile::encodeName(name).size() > NAME_MAX) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const qsizetype end = dot > 0 ? dot : name.size();
        // Never half of a character that takes two UTF-16 units.
        const qsizetype units = end >= 2 && name.at(end - 1).isLowSurrogate() ? 2 : 1;
        name.remove(end - units, units);
    }
    return name;
}

// The links of this run, each in a numbered folder of its own (two files may give one
// replaced name), in a folder only the user can enter. They go when the app ends; the
// files they point at are never touched.
struct Links {
    std::unique_ptr<QTemporaryDir> folder;
    QHash<QByteArray, QString> byTarget;             // the file's path on disk -> its link
    QHash<QString, std::optional<QString>> folders;  // link -> the file's real folder
    int made = 0;

    ~Links()
    {
        if (!folder)
            return;
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            const QByteArray link = QFile::encodeName(it.key());
            ::unlink(link.constData());
            ::rmdir(QFile::encodeName(QFileInfo(it.key()).path()).constData());
        }
        folder->setAutoRemove(false);
        ::rmdir(QFile::encodeName(folder->path()).constData());
    }
};

Links& links()
{
    static Links all;
    return all;
}

QString linkTo(const QByteArray& target)
{
    Links& all = links();
    // A link or folder cleared away meanwhile (a cleaner of old temporary files) is made
    // again.
    if (const auto it = all.byTarget.constFind(target); it != all.byTarget.cend() && QFileInfo(*it).isSymLink())
        return *it;
    if (all.folder && !QFileInfo(all.folder->path()).isDir()) {
        all.folder->setAutoRemove(false);
        all.folder.reset();
    }
    if (!all.folder) {
        all.folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("tessarin-XXXXXX")));
        if (!all.folder->isValid()) {
            all.folder.reset();
            return {};
        }
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QString name = linkName(target.mid(slash + 1));
    const QString place = all.folder->filePath(QString::number(++all.made));
    const QString link = QDir(place).filePath(name);
    if (!QDir().mkdir(place) || ::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) {
        QDir().rmdir(place);
        return {};
    }
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArrayLiteral("/");
    all.byTarget.insert(target, link);
    all.folders.insert(link, isUtf8(folder) ? std::optional(QString::fromUtf8(folder)) : std::nullopt);
    return link;
}

} // namespace

QString path(const QUrl& url)
{
    const QString local = url.toLocalFile();
    if (local.isEmpty() || !url.host().isEmpty())
        return local;
    const QByteArray onDisk = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would cut the link's target short: such a path names no file anyway.
    if (isUtf8(onDisk) || !onDisk.startsWith('/') || onDisk.contains('\0'))
        return local;
    const QString link = linkTo(onDisk);
    return link.isEmpty() ? local : link;
}

std::optional<QString> folderOf(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const Links& all = links();
    if (const auto it = all.folders.constFind(absolute); it != all.folders.cend())
        return *it;
    return QFileInfo(absolute).absolutePath();
}

} // namespace platform::DroppedFiles
