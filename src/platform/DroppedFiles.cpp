#include "platform/DroppedFiles.h"
#include "platform/RunNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The names in the open folder.
QList<QByteArray> namesIn(int folder)
{
    QList<QByteArray> names;
    // Read through a copy of the descriptor: closedir closes the one it reads.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    ::closedir(dir);
    return names;
}

// The folder `name` in `parent`, opened; -1 when it is a link or not this user's.
int openOwnFolder(int parent, const char* name)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (folder >= 0 && (::fstat(folder, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(folder);
        return -1;
    }
    return folder;
}

// Removes the links in the open folder, never following them, and its folders of this
// user emptied the same way, `depth` levels down. Anything else stays, and so does the
// folder that holds it.
void empty(int folder, int depth)
{
    for (const QByteArray& name : namesIn(folder)) {
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            ::unlinkat(folder, name.constData(), 0);
        } else if (S_ISDIR(st.st_mode) && depth > 0) {
            const int inner = openOwnFolder(folder, name.constData());
            if (inner < 0)
                continue;
            empty(inner, depth - 1);
            ::close(inner);
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        }
    }
}

// tessarin-<host>-<process>-XXXXXX, as mkdtemp fills it in.
const RunNames& runNames()
{
    static const RunNames names(QStringLiteral("tessarin"), QStringLiteral("[A-Za-z0-9]{6}"));
    return names;
}

struct Link {
    QByteArray place;   // its numbered folder
    QByteArray name;
    QString path;
};

// The links of this run, each in a numbered folder of its own (two files may give one
// replaced name), in a folder only the user can enter. The folder is known by what it
// is, not by its name: a cleaner of old temporary files may take it away, and another
// user put a folder or link of their own at that name, which is never used. They go when
// the app ends; the files they point at are never touched.
//
// A link is read, by the app and by its tools (which are its children), through the
// app's own descriptor of the folder, /proc/<app>/fd/<folder>/<place>/<name>: a path no
// one else can make lead elsewhere. The descriptor keeps one number for the whole run
// and is never closed before its end, so such a path reaches a folder of this run or
// nothing; places are numbered on from folder to folder, so an old path never reaches a
// newer link.
struct Links {
    int folder = -1;
    QByteArray where;   // its name in the temporary folder, by which it is removed at the end
    QByteArray reach;   // the app's path to it through its descriptor
    QHash<QByteArray, Link> byTarget;                // the file's path on disk -> its link
    QHash<QString, std::optional<QString>> folders;  // link -> the file's real folder
    QHash<QString, QString> unreached;                // a path given out without a link -> why
    bool procMissing = false;                         // the last folder made failed for it
    int made = 0;

    void remove()
    {
        const bool named = intact();
        emptyOut();
        if (named)
            ::rmdir(where.constData());
        if (folder >= 0)
            ::close(folder);
        folder = -1;
    }

    // The open folder is one only the user can enter, still linked; `own` is what it is.
    static bool isPrivate(int open, struct stat& own)
    {
        return open >= 0 && ::fstat(open, &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == ::geteuid()
            && (own.st_mode & 07777) == 0700 && own.st_nlink > 0;
    }

    // Still the folder this run made, only the user's, and still the one its name names.
    bool intact() const
    {
        struct stat own {}, named {};
        return isPrivate(folder, own) && ::lstat(where.constData(), &named) == 0 && S_ISDIR(named.st_mode)
            && named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    }

    // Empties the folder of the links it holds, wherever it is now. The links' real
    // folders are kept: a link given out before still has its outputs beside its file.
    void emptyOut()
    {
        struct stat own {};
        if (folder >= 0 && ::fstat(folder, &own) == 0 && own.st_uid == ::geteuid())
            empty(folder, 1);
        byTarget.clear();
    }

    // A fresh folder in place of the last one, at the same descriptor number, named for
    // this computer and process so that the next start can tell it from a running one's
    // when this run leaves it.
    bool make()
    {
        procMissing = false;
        QByteArray name = QFile::encodeName(QDir(QDir::tempPath()).filePath(runNames().make(QStringLiteral("XXXXXX"))));
        if (!::mkdtemp(name.data()))
            return false;
        const int fresh = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a folder of ours ever takes the number that paths given out before lead through.
        struct stat own {};
        if (!isPrivate(fresh, own)) {
            if (fresh >= 0)
                ::close(fresh);
            return false;
        }
        if (folder < 0) {
            folder = fresh;
            reach = "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(folder);
        } else {
            const bool moved = ::dup3(fresh, folder, O_CLOEXEC) == folder;
            ::close(fresh);
            if (!moved)
                return false;
        }
        where = name;
        if (!intact())
            return false;
        struct stat reached {};
        if (::stat(reach.constData(), &reached) == 0 && reached.st_dev == own.st_dev && reached.st_ino == own.st_ino)
            return true;
        // Without /proc nothing could be read through it.
        ::rmdir(where.constData());
        procMissing = true;
        return false;
    }

    // The link still points at `target`, from a folder of this user.
    bool pointsAt(const Link& link, const QByteArray& target) const
    {
        const int place = openOwnFolder(folder, link.place.constData());
        if (place < 0)
            return false;
        QByteArray read(target.size() + 1, '\0');
        const ssize_t size = ::readlinkat(place, link.name.constData(), read.data(), size_t(read.size()));
        ::close(place);
        return size == target.size() && read.startsWith(target);
    }
};

Links& links()
{
    // Never destroyed: work still running at exit() may reach a link. Removed at every end
    // of the process, also one at once, without its static objects' ends.
    static Links* const all = [] {
        auto* made = new Links;
        std::at_quick_exit([] { links().remove(); });
        std::atexit([] { links().remove(); });
        return made;
    }();
    return *all;
}

QString linkTo(const QByteArray& target)
{
    Links& all = links();
    if (!all.intact()) {
        all.emptyOut();
        if (!all.make())
            return {};
    }
    if (const auto it = all.byTarget.constFind(target); it != all.byTarget.cend() && all.pointsAt(*it, target))
        return it->path;
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray name = QFile::encodeName(linkName(target.mid(slash + 1)));
    const QByteArray place = QByteArray::number(++all.made);
    if (::mkdirat(all.folder, place.constData(), 0700) != 0)
        return {};
    const int inner = openOwnFolder(all.folder, place.constData());
    const bool linked = inner >= 0 && ::symlinkat(target.constData(), inner, name.constData()) == 0;
    if (inner >= 0)
        ::close(inner);
    if (!linked) {
        ::unlinkat(all.folder, place.constData(), AT_REMOVEDIR);
        return {};
    }
    const QString link = QFile::decodeName(all.reach + '/' + place + '/' + name);
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArrayLiteral("/");
    all.byTarget.insert(target, Link{place, name, link});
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
    Links& all = links();
    if (isUtf8(onDisk) || !onDisk.startsWith('/') || onDisk.contains('\0')) {
        all.unreached.remove(local);
        return local;
    }
    const QString link = linkTo(onDisk);
    if (!link.isEmpty())
        return link;
    // `local` names no file, or another one whose name is this one as Qt reads it.
    all.unreached.insert(local, all.procMissing
                                    ? QStringLiteral("its name is not UTF-8, which needs /proc, missing here")
                                    : QStringLiteral("its name is not UTF-8, and no link to it could be made"));
    return local;
}

std::optional<QString> folderOf(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const Links& all = links();
    if (const auto it = all.folders.constFind(absolute); it != all.folders.cend())
        return *it;
    return QFileInfo(absolute).absolutePath();
}

QString whyUnreached(const QString& path)
{
    const Links& all = links();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const auto it = all.unreached.constFind(absolute); it != all.unreached.cend())
        return *it;
    struct stat st {};
    if (all.folders.contains(absolute) && ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return QStringLiteral("the link Tessarin read it by was taken from the temporary folder: drop it again");
    return {};
}

void removeGoneRuns()
{
    const int temp = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0)
        return;
    for (const QByteArray& name : namesIn(temp)) {
        if (!runNames().leftByGoneRun(QString::fromLatin1(name)))
            continue;
        const int left = openOwnFolder(temp, name.constData());
        if (left < 0)
            continue;
        empty(left, 1);
        ::close(left);
        ::unlinkat(temp, name.constData(), AT_REMOVEDIR);
    }
    ::close(temp);
}

} // namespace platform::DroppedFiles
