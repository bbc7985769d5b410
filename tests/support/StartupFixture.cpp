/*
 * Locates the app's files under the generic data location, starts and stops the application in
 * this process, and reads or writes the settings database over a connection of its own. Each start
 * must be matched by stopApplication() before the next start. The database helpers depend on the
 * same key and file the app uses, so they only agree with it while dataFolder() points where the
 * app stores its data.
 */
#include "support/StartupFixture.h"

#include "platform/Database.h"
#include "support/TestMain.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>

namespace testsupport {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Tessarin");
}

QString databaseFile()
{
    return dataFolder() + QStringLiteral("/Tessarin");
}

QString preferencesFile()
{
    return dataFolder() + QStringLiteral("/Preferences.txt");
}

void removeDataFolder()
{
    QDir(dataFolder()).removeRecursively();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

App* startApplication()
{
    Startup::_Startup();
    Startup::raiseOpenEvents();
    return App::instance();
}

namespace {
// Swallows the clock's ticks of the timers it watches.
class TickStop : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};
} // namespace

App* startApplicationWithTimersHeld()
{
    Startup::_Startup();
    Window1& window = Window1::instance();
    // One filter serves every timer. Its parent is the window, so it is deleted with the window,
    // and from then on ticks reach the handlers again.
    auto* stop = new TickStop(&window);
    for (const LayoutRow& row : Window1::layoutTable())
        if (row.kind == ControlKind::Timer)
            window.control(QString::fromLatin1(row.name))->installEventFilter(stop);
    // The filters go in before the Open events are raised, so no tick queued while those events
    // run can reach a handler.
    Startup::raiseOpenEvents();
    return App::instance();
}

void stopApplication()
{
    Startup::shutdownForTesting();
}

bool shownOnceNamingFile(const QString& first, const QString& file)
{
    if (dialogs().messages.size() != 1)
        return false;
    // Paragraphs are split on blank lines. A message whose file name itself holds a blank line
    // would not count as three paragraphs.
    const QStringList parts = dialogs().messages.constFirst().split(QStringLiteral("\n\n"));
    // The file is compared in native separators, as the message shows it. The reason only has to
    // be non-empty.
    return parts.size() == 3 && parts.at(0) == first && parts.at(1) == QDir::toNativeSeparators(file)
        && !parts.at(2).isEmpty();
}

std::optional<std::vector<QStringList>> settingsRows()
{
    platform::Database db;
    db.setEncryptionKey(platform::Config::databaseKey());
    db.setDatabaseFile(databaseFile());
    if (!db.connect())
        return std::nullopt;
    // dName comes first, so storedRow() finds a row by column 0 and drops it to get dSet01 onward.
    return db.select(QStringLiteral(
        "SELECT dName,dSet01,dSet02,dSet03,dSet04,dSet05,dSet06,dSet07,dSet08,dSet09,dSet10,"
        "dSet11,dSet12,dSet13,dSet14,dSet15,dSet16,dSet17,dSet18,dSet19,dSet20 FROM Settingz"));
}

QStringList storedRow(const QString& name)
{
    const auto rows = settingsRows();
    if (!rows)
        return {};
    // When two rows share a name, the first one returned by the select wins.
    for (const QStringList& row : *rows)
        if (row.value(0) == name)
            return row.mid(1);
    return {};
}

bool onDatabase(const QString& sql, const QVariantList& values)
{
    platform::Database db;
    db.setEncryptionKey(platform::Config::databaseKey());
    db.setDatabaseFile(databaseFile());
    return db.connect() && db.execute(sql, values);
}

} // namespace testsupport
