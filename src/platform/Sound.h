#pragma once
#include <QString>
#include <memory>

namespace platform {

// A sound file that can be played; playing goes through Dialogs, so tests record it.
class Sound {
public:
    // No sound when the file is missing or is not a RIFF/WAVE file.
    static std::shared_ptr<Sound> open(const QString& path);
    void play() const;
    const QString& path() const { return m_path; }

private:
    explicit Sound(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

} // namespace platform
