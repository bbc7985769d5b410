/*
 * Tests the keyed database wrapper `Database` against real files in a fresh temporary folder for
 * each test row: create and connect, parameter binding, transactions, change counts and error
 * reporting. Each test sets the file and key on a `Database` and then calls `create()` or
 * `connect()` before running statements; `createWithTable` builds the schema most tests share. The
 * helpers record a file's bytes, modification time and permission bits so a test can show that a
 * failed call left the file untouched. Other helpers open the file directly through the linked
 * SQLite to check what is really on disk.
 */
#include "support/TestMain.h"
#include "platform/Database.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <sys/stat.h>

using platform::Database;

namespace {

// Keys made up for these tests only.
const QString kKey = QStringLiteral("test-key-7f3a");
const QString kOtherKey = QStringLiteral("other-key-91c2");

// The code expected for a file that does not open as a database. `fileIsEncrypted` compares it
// with a raw SQLite return code, so it must match SQLite's own code, not a wrapper-specific one.
constexpr int kNotADatabase = 26;
const QString kNotADatabaseText = QStringLiteral("file is encrypted or is not a database");

// Returns an empty array when the file can't be opened, so a missing file and an empty file read
// the same here.
QByteArray contents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Succeeds only when every byte was written; an empty array writes nothing and leaves a
// zero-length file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A snapshot of one path, compared before and after a call to prove the call changed nothing: not
// the content, the timestamp or the permissions.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    qint64 mtimeSec = 0;
    long mtimeNsec = 0;
    mode_t mode = 0;
    // The defaulted comparison checks all five fields, so even a rewrite with identical bytes
    // fails through the nanosecond timestamp.
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    FileState state;
    struct stat st;
    // `lstat` does not follow symbolic links, so a dangling link still counts as existing and its
    // own mode is recorded; on failure the default state, with `exists` false, is returned.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.bytes = contents(path);
    state.mtimeSec = st.st_mtim.tv_sec;
    state.mtimeNsec = st.st_mtim.tv_nsec;
    // Keeps only the permission, setuid, setgid and sticky bits, dropping the file-type bits so
    // the mode can be compared with a plain value such as 0600.
    state.mode = st.st_mode & 07777;
    return state;
}

// Opens the file with the linked SQLite and no key at all, and runs the same schema read
// the wrapper uses; returns SQLite's code.
int openWithoutKey(const QString& path)
{
    sqlite3* db = nullptr;
    // SQLite does not read the file when it opens it, so the schema query below is what actually
    // surfaces a not-a-database failure.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // Always called, because a failed open can still hand back a handle that needs closing;
    // `close_v2` on a null handle does nothing.
    sqlite3_close_v2(db);
    return rc;
}

// A file that holds a real, unencrypted SQLite database with one table.
bool makePlainDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('plain');", nullptr,
                          nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

QByteArray randomBytes(int size, quint32 seed)
{
    // A fixed seed gives each data row the same bytes on every run, so a failure can be
    // reproduced.
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    for (auto& b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}

// Texts that would break SQL built by pasting, or an encoding that is not UTF-8 all the way.
const QList<std::pair<const char*, QString>>& trickyCases()
{
    // Built once on first use; the first element of each pair is used as the data row's tag. The
    // empty case is a null `QString`, and `roundTripsText` requires it to come back as an exact
    // text match.
    static const QList<std::pair<const char*, QString>> cases = {
        {"apostrophe", QStringLiteral("it's")},
        {"double quotes", QStringLiteral("say \"hello\"")},
        {"semicolons", QStringLiteral("a;b;c;")},
        {"injection", QStringLiteral("'); DROP TABLE x;--")},
        {"quoted injection", QStringLiteral("\" OR 1=1 --")},
        {"unicode", QString::fromUtf8("Grüße – 日本語 – Ελληνικά – 🙂")},
        {"empty", QString()},
        {"blanks around", QStringLiteral("  blanks around  ")},
        {"line break and tab", QStringLiteral("line one\nline two\ttab")},
        {"placeholder", QStringLiteral("?")},
        {"format and backslash", QStringLiteral("%s %n \\ backslash")},
    };
    return cases;
}

QStringList trickyTexts()
{
    QStringList texts;
    for (const auto& c : trickyCases())
        texts << c.second;
    return texts;
}

// `value()` gives an empty string for a row shorter than `index`, so a short row shows up as a
// failed comparison instead of an out-of-range access.
QStringList column(const std::vector<QStringList>& rows, int index = 0)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.value(index);
    return out;
}

} // namespace

class TestPlatformDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Resolves a name inside the current test's temporary folder; with no argument every helper
    // and test agree on the same database path.
    QString path(const QString& name = QStringLiteral("Tessarin")) const
    {
        return m_dir->filePath(name);
    }

    // A new database at path() with the given key and a table "t" of (id, v) plus a
    // table "x" that the tricky texts try to drop.
    bool createWithTable(Database& db, const QString& key = kKey)
    {
        db.setDatabaseFile(path());
        db.setEncryptionKey(key);
        return db.create()
            && db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT, UNIQUE(v))")
            && db.execute("CREATE TABLE x(a)");
    }

    // The table name is pasted into the SQL, so only fixed names are passed. The result is -1 when
    // the select fails or does not give exactly one row, which tells "table missing" apart from 0
    // rows.
    int rowCount(Database& db, const QString& table = QStringLiteral("t"))
    {
        const auto rows = db.select("SELECT count(*) FROM " + table);
        return rows && rows->size() == 1 ? rows->front().value(0).toInt() : -1;
    }

private slots:
    void init()
    {
        // `init` runs before every test function and every data row, so each gets an empty folder;
        // the X's are replaced by random characters.
        m_dir = std::make_unique<QTemporaryDir>(testsupport::home() + "/db-XXXXXX");
        QVERIFY(m_dir->isValid());
    }
    // Destroying the `QTemporaryDir` removes the folder with everything the test left in it.
    void cleanup() { m_dir.reset(); }

    void insertsAndSelectsInOrder()
    {
        const QStringList texts = trickyTexts();
        {
            Database db;
            QVERIFY(createWithTable(db));
            QVERIFY(db.isOpen());
            QCOMPARE(db.errorCode(), 0);
            for (const QString& text : texts) {
                QVERIFY2(db.execute("INSERT INTO t(v) VALUES (?)", {text}), qPrintable(db.errorMessage()));
                // Each single-row insert must report exactly one change.
                QCOMPARE(db.changes(), 1);
            }
            const auto rows = db.select("SELECT v FROM t ORDER BY id");
            QVERIFY(rows);
            QCOMPARE(column(*rows), texts);
        }
        // The same after the file was closed and opened again.
        Database db;
        db.setDatabaseFile(path());
        db.setEncryptionKey(kKey);
        QVERIFY(db.connect());
        const auto rows = db.select("SELECT v FROM t ORDER BY id");
        QVERIFY(rows);
        QCOMPARE(column(*rows), texts);
        // A count of 0 rather than -1 shows that table x survived every tricky text, including the
        // DROP TABLE one.
        QCOMPARE(rowCount(db, "x"), 0);   // still there
    }

    void roundTripsText_data()
    {
        QTest::addColumn<QString>("text");
        for (const auto& [name, text] : trickyCases())
            QTest::newRow(name) << text;
    }
    void roundTripsText()
    {
        QFETCH(QString, text);
        Database db;
        QVERIFY(createWithTable(db));
        // On the fresh table 'before' gets id 1, so the bound text must be stored as id 2.
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('before')"));
        QVERIFY(db.execute("INSERT INTO t(v) VALUES (?)", {text}));
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('after')"));
        // Bound in a WHERE clause as well: it matches exactly its own row.
        const auto rows = db.select("SELECT id, v, length(v) FROM t WHERE v = ?", {text});
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().at(0), QString("2"));
        QCOMPARE(rows->front().at(1), text);
        // SQLite's `length()` counts characters, which matches the number of code points, not the
        // `QString` size. For example "🙂" has a `QString` size of 2 (a surrogate pair) but
        // `toUcs4()` gives 1, and so does `length()`.
        QCOMPARE(rows->front().at(2).toInt(), int(text.toUcs4().size()));
        QCOMPARE(rowCount(db), 3);
        QCOMPARE(rowCount(db, "x"), 0);
    }

    void bindsEachType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        // Each row gives the value to bind, the text it comes back as, and the storage class
        // SQLite's `typeof` reports; null comes back as an empty string.
        QTest::newRow("null") << QVariant() << "" << "null";
        QTest::newRow("typed null") << QVariant(QMetaType::fromType<QString>()) << "" << "null";
        QTest::newRow("int") << QVariant(42) << "42" << "integer";
        QTest::newRow("negative") << QVariant(-7) << "-7" << "integer";
        // 1 shifted left by 40 is 1099511627776, past the 32-bit range, so this row checks that
        // 64-bit integers are bound without truncation.
        QTest::newRow("longlong") << QVariant(qlonglong(1) << 40) << "1099511627776" << "integer";
        QTest::newRow("bool") << QVariant(true) << "1" << "integer";
        QTest::newRow("double") << QVariant(1.5) << "1.5" << "real";
        QTest::newRow("text") << QVariant(QString("abc")) << "abc" << "text";
        QTest::newRow("empty text") << QVariant(QString("")) << "" << "text";
        QTest::newRow("blob") << QVariant(QByteArray("xyz")) << "xyz" << "blob";
        QTest::newRow("empty blob") << QVariant(QByteArray()) << "" << "blob";
    }
    void bindsEachType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, type);
        Database db;
        QVERIFY(createWithTable(db));
        // `?1` appears twice but is one parameter, so a single value is bound and both columns
        // read it.
        const auto rows = db.select("SELECT ?1, typeof(?1)", {value});
        QVERIFY2(rows, qPrintable(db.errorMessage()));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front(), QStringList({text, type}));
    }

    void refusesBadParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("too few") << "INSERT INTO t(v) VALUES (?)" << QVariantList{};
        QTest::newRow("too many") << "INSERT INTO t(v) VALUES (?)" << QVariantList{1, 2};
        QTest::newRow("unsupported type") << "INSERT INTO t(v) VALUES (?)"
                                          << QVariantList{QDate(2024, 1, 2)};
        // The largest unsigned 64-bit value does not fit SQLite's signed 64-bit integer, so
        // binding it must fail rather than wrap to a negative number.
        QTest::newRow("unsigned too large") << "INSERT INTO t(v) VALUES (?)"
                                            << QVariantList{std::numeric_limits<qulonglong>::max()};
    }
    void refusesBadParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        Database db;
        QVERIFY(createWithTable(db));
        QVERIFY(!db.execute(sql, params));
        QVERIFY(db.errorCode() != 0);
        QVERIFY(!db.errorMessage().isEmpty());
        // Neither the change count nor the table may show the refused insert.
        QCOMPARE(db.changes(), 0);
        QCOMPARE(rowCount(db), 0);
        // The successful select inside `rowCount` resets the error code, so errors are not sticky.
        QCOMPARE(db.errorCode(), 0);
    }

    void fileIsEncrypted_data()
    {
        QTest::addColumn<int>("mask");
        // The three umasks include 0277, which would strip the owner's write bit from a plainly
        // created file; every row still expects mode 0600.
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 277") << 0277;
    }
    void fileIsEncrypted()
    {
        QFETCH(int, mask);
        const QByteArray marker = "plain-marker-0123456789";
        {
            const mode_t old = ::umask(mode_t(mask));
            Database db;
            const bool made = createWithTable(db);
            ::umask(old);
            QVERIFY2(made, qPrintable(db.errorMessage()));
            QVERIFY(db.execute("INSERT INTO t(v) VALUES (?)", {QString::fromLatin1(marker)}));
        }
        const FileState state = fileState(path());
        QVERIFY(state.exists);
        QCOMPARE(state.mode, mode_t(0600));
        QVERIFY(state.bytes.size() >= 1024);
        // A plain SQLite file begins with the 16-byte header "SQLite format 3" followed by a zero
        // byte; an encrypted one must not.
        QVERIFY(state.bytes.left(16) != QByteArray("SQLite format 3\0", 16));
        QVERIFY(!state.bytes.contains(marker));
        // Neither the inserted marker nor the schema text may appear anywhere in the raw bytes.
        QVERIFY(!state.bytes.contains("CREATE TABLE"));

        // Without the key the file is no database, to our own library...
        QCOMPARE(openWithoutKey(path()), kNotADatabase);
        // ...to the wrapper with an empty key...
        Database db;
        db.setDatabaseFile(path());
        db.setEncryptionKey(QString());
        // An empty key must not open the file, and the failure must leave the object closed.
        QVERIFY(!db.connect());
        QVERIFY(db.errorCode() != 0);
        QVERIFY(!db.isOpen());
        // ...and to the system's sqlite3 program, where there is one.
        const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
        if (!sqlite3.isEmpty()) {
            QProcess tool;
            tool.start(sqlite3, {"-batch", "-readonly", path(), "SELECT count(*) FROM sqlite_master;"});
            QVERIFY(tool.waitForFinished(30000));
            // Passes whether the program crashed or exited with a non-zero code; the wait is
            // capped at 30 seconds.
            QVERIFY(tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0);
            QVERIFY(tool.readAllStandardError().contains("not a database"));
        }
        // None of the three failed opens may have touched the file, not even its timestamp.
        QCOMPARE(fileState(path()), state);
    }

    void connectsWithTheRightKeyAfterClose()
    {
        Database db;
        QVERIFY(createWithTable(db));
        QVERIFY(db.execute("INSERT INTO t(v) VALUES (?)", {QString("kept")}));
        db.close();
        QVERIFY(!db.isOpen());
        // Statements on a closed object fail instead of reopening it.
        QVERIFY(!db.execute("SELECT 1"));   // closed

        QVERIFY(db.fileExists());
        QCOMPARE(db.databaseFile(), path());
        // `connect()` reuses the file and key kept from before `close()`; no setter is called
        // again.
        QVERIFY2(db.connect(), qPrintable(db.errorMessage()));
        QVERIFY(db.isOpen());
        QCOMPARE(db.errorCode(), 0);
        QCOMPARE(db.errorMessage(), QString());
        const auto rows = db.select("SELECT v FROM t");
        QVERIFY(rows);
        QCOMPARE(column(*rows), QStringList{"kept"});

        // A second object with the same key sees the same.
        db.close();
        Database other;
        other.setDatabaseFile(path());
        other.setEncryptionKey(kKey);
        QVERIFY(other.connect());
        QCOMPARE(rowCount(other), 1);
    }

    void wrongKeyFailsAndLeavesTheFile()
    {
        {
            Database db;
            QVERIFY(createWithTable(db));
            QVERIFY(db.execute("INSERT INTO t(v) VALUES ('secret row')"));
        }
        // The folder listing is taken so that any extra file, such as a journal left behind by the
        // failed open, is caught afterwards.
        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const FileState state = fileState(path());

        Database db;
        db.setDatabaseFile(path());
        db.setEncryptionKey(kOtherKey);
        QVERIFY(!db.connect());
        QCOMPARE(db.errorCode(), kNotADatabase);
        QCOMPARE(db.errorMessage(), kNotADatabaseText);
        // The error text must not carry the key that was tried.
        QVERIFY(!db.errorMessage().contains(kOtherKey));
        QVERIFY(!db.isOpen());
        QVERIFY(!db.select("SELECT v FROM t"));

        QCOMPARE(fileState(path()), state);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

        // The right key still opens it, and the failure is not carried over.
        db.setEncryptionKey(kKey);
        QVERIFY(db.connect());
        QCOMPARE(db.errorCode(), 0);
        QCOMPARE(rowCount(db), 1);
    }

    void connectToMissingFileCreatesNothing()
    {
        Database db;
        db.setDatabaseFile(path("missing"));
        db.setEncryptionKey(kKey);
        QVERIFY(!db.fileExists());
        QVERIFY(!db.connect());
        QCOMPARE(db.errorCode(), int(SQLITE_CANTOPEN));
        QVERIFY(!db.errorMessage().isEmpty());
        QVERIFY(!db.isOpen());
        QVERIFY(!QFileInfo::exists(path("missing")));
        // A missing file is not created by `connect()`; the folder stays empty and the error is
        // `SQLITE_CANTOPEN`.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void connectToNonDatabaseFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plainDatabase");
        QTest::newRow("random 4096 bytes") << randomBytes(4096, 1) << false;
        // 100 bytes is a file too short to hold even one database page; the other random sizes are
        // larger.
        QTest::newRow("random 100 bytes") << randomBytes(100, 2) << false;
        QTest::newRow("random 3000 bytes") << randomBytes(3000, 3) << false;
        QTest::newRow("text") << QByteArray("Hello, this is a text file.\n") << false;
        // This row ignores `bytes`: a real unencrypted database, read with a key, must also be
        // refused as not a database.
        QTest::newRow("unencrypted database") << QByteArray() << true;
    }
    void connectToNonDatabaseFails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plainDatabase);
        const QString file = path("other");
        QVERIFY(plainDatabase ? makePlainDatabase(file) : writeFile(file, bytes));
        const FileState state = fileState(file);

        Database db;
        db.setDatabaseFile(file);
        db.setEncryptionKey(kKey);
        QVERIFY(!db.connect());
        QCOMPARE(db.errorCode(), kNotADatabase);
        QCOMPARE(db.errorMessage(), kNotADatabaseText);
        QVERIFY(!db.isOpen());
        QCOMPARE(fileState(file), state);
    }

    // SQLite takes an empty file for a new, empty database, which the key can't be proved on.
    void connectToAnEmptyFileFails()
    {
        const QString file = path("empty");
        QVERIFY(writeFile(file, {}));
        const FileState state = fileState(file);

        Database db;
        db.setDatabaseFile(file);
        db.setEncryptionKey(kKey);
        QVERIFY(db.fileExists());
        QVERIFY(db.fileIsEmpty());
        QVERIFY(!db.connect());
        QCOMPARE(db.errorCode(), kNotADatabase);
        QVERIFY(!db.errorMessage().isEmpty());
        QVERIFY(!db.isOpen());
        QCOMPARE(fileState(file), state);

        Database made;
        QVERIFY(createWithTable(made));
        QVERIFY(!made.fileIsEmpty());
        Database missing;
        missing.setDatabaseFile(path("missing"));
        // `fileIsEmpty()` is true only for an existing zero-length file; a missing file gives
        // false.
        QVERIFY(!missing.fileIsEmpty());
    }

    void createRefusesAnExistingPath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("database") << "database";
        QTest::newRow("dangling link") << "link";
        QTest::newRow("folder") << "folder";
    }
    void createRefusesAnExistingPath()
    {
        QFETCH(QString, kind);
        // The link row points at this path, which is never created; the check at the end proves
        // `create()` did not follow the link and make it.
        const QString target = path("target");
        if (kind == "text") {
            QVERIFY(writeFile(path(), "keep me\n"));
        } else if (kind == "empty") {
            QVERIFY(writeFile(path(), {}));
        } else if (kind == "database") {
            Database first;
            QVERIFY(createWithTable(first));
            QVERIFY(first.execute("INSERT INTO t(v) VALUES ('first')"));
        } else if (kind == "link") {
            QVERIFY(QFile::link(target, path()));
        } else {
            QVERIFY(QDir().mkdir(path()));
        }
        const FileState state = fileState(path());

        Database db;
        db.setDatabaseFile(path());
        // A different key than the one used for the "database" row, so an overwrite would be
        // detected by the `connect()` with `kKey` at the end.
        db.setEncryptionKey(kOtherKey);
        QVERIFY(!db.create());
        QCOMPARE(db.errorCode(), int(SQLITE_CANTOPEN));
        // Every kind of existing path, including a folder and a dangling link, gets the same code
        // and message.
        QCOMPARE(db.errorMessage(), QString("database file already exists"));
        QVERIFY(!db.isOpen());
        QCOMPARE(fileState(path()), state);
        QVERIFY(!QFileInfo::exists(target));

        if (kind == "database") {
            db.setEncryptionKey(kKey);
            QVERIFY(db.connect());
            QCOMPARE(rowCount(db), 1);
        }
    }

    void refusesWithoutKeyOrFile()
    {
        Database db;
        db.setDatabaseFile(path());
        // No key was set: `create()` fails and no file appears at the path.
        QVERIFY(!db.create());
        QVERIFY(db.errorCode() != 0);
        QVERIFY(!QFileInfo::exists(path()));
        QVERIFY(!db.connect());
        QVERIFY(db.errorCode() != 0);

        Database noFile;
        // No file was set: both `create()` and `connect()` fail, and nothing is written anywhere
        // in the test folder.
        noFile.setEncryptionKey(kKey);
        QVERIFY(!noFile.fileExists());
        QVERIFY(!noFile.create());
        QVERIFY(noFile.errorCode() != 0);
        QVERIFY(!noFile.connect());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void createFailureRemovesTheFile()
    {
        // A folder that does not exist: nothing can be made, nothing is left.
        Database db;
        db.setDatabaseFile(path("no-such-folder/Tessarin"));
        db.setEncryptionKey(kKey);
        QVERIFY(!db.create());
        QCOMPARE(db.errorCode(), int(SQLITE_CANTOPEN));
        QVERIFY(!db.isOpen());
        // The missing parent folder is not created either, so the test folder stays empty.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void rollbackDiscardsAndCommitKeeps()
    {
        Database db;
        QVERIFY(createWithTable(db));
        QVERIFY(db.begin());
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('dropped')"));
        // Inside the transaction the connection sees its own uncommitted row.
        QCOMPARE(rowCount(db), 1);
        QVERIFY(db.rollback());
        QCOMPARE(rowCount(db), 0);

        QVERIFY(db.begin());
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('kept')"));
        QVERIFY(db.commit());
        db.close();
        QVERIFY(db.connect());
        const auto rows = db.select("SELECT v FROM t");
        QVERIFY(rows);
        QCOMPARE(column(*rows), QStringList{"kept"});

        // Rollback with nothing open is harmless; commit with nothing open is an error.
        QVERIFY(db.rollback());
        QCOMPARE(db.errorCode(), 0);
        QVERIFY(!db.commit());
        QVERIFY(db.errorCode() != 0);
        db.close();
        QVERIFY(db.rollback());
        QCOMPARE(db.errorCode(), 0);
    }

    void autoCommitOffHoldsWritesUntilCommit()
    {
        {
            Database db;
            QVERIFY(createWithTable(db));
            // With auto-commit off, `execute()` opens a transaction of its own, as the rollback
            // removing 'a' shows.
            db.setAutoCommit(false);
            QVERIFY(db.execute("INSERT INTO t(v) VALUES ('a')"));
            QVERIFY(db.rollback());
            QCOMPARE(rowCount(db), 0);

            QVERIFY(db.execute("INSERT INTO t(v) VALUES ('b')"));
            QVERIFY(db.execute("INSERT INTO t(v) VALUES ('c')"));
            QVERIFY(db.commit());

            // Left uncommitted: gone when the object goes.
            QVERIFY(db.execute("INSERT INTO t(v) VALUES ('d')"));
        }
        Database db;
        db.setDatabaseFile(path());
        db.setEncryptionKey(kKey);
        QVERIFY(db.connect());
        const auto rows = db.select("SELECT v FROM t ORDER BY id");
        QVERIFY(rows);
        QCOMPARE(column(*rows), QStringList({"b", "c"}));

        // On: each statement is kept by itself, with no commit.
        db.setAutoCommit(true);
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('e')"));
        db.close();
        QVERIFY(db.connect());
        // 'b', 'c' and 'e' make 3 rows; 'e' was kept with no `commit()`.
        QCOMPARE(rowCount(db), 3);
    }

    void changesCountsTheLastStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("changed");
        // The setup inserts a, b and c as ids 1 to 3. "delete two" removes ids 1 and 2 (id < 3);
        // "update one" changes only id 2.
        QTest::newRow("update all") << "UPDATE t SET v = v || '!'" << QVariantList{} << 3;
        QTest::newRow("update one") << "UPDATE t SET v = ? WHERE id = ?" << QVariantList{"x", 2} << 1;
        QTest::newRow("update none") << "UPDATE t SET v = ? WHERE id = ?" << QVariantList{"x", 99} << 0;
        QTest::newRow("update none by text") << "UPDATE t SET v = 'x' WHERE v = ?"
                                             << QVariantList{"'); DROP TABLE x;--"} << 0;
        QTest::newRow("delete two") << "DELETE FROM t WHERE id < ?" << QVariantList{3} << 2;
        QTest::newRow("delete all") << "DELETE FROM t" << QVariantList{} << 3;
        QTest::newRow("insert") << "INSERT INTO t(v) VALUES (?)" << QVariantList{"d"} << 1;
        // DDL and SELECT must report 0, not the 3 left over from the setup insert, so `changes()`
        // reflects the last `execute()` call itself.
        QTest::newRow("create table") << "CREATE TABLE u(a)" << QVariantList{} << 0;
        QTest::newRow("select") << "SELECT * FROM t" << QVariantList{} << 0;
    }
    void changesCountsTheLastStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, changed);
        Database db;
        QVERIFY(createWithTable(db));
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('a'), ('b'), ('c')"));
        QCOMPARE(db.changes(), 3);
        QVERIFY2(db.execute(sql, params), qPrintable(db.errorMessage()));
        QCOMPARE(db.changes(), changed);
        QCOMPARE(rowCount(db, "x"), 0);
    }

    void failureIsReportedThenCleared_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("asSelect");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << "INSERT INTO t(v) VALUS ('a')" << false << int(SQLITE_ERROR)
                                << "syntax error";
        QTest::newRow("select syntax") << "SELEC v FROM t" << true << int(SQLITE_ERROR)
                                       << "syntax error";
        QTest::newRow("no such table") << "SELECT * FROM missing" << true << int(SQLITE_ERROR)
                                       << "no such table: missing";
        // Fails because the setup row already holds 'a' and the table has `UNIQUE(v)`.
        QTest::newRow("constraint") << "INSERT INTO t(v) VALUES ('a')" << false
                                    << int(SQLITE_CONSTRAINT) << "UNIQUE constraint failed";
        // Text with two statements is refused as a whole before either runs; the count checks
        // below show 'z' was not inserted and x was not dropped.
        QTest::newRow("two statements") << "INSERT INTO t(v) VALUES ('z'); DROP TABLE x" << false
                                        << int(SQLITE_MISUSE) << "one SQL statement";
        QTest::newRow("empty") << "  " << false << int(SQLITE_MISUSE) << "no SQL statement";
    }
    void failureIsReportedThenCleared()
    {
        QFETCH(QString, sql);
        QFETCH(bool, asSelect);
        QFETCH(int, code);
        QFETCH(QString, message);
        Database db;
        QVERIFY(createWithTable(db));
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('a')"));

        const bool ok = asSelect ? bool(db.select(sql)) : db.execute(sql);
        QVERIFY(!ok);
        QCOMPARE(db.errorCode(), code);
        QVERIFY2(db.errorMessage().contains(message), qPrintable(db.errorMessage()));
        // A failed statement leaves the connection open and usable.
        QVERIFY(db.isOpen());
        // Nothing of the failed text ran.
        QCOMPARE(rowCount(db), 1);
        QCOMPARE(rowCount(db, "x"), 0);

        // The first successful statement clears both the error code and the message.
        QVERIFY(db.execute("UPDATE t SET v = 'b'"));
        QCOMPARE(db.errorCode(), 0);
        QCOMPARE(db.errorMessage(), QString());
        QCOMPARE(db.changes(), 1);
    }

    void trailingBlanksAndCommentsAreOneStatement()
    {
        Database db;
        QVERIFY(createWithTable(db));
        // A trailing semicolon, blanks and a comment after one statement do not count as a second
        // statement, unlike the "two statements" row above.
        QVERIFY(db.execute("INSERT INTO t(v) VALUES (?);  \n", {"a"}));
        QCOMPARE(db.changes(), 1);
        QVERIFY(db.execute("INSERT INTO t(v) VALUES ('b'); -- note\n", {}));
        const auto rows = db.select("SELECT count(*) FROM t; /* all */");
        QVERIFY(rows);
        QCOMPARE(rows->front(), QStringList{"2"});
    }

    void closedDatabaseRefusesStatements()
    {
        Database db;
        // A never-opened object refuses statements with `SQLITE_MISUSE`, but rollback still
        // succeeds and the change count stays 0.
        QVERIFY(!db.isOpen());
        QVERIFY(!db.execute("SELECT 1"));
        QCOMPARE(db.errorCode(), int(SQLITE_MISUSE));
        QVERIFY(!db.select("SELECT 1"));
        QVERIFY(!db.begin());
        QVERIFY(!db.commit());
        QVERIFY(db.rollback());
        QCOMPARE(db.changes(), 0);
    }
};

TESSARIN_TEST_MAIN(TestPlatformDatabase)
#include "test_platform_database.moc"
