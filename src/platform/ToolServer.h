#pragma once
#include "platform/CommandRunner.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace platform {

// One of our command-line tools kept running as a server (`tool --serve`) that runs one
// argument vector at a time, so a batch pays for starting the tool once. A step's time
// limit counts from the moment it is handed over. A server that dies or is stopped costs
// the step it was running; the next step starts a fresh one.
class ToolServer : public QObject {
    Q_OBJECT
public:
    // `program`: our tool's absolute path.
    explicit ToolServer(const QString& program, QObject* parent = nullptr);
    ~ToolServer() override;

    const QString& program() const { return m_program; }
    bool busy() const { return m_busy; }
    // Hands one argument vector over; finished() follows, also when the server cannot
    // start. Only while not busy. `memoryBytes` > 0: the most the step may use, which
    // the tool holds to (a larger picture fails that step). `outputFolder`: where the
    // step writes; a server that dies there (killed from outside) has its temporary
    // files removed from it once it has ended.
    void run(const QStringList& arguments, int timeLimitMs, qint64 memoryBytes = 0,
             const QString& outputFolder = QString());
    // Ends the server and the step it runs (which then finishes as stopped): asked
    // first, then forced.
    void stop();
    // The server process, 0 when none runs (for tests that end one from outside).
    qint64 processId() const;

signals:
    void finished(const platform::CommandResult& result);

private:
    void start();
    void readAnswer();
    void serverEnded();
    void endStep(const CommandResult& result);
    void timeUp();
    // Lets the server process go: asked to end, forced after a grace time.
    void endProcess();

    QString m_program;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0;            // the server process, while it runs
    QString m_outputFolder;      // where the step being run writes
    QByteArray m_answer;
    QTimer m_limit;
    int m_limitMs = 0;
    bool m_busy = false;
};

} // namespace platform
