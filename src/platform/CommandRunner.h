#pragma once
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>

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

// A run of one of our tools that takes no longer than this is never cut off, unless it
// is given a limit of its own.
constexpr int DefaultTimeLimitMs = 120000;

// Runs `program` (an absolute path; anything else is refused without running) with
// `arguments` as an argument vector: no shell, no PATH lookup. Waits synchronously up to
// `timeoutMs`, or until `stop` (set from another thread) is set; then asks the process
// to end, and kills it when it does not. Stdin reads as empty, stdout is discarded,
// stderr is kept only for its first line.
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         int timeoutMs = DefaultTimeLimitMs, const std::atomic<bool>* stop = nullptr);

// What ends the runs of our tools a thread makes on the way (the app's own decodes): a
// job that draws in the app gives them its own time limit and its stop. The limit counts
// from the job's start, however many reads and runs it makes.
struct RunLimits {
    RunLimits() = default;
    RunLimits(int limitMs, const std::atomic<bool>* stopping, QElapsedTimer start = {})
        : timeLimitMs(limitMs), stop(stopping), started(start)
    {
    }

    int timeLimitMs = DefaultTimeLimitMs;
    const std::atomic<bool>* stop = nullptr;
    QElapsedTimer started;   // the job's start; not started: from where the limits are set

    bool stopped() const { return stop && stop->load(); }
    bool expired() const { return started.isValid() && started.hasExpired(timeLimitMs); }
    // Why the work must end now: stoppedLine() or tookTooLong() (below); empty while it
    // may go on.
    QString whyEnded() const;
    // What is left of the limit (all of it before the clock starts).
    int remainingMs() const;
};
RunLimits threadRunLimits();
// Whether the job this thread works for was stopped (its batch, its window, the
// application): its work ends between steps too, writing nothing.
bool threadStopped();
// Sets this thread's limits while it lives; their clock starts here unless started.
class ThreadRunLimits {
public:
    explicit ThreadRunLimits(RunLimits limits);
    ~ThreadRunLimits();
    ThreadRunLimits(const ThreadRunLimits&) = delete;
    ThreadRunLimits& operator=(const ThreadRunLimits&) = delete;

private:
    RunLimits m_previous;
};
// A run within what is left of a job's limits; one cut off names the job's whole limit.
CommandResult runCommand(const QString& program, const QStringList& arguments, const RunLimits& limits);

// The failure of a run that took longer than its limit, naming it ("the conversion took
// longer than 10 minutes, the most it may take"), and of one that was stopped.
QString tookTooLong(int limitMs);
QString stoppedLine();

// Why one of our tools cannot run because it is not there: "the tool sips is missing
// from FOLDER" ("" when `program` is an executable file).
QString missingTool(const QString& program);

// The environment our tools run in.
QProcessEnvironment toolEnvironment();

// The command line as display text: program and arguments joined by single blanks, any
// word a POSIX shell would not take literally (or an empty one) in single quotes.
QString commandLineText(const QString& program, const QStringList& arguments);

} // namespace platform
