#include "settings/SettingsTable.h"

#include "app/App.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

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

} // namespace

void App::CreateDatabaseFile2()
{
    const QString key = platform::Config::databaseKey();
    const QString file = QDir(dFdr).filePath(AppFolder);
    myDB2->setEncryptionKey(key);
    myDB2->setDatabaseFile(file);
    myDB2->setAutoCommit(true);

    const QString building = file + QStringLiteral(".new");
    QFile::remove(building);   // left over from an interrupted first start
    // The rename replaces an empty file left at the name.
    const bool made = !key.isEmpty() && buildDatabase(building, key)
        && std::rename(QFile::encodeName(building).constData(), QFile::encodeName(file).constData()) == 0
        && myDB2->connect();
    if (!made) {
        QFile::remove(building);
        if (!myDB2->isOpen())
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
