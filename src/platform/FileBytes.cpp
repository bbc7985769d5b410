/*
 * Gives header readers a file's bytes through pread, with short reads served from two kept blocks
 * and long ones read straight into the caller's buffer. The constructor opens the file without
 * blocking and keeps its size only when it is a regular, non-empty file, so any other file fails
 * every read of one byte or more. Each device read goes through readWhole, which checks the job's
 * run limits and the window limit first. Any failure sticks: every later read fails as well.
 */
#include "platform/FileBytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::function<void(const QString&)>& openedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

thread_local std::uint64_t readsOnThisThread = 0;

} // namespace

// The block size is clamped to 1..WalkBlock, so 0 becomes 1 and 1 MiB becomes 64 KiB.
FileBytes::FileBytes(const QString& path, std::uint64_t blockSize)
    : m_smallest(std::clamp<std::uint64_t>(blockSize, 1, WalkBlock)), m_reach(m_smallest), m_limits(threadRunLimits())
{
    // Not blocking: a fifo put in the file's place must not hold the GUI thread.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return;
    m_size = std::uint64_t(status.st_size);
    // The hook runs only for a file that opened as a regular, non-empty file.
    if (openedHook())
        openedHook()(path);
}

FileBytes::~FileBytes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileBytes::limitToWindow()
{
    m_readsLeft = WindowReads;
}

bool FileBytes::readWhole(std::uint64_t offset, char* buffer, std::uint64_t size)
{
    while (size > 0 && m_failure.isEmpty() && !m_pastWindow) {
        m_failure = m_limits.whyEnded();
        if (!m_failure.isEmpty())
            break;
        // The byte check counts the whole request before it is read: with 700 KiB read, a 100 KiB
        // request gives 800 KiB, which is over 768 KiB, so it fails without reading.
        if (m_readsLeft == 0 || (m_readsLeft > 0 && m_bytesRead + size > WindowBytes)) {
            m_pastWindow = true;
            break;
        }
        if (m_readsLeft > 0)
            --m_readsLeft;
        ++readsOnThisThread;
        // A short read loops again, and that retry counts as another read against the window.
        const ssize_t got = ::pread(m_fd, buffer, std::size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes before `size` is filled means the file now holds less than it did when
        // opened.
        if (got < 0)
            m_failure = QStringLiteral("the file could not be read: ") + QString::fromLocal8Bit(std::strerror(errno));
        else if (got == 0)
            m_failure = QStringLiteral("the file changed while it was read");
        else {
            m_bytesRead += std::uint64_t(got);
            buffer += got;
            offset += std::uint64_t(got);
            size -= std::uint64_t(got);
        }
    }
    return m_failure.isEmpty() && !m_pastWindow;
}

const FileBytes::Block* FileBytes::blockAt(std::uint64_t offset)
{
    for (const Block& block : m_blocks)
        if (!block.bytes.empty() && offset >= block.start && offset - block.start < block.bytes.size())
            return &block;
    // Blocks start on multiples of m_smallest: offset 1000 with 512-byte blocks starts at 512.
    const std::uint64_t start = offset / m_smallest * m_smallest;
    // Reading on from the last block doubles the reach (512, 1024, 2048, up to 65536); a jump
    // resets it to the smallest size.
    m_reach = start == m_lastEnd ? std::min(m_reach * 2, WalkBlock) : m_smallest;
    // The two blocks take turns, so each new block replaces the older one.
    Block& block = m_blocks[m_nextBlock];
    m_nextBlock = (m_nextBlock + 1) % m_blocks.size();
    block.start = start;
    block.bytes.resize(std::size_t(std::min(m_reach, m_size - start)));
    m_lastEnd = start + block.bytes.size();
    if (!readWhole(start, block.bytes.data(), block.bytes.size())) {
        // Cleared so the lookup above never matches a block whose read failed.
        block.bytes.clear();
        return nullptr;
    }
    return &block;
}

bool FileBytes::readAt(std::uint64_t offset, void* buffer, std::uint64_t size)
{
    if (offset > m_size || m_size - offset < size || !m_failure.isEmpty() || m_pastWindow)
        return false;
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
        // A long read goes straight to its buffer, past the blocks.
        if (size >= m_smallest)
            return readWhole(offset, out, size);
        const Block* block = blockAt(offset);
        if (!block)
            return false;
        const std::uint64_t from = offset - block->start;
        // A short read that crosses a block's end takes the rest from the next block in the next
        // pass.
        const std::uint64_t part = std::min<std::uint64_t>(size, block->bytes.size() - from);
        std::copy_n(block->bytes.data() + from, part, out);
        out += part;
        offset += part;
        size -= part;
    }
    return true;
}

void setFileBytesOpenedHookForTesting(std::function<void(const QString&)> hook)
{
    openedHook() = std::move(hook);
}

std::uint64_t fileBytesReadsOnThisThreadForTesting()
{
    return readsOnThisThread;
}

} // namespace platform
