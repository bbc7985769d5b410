#pragma once
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace platform {

// Threads for a picture's work off the GUI thread: decoding, converting, drawing and
// encoding it. Qt splits a large conversion, scale or colour transform into pieces on its
// global pool and waits for them, unless the calling thread is one of that pool's own;
// painting splits its fills and image draws over the same pool. Work on a pool of our own
// would queue its pieces ahead of a repaint. So this work runs on the global pool itself,
// where Qt does each conversion whole in the work's own thread, and the pool gets one
// more thread for each work while it runs: painting always finds the threads it had.
class PixelThreads {
public:
    PixelThreads();
    PixelThreads(const PixelThreads&) = delete;
    PixelThreads& operator=(const PixelThreads&) = delete;

    void start(std::function<void()> work);
    // Waits, serving no event, until no work started here runs; false when the time ran
    // out (-1: no limit).
    bool waitForDone(int timeoutMs = -1);

    // How long the application's end waits for the work it stopped.
    static constexpr int EndWaitMs = 5000;
    // For the application's end (a post routine), once this work was told to stop: waits
    // for it within EndWaitMs. Stopped work ends at its next read or write; work running
    // still is blocked in one that never returns (a network folder that stopped
    // answering), and has put no output in place, but Qt would wait for its thread without
    // end as the application goes: the process ends here, by std::quick_exit, with the
    // exit code noted by setExitCode (0 unless noted). What must go at any end is
    // registered with std::at_quick_exit, and with std::atexit for an exit() that runs no
    // post routine (Qt's when the display goes): among it an output's temporary file that
    // has a name, and ImageMagick's own files (Pictures.cpp).
    void waitAtEnd();
    // That end, without waiting: what std::at_quick_exit holds runs, nothing else.
    [[noreturn]] static void endAtOnce();
    static void setExitCode(int code);

private:
    struct State {
        QMutex mutex;
        QWaitCondition ended;
        int running = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace platform
