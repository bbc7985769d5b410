#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// The picture in hand: the file a tool is working on, opened so that its size is known
// at once (read from the header) while its pixels are decoded only when a tool draws.
class PictureInHand {
public:
    // Opens `path`; an unreadable file gives a picture with no size. Its size comes from
    // its header as far as the window's thread reads it; a size that thread leaves (a PDF's,
    // one past the reads it makes) is found on a worker thread while the event loop is
    // served (Jobs::findSize). False when that wait ended with the batch or the
    // application, or `stopped` (when given) holds after it: a drop loop ends then, and
    // touches neither this picture nor what holds it, which may be gone.
    bool open(const QString& path, const std::function<bool()>& stopped = {});
    void clear();

    const QString& path() const { return m_path; }
    bool isNull() const { return !m_size.isValid() || m_size.isEmpty(); }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    QSize size() const { return m_size; }
    // What its header shows damaged, when it does.
    const QString& damage() const { return m_damage; }
    // The decoded pixels (decoded on first use, kept until the next open); null when the
    // file can't be decoded.
    const QImage& image() const;
    // Whether the pixels were decoded since the last open.
    bool isDecoded() const { return m_decoded; }

private:
    QString m_path;
    QSize m_size;
    QString m_damage;
    mutable QImage m_image;
    mutable bool m_decoded = false;
};

// Why the file of `picture` gives nothing to work on (gone, not a file, empty, unreadable,
// or no picture in it when `needsPicture`); empty when it does.
QString whyUnusable(const PictureInHand& picture, bool needsPicture = true);
