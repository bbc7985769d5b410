#include "platform/EndingSignals.h"

#include "platform/PixelThreads.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

int pipeEnds[2] = {-1, -1};
// When the first ending signal came (monotonic nanoseconds; 0: none yet). Lock-free, as
// a handler may use it.
std::atomic<long long> firstAt = 0;
static_assert(std::atomic<long long>::is_always_lock_free);
// A quit ends within the wait for its stopped work: a signal that comes well after the
// first finds the run held elsewhere.
constexpr long long heldAfterNs = 2LL * PixelThreads::EndWaitMs * 1000000;

// Only what a handler may call: the clock, a write that never waits, and the signal's own
// end.
void onEndingSignal(int number)
{
    const int saved = errno;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long at = std::max(1LL, now.tv_sec * 1000000000LL + now.tv_nsec);
    long long first = 0;
    if (!firstAt.compare_exchange_strong(first, at) && at - first > heldAfterNs) {
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

bool installHandlers()
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    for (const int number : endingSignals) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        ::sigemptyset(&action.sa_mask);
        // Interrupted reads and writes of other threads go on as if nothing came.
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

} // namespace

void EndingSignals::install(QObject* owner, std::function<void()> quit, std::function<void()> atOnce)
{
    static const bool installed = installHandlers();
    if (!installed)
        return;
    auto* reader = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, owner);
    QObject::connect(reader, &QSocketNotifier::activated, reader,
                     [quit = std::move(quit), atOnce = std::move(atOnce), quitting = false]() mutable {
                         char bytes[16];
                         while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
                         }
                         if (quitting) {
                             atOnce();
                             return;
                         }
                         quitting = true;
                         quit();
                     });
}

} // namespace platform
