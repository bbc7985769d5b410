#pragma once
// A test function run in a process of its own, this test program's, where what is watched
// is how that process ends (the application quits, ends at once, leaves files behind).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace testsupport {

// How a run in a process of its own went.
struct SecondRun {
    bool ended = false;   // within the time given; killed when not
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray said;      // its standard output
};

// Runs this program's test function `function` in a process of its own with `environment`,
// waiting for its end at most `waitMs`.
inline SecondRun runInSecondProcess(const QString& function, const QProcessEnvironment& environment, int waitMs)
{
    SecondRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {function});
    if (!process.waitForStarted(waitMs))
        return run;
    run.ended = process.waitForFinished(waitMs);
    if (!run.ended) {
        process.kill();
        process.waitForFinished(waitMs);
    }
    run.said = process.readAllStandardOutput();
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    return run;
}

#ifdef TESSARIN_LINKLESS_SHIM
// This process's environment with the file system shim (tests/preload) loaded, refusing
// the calls `refuse` names, each refusal a line of the file `log`.
inline QProcessEnvironment shimEnvironment(const QString& refuse, const QString& log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString preloaded = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       QStringLiteral(TESSARIN_LINKLESS_SHIM) + (preloaded.isEmpty() ? QString() : u':' + preloaded));
    environment.insert(QStringLiteral("TESSARIN_SHIM_REFUSE"), refuse);
    environment.insert(QStringLiteral("TESSARIN_SHIM_LOG"), log);
    return environment;
}
#endif

} // namespace testsupport
