#pragma once
// Plain POSIX, so that the command-line tools share it with the app.

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Gives the file open at `fd` the permissions `mode`. A file system that has no
// permissions to set (FAT and exFAT: FUSE mounts refuse with ENOSYS or EOPNOTSUPP, vfat a
// file of our own with EPERM) is no failure: there, the mount's options decide. Otherwise
// false, with errno kept.
inline bool setFileMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return true;
    const int error = errno;
    struct stat st {};
    const bool none = error == EPERM ? ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()
                                     : error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
    errno = error;
    return none;
}

// Makes the file open at `fd` readable and writable by its owner only (see setFileMode).
inline bool makeOwnerOnly(int fd)
{
    return setFileMode(fd, S_IRUSR | S_IWUSR);
}

} // namespace platform
