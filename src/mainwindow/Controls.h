#pragma once
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// Places a top-level window so that its Left and Top (its geometry, frame excluded) are
// the given numbers.
inline void placeWindow(QWidget* window, int left, int top)
{
    window->setGeometry(left, top, window->width(), window->height());
}

// A push button that code can push: the Action runs before push() returns, also while
// the button is hidden.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    void push() { emit clicked(false); }
};

// A hidden one-line field holding a flag or a value that other windows read and write.
class HiddenField : public QLineEdit {
    Q_OBJECT
public:
    explicit HiddenField(QWidget* parent = nullptr) : QLineEdit(parent) { hide(); }
};

// A surface that shows a backdrop picture (or nothing) under its children.
class BackdropWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setBackdrop(const QImage* picture);
    const QImage* backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_backdrop = nullptr;
};
