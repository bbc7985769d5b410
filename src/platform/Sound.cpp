/*
 * Accepts a file as a sound only when bytes 0–3 read "RIFF" and bytes 8–11 read "WAVE"; playing
 * hands the stored path to Dialogs.
 */
#include "platform/Sound.h"

#include "platform/Dialogs.h"

#include <QFile>

namespace platform {

std::shared_ptr<Sound> Sound::open(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return nullptr;
    return std::shared_ptr<Sound>(new Sound(path));
}

void Sound::play() const
{
    Dialogs::instance().playSound(m_path);
}

} // namespace platform
