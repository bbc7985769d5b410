#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

struct sqlite3;

namespace platform {

// One connection to an encrypted SQLCipher database file, through SQLCipher's C API
// (QtSql's SQLite driver cannot key a database).
//
// Every call that can fail leaves SQLite's code and text in errorCode()/errorMessage();
// a call that succeeds clears them, so read the error before making the next call
// (rollback() included). The key stays in memory only: it is never part of SQL text,
// an error message or any output.
class Database {
public:
    Database();
    ~Database();   // closes an open connection; an open transaction is rolled back

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Applied with sqlite3_key right after the next connect()/create(). An empty key is
    // refused by both: this wrapper never makes or uses an unencrypted file.
    void setEncryptionKey(const QString& key);
    void setDatabaseFile(const QString& path);   // used by the next connect()/create()
    // On (the default): every statement stands alone. Off: the first statement that
    // writes opens a transaction, which lasts until commit() or rollback(); closing
    // without commit() discards it.
    void setAutoCommit(bool on);

    QString databaseFile() const;
    bool fileExists() const;
    // A file of 0 bytes at the path: SQLite would take it for a new, empty database.
    bool fileIsEmpty() const;

    // Opens an existing file read-write (never creates one), applies the key and reads
    // the schema to prove the key fits. On failure the connection is closed and the
    // file untouched; a wrong key, an empty file or a file that is no database gives code 26.
    bool connect();
    // Makes a new file (refused when anything exists at the path), 0600 from the
    // start, encrypted with the key, and leaves it open. A failed create removes the
    // file it made.
    bool create();
    bool isOpen() const;
    void close();

    // One statement, values bound to its "?" placeholders in order. Accepted values:
    // null, bool and integers, double, QString (text), QByteArray (blob).
    bool execute(const QString& sql, const QVariantList& params = {});
    // Rows in SQLite's order, every value as text (NULL as ""); nullopt on failure.
    std::optional<std::vector<QStringList>> select(const QString& sql,
                                                   const QVariantList& params = {});
    int changes() const;   // rows the last successful execute() changed; 0 for DDL

    bool begin();
    bool commit();
    bool rollback();   // succeeds and does nothing when no transaction is open

    int errorCode() const;   // 0 when the last operation succeeded
    QString errorMessage() const;

private:
    bool readyToOpen();
    bool checkOpen();
    void clearError();
    void setError(int code, const QString& message);
    void takeError(int code);   // SQLite's code with the connection's current text
    void forgetKey();
    bool runFixed(const char* sql);

    struct Statement;
    bool prepare(const QString& sql, const QVariantList& params, Statement& statement);

    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    bool m_autoCommit = true;
    int m_changes = 0;
    int m_errorCode = 0;
    QString m_errorMessage;
};

} // namespace platform
