#pragma once
// A file's bytes, mapped rather than read: the header readers on the GUI thread walk them
// as memory, so that no file (fill bytes, chained directories, a chunk that declares more
// than the file holds) costs a device read per step.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string_view>

namespace platform {

class MappedFile {
public:
    // Empty bytes when the file cannot be opened, or is empty. A file system that maps no
    // file has it read whole instead.
    explicit MappedFile(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0)
            return;
        if (const uchar* bytes = m_file.map(0, m_file.size())) {
            m_bytes = std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(m_file.size()));
        } else {
            m_copy = m_file.readAll();
            m_bytes = std::string_view(m_copy.constData(), std::size_t(m_copy.size()));
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return m_bytes; }

private:
    QFile m_file;
    QByteArray m_copy;
    std::string_view m_bytes;
};

} // namespace platform
