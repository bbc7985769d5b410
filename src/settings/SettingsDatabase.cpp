#include "settings/SettingsTable.h"

#include "app/App.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>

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

// A name in the data folder that no other instance builds under.
QString buildingName(const QString& file)
{
    return file + QStringLiteral(".new-%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// What is at the database's name after putInPlace: nothing usable, a database this
// instance made (it may remove it), or one that stays whoever filled it.
enum class Placed { No, Made, Kept };

// link() where the file system has no hard links (exFAT, vfat, some network mounts).
bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// renameat2() with a flag the file system does not take.
bool noRenameFlags(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The regular file at `path` opened with `flags` and locked with `lock` (flock), or -1.
// The wait for the lock is the wait for a start that copies its database into it.
int openLocked(const QByteArray& path, int flags, int lock)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int locked;
    while ((locked = ::flock(fd, lock)) != 0 && errno == EINTR) {
    }
    if (locked != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file at the database's name, locked exclusively and still at the name, or -1.
// Only the holder of that lock changes what the name holds, so the name is looked at
// again once the lock is had: what a start waited for may have given way meanwhile.
int lockedAtName(const QByteArray& to, struct stat& held)
{
    for (int look = 0; look < 4; ++look) {
        const int fd = openLocked(to, O_RDWR, LOCK_EX);
        struct stat named {};
        if (fd < 0)
            return -1;
        if (::fstat(fd, &held) == 0 && ::lstat(to.constData(), &named) == 0 && sameFile(held, named))
            return fd;
        ::close(fd);
    }
    return -1;
}

// Writes the built database into the empty file open at `fd`, owner-only and synced.
bool copyInto(int fd, const QString& built)
{
    QFile source(built), target;
    if (!source.open(QIODevice::ReadOnly)
        || !target.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return false;
    const QByteArray bytes = source.readAll();
    return !bytes.isEmpty() && source.error() == QFileDevice::NoError && target.write(bytes) == bytes.size()
        && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::fsync(fd) == 0;
}

// The file at the name, which this instance made empty (`made`) or found there, is
// locked: a database in it stays and is the one to connect to. An empty one found there
// is swapped with the build where the file system can; else the build is copied into
// the empty file. A failed copy leaves things as found: the file this instance made
// goes, a file it found is emptied again.
Placed settleAtName(const QString& built, const QByteArray& from, const QByteArray& to,
                    const struct stat* made)
{
    struct stat held {};
    const int fd = lockedAtName(to, held);
    if (fd < 0)
        return Placed::No;
    const bool ours = made && sameFile(held, *made);
    Placed placed = Placed::Kept;
    if (held.st_size > 0) {
        // Filled under the lock, whole: never replaced.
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

// Puts the database built at `built` at `file` without ever replacing a database that
// another instance put there meanwhile: that one stays, and is the one to connect to.
// Only an empty file left at the name is replaced or filled. Where the file system has
// neither hard links nor renameat2's flags, the database is copied into a file made at
// the name, locked until it is whole.
Placed putInPlace(const QString& built, const QString& file)
{
    const QByteArray from = QFile::encodeName(built), to = QFile::encodeName(file);
    if (::link(from.constData(), to.constData()) == 0)
        return Placed::Made;
    if (errno == EEXIST)
        return settleAtName(built, from, to, nullptr);
    if (!noHardLinks(errno))
        return Placed::No;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Made;
    if (errno == EEXIST)
        return settleAtName(built, from, to, nullptr);
    if (!noRenameFlags(errno))
        return Placed::No;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? settleAtName(built, from, to, nullptr) : Placed::No;
    struct stat made {};
    ::fstat(fd, &made);
    ::close(fd);
    return settleAtName(built, from, to, &made);
}

} // namespace

void App::removeGoneBuilds() const
{
    // Each build's files name the process that made them (see buildingName): a process
    // that is gone left them; one that still runs, or whose state this user cannot see,
    // may still be building.
    static const QRegularExpression built(QStringLiteral("^%1\\.new-(\\d{1,9})-[0-9a-f]{8}(-journal|-wal|-shm)?$")
                                              .arg(QRegularExpression::escape(AppFolder)));
    const QDir folder(dFdr);
    for (const QString& name : folder.entryList({AppFolder + QStringLiteral(".new-*")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = built.match(name);
        const pid_t builder = match.hasMatch() ? pid_t(match.captured(1).toInt()) : 0;
        if (builder > 0 && builder != ::getpid() && ::kill(builder, 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

void App::waitForPlacing() const
{
    const int fd = openLocked(QFile::encodeName(QDir(dFdr).filePath(AppFolder)), O_RDONLY, LOCK_SH);
    if (fd >= 0)
        ::close(fd);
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
    const bool built = !key.isEmpty() && buildDatabase(building, key);
    const Placed placed = built ? putInPlace(building, file) : Placed::No;
    QFile::remove(building);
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
