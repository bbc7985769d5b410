#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"
#include "mainwindow/Layout.h"

#include <QHash>
#include <QImage>
#include "tools/panels/PictureInHand.h"
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <array>
#include <functional>
#include <span>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTimer;
class Toolbar1;
namespace platform { class HttpClient; }

// The main window: the toolbar, the two pages of tools and the status line. Its controls
// come from one layout table and its events from one binding list (Window1.cpp); the
// handlers live with the subsystem that owns them.
//
// Tool letters: A Format, B Resize, C Flip/Rotate, D Mask, F Sqr512, G Icon128,
// H Icon512 (first page); K FavIcon, J xTiff, E Crop (second page).
class Window1 : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The single instance, built with all its controls on first reach.
    static Window1& instance();
    static bool exists();
    static void destroyForTesting();

    // The layout table, in creation order, and the controls it built, by name (array
    // members by elementKey(): "RadioButtonA1[2]").
    static std::span<const LayoutRow> layoutTable();
    QObject* control(const QString& name) const { return m_controls.value(name); }
    // How many bound control events have run; construction leaves it at 0.
    int eventsHandled() const { return m_eventsHandled; }

    // The 780 x 540 content area; controls are placed in its coordinates.
    BackdropWidget* content() const { return m_content; }
    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    int Width() const { return m_content->width(); }
    int Height() const { return m_content->height(); }
    // Its size once open, menus and toolbar (shown as it opens) included.
    QSize openedSize() const;

    // ---- Controls outside the pages.
    platform::HttpClient* UpdateCheck = nullptr;
    QLabel* StaticText1 = nullptr;          // developer link
    PushButton* PrefButton1 = nullptr;
    HiddenField* WinFieldA = nullptr;       // About window open
    HiddenField* TopField1 = nullptr;
    HiddenField* LeftField1 = nullptr;
    QTabWidget* TabPanel1 = nullptr;        // first page: A B C D F G H
    BackdropWidget* CanvasD2 = nullptr;     // scratch canvas of the Mask tool
    PushButton* NextButton1 = nullptr;
    PushButton* PreviousButton1 = nullptr;
    PushButton* UpdateButton1 = nullptr;
    BackdropWidget* CanvasE3 = nullptr;     // scratch canvas of the Crop tool
    HiddenField* WinField2 = nullptr;       // Get Info window open
    QTimer* Timer1 = nullptr;
    HiddenField* MasterField1 = nullptr;    // preferences read
    QLabel* StaticText2 = nullptr;          // status line
    Listbox* Listbox1 = nullptr;            // settings cache
    QTabWidget* TabPanel2 = nullptr;        // second page: K J E
    HiddenField* WinField3a = nullptr;      // Graphic Viewer open
    HiddenField* WinField3b = nullptr;      // Properties palette open
    ::Toolbar1* Toolbar1 = nullptr;
    HiddenField* WinField3c = nullptr;      // batch stamp window open
    HiddenField* WinField1 = nullptr;       // pages shown

    // ---- Every tool's panel: drop area, ready display, export, readiness timer.
    DropCanvas *CanvasA1{}, *CanvasB1{}, *CanvasC1{}, *CanvasD1{}, *CanvasF1{}, *CanvasG1{}, *CanvasH1{},
        *CanvasK1{}, *CanvasJ1{}, *CanvasE1{};
    QLabel *ReadyTextA1{}, *ReadyTextB1{}, *ReadyTextC1{}, *ReadyTextD1{}, *ReadyTextF1{}, *ReadyTextG1{},
        *ReadyTextH1{}, *ReadyTextK1{}, *ReadyTextJ1{}, *ReadyTextE1{};
    HiddenField *ReadyFieldA1{}, *ReadyFieldB1{}, *ReadyFieldC1{}, *ReadyFieldD1{}, *ReadyFieldF1{},
        *ReadyFieldG1{}, *ReadyFieldH1{}, *ReadyFieldK1{}, *ReadyFieldJ1{}, *ReadyFieldE1{};
    BackdropWidget *ReadyCanvasA1{}, *ReadyCanvasB1{}, *ReadyCanvasC1{}, *ReadyCanvasD1{}, *ReadyCanvasF1{},
        *ReadyCanvasG1{}, *ReadyCanvasH1{}, *ReadyCanvasK1{}, *ReadyCanvasJ1{}, *ReadyCanvasE1{};
    PushButton *ExportButtonA1{}, *ExportButtonB1{}, *ExportButtonC1{}, *ExportButtonD1{}, *ExportButtonF1{},
        *ExportButtonG1{}, *ExportButtonH1{}, *ExportButtonK1{}, *ExportButtonJ1{}, *ExportButtonE1{};
    QTimer *TimerA1{}, *TimerB1{}, *TimerC1{}, *TimerD1{}, *TimerF1{}, *TimerG1{}, *TimerH1{}, *TimerK1{},
        *TimerJ1{}, *TimerE1{};

    // ---- Every tool's settings group and destination.
    QGroupBox *GroupBoxA1{}, *GroupBoxB1{}, *GroupBoxC1{}, *GroupBoxD1{}, *GroupBoxF1{}, *GroupBoxG1{},
        *GroupBoxH1{}, *GroupBoxK1{}, *GroupBoxJ1{}, *GroupBoxE1{};
    QLabel *StaticTextA1{}, *StaticTextB1{}, *StaticTextC1{}, *StaticTextD1{}, *StaticTextF1{},
        *StaticTextG1{}, *StaticTextH1{}, *StaticTextK1{}, *StaticTextJ1{}, *StaticTextE1{};
    // Index 0 "Desktop", 1 "Same as file", 2 "Else".
    std::array<QRadioButton*, 3> RadioButtonA1{}, RadioButtonB1{}, RadioButtonC1{}, RadioButtonD1{},
        RadioButtonF1{}, RadioButtonG1{}, RadioButtonH1{}, RadioButtonK1{}, RadioButtonJ1{}, RadioButtonE1{};
    QLineEdit *DestFieldA1{}, *DestFieldB1{}, *DestFieldC1{}, *DestFieldD1{}, *DestFieldF1{}, *DestFieldG1{},
        *DestFieldH1{}, *DestFieldK1{}, *DestFieldJ1{}, *DestFieldE1{};
    BackdropWidget *ValidCanvasA4{}, *ValidCanvasB4{}, *ValidCanvasC4{}, *ValidCanvasD4{}, *ValidCanvasF4{},
        *ValidCanvasG4{}, *ValidCanvasH4{}, *ValidCanvasK4{}, *ValidCanvasJ4{}, *ValidCanvasE4{};
    PushButton *SetButtonA1{}, *SetButtonB1{}, *SetButtonC1{}, *SetButtonD1{}, *SetButtonF1{}, *SetButtonG1{},
        *SetButtonH1{}, *SetButtonK1{}, *SetButtonJ1{}, *SetButtonE1{};
    PushButton *OpenButtonA1{}, *OpenButtonB1{}, *OpenButtonC1{}, *OpenButtonD1{}, *OpenButtonF1{},
        *OpenButtonG1{}, *OpenButtonH1{}, *OpenButtonK1{}, *OpenButtonJ1{}, *OpenButtonE1{};
    PushButton *DropButtonA1{}, *DropButtonB1{}, *DropButtonC1{}, *DropButtonD1{}, *DropButtonF1{},
        *DropButtonG1{}, *DropButtonH1{}, *DropButtonK1{}, *DropButtonJ1{}, *DropButtonE1{};
    QTimer *DropTimerA1{}, *DropTimerB1{}, *DropTimerC1{}, *DropTimerD1{}, *DropTimerF1{}, *DropTimerG1{},
        *DropTimerH1{}, *DropTimerK1{}, *DropTimerJ1{}, *DropTimerE1{};

    // ---- Every tool's Save button, invisible Load button and loaded flag.
    PushButton *SaveButtonA1{}, *SaveButtonB1{}, *SaveButtonC1{}, *SaveButtonD1{}, *SaveButtonF1{},
        *SaveButtonG1{}, *SaveButtonH1{}, *SaveButtonK1{}, *SaveButtonJ1{}, *SaveButtonE1{};
    PushButton *LoadButtonA1{}, *LoadButtonB1{}, *LoadButtonC1{}, *LoadButtonD1{}, *LoadButtonF1{},
        *LoadButtonG1{}, *LoadButtonH1{}, *LoadButtonK1{}, *LoadButtonJ1{}, *LoadButtonE1{};
    HiddenField *LoadFieldA1{}, *LoadFieldB1{}, *LoadFieldC1{}, *LoadFieldD1{}, *LoadFieldF1{},
        *LoadFieldG1{}, *LoadFieldH1{}, *LoadFieldK1{}, *LoadFieldJ1{}, *LoadFieldE1{};

    // ---- Options: Format (A) and Resize (B).
    QLabel *StaticTextA2{}, *StaticTextA3{}, *StaticTextA31{};
    QLineEdit* SurfixFieldA1 = nullptr;
    QComboBox *PopupMenuA1{}, *PopupMenuA2{};
    BackdropWidget *ValidCanvasA1{}, *ValidCanvasA2{}, *ValidCanvasA3{};
    QLabel *StaticTextB2{}, *StaticTextB3{}, *StaticTextB4{}, *StaticTextB5{}, *StaticTextB6{};
    QLineEdit *SurfixFieldB1{}, *SizeFieldB1{}, *SizeFieldB2{};
    QComboBox* PopupMenuB1 = nullptr;
    BackdropWidget *ValidCanvasB1{}, *ValidCanvasB2{}, *ValidCanvasB3{};
    // Flip/Rotate (C) and Mask (D).
    QLabel *StaticTextC2{}, *StaticTextC3{}, *StaticTextC4{}, *StaticTextC5{}, *StaticTextC6{};
    QLineEdit *SurfixFieldC1{}, *RotateFieldC1{};
    QComboBox *PopupMenuC1{}, *PopupMenuC2{};
    BackdropWidget *ValidCanvasC1{}, *ValidCanvasC2{}, *ValidCanvasC3{}, *ValidCanvasC5{};
    QLabel* StaticTextD2 = nullptr;
    QLineEdit* SurfixFieldD1 = nullptr;
    BackdropWidget* ValidCanvasD3 = nullptr;
    // Sqr512 (F), Icon128 (G), Icon512 (H), FavIcon (K), xTiff (J).
    QLabel *StaticTextF3{}, *StaticTextG2{}, *StaticTextH2{}, *StaticTextK2{}, *StaticTextJ2{};
    QComboBox* PopupMenuF1 = nullptr;
    QLineEdit *IconFieldG1{}, *IconFieldH1{}, *IconFieldK1{}, *FolderFieldJ1{};
    BackdropWidget *ValidCanvasF3{}, *ValidCanvasG3{}, *ValidCanvasH3{}, *ValidCanvasK3{}, *ValidCanvasJ3{};
    // Crop (E), with its crop-position preview.
    QLabel *StaticTextE2{}, *StaticTextE3{}, *StaticTextE4{}, *StaticTextE5{}, *StaticTextE6{},
        *StaticTextE6a{};
    QLineEdit *SurfixFieldE1{}, *SizeFieldE1{}, *SizeFieldE2{};
    QComboBox *PopupMenuE1{}, *PopupMenuE2{}, *PopupMenuE3{};
    BackdropWidget *ValidCanvasE1{}, *ValidCanvasE2{}, *ValidCanvasE3{}, *ValidCanvasE5{}, *ValidCanvasE6{};
    BackdropWidget* CanvasE2 = nullptr;

    // ---- Per-tool state. Files and folders are absolute paths, empty for none.
    QString MyPictFileA, MyPictFileB, MyPictFileC, MyPictFileD, MyPictFileE, MyPictFileF, MyPictFileG,
        MyPictFileH, MyPictFileJ, MyPictFileK;   // the file in hand
    QString SaveItemA, SaveItemB, SaveItemC, SaveItemD, SaveItemE, SaveItemF, SaveItemG, SaveItemH,
        SaveItemJ, SaveItemK;                    // the folder chosen for "Else"; exports write
                                                 // only into the one the destination field shows
    PictureInHand p;                             // the picture in hand, shared by the tools
    bool CompleteH = false, CompleteB = false, CompleteC = false, CompleteD = false, CompleteE = false,
         CompleteF = false, CompleteG = false, CompleteJ = false, CompleteA = false, CompleteK = false;

    // ---- Window life and menu commands.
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

    // ---- Handlers of the application shell.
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

    // ---- Handlers of the tool panels (tools/panels/).
    // Drop areas: what they accept, and the dropped files of accepted types in drop order
    // (empty for a picture that carries no file).
    void CanvasA1_Open();
    void CanvasB1_Open();
    void CanvasC1_Open();
    void CanvasD1_Open();
    void CanvasF1_Open();
    void CanvasG1_Open();
    void CanvasH1_Open();
    void CanvasK1_Open();
    void CanvasJ1_Open();
    void CanvasE1_Open();
    void CanvasA1_DropObject(const QList<QUrl>& files);
    void CanvasB1_DropObject(const QList<QUrl>& files);
    void CanvasC1_DropObject(const QList<QUrl>& files);
    void CanvasD1_DropObject(const QList<QUrl>& files);
    void CanvasF1_DropObject(const QList<QUrl>& files);
    void CanvasG1_DropObject(const QList<QUrl>& files);
    void CanvasH1_DropObject(const QList<QUrl>& files);
    void CanvasK1_DropObject(const QList<QUrl>& files);
    void CanvasJ1_DropObject(const QList<QUrl>& files);
    void CanvasE1_DropObject(const QList<QUrl>& files);
    // Destinations.
    void RadioButtonA1_Action();
    void RadioButtonB1_Action();
    void RadioButtonC1_Action();
    void RadioButtonD1_Action();
    void RadioButtonF1_Action();
    void RadioButtonG1_Action();
    void RadioButtonH1_Action();
    void RadioButtonK1_Action();
    void RadioButtonJ1_Action();
    void RadioButtonE1_Action();
    void SetButtonA1_Action();
    void SetButtonB1_Action();
    void SetButtonC1_Action();
    void SetButtonD1_Action();
    void SetButtonF1_Action();
    void SetButtonG1_Action();
    void SetButtonH1_Action();
    void SetButtonK1_Action();
    void SetButtonJ1_Action();
    void SetButtonE1_Action();
    void OpenButtonA1_Action();
    void OpenButtonB1_Action();
    void OpenButtonC1_Action();
    void OpenButtonD1_Action();
    void OpenButtonF1_Action();
    void OpenButtonG1_Action();
    void OpenButtonH1_Action();
    void OpenButtonK1_Action();
    void OpenButtonJ1_Action();
    void OpenButtonE1_Action();
    void DropButtonA1_Action();
    void DropButtonB1_Action();
    void DropButtonC1_Action();
    void DropButtonD1_Action();
    void DropButtonF1_Action();
    void DropButtonG1_Action();
    void DropButtonH1_Action();
    void DropButtonK1_Action();
    void DropButtonJ1_Action();
    void DropButtonE1_Action();
    void DropTimerA1_Action();
    void DropTimerB1_Action();
    void DropTimerC1_Action();
    void DropTimerD1_Action();
    void DropTimerF1_Action();
    void DropTimerG1_Action();
    void DropTimerH1_Action();
    void DropTimerK1_Action();
    void DropTimerJ1_Action();
    void DropTimerE1_Action();
    // Readiness checks.
    void TimerA1_Action();
    void TimerB1_Action();
    void TimerC1_Action();
    void TimerD1_Action();
    void TimerF1_Action();
    void TimerG1_Action();
    void TimerH1_Action();
    void TimerK1_Action();
    void TimerJ1_Action();
    void TimerE1_Action();
    // Option fields.
    void PopupMenuA1_Change();
    void SizeFieldB1_SelChange();
    void SizeFieldB2_SelChange();
    void RotateFieldC1_SelChange();
    void SizeFieldE1_SelChange();
    void SizeFieldE2_SelChange();

    // ---- Handlers of the command-line conversions (tools/convert/).
    void ExportButtonA1_Action();
    void ExportButtonB1_Action();
    void ExportButtonC1_Action();
    void ExportButtonF1_Action();

    // ---- Handlers of the icon, mask and crop tools (tools/icons/).
    void PopupMenuE2_Change();
    void ExportButtonD1_Action();
    void ExportButtonG1_Action();
    void ExportButtonH1_Action();
    void ExportButtonK1_Action();
    void ExportButtonJ1_Action();
    void ExportButtonE1_Action();

    // ---- Handlers of the tool settings store (settings/).
    void TabPanel1_Change();
    void TabPanel2_Change();
    void UpdateButton1_Action();
    void SaveButtonA1_Action();
    void SaveButtonB1_Action();
    void SaveButtonC1_Action();
    void SaveButtonD1_Action();
    void SaveButtonF1_Action();
    void SaveButtonG1_Action();
    void SaveButtonH1_Action();
    void SaveButtonK1_Action();
    void SaveButtonJ1_Action();
    void SaveButtonE1_Action();
    void LoadButtonA1_Action();
    void LoadButtonB1_Action();
    void LoadButtonC1_Action();
    void LoadButtonD1_Action();
    void LoadButtonF1_Action();
    void LoadButtonG1_Action();
    void LoadButtonH1_Action();
    void LoadButtonK1_Action();
    void LoadButtonJ1_Action();
    void LoadButtonE1_Action();
    // The settings cache's row of tool `letter` ("SetA" for 'A'), or -1 when it has none.
    int settingsRow(char letter) const;

    // Whether one of the two pages stands in view (its left edge at 10).
    bool pageShown() const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QMenu* createPopupMenu() override { return nullptr; }

private:
    Window1();
    ~Window1() override;
    void Layout();
    void CreateControls();
    void bindEvents();
    std::function<void()> counted(void (Window1::*handler)());
    void bind(QObject* target, const QString& name, int event, void (Window1::*handler)());
    void bindLinkEvents();   // the developer link's mouse events
    void takeControls();
    // Closes the About and stamp windows that are open, then shows the Get Info window.
    void openGetInfo();
    // Hides this window and opens the stamp tool's palette and viewer.
    void openStampTool();

    BackdropWidget* m_content = nullptr;
    QHash<QString, QObject*> m_controls;
    int m_eventsHandled = 0;
    bool m_opened = false;
    bool m_controlsOpened = false;
    // The preferences are saved once as the run ends: File > Quit saves them, and the
    // window closing that follows does not again (nor tells of a failure twice).
    void savePreferencesOnce();
    bool m_preferencesSaved = false;
};
