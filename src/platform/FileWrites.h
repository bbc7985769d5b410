#pragma once
// Writing straight to a file's descriptor, for the QFileDevice classes whose own buffered
// writes report "Unknown error" when the disk is full: the system's reason is kept.
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

// A file device (a QSaveFile, a QTemporaryFile) whose writes go straight to its
// descriptor, keeping the system's reason when one fails.
template <class File>
class UnbufferedWrites : public File {
public:
    using File::File;
    // Why writing failed: the system's reason, else the device's own.
    QString failure() const { return m_error.isEmpty() ? this->errorString() : m_error; }
    // Whether a write failed, with the system's reason in failure().
    bool writeFailed() const { return !m_error.isEmpty(); }

protected:
    // Writes all `size` bytes; `size`, or -1 with the system's reason kept.
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(this->handle(), data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                keepSystemReason(n < 0 ? errno : EIO);
                return -1;
            }
            done += n;
        }
        return done;
    }
    // For the other system calls of a subclass's writing: false, with `error`'s reason kept.
    bool keepSystemReason(int error) { return keepReason(QString::fromLocal8Bit(std::strerror(error))); }
    // False, with `why` kept as the reason writing failed.
    bool keepReason(const QString& why)
    {
        m_error = why;
        return false;
    }

private:
    QString m_error;
};

using UnbufferedSaveFile = UnbufferedWrites<QSaveFile>;

} // namespace platform
