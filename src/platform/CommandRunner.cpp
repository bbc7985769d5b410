/*
 * Runs one of the app's command-line tools, given by absolute path, through QProcess and waits for
 * it synchronously until it ends, its time limit passes or a stop flag is set, then sums up the
 * run in a CommandResult with one readable error line. A thread-local RunLimits carries a job's
 * limit and stop flag. ThreadRunLimits sets it for a scope and restores the earlier one.
 * threadRunLimits and threadStopped read it, and the RunLimits overload of runCommand runs within
 * what is left of it. The file also builds the tools' environment and a shell-quoted display form
 * of a command line.
 */
#include "platform/CommandRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace platform {

namespace {

// How long a tool asked to end may take, and one that hangs after being killed.
constexpr int reapTimeoutMs = 5000;
// How often a run that may be stopped looks at its stop.
constexpr int stopCheckMs = 100;

// Each thread has its own copy. On a thread that never set limits it is default-built: the default
// limit, no stop flag and no clock, so threadStopped() is false there.
thread_local RunLimits runLimits;

// "2 minutes 10 seconds": whole units, what is left over dropped.
QString duration(int ms)
{
    // No singular for zero: count(1, "second") gives "1 second", count(0, "millisecond") gives "0
    // milliseconds".
    const auto count = [](int n, const char* unit) {
        return QString::number(n) + u' ' + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    if (ms < 1000)
        return count(ms, "millisecond");
    // Example: 1500 gives "1 second", because the 500 left over is dropped, and 130000 gives 130
    // seconds, which is "2 minutes 10 seconds".
    const int seconds = ms / 1000;
    if (seconds < 60)
        return count(seconds, "second");
    const QString minutes = count(seconds / 60, "minute");
    return seconds % 60 == 0 ? minutes : minutes + u' ' + count(seconds % 60, "second");
}

QString firstNonEmptyLine(const QByteArray& bytes)
{
    const QString text = QString::fromLocal8Bit(bytes);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

bool needsQuoting(const QString& word)
{
    if (word.isEmpty())
        return true;
    static const QString special = QStringLiteral(" \t\n'\"\\$`;&|<>()*?[]#~");
    return std::any_of(word.begin(), word.end(), [](QChar c) { return special.contains(c); });
}

QString quoted(const QString& word)
{
    if (!needsQuoting(word))
        return word;
    QString text = word;
    // Nothing is special inside single quotes, not even a backslash, so each quote becomes '\''
    // (close, escaped quote, reopen): it's turns into 'it'\''s'.
    text.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}


} // namespace

// Our tools work on whole pictures in memory: huge pages for their allocations save a
// large share of the page faults and TLB misses of a fresh process per file.
QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString tunables = env.value(QStringLiteral("GLIBC_TUNABLES"));
    // A hugetlb setting already there is left as it is; otherwise it is appended after a colon, as
    // in "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1".
    if (!tunables.contains(QLatin1String("glibc.malloc.hugetlb")))
        env.insert(QStringLiteral("GLIBC_TUNABLES"),
                   tunables.isEmpty() ? QStringLiteral("glibc.malloc.hugetlb=1")
                                      : tunables + QStringLiteral(":glibc.malloc.hugetlb=1"));
    return env;
}

QString missingTool(const QString& program)
{
    const QFileInfo file(program);
    // An empty result means the tool is there and may run, so callers test it with isEmpty().
    if (file.isFile() && file.isExecutable())
        return {};
    return QStringLiteral("the tool %1 is missing from %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

RunLimits threadRunLimits()
{
    return runLimits;
}

int RunLimits::remainingMs() const
{
    if (!started.isValid())
        return timeLimitMs;
    // Clamped so the result never goes below zero: with a limit of 120000 and 130000 elapsed, the
    // result is 0.
    return int(std::clamp<qint64>(timeLimitMs - started.elapsed(), 0, timeLimitMs));
}

QString RunLimits::whyEnded() const
{
    if (stopped())
        return stoppedLine();
    if (expired())
        return tookTooLong(timeLimitMs);
    return {};
}

bool threadStopped()
{
    return runLimits.stopped();
}

// The earlier limits are kept so that nested scopes restore them; limits that come with a started
// clock keep the job's start.
ThreadRunLimits::ThreadRunLimits(RunLimits limits) : m_previous(runLimits)
{
    runLimits = limits;
    if (!runLimits.started.isValid())
        runLimits.started.start();
}

ThreadRunLimits::~ThreadRunLimits()
{
    runLimits = m_previous;
}

QString tookTooLong(int limitMs)
{
    return QStringLiteral("the conversion took longer than %1, the most it may take").arg(duration(limitMs));
}

QString stoppedLine()
{
    return QStringLiteral("The conversion was stopped");
}

CommandResult runCommand(const QString& program, const QStringList& arguments, int timeoutMs,
                         const std::atomic<bool>* stop)
{
    CommandResult result;
    // A bare name would be looked up in PATH and a relative one depends on the current
    // folder: both could run something other than our tool.
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        result.errorLine = QStringLiteral("The program is not given by an absolute path: %1")
                               .arg(program);
        return result;
    }

    QElapsedTimer clock;
    clock.start();

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(toolEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start(QIODevice::ReadOnly);

    // A negative timeout counts as zero.
    const int limit = std::max(timeoutMs, 0);
    if (!process.waitForStarted(limit)) {
        // Any state other than NotRunning here means the process is still starting.
        if (process.state() != QProcess::NotRunning) {
            // Still starting when the time ran out.
            process.kill();
            process.waitForFinished(reapTimeoutMs);
            result.started = true;
            result.timedOut = true;
            result.errorLine = tookTooLong(limit);
        } else {
            // When the start failed, a missing or non-executable file is named first, ahead of
            // Qt's generic error.
            result.errorLine = missingTool(program);
            if (result.errorLine.isEmpty())
                result.errorLine = QStringLiteral("The program could not be started: %1").arg(process.errorString());
        }
        return result;
    }
    result.started = true;

    // A run that may be stopped waits in short turns, looking at its stop in between.
    for (;;) {
        const qint64 remaining = std::max<qint64>(limit - clock.elapsed(), 0);
        // Example: limit 1000 and 950 elapsed leaves 50, so the turn is 50; without a stop flag
        // the whole remainder is waited in a single turn.
        const int turn = int(stop ? std::min<qint64>(remaining, stopCheckMs) : remaining);
        // Also checks the state, because a process that ended before this wait began makes
        // waitForFinished return false.
        if (process.waitForFinished(turn) || process.state() == QProcess::NotRunning)
            break;
        const bool stopped = stop && stop->load();
        if (stopped || clock.elapsed() >= limit) {
            // Asked first, our tools remove their temporary file as they end.
            process.terminate();
            if (!process.waitForFinished(reapTimeoutMs)) {
                process.kill();
                process.waitForFinished(reapTimeoutMs);
            }
            // A stopped run is reported as crashed and not as timed out, with its own line.
            result.timedOut = !stopped;
            result.crashed = stopped;
            result.errorLine = stopped ? stoppedLine() : tookTooLong(limit);
            return result;
        }
    }

    // Stdout goes to the null device, so stderr is the only output, and it is read whole once the
    // process has ended.
    const QString stderrLine = firstNonEmptyLine(process.readAllStandardError());
    // After a crash, exitCode stays -1.
    if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.errorLine = stderrLine.isEmpty() ? QStringLiteral("The program crashed")
                                                : stderrLine;
        return result;
    }
    result.exitCode = process.exitCode();
    result.errorLine = stderrLine;
    if (result.exitCode != 0 && result.errorLine.isEmpty())
        result.errorLine = QStringLiteral("The program ended with exit code %1").arg(result.exitCode);
    return result;
}

CommandResult runCommand(const QString& program, const QStringList& arguments, const RunLimits& limits)
{
    // The timeout passed on is only what is left, so a cut-off run's message is rewritten to name
    // the whole limit: with 600000 and 30000 left, it says 10 minutes, not 30 seconds.
    CommandResult result = runCommand(program, arguments, limits.remainingMs(), limits.stop);
    if (result.timedOut)
        result.errorLine = tookTooLong(limits.timeLimitMs);
    return result;
}

QString commandLineText(const QString& program, const QStringList& arguments)
{
    QStringList words;
    words.reserve(arguments.size() + 1);
    words << quoted(program);
    for (const QString& argument : arguments)
        words << quoted(argument);
    return words.join(QLatin1Char(' '));
}

} // namespace platform
