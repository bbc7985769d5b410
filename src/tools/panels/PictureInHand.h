#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The picture in hand: the file a tool is working on, opened so that its size is known
// at once (read from the header) while its pixels are decoded only when a tool draws.
class PictureInHand {
public:
    // Opens `path`; an unreadable file gives a picture with no size.
    void open(const QString& path);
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
