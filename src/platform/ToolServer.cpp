#include "platform/ToolServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// How long a server asked to end may take to end its step (and remove its temporary
// file) before it is forced.
constexpr int kGraceMs = 2000;

// The status our tools answer a request they refuse with (the usage error). A server that
// refused what it was sent ends, or may: the next step gets a fresh one.
constexpr int kUsageStatus = 2;

// What a server that ended before its step did (killed from outside, the out-of-memory
// killer say) may have left in the step's output folder: its own temporary files, named
// by the tool and the server's process ("." + tool + "-" + process + "-XXXXXX"). Files of
// other servers still at work there are theirs.
void removeLeftovers(const QString& folder, const QString& program, qint64 pid)
{
    if (folder.isEmpty() || pid <= 0)
        return;
    const QDir dir(folder);
    const QString pattern = u'.' + QFileInfo(program).fileName() + u'-' + QString::number(pid) + QStringLiteral("-??????");
    for (const QString& name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace

ToolServer::ToolServer(const QString& program, QObject* parent) : QObject(parent), m_program(program)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &ToolServer::timeUp);
}

ToolServer::~ToolServer()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kGraceMs)) {
            m_process->kill();
            m_process->waitForFinished(kGraceMs);
        }
    }
}

qint64 ToolServer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void ToolServer::start()
{
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments({QStringLiteral("--serve")});
    QProcessEnvironment env = toolEnvironment();
    // The batch runs one job per core; a job needs no threads of its own.
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
    m_process->setProcessEnvironment(env);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ToolServer::readAnswer);
    connect(m_process, &QProcess::finished, this, &ToolServer::serverEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            serverEnded();
    });
    m_answer.clear();
    m_process->start();
    m_pid = m_process->processId();
}

void ToolServer::run(const QStringList& arguments, int timeLimitMs, qint64 memoryBytes, const QString& outputFolder)
{
    Q_ASSERT(!m_busy);
    m_busy = true;
    m_limitMs = timeLimitMs;
    m_outputFolder = outputFolder;
    if (!m_process)
        start();
    if (!m_process)
        return;   // it could not start: the step has ended already
    QByteArray job = memoryBytes > 0 ? 'M' + QByteArray::number(memoryBytes) + '\0' : QByteArray();
    job += QByteArray::number(arguments.size()) + '\0';
    for (const QString& argument : arguments)
        job += QFile::encodeName(argument) + '\0';
    m_process->write(job);
    m_limit.start(timeLimitMs);
}

void ToolServer::readAnswer()
{
    m_answer += m_process->readAllStandardOutput();
    const qsizetype end = m_answer.indexOf('\n');
    if (end < 0 || !m_busy)
        return;
    const QString line = QString::fromLocal8Bit(m_answer.left(end));
    m_answer.remove(0, end + 1);
    CommandResult result;
    result.started = true;
    bool numeric = false;
    const int status = line.section(u' ', 0, 0).toInt(&numeric);
    result.errorLine = line.section(u' ', 1).trimmed();
    if (!numeric) {
        result.crashed = true;
        result.errorLine = QStringLiteral("The program gave an answer that is not a status");
    } else if (status < 0) {
        result.crashed = true;
        if (result.errorLine.isEmpty())
            result.errorLine = QStringLiteral("The program crashed");
    } else {
        result.exitCode = status;
        if (status != 0 && result.errorLine.isEmpty())
            result.errorLine = QStringLiteral("The program ended with exit code %1").arg(status);
        if (status == kUsageStatus)
            endProcess();
    }
    endStep(result);
}

void ToolServer::serverEnded()
{
    if (!m_process)
        return;
    const bool started = m_process->error() != QProcess::FailedToStart;
    const QString why = m_process->errorString();
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
    if (!m_busy)
        return;
    CommandResult result;
    result.started = started;
    if (started) {
        removeLeftovers(m_outputFolder, m_program, m_pid);
        result.crashed = true;
        result.errorLine = QStringLiteral("The program crashed");
    } else {
        result.errorLine = missingTool(m_program);
        if (result.errorLine.isEmpty())
            result.errorLine = QStringLiteral("The program could not be started: %1").arg(why);
    }
    endStep(result);
}

void ToolServer::timeUp()
{
    if (!m_busy)
        return;
    CommandResult result;
    result.started = true;
    result.timedOut = true;
    result.errorLine = tookTooLong(m_limitMs);
    endProcess();
    endStep(result);
}

void ToolServer::stop()
{
    endProcess();
    if (m_busy) {
        CommandResult result;
        result.started = true;
        result.crashed = true;
        result.errorLine = stoppedLine();
        endStep(result);
    }
}

void ToolServer::endProcess()
{
    if (m_process) {
        // Asked to end, the server ends its step first, which removes its temporary
        // file; forced only when it does not. It lives on its own until it has ended,
        // also past this object and the app.
        QProcess* process = m_process;
        m_process = nullptr;
        process->disconnect(this);
        process->setParent(nullptr);
        connect(process, &QProcess::finished, process,
                [process, folder = m_busy ? m_outputFolder : QString(), program = m_program, pid = m_pid] {
                    removeLeftovers(folder, program, pid);
                    process->deleteLater();
                });
        process->terminate();
        QTimer::singleShot(kGraceMs, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }
}

void ToolServer::endStep(const CommandResult& result)
{
    m_limit.stop();
    m_busy = false;
    emit finished(result);
}

} // namespace platform
