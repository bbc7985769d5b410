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

// Puts the database built at `built` at `file` without ever replacing a database that
// another instance put there meanwhile: that one stays, and is the one to connect to.
// Only an empty file left at the name is replaced. True when `file` holds a database.
bool putInPlace(const QString& built, const QString& file)
{
    const QByteArray from = QFile::encodeName(built), to = QFile::encodeName(file);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat there {};
    if (::lstat(to.constData(), &there) != 0 || !S_ISREG(there.st_mode))
        return false;
    if (there.st_size > 0)
        return true;   // another instance's, complete: it is put in place only when it is
    // Swapped, not renamed over, so that a database that took the empty file's place
    // an instant ago is seen and put back.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        return false;
    struct stat swapped {};
    if (::lstat(from.constData(), &swapped) == 0 && swapped.st_size > 0)
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
    return true;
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
    const auto identity = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair(st.st_dev, st.st_ino)
                                                                      : std::pair(dev_t(0), ino_t(0));
    };
    const auto builtFile = identity(building);
    const bool placed = built && putInPlace(building, file);
    const bool ours = placed && identity(file) == builtFile;
    QFile::remove(building);
    const bool made = placed && myDB2->connect();
    if (!made) {
        // Only what this instance made goes: never another instance's database.
        if (ours && !myDB2->isOpen())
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
