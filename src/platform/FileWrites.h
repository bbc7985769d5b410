#pragma once
// Writing straight to a file's descriptor, for the QFileDevice classes whose own buffered
// writes report "Unknown error" when the disk is full: the system's reason is kept.
#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

// Writes all `size` bytes to `fd`; `size`, or -1 with the system's reason in `error`.
inline qint64 writeFully(int fd, const char* data, qint64 size, QString& error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return -1;
        }
        done += n;
    }
    return done;
}

} // namespace platform
