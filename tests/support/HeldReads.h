#pragma once
#include "platform/FileBytes.h"
#include "platform/ImageInfo.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <memory>

namespace testsupport {

// Holds every file a worker thread opens (a job's decode) until let go, so that a test can
// stop a batch before its job has read anything. Lets go when it ends at the latest.
class HeldReads {
public:
    HeldReads()
    {
        platform::setFileBytesOpenedHookForTesting([this](const QString&) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                m_held.acquire();
        });
    }
    ~HeldReads()
    {
        letGo();
        platform::setFileBytesOpenedHookForTesting(nullptr);
    }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    void letGo() { m_held.release(1000); }

private:
    QSemaphore m_held;
};

// Holds Get Info's reads that go on on another thread (platform::startImageFactsRead), of
// the files named or of every file when none is, until let go; says each one it holds
// (`reached`). A read is held for a few minutes at most, so that a test that waits for the
// wrong thing fails rather than hangs. Lets go when it ends at the latest.
class HeldFactsReads {
public:
    explicit HeldFactsReads(QStringList paths = {}) : m_state(std::make_shared<State>())
    {
        // A read that starts now keeps the hook, and with it the state, past this end.
        platform::setImageFactsReadHookForTesting([state = m_state, paths = std::move(paths)](const QString& path) {
            if (!paths.isEmpty() && !paths.contains(path))
                return;
            state->reached.release();
            state->held.tryAcquire(1, MostHeldMs);
        });
    }
    ~HeldFactsReads()
    {
        letGo();
        platform::setImageFactsReadHookForTesting(nullptr);
    }
    HeldFactsReads(const HeldFactsReads&) = delete;
    HeldFactsReads& operator=(const HeldFactsReads&) = delete;

    // Waits until `count` more reads are held; false when they were not within `timeoutMs`.
    bool reached(int timeoutMs, int count = 1) { return m_state->reached.tryAcquire(count, timeoutMs); }
    void letGo() { m_state->held.release(1000); }

    static constexpr int MostHeldMs = 4 * 60 * 1000;

private:
    struct State {
        QSemaphore reached;
        QSemaphore held;
    };
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
