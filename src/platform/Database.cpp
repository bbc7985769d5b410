#include "platform/Database.h"

#include "platform/FileModes.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reading the schema is the first access that has to decrypt a page, so this is
// where a wrong key shows.
constexpr const char* kProbe = "SELECT count(*) FROM sqlite_master";

QString notOpenText() { return QStringLiteral("database is not open"); }

// Paths go to SQLite absolute, so a name can never be read as a "file:" URI.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Owns one prepared statement; finalized however the caller leaves.
struct Database::Statement {
    sqlite3_stmt* handle = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

Database::Database() = default;

Database::~Database()
{
    close();
    forgetKey();
}

void Database::setEncryptionKey(const QString& key)
{
    forgetKey();
    m_key = key.toUtf8();
}

void Database::setDatabaseFile(const QString& path) { m_path = path; }

void Database::setAutoCommit(bool on) { m_autoCommit = on; }

QString Database::databaseFile() const { return m_path; }

bool Database::fileExists() const { return !m_path.isEmpty() && QFileInfo::exists(m_path); }

bool Database::fileIsEmpty() const
{
    const QFileInfo info(m_path);
    return !m_path.isEmpty() && info.isFile() && info.size() == 0;
}

// Closes what is open; false (with the error set) when there is no file or no key.
bool Database::readyToOpen()
{
    close();
    if (m_path.isEmpty()) {
        setError(SQLITE_CANTOPEN, QStringLiteral("no database file set"));
        return false;
    }
    if (m_key.isEmpty()) {
        setError(SQLITE_MISUSE, QStringLiteral("no encryption key set"));
        return false;
    }
    return true;
}

bool Database::connect()
{
    if (!readyToOpen())
        return false;
    // SQLite would open it as a new database, and the key could not be proved on it.
    if (fileIsEmpty()) {
        setError(SQLITE_NOTADB, QStringLiteral("the database file is empty"));
        return false;
    }

    // No SQLITE_OPEN_CREATE: a missing file stays missing.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(nativePath(m_path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, m_key.constData(), int(m_key.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kProbe, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        setError(rc, QString::fromUtf8(text));
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    clearError();
    return true;
}

bool Database::create()
{
    if (!readyToOpen())
        return false;
    const QString existsText = QStringLiteral("database file already exists");
    const QFileInfo info(m_path);
    if (info.exists() || info.isSymLink()) {
        setError(SQLITE_CANTOPEN, existsText);
        return false;
    }

    // Make the file ourselves, exclusively and owner-only from its first moment, so
    // nothing that appeared since the check above is opened, and no other user can
    // open it while it is being filled.
    const QByteArray native = nativePath(m_path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int openErrno = errno;
        if (openErrno == EEXIST)
            setError(SQLITE_CANTOPEN, existsText);
        else
            setError(SQLITE_CANTOPEN, QStringLiteral("unable to create database file: %1")
                                          .arg(QString::fromLocal8Bit(std::strerror(openErrno))));
        return false;
    }
    // The umask may have taken bits from the mode above, even the owner's write bit.
    const bool modeSet = makeOwnerOnly(fd);
    const int modeErrno = errno;
    ::close(fd);
    if (!modeSet) {
        ::unlink(native.constData());
        setError(SQLITE_CANTOPEN, QStringLiteral("unable to set database file permissions: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(modeErrno))));
        return false;
    }

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, m_key.constData(), int(m_key.size()));
    // An empty file stays empty until something is written; an empty write transaction
    // writes the first, encrypted page.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kProbe, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        setError(rc, QString::fromUtf8(text));
        sqlite3_close_v2(db);
        ::unlink(native.constData());
        return false;
    }
    m_db = db;
    clearError();
    return true;
}

bool Database::isOpen() const { return m_db != nullptr; }

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_changes = 0;
}

bool Database::prepare(const QString& sql, const QVariantList& params, Statement& statement)
{
    if (!checkOpen())
        return false;
    const QByteArray text = sql.toUtf8();
    const char* const end = text.constData() + text.size();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement.handle, &tail);
    if (rc != SQLITE_OK) {
        takeError(rc);
        return false;
    }
    if (!statement.handle) {
        setError(SQLITE_MISUSE, QStringLiteral("no SQL statement"));
        return false;
    }
    // Anything after the first statement would be silently ignored by SQLite; refuse it
    // instead (trailing blanks, semicolons and comments are fine).
    while (tail && tail < end) {
        Statement next;
        const char* nextTail = nullptr;
        rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &next.handle, &nextTail);
        if (rc != SQLITE_OK || next.handle) {
            setError(SQLITE_MISUSE, QStringLiteral("only one SQL statement is allowed"));
            return false;
        }
        if (nextTail == tail)
            break;
        tail = nextTail;
    }

    const int expected = sqlite3_bind_parameter_count(statement.handle);
    if (expected != params.size()) {
        setError(SQLITE_RANGE, QStringLiteral("the statement takes %1 parameters, %2 given")
                                   .arg(expected).arg(params.size()));
        return false;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& value = params.at(i);
        const int index = i + 1;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement.handle, index);
        } else {
            switch (value.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(statement.handle, index, value.toLongLong());
                break;
            case QMetaType::ULong:
            case QMetaType::ULongLong: {
                const qulonglong u = value.toULongLong();
                if (u > qulonglong(std::numeric_limits<sqlite3_int64>::max())) {
                    setError(SQLITE_RANGE, QStringLiteral("parameter %1 is too large").arg(index));
                    return false;
                }
                rc = sqlite3_bind_int64(statement.handle, index, sqlite3_int64(u));
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(statement.handle, index, value.toDouble());
                break;
            case QMetaType::QString: {
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text(statement.handle, index, utf8.constData(), int(utf8.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // A null pointer would bind NULL, not an empty blob.
                rc = bytes.isEmpty()
                    ? sqlite3_bind_zeroblob(statement.handle, index, 0)
                    : sqlite3_bind_blob(statement.handle, index, bytes.constData(),
                                        int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                setError(SQLITE_MISMATCH, QStringLiteral("parameter %1 has an unsupported type (%2)")
                                              .arg(index)
                                              .arg(QString::fromLatin1(value.typeName())));
                return false;
            }
        }
        if (rc != SQLITE_OK) {
            takeError(rc);
            return false;
        }
    }
    return true;
}

bool Database::execute(const QString& sql, const QVariantList& params)
{
    m_changes = 0;
    Statement statement;
    if (!prepare(sql, params, statement))
        return false;
    // With auto-commit off, the first statement that writes opens the transaction that
    // commit() ends. BEGIN/COMMIT/ROLLBACK count as read-only, so they pass through.
    if (!m_autoCommit && !sqlite3_stmt_readonly(statement.handle) && sqlite3_get_autocommit(m_db)
        && !runFixed("BEGIN"))
        return false;

    const int totalBefore = sqlite3_total_changes(m_db);
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        takeError(rc);
        return false;
    }
    // sqlite3_changes() keeps the count of the last INSERT/UPDATE/DELETE across other
    // statements; only trust it when this statement changed something.
    m_changes = sqlite3_total_changes(m_db) != totalBefore ? sqlite3_changes(m_db) : 0;
    clearError();
    return true;
}

std::optional<std::vector<QStringList>> Database::select(const QString& sql,
                                                         const QVariantList& params)
{
    Statement statement;
    if (!prepare(sql, params, statement))
        return std::nullopt;

    std::vector<QStringList> rows;
    const int columns = sqlite3_column_count(statement.handle);
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, c));
            if (!text) {
                if (sqlite3_column_type(statement.handle, c) != SQLITE_NULL) {
                    setError(SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
                    return std::nullopt;
                }
                row << QStringLiteral("");
                continue;
            }
            row << QString::fromUtf8(text, sqlite3_column_bytes(statement.handle, c));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        takeError(rc);
        return std::nullopt;
    }
    clearError();
    return rows;
}

int Database::changes() const { return m_changes; }

bool Database::begin() { return runFixed("BEGIN"); }

bool Database::commit() { return runFixed("COMMIT"); }

bool Database::rollback()
{
    // Cleanup paths call this without knowing whether a transaction is open.
    if (!m_db || sqlite3_get_autocommit(m_db)) {
        clearError();
        return true;
    }
    return runFixed("ROLLBACK");
}

int Database::errorCode() const { return m_errorCode; }

QString Database::errorMessage() const { return m_errorMessage; }

bool Database::checkOpen()
{
    if (m_db)
        return true;
    setError(SQLITE_MISUSE, notOpenText());
    return false;
}

void Database::clearError()
{
    m_errorCode = 0;
    m_errorMessage.clear();
}

void Database::setError(int code, const QString& message)
{
    m_errorCode = code & 0xff;
    m_errorMessage = message;
}

void Database::takeError(int code)
{
    setError(code, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)));
}

void Database::forgetKey()
{
    if (!m_key.isEmpty())
        explicit_bzero(m_key.data(), size_t(m_key.size()));
    m_key.clear();
}

bool Database::runFixed(const char* sql)
{
    if (!checkOpen())
        return false;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        takeError(rc);
        return false;
    }
    clearError();
    return true;
}

} // namespace platform
