/*
 * Makes a QLabel behave as a web link by filtering its events. Entering the label underlines it,
 * gives it the hover colour and shows a pointing-hand cursor, and leaving restores the normal
 * colour and the arrow. A left press opens the address returned by the address callback. Each of
 * these can be replaced by a function in Handlers. The object is created as a child of the label,
 * so of() can find it.
 */
#include "app/WebLinkLabel.h"

#include "platform/Dialogs.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

// The address is a callback, so it is read at click time rather than at construction.
WebLinkLabel::WebLinkLabel(QLabel* label, const QColor& normal, const QColor& hover,
                           std::function<QString()> address, const QString& name)
    : QObject(label), m_label(label), m_normal(normal), m_hover(hover), m_address(std::move(address)), m_name(name)
{
    setObjectName(QStringLiteral("WebLinkLabel"));
    label->installEventFilter(this);
}

WebLinkLabel* WebLinkLabel::of(const QLabel* label)
{
    // Searches direct children only and returns the first WebLinkLabel found.
    return label ? label->findChild<WebLinkLabel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void WebLinkLabel::setHandlers(Handlers handlers)
{
    m_handlers = std::move(handlers);
}

void WebLinkLabel::mouseEnter()
{
    setLook(true, m_hover, Qt::PointingHandCursor);
}

void WebLinkLabel::mouseExit()
{
    setLook(false, m_normal, Qt::ArrowCursor);
}

bool WebLinkLabel::mouseDown()
{
    // With no callback, or an empty address, nothing opens, but the press still counts as
    // consumed.
    const QString address = m_address ? m_address() : QString();
    if (!address.isEmpty())
        platform::openPage(QUrl(address), m_name);
    return true;
}

void WebLinkLabel::setLook(bool underline, const QColor& color, Qt::CursorShape cursor)
{
    QFont font = m_label->font();
    font.setUnderline(underline);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color);
    m_label->setPalette(palette);
    m_label->setCursor(cursor);
}

bool WebLinkLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_label)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        // A set handler replaces the default look change entirely instead of running alongside it.
        m_handlers.mouseEnter ? m_handlers.mouseEnter() : mouseEnter();
        break;
    case QEvent::Leave:
        m_handlers.mouseExit ? m_handlers.mouseExit() : mouseExit();
        break;
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Other buttons go on to the label untouched.
        if (press->button() != Qt::LeftButton)
            break;
        const QPoint at = press->position().toPoint();
        // A custom handler gets label-local coordinates and decides, through its return value,
        // whether the press is consumed.
        if (m_handlers.mouseDown ? m_handlers.mouseDown(at.x(), at.y()) : mouseDown())
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
