#pragma once
#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;

// A label that acts as a link to one web page: while the pointer is over it, it is
// underlined, takes the hover colour and shows the pointing finger; a mouse press hands
// the page to the browser and returns at once; where none opens it, a message says so,
// calling it `name`, whenever that is known. It keeps no state beyond the label's own look.
//
// The link is a child of its label and watches the label's mouse events. By default they
// run the behaviour below; a window that names its own handlers for them (which call
// back into this behaviour) routes them there instead.
class WebLinkLabel : public QObject {
    Q_OBJECT
public:
    WebLinkLabel(QLabel* label, const QColor& normal, const QColor& hover, std::function<QString()> address,
                 const QString& name);

    // The link attached to a label, or nullptr.
    static WebLinkLabel* of(const QLabel* label);

    // The behaviour, in the order underline, colour, cursor.
    void mouseEnter();
    void mouseExit();
    // Opens the page; returns true: the label takes the press.
    bool mouseDown();

    struct Handlers {
        std::function<void()> mouseEnter;
        std::function<void()> mouseExit;
        std::function<bool(int x, int y)> mouseDown;
    };
    void setHandlers(Handlers handlers);

    QLabel* label() const { return m_label; }
    QColor normalColor() const { return m_normal; }
    QColor hoverColor() const { return m_hover; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLook(bool underline, const QColor& color, Qt::CursorShape cursor);

    QLabel* m_label;
    QColor m_normal;
    QColor m_hover;
    std::function<QString()> m_address;
    QString m_name;
    Handlers m_handlers;
};
