#include "tools/panels/Jobs.h"

#include "platform/JobMemory.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/PixelThreads.h"
#include "platform/ToolServer.h"
#include "tools/panels/Batch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace Jobs {

namespace {

// A worker: one job at a time, and the servers of the tools its jobs used.
struct Worker {
    bool busy = false;
    Job job;
    size_t step = 0;
    bool stepFailed = false;      // a step of a job whose steps stand alone failed
    int file = 0;                 // the job's place in the batch
    QHash<QString, platform::ToolServer*> servers;
    // Set to end the tool runs of a job that draws (its decodes through our sips).
    std::shared_ptr<std::atomic<bool>> stopDrawing;
};

qint64 defaultBudget()
{
    return qint64(platform::memory::batchBudget());
}

int timeLimitFor(const Step& step, qint64 memoryBytes)
{
    return std::min(step.timeLimitMs > 0 ? step.timeLimitMs : timeLimit(memoryBytes), MostTimeLimitMs);
}

class Engine;
Engine& engine();

class Engine : public QObject {
public:
    int limit = std::max(1, QThread::idealThreadCount());
    // Jobs that draw: never ahead of painting (PixelThreads.h).
    platform::PixelThreads drawing;
    qint64 budget = defaultBudget();
    std::vector<std::unique_ptr<Worker>> workers;
    qint64 inUse = 0;
    int busyCount = 0;
    QList<QEventLoop*> waits;   // woken whenever a job ends or all are stopped
    std::shared_ptr<std::atomic<bool>> sizeStop;   // the read of a size a drop loop waits for
    std::function<void(qint64)> watcher;

    Engine()
    {
        // Drawing threads end before the application does: they are stopped, and what
        // they decode ends at its next read; a stopped job writes nothing. One blocked in
        // a read that never returns does not keep the process alive.
        qAddPostRoutine([] {
            Engine& e = engine();
            e.stopDraws();
            e.drawing.waitAtEnd();
        });
        // Qt's exit() when the display goes runs no post routine: the draws are stopped
        // there too, and waited for within the same time, before the static objects they
        // may use go. What they leave under a temporary name goes after (Pictures.cpp).
        std::atexit([] {
            Engine& e = engine();
            e.stopDraws();
            e.drawing.waitForDone(platform::PixelThreads::EndWaitMs);
        });
    }

    void setLimit(int workers)
    {
        limit = workers;
    }

    bool hasRoom(qint64 memory) const
    {
        return busyCount < limit && (busyCount == 0 || inUse + memory <= budget);
    }

    void wake()
    {
        for (QEventLoop* loop : std::as_const(waits))
            loop->quit();
    }

    // Serves the event loop until `ready` holds.
    template <class Ready>
    void serveUntil(Ready ready)
    {
        while (!ready()) {
            QEventLoop loop;
            waits.append(&loop);
            const int result = loop.exec();
            waits.removeOne(&loop);
            // The application is ending: nothing more will end a job.
            if (result < 0)
                return;
        }
    }

    Worker& freeWorker()
    {
        for (auto& w : workers)
            if (!w->busy)
                return *w;
        workers.push_back(std::make_unique<Worker>());
        return *workers.back();
    }

    void start(Job job)
    {
        Worker& w = freeWorker();
        w.busy = true;
        w.job = std::move(job);
        w.step = 0;
        w.stepFailed = false;
        w.stopDrawing = w.job.draw ? std::make_shared<std::atomic<bool>>(false) : nullptr;
        w.file = Batch::currentFile();
        ++busyCount;
        inUse += w.job.memoryBytes;
        if (w.job.draw)
            startDraw(w);
        else
            runStep(w);
    }

    void startDraw(Worker& w)
    {
        Worker* worker = &w;
        const std::function<QString()> draw = w.job.draw;
        const QPointer<Engine> self(this);
        // The job's limit counts from here, however many reads it makes.
        QElapsedTimer started;
        started.start();
        drawing.start([self, worker, draw, timeLimitMs = timeLimit(w.job.memoryBytes), stop = w.stopDrawing, started] {
            // Its decodes, and its output, end with the job.
            const platform::ThreadRunLimits within({timeLimitMs, stop.get(), started});
            const QString why = draw();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, worker, why] {
                if (self)
                    self->finish(*worker, why);
            }, Qt::QueuedConnection);
        });
    }

    platform::ToolServer* server(Worker& w, const QString& tool)
    {
        platform::ToolServer*& s = w.servers[tool];
        if (!s) {
            s = new platform::ToolServer(QDir(platform::Paths::toolFolder()).filePath(tool), this);
            Worker* worker = &w;
            connect(s, &platform::ToolServer::finished, this, [this, worker](const platform::CommandResult& r) {
                stepEnded(*worker, r);
            });
        }
        return s;
    }

    // The memory a job's tool may use: well above what the batch reserved for it, so that
    // only what no estimate foresees meets it, and within the share of one picture.
    static qint64 ceiling(qint64 reserved)
    {
        return qint64(platform::memory::ceilingFor(std::uint64_t(std::max<qint64>(reserved, 0)),
                                                   std::uint64_t(platform::pictureMemoryLimit())));
    }

    void runStep(Worker& w)
    {
        if (w.step >= w.job.steps.size()) {
            finish(w, QString());
            return;
        }
        // A stopped batch starts no more steps, not even those that stand alone.
        if (w.step > 0 && Batch::cancelled()) {
            finish(w, QStringLiteral("the batch was stopped"));
            return;
        }
        const Step& step = w.job.steps[w.step];
        platform::ToolServer* s = server(w, step.tool);
        s->run(step.arguments, timeLimitFor(step, w.job.memoryBytes), ceiling(w.job.memoryBytes),
               QFileInfo(step.output).absolutePath());
        if (watcher)
            watcher(s->processId());
    }

    void stepEnded(Worker& w, const platform::CommandResult& result)
    {
        if (!w.busy)
            return;
        const Step& step = w.job.steps[w.step];
        QString why;
        if (!result.ok()) {
            why = result.errorLine.isEmpty() ? QStringLiteral("the conversion failed") : result.errorLine;
            // A picture our tools cannot read is refused in the words a drawn row uses.
            if (const QString unread = platform::toolReadingReason(result.errorLine); !unread.isEmpty())
                why = unread;
        } else if (!QFileInfo(step.output).isFile() || QFileInfo(step.output).size() == 0)
            why = QStringLiteral("the converted file was not written");
        if (!why.isEmpty() && !w.job.stepsStandAlone) {
            finish(w, why);
            return;
        }
        if (!why.isEmpty()) {
            Batch::failAt(w.file, w.job.source, why);
            w.stepFailed = true;
        }
        ++w.step;
        runStep(w);
    }

    void finish(Worker& w, const QString& why)
    {
        if (!w.busy)
            return;
        Job job = std::move(w.job);
        w.job = Job();
        w.busy = false;
        --busyCount;
        inUse -= job.memoryBytes;
        if (!why.isEmpty())
            Batch::failAt(w.file, job.source, why);
        else if (job.done && !w.stepFailed)
            job.done();
        if (job.ended)
            job.ended();
        wake();
    }

    void stopDraws()
    {
        for (auto& w : workers)
            if (w->stopDrawing)
                *w->stopDrawing = true;
        if (sizeStop)
            *sizeStop = true;
    }

    void stopAll()
    {
        for (auto& w : workers)
            for (platform::ToolServer* s : std::as_const(w->servers))
                s->stop();
        stopDraws();
        wake();
    }

    void release()
    {
        // Workers drawing on a thread stay until their drawing reports back.
        std::erase_if(workers, [](const std::unique_ptr<Worker>& w) {
            if (w->busy)
                return false;
            for (platform::ToolServer* s : std::as_const(w->servers))
                delete s;
            return true;
        });
    }
};

Engine& engine()
{
    static Engine* e = new Engine;   // lives to the end: drawing threads may report late
    return *e;
}

} // namespace

int timeLimit(qint64 memoryBytes)
{
    const qint64 pixels = std::max<qint64>(memoryBytes, 0) / qint64(platform::memory::BytesPerPixel);
    return int(std::min<qint64>(BaseTimeLimitMs + pixels / 500, MostTimeLimitMs));
}

qint64 jobMemory(QSize source, const QString& format, QSize resample, int degrees)
{
    namespace memory = platform::memory;
    if (source.isEmpty())
        return platform::pictureMemoryLimit();
    const auto pixels = [](QSize size) {
        return size.isEmpty() ? memory::Pixels() : memory::Pixels{std::uint64_t(size.width()), std::uint64_t(size.height())};
    };
    const memory::Pixels picture = pixels(source);
    return qint64(memory::jobBytes(picture, memory::made(picture, pixels(resample), degrees), format.toStdString()));
}

QString whyTooLarge(QSize source, qint64 memoryBytes)
{
    // A side past the limit is its decoder's to name.
    const qint64 most = platform::pictureMemoryLimit();
    if (source.isEmpty() || memoryBytes <= most || source.width() > qint64(platform::memory::MaxSide)
        || source.height() > qint64(platform::memory::MaxSide))
        return QString();
    return QString::fromStdString(platform::memory::tooLargeReason(
        {std::uint64_t(source.width()), std::uint64_t(source.height())}, std::uint64_t(memoryBytes), std::uint64_t(most)));
}

void waitForRoom(qint64 memoryBytes)
{
    Engine& e = engine();
    e.serveUntil([&] { return e.hasRoom(memoryBytes) || Batch::cancelled(); });
}

bool admit(const QString& source, QSize size, qint64 memoryBytes)
{
    if (const QString why = whyTooLarge(size, memoryBytes); !why.isEmpty()) {
        Batch::fail(source, why);
        return false;
    }
    waitForRoom(memoryBytes);
    return true;
}

std::optional<QSize> findSize(const QString& source, QString* why)
{
    struct Found {
        bool given = false;
        QSize size;
        QString why;
    };
    Engine& e = engine();
    const auto found = std::make_shared<Found>();
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    e.sizeStop = stop;
    const QPointer<Engine> self(&e);
    e.drawing.start([self, found, stop, source, limitMs = timeLimit(jobMemory(QSize()))] {
        const platform::ThreadRunLimits within({limitMs, stop.get()});
        QString why;
        const QSize size = platform::findPictureSize(source, &why);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, found, size, why] {
            *found = {true, size, why};
            if (self)
                self->wake();
        }, Qt::QueuedConnection);
    });
    e.serveUntil([&] { return found->given || Batch::cancelled(); });
    *stop = true;
    e.sizeStop.reset();
    if (!found->given)
        return std::nullopt;
    if (why)
        *why = found->why;
    return found->size;
}

void push(Job job)
{
    waitForRoom(job.memoryBytes);
    // A closing window stops the queueing.
    if (Batch::cancelled()) {
        if (job.ended)
            job.ended();
        return;
    }
    engine().start(std::move(job));
}

void waitForAll()
{
    Engine& e = engine();
    e.serveUntil([&] { return e.busyCount == 0; });
}

void stopAll()
{
    engine().stopAll();
}

void release()
{
    engine().release();
}

bool waitForDrawing(int timeoutMs)
{
    return engine().drawing.waitForDone(timeoutMs);
}

void setWorkerLimit(int workers)
{
    engine().setLimit(workers > 0 ? workers : std::max(1, QThread::idealThreadCount()));
}

int workerLimit()
{
    return engine().limit;
}

void setMemoryBudget(qint64 bytes)
{
    engine().budget = bytes > 0 ? bytes : defaultBudget();
}

qint64 memoryBudget()
{
    return engine().budget;
}

int running()
{
    return engine().busyCount;
}

void setStepWatcher(std::function<void(qint64 serverProcess)> watcher)
{
    engine().watcher = std::move(watcher);
}

} // namespace Jobs
