#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform {

// How a run of one of our command-line tools went.
struct CommandResult {
    bool started = false;     // the program could be started
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QString errorLine;        // first non-empty line of stderr (trimmed), or a reason of ours
    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs `program` (an absolute path; anything else is refused without running) with
// `arguments` as an argument vector: no shell, no PATH lookup. Waits synchronously up to
// `timeoutMs`; then asks the process to end, and kills it when it does not. Stdin reads
// as empty, stdout is discarded, stderr is kept only for its first line.
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         int timeoutMs = 120000);

// Why one of our tools cannot run because it is not there: "the tool sips is missing
// from FOLDER" ("" when `program` is an executable file).
QString missingTool(const QString& program);

// The environment our tools run in.
QProcessEnvironment toolEnvironment();

// The command line as display text: program and arguments joined by single blanks, any
// word a POSIX shell would not take literally (or an empty one) in single quotes.
QString commandLineText(const QString& program, const QStringList& arguments);

} // namespace platform
