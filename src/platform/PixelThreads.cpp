#include "platform/PixelThreads.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The global pool's thread count is raised and lowered by one for each work, from any
// thread: one lock keeps the count whole.
QMutex poolSize;

std::atomic<int> exitCode = 0;

void addThreads(int change)
{
    const QMutexLocker lock(&poolSize);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + change);
}

} // namespace

PixelThreads::PixelThreads() : m_state(std::make_shared<State>())
{
}

void PixelThreads::start(std::function<void()> work)
{
    {
        const QMutexLocker lock(&m_state->mutex);
        ++m_state->running;
    }
    addThreads(1);
    QThreadPool::globalInstance()->start([state = m_state, work = std::move(work)] {
        work();
        addThreads(-1);
        const QMutexLocker lock(&state->mutex);
        if (--state->running == 0)
            state->ended.wakeAll();
    });
}

bool PixelThreads::waitForDone(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    const QMutexLocker lock(&m_state->mutex);
    while (m_state->running > 0)
        if (!m_state->ended.wait(&m_state->mutex, deadline))
            return m_state->running == 0;
    return true;
}

void PixelThreads::waitAtEnd()
{
    if (!waitForDone(EndWaitMs))
        endAtOnce();
}

void PixelThreads::endAtOnce()
{
    // Only the standard streams: a stream of the work left behind (ImageMagick writing an
    // output) stays locked by its thread, and flushing every stream would wait for it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(exitCode.load());
}

void PixelThreads::setExitCode(int code)
{
    exitCode = code;
}

} // namespace platform
