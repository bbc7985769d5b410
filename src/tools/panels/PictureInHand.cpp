#include "tools/panels/PictureInHand.h"

#include "platform/Pictures.h"

void PictureInHand::open(const QString& path)
{
    m_path = path;
    m_size = platform::readPictureSize(path);
    m_image = QImage();
    m_decoded = false;
}

void PictureInHand::clear()
{
    *this = PictureInHand();
}

const QImage& PictureInHand::image() const
{
    if (!m_decoded && !m_path.isEmpty()) {
        m_image = platform::readPicture(m_path);
        m_decoded = true;
    }
    return m_image;
}
