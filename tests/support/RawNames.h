#pragma once
// Files and folders whose names on disk are not UTF-8, made and read as the bytes the
// file system takes, and dropped as a file manager drops them (percent-encoded bytes).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMimeData>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Makes the folder at these bytes; false when it cannot.
inline bool makeRawFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

// Writes these bytes to a new file at these bytes; false when it cannot.
inline bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Writes the picture as PNG to a new file at these bytes; false when it cannot.
inline bool writeRawPicture(const QByteArray& path, const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && writeRaw(path, bytes);
}

// The whole content of the file at these bytes ("" when it cannot be read).
inline QByteArray readRaw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

// The names in the folder at these bytes, as bytes, sorted.
inline QList<QByteArray> rawNamesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Removes the file or folder at these bytes with all it holds, links as links.
inline void removeRaw(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        for (const QByteArray& name : rawNamesIn(path))
            removeRaw(path + '/' + name);
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

// What a file manager drags for files at these bytes: their URLs, percent-encoded.
inline std::unique_ptr<QMimeData> rawFileDrag(const QList<QByteArray>& paths)
{
    QByteArray list;
    for (const QByteArray& path : paths)
        list += "file://" + path.toPercentEncoding("/") + "\r\n";
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

} // namespace testsupport
