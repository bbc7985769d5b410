#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"

#include <QMainWindow>

class QGroupBox;
class QLabel;

// The About window: the application's icon, title and version, the credit line and a
// link to the maker's home page. One instance at a time, built and opened on first
// reach; closing it destroys it, so the next reach builds a new one.
class AboutWindow : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The open window; builds and opens one when there is none.
    static AboutWindow& instance();
    static bool exists();
    // Opens the window (building it when needed) and brings it to the front.
    static void showWindow();
    // Closes the window when there is one; its Close event runs before this returns.
    static void closeWindow();
    // Tests: drops the window at once, running no event.
    static void destroyForTesting();

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    int Width() const { return centralWidget()->width(); }

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    BackdropWidget* Canvas1 = nullptr;
    QLabel* StaticText0 = nullptr;
    QLabel* StaticText3 = nullptr;
    PushButton* CloseAbout = nullptr;

    // The web link.
    bool StaticText3_MouseDown(int x, int y);
    void StaticText3_Open();
    void StaticText3_MouseEnter();
    void StaticText3_MouseExit();
    void CloseAbout_Action();

    void Event_Open();
    void Event_Close();
    void Event_EnableMenuItems() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AboutWindow();
    ~AboutWindow() override;
    void Layout();
    void CreateControls();
};
