/*
 * Opens a picture by its header size, waiting on Jobs::findSize when the window's thread leaves
 * the size, and decodes pixels only when image() is first asked; whyUnusable tests the file step
 * by step before a tool uses it.
 */
#include "tools/panels/PictureInHand.h"

#include "platform/DroppedFiles.h"
#include "platform/Pictures.h"
#include "tools/panels/Jobs.h"

#include <QFileInfo>

bool PictureInHand::open(const QString& path, const std::function<bool()>& stopped)
{
    m_path = path;
    bool left = false;
    m_size = platform::readPictureSize(path, &m_damage, &left);
    // Drops the last file's pixels so that image() decodes the new file.
    m_image = QImage();
    m_decoded = false;
    if (!left)
        return true;
    QString damage;
    const std::optional<QSize> found = Jobs::findSize(path, &damage);
    // The stopped test comes after the wait, and returns before the found size is written.
    if (!found || (stopped && stopped()))
        return false;
    m_size = *found;
    m_damage = damage;
    return true;
}

void PictureInHand::clear()
{
    *this = PictureInHand();
}

const QImage& PictureInHand::image() const
{
    if (!m_decoded && !m_path.isEmpty()) {
        // This runs once per open even when decoding fails: the null image is kept with m_decoded
        // true, so a bad file is not read again.
        m_image = platform::readPicture(m_path);
        m_decoded = true;
    }
    return m_image;
}

QString whyUnusable(const PictureInHand& picture, bool needsPicture)
{
    // The first test that fails gives the reason, so a file that is gone is never reported as
    // empty.
    if (const QString why = platform::DroppedFiles::whyUnreached(picture.path()); !why.isEmpty())
        return why;
    const QFileInfo file(picture.path());
    if (!file.exists())
        return QStringLiteral("the file is gone");
    if (!file.isFile())
        return QStringLiteral("not a file");
    if (file.size() == 0)
        return QStringLiteral("the file is empty");
    if (!file.isReadable())
        return QStringLiteral("the file cannot be read");
    if (needsPicture && picture.isNull())
        return picture.damage().isEmpty() ? QStringLiteral("no picture that can be read in it") : picture.damage();
    return QString();
}
