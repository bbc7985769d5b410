#pragma once
// What the calling thread has read so far, as the system counts it in
// /proc/thread-self/io: the bytes (rchar) and the read calls (syscr) it made, from a disk
// or the page cache alike.
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

struct ThreadReads {
    long long bytes = -1;   // -1 where the kernel does not tell
    long long calls = -1;
};

// Each look makes one read call of its own, which the next look counts.
inline ThreadReads threadReads()
{
    ThreadReads reads;
    const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reads;
    char text[512] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return reads;
    if (const char* at = std::strstr(text, "rchar:"))
        reads.bytes = std::atoll(at + 6);
    if (const char* at = std::strstr(text, "syscr:"))
        reads.calls = std::atoll(at + 6);
    return reads;
}

// What the thread read while `work` ran, without the looks' own reads.
template <class Work>
ThreadReads threadReadsOf(Work&& work)
{
    const ThreadReads first = threadReads(), second = threadReads();
    work();
    const ThreadReads after = threadReads();
    if (first.bytes < 0 || first.calls < 0)
        return {};
    // The look between `first` and `second` is what each look adds.
    return {after.bytes - second.bytes - (second.bytes - first.bytes),
            after.calls - second.calls - (second.calls - first.calls)};
}

} // namespace testsupport
