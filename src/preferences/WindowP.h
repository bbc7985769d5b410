#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"

#include <QMainWindow>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;

// The Preferences window: created hidden, never closed; its controls hold the eight
// preferences in memory for every other window.
class WindowP : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The single instance, built hidden on first reach.
    static WindowP& instance();
    static bool exists();
    static void destroyForTesting();

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }

    QTabWidget* TabPanel1 = nullptr;
    PushButton* OpenButton = nullptr;
    QLabel* StaticText2 = nullptr;
    QCheckBox* CheckBoxA1 = nullptr;
    QLineEdit* AddressField = nullptr;
    QLabel* SystemText1 = nullptr;
    QCheckBox* CheckBoxA2 = nullptr;
    QGroupBox* GroupBoxA1 = nullptr;
    QLineEdit* DefaultFieldA1 = nullptr;
    QLabel* StaticTextA1 = nullptr;
    PushButton* OpenButtonA1 = nullptr;
    PushButton* SetButtonA1 = nullptr;
    QGroupBox* GroupBoxA3 = nullptr;
    QLabel* StaticTextA2 = nullptr;
    QLineEdit* DefaultFieldA2 = nullptr;
    QCheckBox* CheckBoxA100 = nullptr;
    QLabel* StaticTextA3 = nullptr;
    QTimer* Timer3 = nullptr;
    QCheckBox* CheckBoxA3 = nullptr;
    QCheckBox* CheckBoxA4 = nullptr;
    PushButton* CloseButton1 = nullptr;
    HiddenField* EditField2 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer1 = nullptr;
    HiddenField* OkayField0 = nullptr;
    QGroupBox* GroupBoxA2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLineEdit* ExFieldA1 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* ExFieldA2 = nullptr;
    HiddenField* EditFieldA1 = nullptr;
    HiddenField* EditFieldA2 = nullptr;
    HiddenField* EditFieldA3 = nullptr;
    HiddenField* EditFieldA4 = nullptr;

    // Control handlers.
    void OpenButton_Action();
    void CheckBoxA1_Action();
    void CheckBoxA1_Open();
    void CheckBoxA2_Action();
    void CheckBoxA2_Open();
    void OpenButtonA1_Action();
    void SetButtonA1_Action();
    void CheckBoxA100_Action();
    void Timer3_Action();
    void CheckBoxA3_Action();
    void CheckBoxA3_Open();
    void CheckBoxA4_Action();
    void CheckBoxA4_Open();
    void CloseButton1_Action();
    void Timer2_Action();
    void Timer1_Action();
    void ExFieldA1_Open();
    void ExFieldA1_SelChange();
    void ExFieldA2_Open();
    void ExFieldA2_SelChange();

    void Event_Open();
    void Event_EnableMenuItems() override;
    // Writes the preferences file from the controls; refused (nothing written) unless the
    // file was read at start-up.
    void RecordSettings();

    // The folder the last "Set" dialog chose; empty after a cancel.
    QString myFolder() const { return MyFolder; }

protected:
    // The window has no close box; a close from the window manager acts as "Close" and
    // the window stays.
    void closeEvent(QCloseEvent* event) override;

private:
    WindowP();
    ~WindowP() override;
    void Layout();
    void CreateControls();
    void bindEvents();
    void raiseControlOpenEvents();
    void revealFolderOf(const QString& path);

    QString MyFolder;
};
