// The stamp tool's Properties palette: its layout and placement, the 500 ms validity
// check, the font, position and colour menus with the swatch, the number fields, the
// viewer's size from its fields, following the palette, menus and closing.
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "mainwindow/Placement.h"
#include "preferences/WindowP.h"
#include "stamp/StampColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

using namespace testsupport;
using namespace stamptest;

namespace {

// The offscreen platform's own screen, where the tests stand, and a low laptop screen away
// from it.
const QRect kScreen(0, 0, 800, 800);
// Only the low screen's rectangle is named later. The test main gives the application this second
// screen, and the low-screen test checks that its available area equals the whole rectangle, so
// 680 pixels is its full usable height.
const QRect kLowScreen(3000, 0, 1366, 680);

// Window3b::instance() gives the palette even after the stamp tool was closed.
// aClosedViewerIsNeitherMadeNorMovedByThePalette relies on this to get a palette with no viewer.
Window3b& palette()
{
    return Window3b::instance();
}

// Looks a control up by object name among all descendants of the palette's central widget, so the
// data-driven tests can name controls as strings. An unknown name gives null, which
// everyControlStandsAsTheLayoutSays reports as a failed QVERIFY.
QWidget* control(const QString& name)
{
    return palette().centralWidget()->findChild<QWidget*>(name);
}

} // namespace

// All cases share one application. init opens the stamp tool before each test and cleanup closes
// it, so each test starts from a freshly opened palette and viewer. State held in other windows
// (the main window's place, the preference field, the menu bar's frontmost window) must be put
// back by hand.
class TestStampPalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Timers are held from the start, so the tests run the palette's check by calling
        // Timer1_Action themselves instead of waiting for its 500 ms tick.
        startApplicationWithTimersHeld();
        // High enough on the 800-pixel screen for the viewer to stand whole under the palette.
        placeWindow(&Window1::instance(), 100, 150);
    }
    void cleanupTestCase() { stopApplication(); }
    void init()
    {
        // Clearing the recorded dialogs first means cleanup's comparison with an empty list
        // catches only messages raised during the current test.
        dialogs().clear();
        openStampTool();
        QVERIFY(Window3b::exists() && Window3a::exists());
    }
    void cleanup()
    {
        // Each reset undoes state that one test sets: the frontmost window set by
        // menusWhilePaletteIsFrontmost, and the follow preference set to "0" or "1" by the
        // viewer-following tests. Both are cleared before the tool closes and the next init opens
        // it again.
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        WindowP::instance().EditFieldA3->setText(QString());
        closeStampTool();
        QVERIFY(!Window3b::exists() && !Window3a::exists());
        // Any recorded dialog message fails the test, since none of these cases expects the
        // palette to show one.
        QCOMPARE(dialogs().messages, QStringList());
    }

    void theWindowIsAFloatingPaletteWithoutCloseBox()
    {
        Window3b& p = palette();
        QVERIFY(p.isVisible());
        QCOMPARE(p.windowTitle(), QString("Properties"));
        QCOMPARE(p.centralWidget()->size(), QSize(680, 125));
        const Qt::WindowFlags flags = p.windowFlags();
        // WindowType_Mask keeps only the window-type bits, so the hint flags checked next cannot
        // spoil the comparison with Qt::Tool.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        // Equal minimum and maximum sizes keep the palette at one size, the one holding the 680 x
        // 125 central area checked above.
        QCOMPARE(p.minimumSize(), p.maximumSize());
        QVERIFY(p.menuBar());
        // Placed over the main window's place, which the hidden main window keeps.
        Window1& main = Window1::instance();
        QVERIFY(!main.isVisible());
        // The palette's place comes from the hidden main window's Left and Top, 62 pixels higher.
        // initTestCase put the main window at 100, 150, so the palette stands at 100, 88.
        QCOMPARE(QPoint(p.Left(), p.Top()), QPoint(main.Left(), main.Top() - 62));
        // WinField3b on the main window records whether the palette is open. It reads "1" here and
        // "0" after either way of closing tested at the end.
        QCOMPARE(main.WinField3b->text(), QString("1"));
        // A tool window of the viewer's, so that the window manager keeps it above the viewer.
        QVERIFY(p.windowHandle() && Window3a::instance().windowHandle());
        // Both native handles must exist before their transient parent can be compared, which the
        // line above checks first.
        QCOMPARE(p.windowHandle()->transientParent(), Window3a::instance().windowHandle());
    }

    // Wherever the main window stands, the palette and the viewer under it open whole on
    // the screen, title bars included.
    void paletteAndViewerOpenWholeOnTheScreen_data()
    {
        // Each row is the main window's Left and Top before the tool opens. The top-left, off-left
        // and low rows are places where copying the main window's place as it is would put the
        // palette, or the viewer under it, past an edge.
        QTest::addColumn<QPoint>("mainPlace");
        QTest::newRow("main window at the top") << QPoint(100, 30);
        QTest::newRow("main window at the top-left corner") << QPoint(0, 0);
        QTest::newRow("main window off the left") << QPoint(-300, 100);
        QTest::newRow("main window low") << QPoint(60, 600);
    }
    void paletteAndViewerOpenWholeOnTheScreen()
    {
        QFETCH(QPoint, mainPlace);
        // The tool is reopened because the placement under test is the one made when the palette
        // opens. The main window's old place is restored right after, so later tests, and the
        // first test's 62-pixel check, still find it at 100, 150.
        closeStampTool();
        Window1& main = Window1::instance();
        const QPoint was(main.Left(), main.Top());
        placeWindow(&main, mainPlace.x(), mainPlace.y());
        openStampTool();
        placeWindow(&main, was.x(), was.y());
        const QRect area = main.screen()->availableGeometry();
        for (QWidget* window : {static_cast<QWidget*>(&palette()), static_cast<QWidget*>(&Window3a::instance())}) {
            QVERIFY(QTest::qWaitForWindowExposed(window, patienceMs));
            // A frame geometry that differs from the client geometry shows that decoration was
            // added, so the containment check below covers the title bars too.
            QVERIFY(window->frameGeometry() != window->geometry());
            // The window title names the failing window, since the loop checks the palette and the
            // viewer with the same assertion.
            QVERIFY2(area.contains(window->frameGeometry()), qPrintable(window->windowTitle()));
        }
    }

    void everyControlStandsAsTheLayoutSays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        // Each row is named after its control, so a failure names the control. Text is read
        // through textOf, help is the tool tip, and "visible" means visible relative to the
        // palette, not on screen.
        const auto row = [](const char* name, QRect place, const char* text, const char* help, bool visible,
                            bool enabled) {
            QTest::newRow(name) << QString(name) << place << QString(text) << QString(help) << visible << enabled;
        };
        row("StaticText1", {20, 15, 80, 22}, "Text:", "", true, true);
        row("LabelField1", {105, 15, 230, 22}, "", "", true, true);
        row("StaticText2", {360, 15, 80, 22}, "Margin:", "", true, true);
        row("MarginField1", {445, 15, 40, 22}, "", "Horizontal margin", true, true);
        row("MarginField2", {490, 15, 40, 22}, "", "Vertical margin", true, true);
        row("StaticText3", {20, 40, 80, 22}, "Font:", "", true, true);
        row("FontMenu1", {105, 40, 180, 20}, "", "", true, true);
        row("StaticText4", {360, 40, 80, 22}, "Text size:", "", true, true);
        row("SizeField1", {445, 40, 40, 22}, "", "", true, true);
        row("StaticText5", {20, 65, 80, 22}, "Position:", "", true, true);
        row("PositionMenu1", {105, 65, 160, 20}, "", "", true, true);
        row("CheckBox1", {360, 65, 60, 20}, "Bold", "", true, true);
        row("CheckBox2", {430, 65, 60, 20}, "Italic", "", true, true);
        row("CheckBox3", {500, 65, 100, 20}, "Underline", "", true, true);
        // Negative coordinates put a control outside the central widget. GoButton1 spans y -47 to
        // -28, and ValidField1, though visible, spans x -30 to -9, so neither shows. SaveButton3b,
        // LoadButton3b, WidthField0 and HeightField0 lie outside the same way.
        row("GoButton1", {182, -47, 76, 20}, "Mark", "", false, true);
        row("ValidField1", {-30, 30, 22, 22}, "", "", true, true);
        row("HeightField1", {525, 90, 50, 22}, "480", "", true, true);
        row("WidthField1", {445, 90, 50, 22}, "640", "", true, true);
        row("StaticText6", {360, 90, 85, 22}, "Dimensions:", "", true, true);
        row("StaticText7", {495, 90, 30, 22}, "x", "", true, true);
        row("HeightField0", {-58, 85, 50, 22}, "480", "", false, true);
        row("WidthField0", {-58, 60, 50, 22}, "640", "", false, true);
        // NormalButton1 starts disabled. normalNeedsTheSamplesSize shows the check enabling it
        // once both of the sample's size fields hold text.
        row("NormalButton1", {584, 90, 76, 20}, "Normal", "Click to set original dimensions", true, false);
        row("StaticText8", {20, 90, 80, 22}, "Text color:", "", true, true);
        row("ColorMenu1", {105, 90, 180, 20}, "", "", true, true);
        row("Canvas1", {295, 90, 40, 22}, "", "", true, true);
        row("ExportButton1", {584, 15, 76, 20}, "Export", "Click to batch-stamp image files", true, true);
        row("LoadButton3b", {94, -47, 76, 20}, "Load", "", false, true);
        row("SaveButton3b", {6, -47, 76, 20}, "Save", "Click to save settings", true, true);
        row("Canvas2", {295, 65, 40, 22}, "", "", true, true);
    }
    void everyControlStandsAsTheLayoutSays()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QString, help);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QWidget* w = control(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        QCOMPARE(textOf(w), text);
        QCOMPARE(w->toolTip(), help);
        // isVisibleTo compares the control's own shown state within the palette, so these rows
        // hold even for controls placed outside the visible area.
        QCOMPARE(w->isVisibleTo(&palette()), visible);
        QCOMPARE(w->isEnabled(), enabled);
        // BackdropWidget controls are left out of the font check; every other control must use a
        // 12-pixel font.
        if (!qobject_cast<BackdropWidget*>(w))
            QCOMPARE(w->font().pixelSize(), 12);
        if (auto* button = qobject_cast<QPushButton*>(w))
            QVERIFY(!button->isDefault() && !button->autoDefault());
    }

    void theTableBuildsThirtyOneControlsInOrder()
    {
        const auto table = Window3b::layoutTable();
        // 31 entries are the 30 controls of the layout data above plus Timer1 at index 14. The
        // first and last entries match the first and last data rows.
        QCOMPARE(int(table.size()), 31);
        QCOMPARE(QString(table.front().name), QString("StaticText1"));
        QCOMPARE(QString(table[14].name), QString("Timer1"));
        QCOMPARE(QString(table.back().name), QString("Canvas2"));
        // The timer runs at a 500 ms interval, but with timers held its tick has not come, so no
        // verdict has been written yet.
        QVERIFY(palette().Timer1->isActive());
        QCOMPARE(palette().Timer1->interval(), 500);
        // The check has not run yet: no verdict, and "Export" as the layout left it.
        QCOMPARE(palette().ValidField1->text(), QString());
        QVERIFY(palette().ExportButton1->isEnabled());
    }

    void theMenusHoldTheirItems()
    {
        Window3b& p = palette();
        // Index 0 of each menu is a prompt, not a choice. The check treats index 0 of the position
        // and colour menus as no choice, as the "no corner" and "no colour" rows show.
        QCOMPARE(p.PositionMenu1->count(), 5);
        const QStringList corners = {"- Choose one -", "Top-left", "Top-right", "Bottom-left", "Bottom-right"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(p.PositionMenu1->itemText(i), corners.at(i));
        QCOMPARE(p.PositionMenu1->currentIndex(), 0);
        QCOMPARE(p.ColorMenu1->count(), 27);
        for (int i = 0; i < 27; ++i)
            QCOMPARE(p.ColorMenu1->itemText(i), StampColors::menuItems().at(i));
        // Item 21 pairs a colour name with its hexadecimal value after a tab.
        // theSwatchShowsTheColour expects this item to paint 204, 102, 0.
        QCOMPARE(p.ColorMenu1->itemText(21), QString("Dark orange\t(CC6600)"));
        QCOMPARE(p.ColorMenu1->currentIndex(), 0);

        // After "Choose one", every installed family once, by its own name, in the platform's
        // order: no foundry tag ("Nimbus Sans [UKWN]") where several foundries ship one.
        QCOMPARE(p.FontMenu1->itemText(0), QString("Choose one"));
        QStringList listed;
        for (int i = 1; i < p.FontMenu1->count(); ++i)
            listed << p.FontMenu1->itemText(i);
        QStringList expected;
        // Each family loses a trailing bracketed tag and is kept only the first time it appears,
        // compared case-insensitively. So "Family [A]" followed by "family [B]" gives one "Family"
        // at the first one's place.
        for (QString family : QFontDatabase::families()) {
            family.remove(QRegularExpression(" \\[[^]]*\\]$"));
            if (!expected.contains(family, Qt::CaseInsensitive))
                expected << family;
        }
        QCOMPARE(listed, expected);
        // Besides matching the platform's list, each item is checked on its own for a leftover
        // bracket or a duplicate, and its name is printed on failure.
        for (const QString& name : listed)
            QVERIFY2(!name.contains('[') && listed.count(name) == 1, qPrintable(name));
        QCOMPARE(p.FontMenu1->currentIndex(), 0);
    }

    void aFontIsFoundAmongTheMenusItems()
    {
        Window3b& p = palette();
        // fontItem returns the menu index of a family, or 0 (the prompt's index) when nothing
        // matches. last >= 2 makes the first and last real items different entries.
        const int last = p.FontMenu1->count() - 1;
        QVERIFY(last >= 2);
        QCOMPARE(p.fontItem(p.FontMenu1->itemText(1)), 1);
        QCOMPARE(p.fontItem(p.FontMenu1->itemText(last)), last);
        // Matching ignores case: the last family in capitals and "dejavu sans" both find their
        // items.
        QCOMPARE(p.fontItem(p.FontMenu1->itemText(last).toUpper()), last);
        QCOMPARE(p.fontItem("dejavu sans"), p.FontMenu1->findText("DejaVu Sans"));
        QVERIFY(p.fontItem("DejaVu Sans") > 0);
        // A font stored with a foundry's tag is found by its family.
        QCOMPARE(p.fontItem("DejaVu Sans [Foundry]"), p.fontItem("DejaVu Sans"));
        // A trailing bracketed tag is dropped before matching, whatever foundry it names and in
        // any case.
        QCOMPARE(p.fontItem("dejavu sans [UKWN]"), p.fontItem("DejaVu Sans"));
        QCOMPARE(p.fontItem("No Such Font Anywhere"), 0);
        QCOMPARE(p.fontItem(QString()), 0);
        // The prompt is not a font: asking for "Choose one" gives 0, the same as an unknown name
        // or an empty string.
        QCOMPARE(p.fontItem("Choose one"), 0);
    }

    void onlyTheSixTextFieldsTakeTheFocusInTheirOrder()
    {
        Window3b& p = palette();
        const QList<QWidget*> order = {p.LabelField1, p.MarginField1, p.MarginField2,
                                       p.SizeField1,  p.WidthField1,  p.HeightField1};
        // Only direct children of the central widget are checked. Each one outside the list of six
        // must refuse focus, so Tab can reach no other control.
        for (QWidget* w : p.centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!order.contains(w))
                QVERIFY2(w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p, patienceMs));
        p.LabelField1->setFocus();
        // Six Tab presses from LabelField1 visit the other five fields in order and, with i % 6 =
        // 0 on the sixth, wrap back to LabelField1.
        for (int i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i % order.size()));
        }
    }

    // The 500 ms check: six conditions, all needed, each read as the controls show it.
    void theCheckJudgesTheStamp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("margin1");
        QTest::addColumn<QString>("margin2");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("valid");
        // Every row uses one installed family, so the font condition is met in all rows except "no
        // font".
        const QString f = "DejaVu Sans";
        QTest::newRow("complete") << "Stamp" << "10" << "20" << "24" << f << 1 << 1 << true;
        // Blanks alone pass as text, so the check asks for a non-empty field, not visible letters.
        // Empty margins pass too. Size 5 passes while the next row's 4 fails.
        QTest::newRow("blanks, empty margins, size 5") << "   " << "" << "" << "5" << f << 4 << 26 << true;
        QTest::newRow("size 4") << "Stamp" << "0" << "0" << "4" << f << 2 << 3 << false;
        QTest::newRow("size 0") << "Stamp" << "0" << "0" << "0" << f << 2 << 3 << false;
        QTest::newRow("no size") << "Stamp" << "0" << "0" << "" << f << 2 << 3 << false;
        // The size is read from its leading digits: "12px" counts as 12 and passes, while "x12"
        // and an empty field count as no size. Margins of letters pass, while -3 or -1 fails.
        QTest::newRow("size of letters") << "Stamp" << "0" << "0" << "x12" << f << 2 << 3 << false;
        QTest::newRow("size 12 and more") << "Stamp" << "0" << "0" << "12px" << f << 2 << 3 << true;
        QTest::newRow("no text") << "" << "1" << "1" << "12" << f << 3 << 5 << false;
        QTest::newRow("no font") << "Stamp" << "1" << "1" << "12" << "Choose one" << 3 << 5 << false;
        QTest::newRow("no corner") << "Stamp" << "1" << "1" << "12" << f << 0 << 5 << false;
        QTest::newRow("no colour") << "Stamp" << "1" << "1" << "12" << f << 3 << 0 << false;
        QTest::newRow("negative margin") << "Stamp" << "-3" << "1" << "12" << f << 3 << 5 << false;
        QTest::newRow("negative vertical margin") << "Stamp" << "3" << "-1" << "12" << f << 3 << 5 << false;
        QTest::newRow("margins of letters") << "Stamp" << "a" << "b" << "12" << f << 3 << 5 << true;
    }
    void theCheckJudgesTheStamp()
    {
        QFETCH(QString, text);
        QFETCH(QString, margin1);
        QFETCH(QString, margin2);
        QFETCH(QString, size);
        QFETCH(QString, font);
        QFETCH(int, corner);
        QFETCH(int, color);
        QFETCH(bool, valid);
        Window3b& p = palette();
        // Corner and colour are menu indexes, so 0 selects each menu's prompt.
        fill(p, {.text = text, .margin1 = margin1, .margin2 = margin2, .size = size, .font = font,
                 .corner = corner, .color = color});
        // The check is run by hand, and its three outcomes must agree: ValidField1 reads "1" or
        // "0", Export is enabled only on "1", and stampComplete gives the same answer.
        p.Timer1_Action();
        QCOMPARE(p.ValidField1->text(), QString(valid ? "1" : "0"));
        QCOMPARE(p.ExportButton1->isEnabled(), valid);
        QCOMPARE(p.stampComplete(), valid);
        // Each tick judges afresh.
        p.LabelField1->setText(valid ? QString() : QString("Stamp"));
        // After the row's verdict the controls are refilled with fill's defaults, and the next
        // tick must write "1" whatever the previous verdict was.
        fill(p, {});
        p.Timer1_Action();
        QCOMPARE(p.ValidField1->text(), QString("1"));
        QVERIFY(p.ExportButton1->isEnabled());
    }

    void normalNeedsTheSamplesSize()
    {
        Window3b& p = palette();
        // Before the first tick Normal is disabled, even though the viewer has already written the
        // sample's size.
        QVERIFY(!p.NormalButton1->isEnabled());
        p.Timer1_Action();
        QVERIFY(p.NormalButton1->isEnabled());   // the viewer wrote "640" and "480"
        // Clearing either sample field disables Normal at the next tick. HeightField0 is refilled
        // with 300 first, so the second case tests the width alone.
        p.HeightField0->setText(QString());
        p.Timer1_Action();
        QVERIFY(!p.NormalButton1->isEnabled());
        p.HeightField0->setText("300");
        p.WidthField0->setText(QString());
        p.Timer1_Action();
        QVERIFY(!p.NormalButton1->isEnabled());
    }

    // The swatch: a one-pixel black frame around the colour, 38 x 20 inside.
    void theSwatchShowsTheColour_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("color");
        QTest::newRow("black") << 1 << QColor(0, 0, 0);
        QTest::newRow("white") << 2 << QColor(255, 255, 255);
        QTest::newRow("pink") << 7 << QColor(255, 102, 255);
        QTest::newRow("dark orange") << 21 << QColor(204, 102, 0);
        QTest::newRow("dark green") << 26 << QColor(0, 51, 0);
    }
    void theSwatchShowsTheColour()
    {
        QFETCH(int, index);
        QFETCH(QColor, color);
        Window3b& p = palette();
        QVERIFY(p.Canvas1->isVisible());
        // The swatch has no backdrop image; its colour is painted.
        QVERIFY(!p.Canvas1->backdrop());
        p.ColorMenu1->setCurrentIndex(index);
        QVERIFY(p.Canvas1->isVisible());
        // grab renders the swatch as painted, giving 40 x 22 pixels. The frame is the outer ring
        // (x 0 and 39, y 0 and 21), and the 38 x 20 inside must be exactly the chosen colour.
        const QImage seen = p.Canvas1->grab().toImage();
        QCOMPARE(seen.size(), QSize(40, 22));
        const QColor black(0, 0, 0);
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool frame = x == 0 || y == 0 || x == 39 || y == 21;
                QCOMPARE(seen.pixelColor(x, y), frame ? black : color);
            }
        // No colour: the swatch goes.
        p.ColorMenu1->setCurrentIndex(0);
        QVERIFY(!p.Canvas1->isVisible());
        // Choosing the colour again brings the swatch back.
        p.ColorMenu1->setCurrentIndex(index);
        QVERIFY(p.Canvas1->isVisible());
    }

    void thePositionIconFollowsTheCorner()
    {
        Window3b& p = palette();
        QVERIFY(!p.Canvas2->backdrop());
        // icons holds pointers to the four Resources functions, one per corner. Menu item i maps
        // to icons[i - 1] because item 0 is the prompt.
        const QImage* (*icons[])() = {&Resources::Position1, &Resources::Position2, &Resources::Position3,
                                      &Resources::Position4};
        for (int i = 1; i <= 4; ++i) {
            p.PositionMenu1->setCurrentIndex(i);
            QVERIFY(p.Canvas2->backdrop());
            // Pointers are compared, so the backdrop must be the very image Resources returns, not
            // an equal image elsewhere.
            QCOMPARE(p.Canvas2->backdrop(), icons[i - 1]());
        }
        p.PositionMenu1->setCurrentIndex(0);
        QVERIFY(!p.Canvas2->backdrop());
    }

    // Every edit of the stamp redraws the preview at once.
    void everyEditPushesMark()
    {
        Window3b& p = palette();
        fill(p, {});
        // The spy on the hidden GoButton1's clicked signal counts the redraw requests each edit
        // makes.
        QSignalSpy marks(p.GoButton1, &QAbstractButton::clicked);
        // Each check needs at least one click since the last check, then empties the spy, so every
        // edit is judged by its own clicks alone.
        const auto edited = [&](const char* what) {
            QVERIFY2(!marks.isEmpty(), what);
            marks.clear();
        };
        QTest::keyClicks(p.LabelField1, "x");
        edited("text");
        QCOMPARE(p.LabelField1->toolTip(), QString("HIMHx"));
        QTest::keyClicks(p.MarginField1, "1");
        edited("horizontal margin");
        QTest::keyClicks(p.MarginField2, "2");
        edited("vertical margin");
        QTest::keyClicks(p.SizeField1, "3");
        edited("size");
        // Moving one item down always changes the selection, so the font edit is a real change and
        // not the same index set again.
        p.FontMenu1->setCurrentIndex(p.FontMenu1->currentIndex() + 1);
        edited("font");
        p.PositionMenu1->setCurrentIndex(3);
        edited("corner");
        // A click toggles each style box, so Bold, Italic and Underline are each edited once,
        // whatever state fill left them in.
        for (QCheckBox* box : {p.CheckBox1, p.CheckBox2, p.CheckBox3}) {
            box->click();
            edited("style");
        }
        p.ColorMenu1->setCurrentIndex(5);
        edited("colour");
    }

    // Whatever changes the text, the preview is the stamp of the text the field holds
    // then, as the batch will write it: also where the insertion point stays put.
    void everyChangeOfTheTextRedrawsThePreview_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("result");
        QTest::newRow("delete at the start") << "delete" << "BC";
        QTest::newRow("undo of that delete") << "undo" << "ABC";
        QTest::newRow("typing over the selection") << "overtype" << "Z";
        QTest::newRow("cut of the selection") << "cut" << "BC";
        QTest::newRow("paste at the start") << "paste" << "QABC";
    }
    void everyChangeOfTheTextRedrawsThePreview()
    {
        QFETCH(QString, edit);
        QFETCH(QString, result);
        Window3b& p = palette();
        Window3a& viewer = Window3a::instance();
        // The field gets "ABC" at size 60, and that preview is kept to compare with the previews
        // after each edit.
        fill(p, {.text = QStringLiteral("ABC"), .size = QStringLiteral("60")});
        const QImage stampedABC = viewer.shownPicture();
        QLineEdit* field = p.LabelField1;
        field->setFocus();
        // The clipboard holds "Q" before any edit, so the paste row inserts one letter. Home puts
        // the insertion point before "A", giving "QABC".
        QApplication::clipboard()->setText(QStringLiteral("Q"));
        QTest::keyClick(field, Qt::Key_Home);
        if (edit == "delete" || edit == "undo")
            QTest::keyClick(field, Qt::Key_Delete);
        if (edit == "undo")
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        if (edit == "overtype")
            field->selectAll();
        if (edit == "cut")
            field->setSelection(0, 1);
        if (edit == "overtype")
            QTest::keyClicks(field, "Z");
        if (edit == "cut")
            QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        if (edit == "paste")
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), result);
        const QImage shown = viewer.shownPicture();

        // The same text typed afresh gives the same preview.
        field->setText(QStringLiteral("XYZ"));
        field->setText(result);
        QVERIFY(shown == viewer.shownPicture());
        // Only the undo row ends on "ABC", so only there may the preview equal the first one;
        // every other row must have redrawn.
        QCOMPARE(shown == stampedABC, result == "ABC");
    }

    // Digits only, once a field's mask is on: three in the margins and the size, five
    // in the viewer's sizes (up to 32000).
    void numberFieldsTakeDigitsOnly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("margin") << "MarginField1" << "1a2-3 45" << "123";
        QTest::newRow("vertical margin") << "MarginField2" << "9.5" << "95";
        QTest::newRow("size") << "SizeField1" << "+12x" << "12";
        // At most five digits: "1920" is kept, "x" is refused, the second "1" makes five, and
        // "080" is dropped, giving "19201". The margin row likewise keeps "123" of "1a2-3 45".
        QTest::newRow("width") << "WidthField1" << "1920x1080" << "19201";
        QTest::newRow("height") << "HeightField1" << "32000" << "32000";
    }
    void numberFieldsTakeDigitsOnly()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto* f = qobject_cast<QLineEdit*>(control(field));
        // Clearing, setting "0" and clearing again gives every row the same start: an empty field
        // with its mask on.
        f->clear();
        // The mask comes with the field's first change.
        f->setText("0");
        f->clear();
        QTest::keyClicks(f, typed);
        QCOMPARE(f->text(), kept);
    }

    // Return in a size field sizes the viewer; it writes back the size it took.
    void returnInASizeFieldSizesTheViewer()
    {
        Window3b& p = palette();
        Window3a& viewer = Window3a::instance();
        p.WidthField1->setText("300");
        QTest::keyClick(p.WidthField1, Qt::Key_Return);
        // Only the width is applied; the height stays at the sample's 480. Enter on the keypad
        // then works as Return does for the height.
        QCOMPARE(viewer.Width(), 300);
        QCOMPARE(viewer.Height(), 480);
        p.HeightField1->setText("250");
        QTest::keyClick(p.HeightField1, Qt::Key_Enter);
        QCOMPARE(viewer.Height(), 250);
        // The fields are written back from the viewer and here hold what was typed, since both
        // sizes were taken as they were.
        QCOMPARE(p.WidthField1->text(), QString("300"));
        QCOMPARE(p.HeightField1->text(), QString("250"));
        // Nothing for 0, an empty field or another key.
        p.WidthField1->setText("0");
        QTest::keyClick(p.WidthField1, Qt::Key_Return);
        p.HeightField1->setText(QString());
        QTest::keyClick(p.HeightField1, Qt::Key_Return);
        p.WidthField1->setText("500");
        QTest::keyClick(p.WidthField1, Qt::Key_Tab);
        // Neither 0, an empty height nor Tab after 500 changed the viewer, which stays at 300 x
        // 250.
        QCOMPARE(QSize(viewer.Width(), viewer.Height()), QSize(300, 250));
        // Below the viewer's least size: it takes 128 and says so.
        p.WidthField1->setText("50");
        QTest::keyClick(p.WidthField1, Qt::Key_Return);
        QCOMPARE(viewer.Width(), 128);
        QCOMPARE(p.WidthField1->text(), QString("128"));
    }

    void normalGivesTheViewerTheSamplesSize()
    {
        Window3b& p = palette();
        Window3a& viewer = Window3a::instance();
        // The viewer is first sized away from the sample and the check is run so Normal is
        // enabled. The click below is then seen to restore 640 x 480.
        p.WidthField1->setText("300");
        QTest::keyClick(p.WidthField1, Qt::Key_Return);
        p.Timer1_Action();
        p.NormalButton1->click();
        QCOMPARE(QSize(viewer.Width(), viewer.Height()), QSize(640, 480));
        // New sample sizes are used at the next click without another tick, and Normal writes 200
        // and 150 into the palette's own size fields.
        p.WidthField0->setText("200");
        p.HeightField0->setText("150");
        p.NormalButton1->click();
        QCOMPARE(QSize(viewer.Width(), viewer.Height()), QSize(200, 150));
        QCOMPARE(p.WidthField1->text(), QString("200"));
        QCOMPARE(p.HeightField1->text(), QString("150"));
    }

    void theViewerFollowsThePaletteWhenThePreferenceSaysSo()
    {
        Window3b& p = palette();
        Window3a& viewer = Window3a::instance();
        const QPoint before(viewer.Left(), viewer.Top());
        // With the preference at "0", moving the palette leaves the viewer where it was. At "1",
        // the viewer takes the palette's left edge and stands at the palette's top plus its height
        // plus 26.
        WindowP::instance().EditFieldA3->setText("0");
        placeWindow(&p, 150, 90);
        QCOMPARE(QPoint(viewer.Left(), viewer.Top()), before);
        WindowP::instance().EditFieldA3->setText("1");
        placeWindow(&p, 140, 60);
        QCOMPARE(QPoint(viewer.Left(), viewer.Top()), QPoint(140, 60 + p.Height() + 26));
        // Following does not change the palette's own central height of 125.
        QCOMPARE(p.centralWidget()->height(), 125);
    }

    // On a low screen, where the viewer cannot stand under the palette put lower down, the
    // palette stays where it was put and the viewer follows it whole on the screen, clear
    // of it.
    void theViewerFollowsClearOfThePaletteOnALowScreen()
    {
        // Both screens from the test main are needed here. The primary must be the 800 x 800 one,
        // and the low screen's available area must be its full rectangle.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen);
        const QRect area = QGuiApplication::screenAt(kLowScreen.center())->availableGeometry();
        QCOMPARE(area, kLowScreen);
        Window1& main = Window1::instance();
        // The guard closes the tool and puts the main window back at 100, 150 on the first screen
        // however the test ends, so later tests find the usual places.
        const auto back = qScopeGuard([&main] {
            closeStampTool();
            placeWindow(&main, 100, 150);
        });
        closeStampTool();
        // The main window keeps the same offset on the low screen as on the first, so the tool
        // opens there.
        placeWindow(&main, area.left() + 100, area.top() + 150);
        openStampTool();
        Window3b& p = palette();
        Window3a& viewer = Window3a::instance();
        QVERIFY(area.contains(p.frameGeometry()) && area.contains(viewer.frameGeometry()));
        WindowP::instance().EditFieldA3->setText("1");
        // Dragged 200 pixels down on a 680-pixel screen, the palette must keep exactly this place,
        // and the viewer must stand whole on the screen without overlapping it.
        const QPoint dragged = area.topLeft() + QPoint(40, 200);
        placeWindow(&p, dragged.x(), dragged.y());
        // Both frame geometries go into the failure message, so a wrong placement shows in the
        // log.
        const QString where = "palette " + QDebug::toString(p.frameGeometry()) + ", viewer "
                              + QDebug::toString(viewer.frameGeometry());
        QCOMPARE(p.geometry().topLeft(), dragged);
        QVERIFY2(!p.frameGeometry().intersects(viewer.frameGeometry()), qPrintable(where));
        QVERIFY2(area.contains(viewer.frameGeometry()), qPrintable(where));
    }

    void aClosedViewerIsNeitherMadeNorMovedByThePalette()
    {
        closeStampTool();
        WindowP::instance().EditFieldA3->setText("1");
        Window3b& p = palette();   // alone, as the toolbar makes it before the viewer
        // WinField3a reads "0": the palette exists alone and the viewer is recorded as closed.
        QCOMPARE(Window1::instance().WinField3a->text(), QString("0"));
        // Both moves, before and after showing, run with the follow preference on, and neither may
        // create a viewer to follow the palette.
        placeWindow(&p, 30, 40);
        p.show();
        placeWindow(&p, 35, 45);
        QVERIFY(!Window3a::exists());
    }

    void menusWhilePaletteIsFrontmost()
    {
        Window3b& p = palette();
        MenuBar1& bar = MenuBar1::instance();
        // Setting the palette as frontmost lets the menu bar compute its enabled states for it,
        // without waiting on window activation.
        bar.setFrontmostForTesting(&p);
        bar.updateEnabledStates();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        QVERIFY(bar.item("FileSave")->Enabled);
        QVERIFY(bar.item("FileMenu")->Enabled);
        QSignalSpy saves(p.SaveButton3b, &QAbstractButton::clicked);
        // File Save chosen with the palette frontmost is passed on as exactly one click on the
        // palette's Save button.
        QVERIFY(bar.choose("FileSave"));
        QCOMPARE(saves.count(), 1);
        // The palette answers no Close: the viewer stays.
        QVERIFY(!bar.item("FileClose")->Enabled);
    }

    void closingThePaletteFromCodeLeavesTheViewer()
    {
        // Closing the palette by code marks it closed in the main window and leaves no palette,
        // but the viewer stays open and shown.
        Window3b::closeWindow();
        QCOMPARE(Window1::instance().WinField3b->text(), QString("0"));
        QVERIFY(!Window3b::exists());
        QVERIFY(Window3a::exists() && Window3a::instance().isVisible());
    }

    // No close box: the window manager's close ends the stamp tool as the viewer's does.
    void theWindowManagersCloseEndsTheStampTool()
    {
        // A QPointer becomes null when the palette is deleted, so deletion can be checked after
        // the close without a dangling reference.
        QPointer<Window3b> p = &palette();
        Window1& main = Window1::instance();
        QCloseEvent close;
        // A close event sent to the native window stands in for the window manager's close, since
        // the palette shows no close box.
        QCoreApplication::sendEvent(p->windowHandle(), &close);
        QVERIFY(close.isAccepted());
        // The accepted close ends the whole tool: both windows are gone, both main-window fields
        // read "0", and the main window is shown again.
        QVERIFY(!Window3b::exists() && !Window3a::exists());
        QCOMPARE(main.WinField3a->text(), QString("0"));
        QCOMPARE(main.WinField3b->text(), QString("0"));
        QVERIFY(main.isVisible());
        // The palette's deletion is deferred: running the posted DeferredDelete events must delete
        // it, after which the QPointer reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p.isNull());
    }
};

// The test main gives the application two screens, the 800 x 800 one named "main" and the low one
// named "second", placed apart so they do not touch.
TESSARIN_TEST_MAIN_ON_SCREENS(TestStampPalette, {"main", kScreen}, {"second", kLowScreen})
#include "test_stamp_palette.moc"
