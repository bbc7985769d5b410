#include "settings/SettingsTable.h"

#include "app/App.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/FileModes.h"
#include "platform/RunNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsTable {

QString createStatement()
{
    QString sql = QStringLiteral("create table Settingz (ID Integer NOT NULL PRIMARY KEY, dName Text");
    for (const QString& column : valueColumns())
        sql += QLatin1Char(',') + column + QStringLiteral(" Text");
    return sql + QLatin1Char(')');
}

QString rowName(int position)
{
    return QStringLiteral("Set") + QChar(u'A' + position);
}

const QStringList& valueColumns()
{
    static const QStringList columns = [] {
        QStringList list;
        for (int i = 1; i <= kValueCount; ++i)
            list << QStringLiteral("dSet%1").arg(i, 2, 10, QLatin1Char('0'));
        return list;
    }();
    return columns;
}

} // namespace SettingsTable

namespace {

// Builds the whole database in a file of its own, in one transaction, so that a failure
// leaves nothing behind and a success appears at once under the final name.
bool buildDatabase(const QString& path, const QString& key)
{
    platform::Database db;
    db.setEncryptionKey(key);
    db.setDatabaseFile(path);
    db.setAutoCommit(true);
    if (!db.create() || !db.begin() || !db.execute(SettingsTable::createStatement()))
        return false;

    const QString insert = QStringLiteral("INSERT INTO Settingz (dName,%1) VALUES (?%2)")
                               .arg(SettingsTable::valueColumns().join(QLatin1Char(',')),
                                    QStringLiteral(",?").repeated(SettingsTable::kValueCount));
    for (int row = 0; row < SettingsTable::kRowCount; ++row) {
        QVariantList values{SettingsTable::rowName(row)};
        for (int i = 0; i < SettingsTable::kValueCount; ++i)
            values << QStringLiteral("");   // empty text, not NULL
        if (!db.execute(insert, values)) {
            db.rollback();
            return false;
        }
        QCoreApplication::processEvents();
    }
    if (!db.commit()) {
        db.rollback();
        return false;
    }
    db.close();
    return true;
}

// A name in the data folder that no other instance builds under, on this host or another
// that shares the folder: "<file>.new-<host>-<process>-<8 hex digits>" (see RunNames).
QString buildingName(const QString& file)
{
    const QString random = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return platform::RunNames::make(file + QStringLiteral(".new"), platform::RunNames::hostInName(),
                                    QCoreApplication::applicationPid(), random);
}

// A folder of this process's own (0700) in the temporary folder, named as a build in the
// data folder is, to build `name` in where the data folder's file system fails the build;
// "" when none can be made.
QString privateBuildFolder(const QString& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString folder = buildingName(QDir(QDir::tempPath()).filePath(name));
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Removes a build folder made by privateBuildFolder: the database `name` and its journals
// in it, then the folder, and only if this user owns it.
void removeBuildFolder(const QString& folder, const QString& name)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            ::unlinkat(fd, QFile::encodeName(name + QLatin1String(suffix)).constData(), 0);
        ::rmdir(path.constData());
    }
    ::close(fd);
}

// SQLCipher's page size. A copy writes the database's first page last (see copyInto).
constexpr qint64 kFirstPage = 1024;

// What is at the database's name after putInPlace: nothing usable, a database this
// instance made (it may remove it), or one that stays whoever filled it.
enum class Placed { No, Made, Kept };

// link() where the file system has no hard links (exFAT, vfat, some network mounts), or
// the build is on another one (see privateBuildFolder).
bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
}

// renameat2() with a flag the file system does not take, or from another file system.
bool noRenameFlags(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// flock() that waits: the wait for a start that copies its database into the file.
bool lock(int fd, int how)
{
    int locked;
    while ((locked = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return locked == 0;
}

// Whether the regular file open at `fd` is still the one at `path`, described in `held`.
bool stillAtName(int fd, const QByteArray& path, struct stat& held)
{
    struct stat named {};
    return ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(path.constData(), &named) == 0
        && sameFile(held, named);
}

// The regular file at the database's name, opened with `flags`, locked with `how` and
// still at the name, or -1. Only the holder of the exclusive lock changes what the name
// holds, so the name is looked at again once the lock is had: what a start waited for
// may have given way meanwhile.
int lockedAtName(const QByteArray& to, int flags, int how, struct stat& held)
{
    for (int look = 0; look < 4; ++look) {
        struct stat st {};
        if (::lstat(to.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return -1;
        const int fd = ::open(to.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (lock(fd, how) && stillAtName(fd, to, held))
            return fd;
        ::close(fd);
    }
    return -1;
}

// A copy that never ended: bytes past the first page, and that page never written. Every
// SQLite file starts with its header text and every SQLCipher file with its random salt,
// so no database is ever taken for one.
bool isUnfinishedCopy(int fd, const struct stat& held)
{
    if (held.st_size <= kFirstPage)
        return false;
    char first[kFirstPage];
    return ::pread(fd, first, sizeof first, 0) == ssize_t(sizeof first)
        && std::all_of(std::begin(first), std::end(first), [](char c) { return c == 0; });
}

bool writeAt(int fd, const QByteArray& bytes, qint64 offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes the built database into the empty file open at `fd`, owner-only and synced. Its
// first page goes last, once the rest is on the disk: a copy cut short (the start killed,
// the computer down) is known by that page missing, and removed by the next start.
bool copyInto(int fd, const QString& built)
{
    QFile source(built);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    if (bytes.size() <= kFirstPage || source.error() != QFileDevice::NoError || !platform::makeOwnerOnly(fd)
        || !writeAt(fd, bytes.mid(kFirstPage), kFirstPage) || ::fsync(fd) != 0)
        return false;
    // Through an open of its own, never by name: fusefat loses a write to a file's first
    // cluster made through the descriptor that wrote past it.
    const int again = ::open(("/proc/self/fd/" + QByteArray::number(fd)).constData(), O_WRONLY | O_CLOEXEC);
    const int first = again >= 0 ? again : fd;
    const bool written = writeAt(first, bytes.left(kFirstPage), 0) && ::fsync(first) == 0;
    if (again >= 0)
        ::close(again);
    return written;
}

// The file at the name, which this instance made empty (`ours`) or found there, is open
// at `fd`, exclusively locked (`held` describes it): a database in it stays and is the one
// to connect to. An empty one found there is swapped with the build where the file system
// can; else the build is copied into the empty file. A failed copy leaves things as
// found: the file this instance made goes, a file it found is emptied again.
Placed settleAtName(const QString& built, const QByteArray& from, const QByteArray& to, int fd,
                    const struct stat& held, bool ours)
{
    Placed placed = Placed::Kept;
    if (held.st_size > 0) {
        // Filled under the lock: never replaced.
    } else if (!ours && ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // Swapped, not renamed over, so that a database that took the empty file's place
        // an instant ago is seen and put back.
        struct stat swapped {};
        placed = Placed::Made;
        if (::lstat(from.constData(), &swapped) == 0 && swapped.st_size > 0
            && ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
            placed = Placed::Kept;
    } else if (!ours && !noRenameFlags(errno)) {
        placed = Placed::No;
    } else if (copyInto(fd, built)) {
        placed = ours ? Placed::Made : Placed::Kept;
    } else {
        if (ours)
            ::unlink(to.constData());
        else
            ::ftruncate(fd, 0);
        placed = Placed::No;
    }
    ::close(fd);
    return placed;
}

// What another start put at the name meanwhile, settled once no start copies into it.
Placed settleFound(const QString& built, const QByteArray& from, const QByteArray& to)
{
    struct stat held {};
    const int fd = lockedAtName(to, O_RDWR, LOCK_EX, held);
    return fd < 0 ? Placed::No : settleAtName(built, from, to, fd, held, false);
}

// Puts the database built at `built` at `file` without ever replacing a database that
// another instance put there meanwhile: that one stays, and is the one to connect to.
// Only an empty file left at the name is replaced or filled. Where the file system has
// neither hard links nor renameat2's flags, the database is copied into a file made at
// the name, locked from the moment it is made until it is whole.
Placed putInPlace(const QString& built, const QString& file)
{
    const QByteArray from = QFile::encodeName(built), to = QFile::encodeName(file);
    if (::link(from.constData(), to.constData()) == 0)
        return Placed::Made;
    if (errno == EEXIST)
        return settleFound(built, from, to);
    if (!noHardLinks(errno))
        return Placed::No;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Made;
    if (errno == EEXIST)
        return settleFound(built, from, to);
    if (!noRenameFlags(errno))
        return Placed::No;
    const int fd = ::open(to.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? settleFound(built, from, to) : Placed::No;
    // A start that reaches the file before this lock finds it empty, and builds its own.
    struct stat held {};
    if (lock(fd, LOCK_EX) && stillAtName(fd, to, held))
        return settleAtName(built, from, to, fd, held, true);
    ::close(fd);
    return settleFound(built, from, to);
}

} // namespace

void App::removeGoneBuilds() const
{
    // Builds are named as buildingName makes them, files with their journals in the data
    // folder, folders in the temporary folder.
    const QString prefix = AppFolder + QStringLiteral(".new");
    static const platform::RunNames files(prefix, QStringLiteral("[0-9a-f]{8}(?:-journal|-wal|-shm)?"));
    static const platform::RunNames folders(prefix, QStringLiteral("[0-9a-f]{8}"));
    const QStringList names{prefix + QStringLiteral("-*")};
    const QDir folder(dFdr), temp(QDir::tempPath());
    for (const QString& name : folder.entryList(names, QDir::Files | QDir::Hidden))
        if (files.leftByGoneRun(name))
            QFile::remove(folder.filePath(name));
    for (const QString& name : temp.entryList(names, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        if (folders.leftByGoneRun(name))
            removeBuildFolder(temp.filePath(name), AppFolder);
}

int App::holdPlacedDatabase() const
{
    const QByteArray name = QFile::encodeName(QDir(dFdr).filePath(AppFolder));
    for (int look = 0; look < 4; ++look) {
        struct stat held {};
        const int fd = lockedAtName(name, O_RDONLY, LOCK_SH, held);
        if (fd < 0 || !isUnfinishedCopy(fd, held))
            return fd;
        ::close(fd);
        // Removed under the exclusive lock, and only if it is still what was found.
        const int unfinished = lockedAtName(name, O_RDONLY, LOCK_EX, held);
        if (unfinished >= 0 && isUnfinishedCopy(unfinished, held))
            ::unlink(name.constData());
        if (unfinished >= 0)
            ::close(unfinished);
    }
    return -1;
}

void App::CreateDatabaseFile2()
{
    const QString key = platform::Config::databaseKey();
    const QString file = QDir(dFdr).filePath(AppFolder);
    myDB2->setEncryptionKey(key);
    myDB2->setDatabaseFile(file);
    myDB2->setAutoCommit(true);

    // Two first starts at once each build their own, and the first put in place wins.
    const QString building = buildingName(file);
    bool built = !key.isEmpty() && buildDatabase(building, key);
    QString from = building, buildFolder;
    if (!built && !key.isEmpty()) {
        // Some file systems fail the build where a copy of a database works: fusefat
        // reads zeros back from a file just written until it is reopened. There, the
        // build is made in a folder of this process's own and copied into place.
        QFile::remove(building);
        buildFolder = privateBuildFolder(AppFolder);
        from = QDir(buildFolder).filePath(AppFolder);
        built = !buildFolder.isEmpty() && buildDatabase(from, key);
    }
    const Placed placed = built ? putInPlace(from, file) : Placed::No;
    QFile::remove(building);
    if (!buildFolder.isEmpty())
        removeBuildFolder(buildFolder, AppFolder);
    const bool made = placed != Placed::No && myDB2->connect();
    if (!made) {
        // Only what this instance made goes: never another instance's database.
        if (placed == Placed::Made && !myDB2->isOpen())
            QFile::remove(file);
        platform::Dialogs::instance().messageBox(
            QStringLiteral("Database Error\n\nThere was an error when creating a database."));
        quit(1);
    }
}

void App::DisplayDatabaseError2(bool rollback)
{
    platform::Dialogs::instance().messageBox(QStringLiteral("Database Error: %1\n\n%2")
                                                 .arg(QString::number(myDB2->errorCode()),
                                                      myDB2->errorMessage()));
    if (rollback)
        myDB2->rollback();
}
