#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTimer;
class Toolbar1;
namespace platform { class HttpClient; }

// The main window: the toolbar, the two pages of tools and the status line.
class Window1 : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The single instance, built with all its controls on first reach.
    static Window1& instance();
    static bool exists();
    static void destroyForTesting();

    // The 780 x 540 content area; controls are placed in its coordinates.
    BackdropWidget* content() const { return m_content; }
    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    int Width() const { return m_content->width(); }
    int Height() const { return m_content->height(); }

    // Controls shared with the rest of the application.
    ::Toolbar1* Toolbar1 = nullptr;
    QTabWidget* TabPanel1 = nullptr;
    QTabWidget* TabPanel2 = nullptr;
    PushButton* NextButton1 = nullptr;
    PushButton* PreviousButton1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QTimer* Timer1 = nullptr;
    platform::HttpClient* UpdateCheck = nullptr;
    PushButton* PrefButton1 = nullptr;
    PushButton* UpdateButton1 = nullptr;
    PushButton* LoadButtonA1 = nullptr;
    HiddenField* LoadFieldA1 = nullptr;
    PushButton* LoadButtonK1 = nullptr;
    HiddenField* LoadFieldK1 = nullptr;
    HiddenField* LeftField1 = nullptr;
    HiddenField* TopField1 = nullptr;
    HiddenField* WinField1 = nullptr;
    HiddenField* WinFieldA = nullptr;
    HiddenField* WinField2 = nullptr;
    HiddenField* WinField3a = nullptr;
    HiddenField* WinField3b = nullptr;
    HiddenField* WinField3c = nullptr;
    HiddenField* MasterField1 = nullptr;
    QTableWidget* Listbox1 = nullptr;

    // Window life and menu commands.
    void AddMenuHandlers();
    void Event_Open();
    void Event_EnableMenuItems() override;
    void Event_Moved();
    void Event_Close();
    bool _FileQuit_Action();
    bool _HelpAbout_Action();
    bool _HelpGuide_Action();
    bool _HelpSupport_Action();
    bool _HelpDownload_Action();
    bool _HelpCheckUpdate_Action();
    bool _HelpPrefs_Action();
    bool _HelpWeb_Action();
    bool _HelpMail_Action();
    bool _HelpHistory_Action();
    bool _FileInfo_Action();

    // Control handlers.
    void Toolbar1_Action(QAction* item);
    void NextButton1_Action();
    void PreviousButton1_Action();
    void StaticText1_MouseDown();
    void StaticText1_MouseEnter();
    void StaticText1_MouseExit();
    void Timer1_Action();
    void UpdateCheck_Error(int code);
    void UpdateCheck_PageReceived(const QString& url, int status,
                                  const QList<QPair<QString, QString>>& headers, const QString& content);
    void PrefButton1_Action();
    void UpdateButton1_Action();
    void LoadButtonA1_Action();
    void LoadButtonK1_Action();
    void TabPanel1_Change();
    void TabPanel2_Change();

    // Whether one of the two pages stands in view (its left edge at 10).
    bool pageShown() const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Window1();
    ~Window1() override;
    void Layout();
    void bindEvents();
    void bindLinkEvents();   // the developer link's mouse events

    BackdropWidget* m_content = nullptr;
    bool m_opened = false;
};
