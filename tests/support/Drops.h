#pragma once
// Drops as the window system delivers them: the data a file manager drags for some
// files, the drag entering a widget, and the drop that follows only when the drag was
// taken. Header only, so that the benchmarks use it without the test library.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace testsupport {

// What a file manager drags for these files; no file list at all for none.
inline std::unique_ptr<QMimeData> fileDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Whether the widget takes the drag when it enters (over its middle).
inline bool offerDrag(QWidget* target, const QMimeData& data)
{
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

// Drags the data over the widget and drops it there; returns whether the drop was taken.
// A refused drag gets no drop, as with a real one.
inline bool sendDrop(QWidget* target, const QMimeData& data)
{
    if (!offerDrag(target, data))
        return false;
    QDropEvent dropped(QPointF(target->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// sendDrop() on one of the main window's drop areas, which run their handler only once
// the drop event is over: when this returns, that handler has run too.
inline bool dropAndRun(QWidget* area, const QMimeData& data)
{
    const bool taken = sendDrop(area, data);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return taken;
}

// dropAndRun() with these files, dragged as a file manager drags them.
inline bool dropFiles(QWidget* area, const QStringList& paths)
{
    return dropAndRun(area, *fileDrag(paths));
}

} // namespace testsupport
