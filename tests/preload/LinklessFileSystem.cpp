// Loaded with LD_PRELOAD into a test's own process, this makes its files behave as on a
// file system without hard links (exFAT, vfat, some network mounts), and the calls the
// test names fail as such a file system fails them:
//   TESSARIN_SHIM_REFUSE  the calls refused, among "link" (link, linkat: EPERM),
//                         "renameat2" (renameat2 with flags: EINVAL), "fchmod" (fchmod,
//                         fchmodat, chmod: ENOSYS, as FAT through FUSE) and "fsync" (fsync
//                         of the file at TESSARIN_SHIM_TARGET: EIO); or "kill-at-fsync":
//                         that fsync ends the process with SIGKILL, as if killed there;
//                         "exdev": link, linkat and renameat2 between two folders fail
//                         with EXDEV, as if the folders were on two file systems;
//                         "stale-reads": reads of a file named TESSARIN_SHIM_TARGET + ".new-"
//                         + anything give zeros, as fusefat reads back a file just written;
//                         "tmpfile": open, open64, openat and openat64 with O_TMPFILE fail
//                         with EOPNOTSUPP, as on FAT, exFAT, NFS and most FUSE folders;
//                         "hold-at-fsync": every fsync waits until a signal ends the
//                         process, as one to a folder that stopped answering
//   TESSARIN_SHIM_LOG     a file each refused (or held) call adds a line to, so a test
//                         knows its calls came this way
//   TESSARIN_SHIM_PLANT   bytes put at TESSARIN_SHIM_TARGET (a new file, 0644 as one made
//                         by hand) at the first link() to it, as if put there the instant
//                         before
// Calls not refused go to the C library's own functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool refused(const char* call)
{
    const char* list = std::getenv("TESSARIN_SHIM_REFUSE");
    if (!list)
        return false;
    const std::string words = std::string(" ") + list + " ";
    return words.find(std::string(" ") + call + " ") != std::string::npos;
}

void writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= size_t(written);
    }
}

// Adds `line` to the log.
void note(const std::string& line)
{
    if (const char* log = std::getenv("TESSARIN_SHIM_LOG")) {
        const int saved = errno;
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, (line + "\n").c_str(), line.size() + 1);
            ::close(fd);
        }
        errno = saved;
    }
}

// Refuses the call with `error`, noted in the log.
int refuse(const std::string& line, int error)
{
    note(line);
    errno = error;
    return -1;
}

void plant(const char* to)
{
    static bool planted = false;
    const char* target = std::getenv("TESSARIN_SHIM_TARGET");
    const char* bytes = std::getenv("TESSARIN_SHIM_PLANT");
    if (planted || !target || !bytes || std::strcmp(to, target) != 0)
        return;
    planted = true;
    const int saved = errno;
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeAll(fd, bytes, std::strlen(bytes));
        ::close(fd);
    }
    errno = saved;
}

bool isTarget(int fd)
{
    const char* target = std::getenv("TESSARIN_SHIM_TARGET");
    struct stat open {}, named {};
    return target && ::fstat(fd, &open) == 0 && ::stat(target, &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

std::string folderOf(int at, const char* path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char base[PATH_MAX] = {};
        const std::string link = at == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(at);
        const ssize_t n = ::readlink(link.c_str(), base, sizeof base - 1);
        full = std::string(base, size_t(n > 0 ? n : 0)) + "/" + full;
    }
    return full.substr(0, full.rfind('/'));
}

// Whether "exdev" refuses a call from `from` to `to`: they are in two folders.
bool acrossFolders(int fromFolder, const char* from, int toFolder, const char* to)
{
    return refused("exdev") && folderOf(fromFolder, from) != folderOf(toFolder, to);
}

// Whether "stale-reads" zeroes what is read from `fd`: a build file next to the target.
bool readsStale(int fd)
{
    const char* target = std::getenv("TESSARIN_SHIM_TARGET");
    if (!target || !refused("stale-reads"))
        return false;
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    const std::string building = std::string(target) + ".new-";
    return n > 0 && std::string(path, size_t(n)).compare(0, building.size(), building) == 0;
}

ssize_t staleRead(int fd, void* buffer, ssize_t read)
{
    if (read > 0 && readsStale(fd)) {
        std::memset(buffer, 0, size_t(read));
        const int saved = errno;
        refuse("read zeros", saved);
    }
    return read;
}

std::string renameFlags(unsigned int flags)
{
    if (flags == RENAME_NOREPLACE)
        return "RENAME_NOREPLACE";
    if (flags == RENAME_EXCHANGE)
        return "RENAME_EXCHANGE";
    return std::to_string(flags);
}

// The mode an open's caller passed, where its flags say there is one.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

// Whether "tmpfile" refuses an open with these flags: a file without a name.
bool refusedUnnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE && refused("tmpfile");
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refusedUnnamed(flags))
        return refuse("open O_TMPFILE", EOPNOTSUPP);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refusedUnnamed(flags))
        return refuse("open64 O_TMPFILE", EOPNOTSUPP);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refusedUnnamed(flags))
        return refuse("openat O_TMPFILE", EOPNOTSUPP);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refusedUnnamed(flags))
        return refuse("openat64 O_TMPFILE", EOPNOTSUPP);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

int link(const char* from, const char* to)
{
    plant(to);
    if (acrossFolders(AT_FDCWD, from, AT_FDCWD, to))
        return refuse("link across", EXDEV);
    if (refused("link"))
        return refuse("link", EPERM);
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (acrossFolders(fromFolder, from, toFolder, to))
        return refuse("linkat across", EXDEV);
    if (refused("link"))
        return refuse("linkat", EPERM);
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (acrossFolders(fromFolder, from, toFolder, to))
        return refuse("renameat2 " + renameFlags(flags) + " across", EXDEV);
    if (flags != 0 && refused("renameat2"))
        return refuse("renameat2 " + renameFlags(flags), EINVAL);
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

int fchmod(int fd, mode_t mode)
{
    if (refused("fchmod"))
        return refuse("fchmod", ENOSYS);
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

int fchmodat(int folder, const char* path, mode_t mode, int flags)
{
    if (refused("fchmod"))
        return refuse("fchmodat", ENOSYS);
    static const auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return real(folder, path, mode, flags);
}

int chmod(const char* path, mode_t mode)
{
    if (refused("fchmod"))
        return refuse("chmod", ENOSYS);
    static const auto real = next<int (*)(const char*, mode_t)>("chmod");
    return real(path, mode);
}

int fsync(int fd)
{
    if (refused("hold-at-fsync")) {
        note("fsync held");
        for (;;)
            ::pause();
    }
    if (refused("kill-at-fsync") && isTarget(fd))
        ::kill(::getpid(), SIGKILL);
    if (refused("fsync") && isTarget(fd))
        return refuse("fsync", EIO);
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return staleRead(fd, buffer, real(fd, buffer, size, offset));
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    return staleRead(fd, buffer, real(fd, buffer, size, offset));
}

ssize_t read(int fd, void* buffer, size_t size)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return staleRead(fd, buffer, real(fd, buffer, size));
}

} // extern "C"
