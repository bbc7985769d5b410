#pragma once
// A file's bytes as the header readers walk them: read with pread, a block at a time,
// the last blocks kept, so that no walk (fill bytes, chained directories, a chunk that
// declares more than the file holds) costs a device read per step. A walk over a header
// alone, which reads a few bytes here and there, takes small blocks. Never mapped: a file
// that another program shortens while it is read, or a page a failing device cannot
// give, makes its read fail, never the app.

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

    // Why a read failed: "the file changed while it was read", or the system's reason;
    // empty while none has.
    const QString& failure() const { return m_failure; }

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
};

// Tests: called with a file's path once it is opened for reading its header, before any
// of its bytes is read (nullptr: none).
void setFileBytesOpenedHookForTesting(std::function<void(const QString&)> hook);

} // namespace platform
