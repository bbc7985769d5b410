#pragma once
// Small helpers shared by our command-line tools: one-line failures with fixed exit
// codes, reading a whole source file, checking an output path, and writing the output
// through a temporary file in the destination folder and a rename.
//
// Paths are taken as the bytes the caller was given (argv), never through a shell and
// never through any library's file-name syntax.

#include "platform/FileModes.h"
#include "platform/SameFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::cli {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// 1 to `maxDigits` ASCII digits; the value, or nullopt.
inline std::optional<unsigned long> digitsValue(const std::string& text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    return value;
}

// The name our messages start with ("sips"); set once at the start of main().
inline std::string& toolName()
{
    static std::string name = "tool";
    return name;
}

// A file name as it may appear inside a one-line message: control characters (a
// newline in a name, say) become '?', so that the message stays one line.
inline std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (unsigned char c : text)
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    out += '\'';
    return out;
}

// A system error as the user should read it: what happened to their disk or file, in
// words (the C library's texts are terse, and unknown numbers read "Unknown error").
inline std::string errnoText(int error)
{
    switch (error) {
    case ENOSPC: return "no space left on the disk";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file is too large for the disk";
    case EROFS: return "the disk is read-only";
    case EIO: return "the disk could not be read or written (input/output error)";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case ENAMETOOLONG: return "the name is too long";
    case ENOMEM: return "not enough memory";
    case EMFILE:
    case ENFILE: return "too many files are open";
    default: break;
    }
    std::string text = std::strerror(error);
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        return "system error " + std::to_string(error);
    if (text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

// Thrown in place of ending the process while a server runs a job (see Serve.h).
struct JobEnded {
    int code;
    std::string line;
};
inline bool& servingJobs()
{
    static bool serving = false;
    return serving;
}

// The memory the batch reserved for the job being served, in bytes: the job's own
// ceiling. 0: none given (a run from the command line).
inline unsigned long long& jobMemory()
{
    static unsigned long long bytes = 0;
    return bytes;
}

// The file a served job is about (its source). Whoever serves the job names that file
// in front of the job's line, so the line leaves its name out.
inline std::string& jobFile()
{
    static std::string path;
    return path;
}

// What goes in front of a reason about the file `path`: its name and ": ", or nothing in
// a served job's line about the job's own file, so that the name appears once.
inline std::string fileTag(const std::string& path)
{
    if (servingJobs() && path == jobFile())
        return std::string();
    return printable(path) + ": ";
}

// Prints "<tool>: <message>" as one line on stderr and ends the process (or, in a
// server, the job).
[[noreturn]] inline void finish(ExitCode code, const std::string& line)
{
    if (servingJobs())
        throw JobEnded{code, line};
    if (!line.empty()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    std::exit(code);
}

[[noreturn]] inline void fail(ExitCode code, const std::string& message)
{
    std::string line = toolName() + ": ";
    for (char c : message)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    finish(code, line);
}

// ---- Temporary output file, removed again if we are interrupted -----------------------

namespace detail {
// The signals that end a tool: it removes its temporary file first.
inline constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
inline char pendingTemp[256];              // name of the temporary file being written
inline volatile int pendingFolder = -1;    // the open folder it is in
inline volatile std::sig_atomic_t havePendingTemp = 0;

inline void removePendingTempAndDie(int signal)
{
    if (havePendingTemp)
        ::unlinkat(pendingFolder, pendingTemp, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

inline void setPendingTemp(int folder, const std::string& name)
{
    havePendingTemp = 0;
    if (name.size() < sizeof(pendingTemp)) {
        std::memcpy(pendingTemp, name.c_str(), name.size() + 1);
        pendingFolder = folder;
        havePendingTemp = 1;
    }
}

inline void clearPendingTemp()
{
    havePendingTemp = 0;
}
} // namespace detail

// Call once at start-up: a terminated tool leaves no temporary file behind.
inline void installCleanupHandlers()
{
    for (int signal : detail::endingSignals)
        std::signal(signal, detail::removePendingTempAndDie);
}

// ---- Paths ------------------------------------------------------------------------------

// The folder part of a path as given ("." for a bare name, "/" for "/name").
inline std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Reads a regular file whole. Returns false with a reason otherwise.
inline bool readWholeFile(const std::string& path, std::string& data, std::string& why)
{
    // O_NONBLOCK: a FIFO given as source must not hang us before we see what it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = fileTag(path) + "cannot open it: " + errnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = fileTag(path) + (S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file");
        ::close(fd);
        return false;
    }
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::exception&) {
        why = fileTag(path) + "too large to read into memory";
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = fileTag(path) + "cannot read it: " + errnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;   // the file shrank while we read it
        done += size_t(n);
    }
    data.resize(done);
    ::close(fd);
    return true;
}

// Checks where an output may go, before any work is done. On success `target` is the
// path to write: `path` itself. A symbolic link at `path` is replaced by the output,
// never followed, so nothing outside the output's folder is written. Refuses an empty
// path, a path ending in "/", a folder, anything but a regular file or a link, a missing
// destination folder and, when `source` is not empty, the source file itself under any
// name (a link to it included).
inline bool checkOutputPath(const std::string& path, const std::string& source, std::string& target,
                            std::string& why)
{
    if (path.empty()) {
        why = "the output path is empty";
        return false;
    }
    if (path.back() == '/') {
        why = "the output " + printable(path) + " names a folder; give a file path";
        return false;
    }
    target = path;
    if (!source.empty() && sameFile(path, source)) {
        why = "the output " + printable(path) + " is the source itself; not writing over it";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            why = "the output " + printable(path) + " is a folder; give a file path";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "the output " + printable(path) + " exists and is not a regular file";
            return false;
        }
    }
    const std::string folder = folderOf(target);
    struct stat fst {};
    if (::lstat(folder.c_str(), &fst) == 0 && S_ISLNK(fst.st_mode)) {
        why = "the output folder " + printable(folder) + " is a link; not writing through it";
        return false;
    }
    if (::stat(folder.c_str(), &fst) != 0) {
        why = "the output folder " + printable(folder) + " does not exist";
        return false;
    }
    if (!S_ISDIR(fst.st_mode)) {
        why = "the output folder " + printable(folder) + " is not a folder";
        return false;
    }
    return true;
}

// The last part of a path ("name" of "folder/name").
inline std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a folder to write in, refusing a symbolic link at its name: whatever is put
// there after our checks, we never write through a link into another folder.
inline int openOutputFolder(const std::string& folder, std::string& why)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    struct stat st {};
    if (errno == ELOOP || (errno == ENOTDIR && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
        why = "the output folder " + printable(folder) + " is a link; not writing through it";
    else
        why = "cannot open the output folder " + printable(folder) + ": " + errnoText(errno);
    return -1;
}

// A new, empty file with a name no one else has, "." + tool + "-" + process id + "-XXXXXX",
// in the open folder; its descriptor, or -1 with errno set. The process id lets whoever
// ran a server that was killed while writing remove what it left, and only that.
inline int createTempIn(int folder, std::string& name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::getentropy(random, sizeof random) != 0)
            return -1;
        name = "." + toolName() + "-" + std::to_string(::getpid()) + "-";
        for (unsigned char r : random)
            name += letters[r % (sizeof letters - 1)];
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `data` to `target` through a new temporary file in the same folder, flushed to
// disk and renamed into place. A new file gets the usual permissions (0666 less the
// umask); a replaced file keeps its own. On any failure the temporary file is removed,
// an existing `target` is left as it was, and `why` holds the reason.
inline bool writeFileAtomically(const std::string& target, const void* data, size_t size, std::string& why)
{
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    const int dir = openOutputFolder(folder, why);
    if (dir < 0)
        return false;

    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing {};
    if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 0777;

    // No signal that ends the tool comes between the file's making and its noting: it
    // would leave the file behind.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal : detail::endingSignals)
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    std::string temp;
    const int fd = createTempIn(dir, temp);
    const int made = errno;
    if (fd >= 0)
        detail::setPendingTemp(dir, temp);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        why = "cannot create a file in " + printable(folder) + ": " + errnoText(made);
        ::close(dir);
        return false;
    }

    const auto giveUp = [&](int file, int error, const std::string& reason) {
        if (file >= 0)
            ::close(file);
        ::unlinkat(dir, temp.c_str(), 0);
        detail::clearPendingTemp();
        ::close(dir);
        why = fileTag(target) + reason + errnoText(error);
        return false;
    };

    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return giveUp(fd, n < 0 ? errno : EIO, "cannot write it: ");
        done += size_t(n);
    }
    if (!setFileMode(fd, mode))
        return giveUp(fd, errno, "cannot set its permissions: ");
    if (::fsync(fd) != 0)
        return giveUp(fd, errno, "cannot write it: ");
    if (::close(fd) != 0)
        return giveUp(-1, errno, "cannot write it: ");
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0)
        return giveUp(-1, errno, "cannot put it in place: ");
    detail::clearPendingTemp();
    ::close(dir);
    return true;
}

} // namespace platform::cli
