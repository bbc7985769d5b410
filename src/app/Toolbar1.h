#pragma once
#include <QToolBar>

// The main window's toolbar. Its items are made once, by Constructor().
class Toolbar1 : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar1(QWidget* parent = nullptr);

private:
    void Constructor();
};
