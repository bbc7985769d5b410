#pragma once
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace platform {

// The names of one run's own files and folders in a folder that others may share (the
// data folder, the temporary folder): "<prefix>-<host>-<process>-<rest>", by which a later
// start tells what a run of this computer left when it was gone.
//
// <host> is the computer's name as the kernel gives it, raw bytes, at most 64 (Linux's
// limit; more are cut), each byte other than a letter, a digit or "-._~" percent-encoded:
// at most 192 characters, never a "/", empty for an empty name. Two computers share it
// only when their names are the same: such computers sharing a folder must not run
// Tessarin at once. Names made by earlier versions carry no host.
class RunNames {
public:
    // `rest` is a regular expression that the rest of every such name matches whole.
    RunNames(const QString& prefix, const QString& rest);

    struct Parsed {
        std::optional<QString> host;   // none in an earlier version's name
        qint64 process = 0;
        QString rest;
    };

    // This computer's and process's name with `rest` (which may be mkdtemp's "XXXXXX").
    QString make(const QString& rest) const;
    static QString make(const QString& prefix, const QString& host, qint64 process, const QString& rest);
    std::optional<Parsed> parse(const QString& name) const;

    // Whether `name` was left by a run of this computer that is gone: one that still runs,
    // or whose state this user cannot see, may still use it, and so may any run of another
    // computer. Names without a host are judged as this computer's.
    bool leftByGoneRun(const QString& name) const;

    static QString hostInName(const QByteArray& host);
    static QString hostInName();   // this computer's, read once

private:
    QString m_prefix;
    QRegularExpression m_pattern;
};

} // namespace platform
