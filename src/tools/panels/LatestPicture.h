#pragma once
#include <QImage>

// What a canvas shows of the pictures a batch's jobs draw: the picture of the job queued
// last of those that have written their output (jobs may end in another order).
class LatestPicture {
public:
    // The turn of a job being queued.
    quint64 queue() { return ++m_queued; }
    // Takes the picture of the job of `turn`, unless a later job's shows already; whether
    // it was taken.
    bool offer(quint64 turn, const QImage& picture)
    {
        if (turn < m_shown)
            return false;
        m_shown = turn;
        m_picture = picture;
        return true;
    }
    const QImage* picture() const { return &m_picture; }

private:
    QImage m_picture;
    quint64 m_queued = 0;
    quint64 m_shown = 0;
};
