#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"
#include "mainwindow/Layout.h"
#include "tools/panels/LatestPicture.h"
#include "tools/panels/PictureInHand.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <array>
#include <optional>
#include <span>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QRadioButton;
class QTimer;

// The batch stamp window, the tool with the letter Z: image files dropped on it are
// stamped with the text the Properties palette describes, at full size, and written under
// a new name in the chosen format and folder. Like the main window's tools it has a drop
// area behind two gates, a destination choice and a 500 ms readiness check. One instance
// at a time, built on first reach; closing it destroys it.
class Window3c : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The open window; builds and opens one when there is none.
    static Window3c& instance();
    static bool exists();
    // Opens the window (building it when needed) and brings it to the front.
    static void showWindow();
    // Closes the window when there is one; its Close event runs before this returns.
    static void closeWindow();
    // Tests: drops the window at once, running no event.
    static void destroyForTesting();
    // The layout table, in creation order.
    static std::span<const LayoutRow> layoutTable();
    // The extension of a file's name: the text after its last full stop, "" without one.
    static QString GetExtension(const QString& file);

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }

    DropCanvas* CanvasZ1 = nullptr;          // the drop area
    PushButton* CancelButton1 = nullptr;     // "Close"
    QGroupBox* GroupBox1 = nullptr;
    QComboBox* PopupMenuZ1 = nullptr;        // 1 "BMP" .. 6 "TGA"
    QLabel* StaticTextZ3 = nullptr;
    QLineEdit* SurfixFieldZ1 = nullptr;      // the name suffix
    QLabel* StaticTextZ2 = nullptr;
    PushButton* DropButtonZ1 = nullptr;
    PushButton* SetButtonZ1 = nullptr;
    QLineEdit* DestFieldZ1 = nullptr;        // the "Else" folder's path
    std::array<QRadioButton*, 3> RadioButtonZ1{};   // 0 "Desktop", 1 "Same as file", 2 "Else"
    QLabel* StaticTextZ1 = nullptr;
    BackdropWidget* ValidCanvasZ3 = nullptr; // warning marks: name suffix,
    BackdropWidget* ValidCanvasZ4 = nullptr; // destination,
    BackdropWidget* ValidCanvasZ1 = nullptr; // format
    PushButton* OpenButtonZ1 = nullptr;
    HiddenField* ReadyFieldZ1 = nullptr;     // "1" while ready
    QLabel* ReadyTextZ1 = nullptr;
    QTimer* TimerZ1 = nullptr;               // the readiness check
    PushButton* ExportButtonZ1 = nullptr;
    PushButton* LoadButton3c = nullptr;
    PushButton* SaveButton3c = nullptr;
    BackdropWidget* CanvasZ2 = nullptr;      // off the window: the last picture stamped
    BackdropWidget* ReadyCanvasZ1 = nullptr; // the ready light
    QTimer* DropTimerZ1 = nullptr;           // the destination timer

    QString MyPictFileZ;     // the file in hand
    PictureInHand p;         // the picture in hand
    // The folder "Set" chose or the settings gave for "Else". The export writes only into
    // the folder the destination field shows, which the readiness check judged.
    QString SaveItemZ;
    bool CompleteZ = false;  // a file of the current batch was written

    void CanvasZ1_Open();
    void CanvasZ1_DropObject(const QList<QUrl>& files);
    void RadioButtonZ1_Action();
    void SetButtonZ1_Action();
    void OpenButtonZ1_Action();
    void DropButtonZ1_Action();
    void DropTimerZ1_Action();
    void TimerZ1_Action();
    void CancelButton1_Action();
    void ExportButtonZ1_Action();
    void LoadButton3c_Action();
    void SaveButton3c_Action();

    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(QKeyEvent* key);
    void Event_EnableMenuItems() override;
    bool _FileSave_Action();
    bool _FileClose_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Window3c();
    ~Window3c() override;
    void Layout();
    void CreateControls();
    void bindEvents();
    void showStamped(quint64 turn, const QImage& picture);
    qint64 jobEstimate() const;

    LatestPicture m_stamped;   // CanvasZ2's backdrop
    bool m_dropping = false;   // a drop's batch runs in this window
    bool m_closed = false;
};
