#pragma once
// A file's bytes as the header readers walk them: read with pread, a block at a time,
// the last blocks kept, so that no walk (fill bytes, chained directories, a chunk that
// declares more than the file holds) costs a device read per step. A walk over a header
// alone, which reads a few bytes here and there, takes small blocks. Never mapped: a file
// that another program shortens while it is read, or a page a failing device cannot
// give, makes its read fail, never the app. On a job's thread its reads end with the job
// (CommandRunner.h's thread limits): once the job is stopped or past its time limit, every
// read fails, saying so.

#include "platform/CommandRunner.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class FileBytes {
public:
    // The blocks of a walk over the whole file, and the first of one over a header alone:
    // where such a walk reads on from its last block (over fill bytes, say) its blocks
    // grow to a whole walk's, and where it jumps (over a segment) they are small again.
    static constexpr std::uint64_t WalkBlock = 64 * 1024;
    static constexpr std::uint64_t HeaderBlock = 512;

    // What the window's thread may read of a dropped file (for its size, for Get Info's
    // facts) after its first bytes: on a slow folder each read costs the folder's latency,
    // so at most a handful more, and less than a megabyte in all. What is not found within
    // them is found on another thread.
    static constexpr int WindowReads = 4;
    static constexpr std::uint64_t WindowBytes = 768 * 1024;

    // A file that cannot be opened, or is no regular file, has no bytes.
    explicit FileBytes(const QString& path, std::uint64_t blockSize = WalkBlock);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }

    // Reads exactly `size` bytes at `offset` into `buffer`, or says it cannot: bytes past
    // size() are none of the file's; a file that holds fewer than it did when opened, or
    // whose read fails, fails this read and every later one (see failure()).
    bool readAt(std::uint64_t offset, void* buffer, std::uint64_t size);

    // readAt as PictureData.h's walkers take it.
    auto reader()
    {
        return [this](std::uint64_t offset, void* buffer, std::uint64_t size) { return readAt(offset, buffer, size); };
    }

    // Why a read failed: "the file changed while it was read", the system's reason, or why
    // the job it serves ended; empty while none has.
    const QString& failure() const { return m_failure; }

    // From now on at most WindowReads reads more, and WindowBytes read in all since the file
    // was opened: a read past them fails, and so does every later one.
    void limitToWindow();
    // Whether a read failed for being past that limit (failure() says nothing then).
    bool pastWindow() const { return m_pastWindow; }

private:
    struct Block {
        std::uint64_t start = 0;
        std::vector<char> bytes;
    };
    const Block* blockAt(std::uint64_t offset);
    bool readWhole(std::uint64_t offset, char* buffer, std::uint64_t size);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_smallest = WalkBlock;
    std::uint64_t m_reach = WalkBlock;   // the size of the next block read on from the last
    std::uint64_t m_lastEnd = 0;
    std::array<Block, 2> m_blocks;
    std::size_t m_nextBlock = 0;
    QString m_failure;
    RunLimits m_limits;
    std::uint64_t m_bytesRead = 0;
    int m_readsLeft = -1;   // -1: no limit
    bool m_pastWindow = false;
};

// Tests: called with a file's path once it is opened for reading its header, before any
// of its bytes is read (nullptr: none).
void setFileBytesOpenedHookForTesting(std::function<void(const QString&)> hook);
// Tests: how many reads of files this thread has made through FileBytes: unlike the
// system's count, without the reads of the event loop's own wake-ups.
std::uint64_t fileBytesReadsOnThisThreadForTesting();

} // namespace platform
