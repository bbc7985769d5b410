#pragma once
#include "platform/FileBytes.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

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

} // namespace testsupport
