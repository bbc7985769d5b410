#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"
#include "platform/ImageInfo.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

// The Get Info window: shows the bit depth, colour space, dimensions, file type and
// resolution of an image file dropped on it. One instance at a time, built and opened on
// first reach; closing it destroys it, so the next reach starts with empty fields.
class Window2 : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The open window; builds and opens one when there is none.
    static Window2& instance();
    static bool exists();
    // Opens the window (building it when needed) and brings it to the front.
    static void showWindow();
    // Closes the window when there is one; its Close event runs before this returns.
    static void closeWindow();
    // Tests: drops the window at once, running no event.
    static void destroyForTesting();
    // Tests: receives the contextual Edit menu and its place instead of showing it.
    static void setPopupHookForTesting(std::function<void(QMenu& menu, const QPoint& globalPos)> hook);

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    int Width() const { return centralWidget()->width(); }
    // Whether a dropped file's facts are awaited (a newer drop takes the read's place).
    bool isReading() const { return m_reading != 0; }

    PushButton* CancelButton1 = nullptr;
    BackdropWidget* Canvas1 = nullptr;
    QLineEdit* TextField1 = nullptr;
    QLineEdit* TextField2 = nullptr;
    QLineEdit* TextField3 = nullptr;
    QLineEdit* TextField4 = nullptr;
    QLineEdit* TextField5 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText1a = nullptr;

    void CancelButton1_Action();
    void Canvas1_Open();
    void Canvas1_DropObject(const QMimeData* items, int action);
    // The five value fields share one handler: a contextual click pops up the Edit menu.
    bool TextField_MouseDown(QLineEdit* field, QMouseEvent* event);

    void Event_Open();
    bool Event_KeyDown(QKeyEvent* event);
    void Event_Close();
    void Event_EnableMenuItems() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Window2();
    ~Window2() override;
    void Layout();
    void CreateControls();
    bool acceptsDrag(const QMimeData* items) const;
    void showReading(const QString& name);
    void readingDone();
    void clearFacts();
    void showFacts(const QString& path, const std::optional<platform::ImageFacts>& facts, bool late);
    void showNone(const QString& why);

    quint64 m_reading = 0;   // the drop whose facts are awaited; 0 for none
    bool m_closed = false;
};
