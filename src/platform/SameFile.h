#pragma once
// Plain POSIX, so that the command-line tools share it with the app.

#include <string>

#include <sys/stat.h>

namespace platform {

// Whether both paths name one existing file: under any spelling, through symbolic links,
// or as a hard link or a bind mount of it (same device and inode, which a shared
// canonical path implies). The paths are the bytes the file system takes; the app
// passes QFile::encodeName of its paths.
inline bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

} // namespace platform
