#pragma once
#include <QToolBar>

class QAction;

// The main window's toolbar. Its six items are made once, by Constructor(); the main
// window's Open event and "Start" address them by index, the Action handler by name.
class Toolbar1 : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar1(QWidget* parent = nullptr);

    // The items, in index order 0 .. 5.
    QAction* ToolItemPreferences = nullptr;   // push button "Preferences"
    QAction* ToolItemS1 = nullptr;            // flexible space
    QAction* ToolItemHome = nullptr;          // push button "Start"
    QAction* ToolItem2 = nullptr;             // separator
    QAction* ToolItemInfo = nullptr;          // push button "Get Info"
    QAction* ToolItemStamp = nullptr;         // push button "Stamp"

    int Count() const;
    // The item at `index` in append order, or nullptr.
    QAction* Item(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Constructor();
};
