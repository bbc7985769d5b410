#include "mainwindow/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// The title bar above a window's top edge, as far as it can be told before the window has
// a frame, and how much of it has to be on a screen for the user to take hold of it.
constexpr int kTitleBarHeight = 24;
constexpr qint64 kGripWidth = 40;

QMargins drawnFrameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// Watches a window until it is first exposed with its frame known, then keeps it on its
// screen (or places it as it was told) and goes.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> place)
        : QObject(window)
        , m_window(window)
        , m_place(std::move(place))
    {
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window system's window exists from the first show.
        if (watched == m_window && event->type() == QEvent::Show)
            watchHandle();
        else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose
                 && m_window->windowHandle()->isExposed() && !drawnFrameOf(m_window).isNull()) {
            if (m_place)
                m_place();
            else
                keepOnScreen(m_window);
            m_window->removeEventFilter(this);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    void watchHandle()
    {
        if (QWindow* handle = m_window->windowHandle())
            handle->installEventFilter(this);
    }

    QWidget* m_window;
    std::function<void()> m_place;
};
} // namespace

void placeWindow(QWidget* window, int left, int top)
{
    window->setGeometry(left, top, window->width(), window->height());
}

QRect screenAreaOf(const QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameOf(const QWidget* window)
{
    const QMargins drawn = drawnFrameOf(window);
    return drawn.isNull() ? QMargins(0, kTitleBarHeight, 0, 0) : drawn;
}

QPoint fittedPosition(const QRect& area, const QMargins& frame, const QPoint& wanted, const QSize& size)
{
    const QRect room = area.marginsRemoved(frame);
    if (room.isEmpty())
        return wanted;
    // The lower bound last: where the window is the larger, its top-left wins.
    return {std::max(room.left(), std::min(wanted.x(), room.right() + 1 - size.width())),
            std::max(room.top(), std::min(wanted.y(), room.bottom() + 1 - size.height()))};
}

void placeFitted(QWidget* window, const QPoint& wanted, const QWidget* anchor)
{
    const QPoint place = fittedPosition(screenAreaOf(anchor), frameOf(window), wanted, window->size());
    if (place != window->geometry().topLeft())
        placeWindow(window, place.x(), place.y());
}

void keepOnScreen(QWidget* window)
{
    placeFitted(window, window->geometry().topLeft(), window);
}

void keepOnScreenWhenFramed(QWidget* window, std::function<void()> place)
{
    new FrameWatch(window, std::move(place));
}

QPoint positionUnder(const QRect& palette, const QMargins& paletteFrame, const QMargins& documentFrame, int gap)
{
    return {palette.left(), palette.top() + palette.height() + std::max(gap, paletteFrame.bottom() + documentFrame.top())};
}

std::pair<QPoint, QPoint> paletteAndDocumentPositions(const QRect& area, const PlacedWindow& palette,
                                                      const PlacedWindow& document, int bar, int gap,
                                                      bool paletteStays)
{
    const auto fit = [&area](const PlacedWindow& window, const QPoint& wanted) {
        return fittedPosition(area, window.frame, wanted, window.size);
    };
    // The palette's frame keeps off the document's frame top, title bar and menu bar; a
    // palette the user has just put somewhere, off all of the document where it can.
    const auto inView = [&](const QPoint& atPalette, const QPoint& atDocument) {
        const QMargins above(document.frame.left(), document.frame.top(), document.frame.right(), 0);
        const QRect top = paletteStays
            ? QRect(atDocument, document.size).marginsAdded(document.frame)
            : QRect(atDocument, QSize(document.size.width(), std::max(bar, 0))).marginsAdded(above);
        return !QRect(atPalette, palette.size).marginsAdded(palette.frame).intersects(top);
    };
    QPoint atPalette = paletteStays ? palette.wanted : fit(palette, palette.wanted);
    QPoint atDocument = fit(document, document.wanted);
    if (inView(atPalette, atDocument))
        return {atPalette, atDocument};
    atDocument = fit(document, positionUnder(QRect(atPalette, palette.size), palette.frame, document.frame, gap));
    if (inView(atPalette, atDocument))
        return {atPalette, atDocument};
    const qint64 paletteWidth = qint64(palette.size.width()) + palette.frame.left() + palette.frame.right();
    const qint64 documentWidth = qint64(document.size.width()) + document.frame.left() + document.frame.right();
    if (paletteStays) {
        // Beside the palette, on its right where the document has room there, else on its
        // left; else the palette over the document's picture, under its menu bar.
        const qint64 paletteLeft = qint64(atPalette.x()) - palette.frame.left();
        const qint64 right = paletteLeft + paletteWidth;
        const qint64 left = right + documentWidth <= qint64(area.left()) + area.width() ? right
                                                                                        : paletteLeft - documentWidth;
        if (left >= area.left())
            return {atPalette, fit(document, {int(left + document.frame.left()), atPalette.y()})};
        return {atPalette, fit(document, {atDocument.x(), atPalette.y() - palette.frame.top() - bar})};
    }
    // The document held up by the area's bottom edge: the palette as far above it.
    const int space = positionUnder({}, palette.frame, document.frame, gap).y();
    if (const QPoint above = fit(palette, {atPalette.x(), atDocument.y() - space - palette.size.height()});
        inView(above, atDocument))
        return {above, atDocument};
    if (paletteWidth + documentWidth <= area.width()) {
        const qint64 left = std::clamp<qint64>(atPalette.x() - palette.frame.left(), area.left(),
                                               qint64(area.left()) + area.width() - paletteWidth - documentWidth);
        atPalette.setX(int(left + palette.frame.left()));
        return {atPalette, fit(document, {int(left + paletteWidth + document.frame.left()), atPalette.y()})};
    }
    // The palette over the document's picture, which it serves.
    return {fit(palette, {atPalette.x(), atDocument.y() + bar + palette.frame.top()}), atDocument};
}

void placeWithPalette(QWidget* palette, QWidget* document, int bar, int gap, const std::optional<QPoint>& documentWanted,
                      bool paletteStays)
{
    const PlacedWindow p{palette->geometry().topLeft(), palette->size(), frameOf(palette)};
    const PlacedWindow d{documentWanted.value_or(document->geometry().topLeft()), document->size(), frameOf(document)};
    const auto [atPalette, atDocument] = paletteAndDocumentPositions(screenAreaOf(palette), p, d, bar, gap, paletteStays);
    // The palette first: a document that follows the palette is put in its own place after.
    if (atPalette != palette->geometry().topLeft())
        placeWindow(palette, atPalette.x(), atPalette.y());
    if (atDocument != document->geometry().topLeft())
        placeWindow(document, atDocument.x(), atDocument.y());
}

namespace {
// How much of the title bar of a window at `topLeft` lies on `area`, none when too little
// to take hold of. In 64 bits: a saved position may be any 32-bit number.
qint64 titleBarOn(const QRect& area, const QPoint& topLeft, const QSize& size)
{
    const qint64 left = topLeft.x();
    const qint64 right = left + size.width();
    const qint64 bottom = topLeft.y();
    const qint64 top = bottom - kTitleBarHeight;
    const qint64 width = std::min<qint64>(right, qint64(area.left()) + area.width()) - std::max<qint64>(left, area.left());
    const qint64 height = std::min<qint64>(bottom, qint64(area.top()) + area.height()) - std::max<qint64>(top, area.top());
    if (width < std::min<qint64>(kGripWidth, size.width()) || height < kTitleBarHeight / 2)
        return 0;
    return width * height;
}
} // namespace

QPoint openingPosition(const QList<QRect>& areas, const std::optional<QPoint>& wanted, const QSize& content,
                       const QSize& whole)
{
    if (areas.isEmpty())
        return wanted.value_or(QPoint());
    const QMargins titleBar(0, kTitleBarHeight, 0, 0);
    if (wanted) {
        // Of the screens where its title bar can be reached, the one that shows most of that.
        const QRect* best = nullptr;
        qint64 most = 0;
        for (const QRect& area : areas) {
            const qint64 shown = titleBarOn(area, *wanted, whole);
            if (shown > most) {
                best = &area;
                most = shown;
            }
        }
        if (best)
            return fittedPosition(*best, titleBar, *wanted, whole);
    }
    const QRect& area = areas.constFirst();
    const QPoint centred(area.left() + (area.width() - content.width()) / 2,
                         area.top() + (area.height() - content.height()) / 2);
    return fittedPosition(area, titleBar, centred, whole);
}
