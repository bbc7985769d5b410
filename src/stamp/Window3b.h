#pragma once
#include "app/MenuBar1.h"
#include "mainwindow/Controls.h"
#include "mainwindow/Layout.h"
#include "stamp/StampDrawing.h"

#include <QImage>
#include <QMainWindow>

#include <span>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTimer;

// The Properties palette of the stamp tool: the stamp's text, margins, font, size,
// corner, styles and colour, and the Graphic Viewer's size. Every edit redraws the
// preview on the viewer; a check every 500 ms enables "Export" while the stamp is
// complete. One instance at a time, built on first reach; closing it destroys it.
class Window3b : public QMainWindow, public MenuHandlerHost {
    Q_OBJECT
public:
    // The open palette; builds and opens one when there is none.
    static Window3b& instance();
    static bool exists();
    // Opens the palette (building it when needed) and brings it to the front.
    static void showWindow();
    // Closes the palette when there is one; its Close event runs before this returns.
    static void closeWindow();
    // Tests: drops the palette at once, running no event.
    static void destroyForTesting();
    // The layout table, in creation order.
    static std::span<const LayoutRow> layoutTable();

    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    // The palette's height below its Top, its menu bar included: the viewer stands under it.
    int Height() const { return geometry().height(); }

    QLabel* StaticText1 = nullptr;
    QLineEdit* LabelField1 = nullptr;      // the stamp's text
    QLabel* StaticText2 = nullptr;
    QLineEdit* MarginField1 = nullptr;     // horizontal margin
    QLineEdit* MarginField2 = nullptr;     // vertical margin
    QLabel* StaticText3 = nullptr;
    QComboBox* FontMenu1 = nullptr;        // 0 "Choose one", then the installed fonts
    QLabel* StaticText4 = nullptr;
    QLineEdit* SizeField1 = nullptr;       // text size
    QLabel* StaticText5 = nullptr;
    QComboBox* PositionMenu1 = nullptr;    // 1 "Top-left" .. 4 "Bottom-right"
    QCheckBox* CheckBox1 = nullptr;        // Bold
    QCheckBox* CheckBox2 = nullptr;        // Italic
    QCheckBox* CheckBox3 = nullptr;        // Underline
    QTimer* Timer1 = nullptr;              // the validity check
    PushButton* GoButton1 = nullptr;       // "Mark": the preview
    QLineEdit* ValidField1 = nullptr;      // "1" while the stamp is complete
    QLineEdit* HeightField1 = nullptr;     // the viewer's size
    QLineEdit* WidthField1 = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText7 = nullptr;
    QLineEdit* HeightField0 = nullptr;     // the sample picture's size
    QLineEdit* WidthField0 = nullptr;
    PushButton* NormalButton1 = nullptr;
    QLabel* StaticText8 = nullptr;
    QComboBox* ColorMenu1 = nullptr;       // index of StampColors
    BackdropWidget* Canvas1 = nullptr;     // colour swatch
    PushButton* ExportButton1 = nullptr;
    PushButton* LoadButton3b = nullptr;
    PushButton* SaveButton3b = nullptr;
    BackdropWidget* Canvas2 = nullptr;     // position icon

    // The stamp as the controls show it now.
    Stamp::Settings stampSettings() const;
    // The six conditions of a complete stamp: font, corner, margins of 0 or more, a size
    // of 5 to 999, a text, a colour.
    bool stampComplete() const;
    // The font menu's item that shows the font of this name (letter case ignored), or 0
    // ("Choose one") when no item does.
    int fontItem(const QString& name) const;

    void LabelField1_SelChange();
    void MarginField1_SelChange();
    void MarginField2_SelChange();
    void FontMenu1_Open();
    void FontMenu1_Change();
    void SizeField1_SelChange();
    void PositionMenu1_Change();
    void CheckBox1_Action();
    void CheckBox2_Action();
    void CheckBox3_Action();
    void Timer1_Action();
    void GoButton1_Action();
    void HeightField1_SelChange();
    bool HeightField1_KeyDown(QKeyEvent* key);
    void WidthField1_SelChange();
    bool WidthField1_KeyDown(QKeyEvent* key);
    void HeightField0_SelChange();
    void WidthField0_SelChange();
    void NormalButton1_Action();
    void ColorMenu1_Change();
    void ExportButton1_Action();
    void LoadButton3b_Action();
    void SaveButton3b_Action();

    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    void Event_Moved();
    void Event_EnableMenuItems() override;
    bool _FileSave_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Window3b();
    ~Window3b() override;
    void Layout();
    void CreateControls();
    void bindEvents();
    void serveTheViewer();
    void keepInPlace();
    // A field's "###" mask and the push of "Mark" that every edit of a number field makes.
    void numberFieldChanged(QLineEdit* field);

    QImage m_swatch;
    bool m_opened = false;
    bool m_closed = false;
};
