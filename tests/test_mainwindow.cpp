// The main window: its layout table and the controls built from it, construction, the
// bindings, the toolbar, page switching, the status line and the menu enabling.
#include "support/Drops.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/FileTypes.h"
#include "mainwindow/Placement.h"

#include "app/AboutWindow.h"
#include "app/AuxiliaryWindows.h"
#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "app/Toolbar1.h"
#include "app/Window2.h"
#include "platform/HttpClient.h"
#include "preferences/WindowP.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <map>

using namespace testsupport;

namespace {

using K = ControlKind;

// Looks a control up by its table name in the main window and casts it to a widget, so the result
// is null both when no control has that name and when the control is not a widget, such as a
// timer.
QWidget* widget(const char* name)
{
    return qobject_cast<QWidget*>(Window1::instance().control(QString::fromLatin1(name)));
}

// Where a control stands in the window's content area.
QRect placeOf(QWidget* w)
{
    // Maps the control's own origin into the content area's coordinates, so a control inside a
    // group inside a page reads as one absolute place. For example, CanvasA1 reads (35, 70) while
    // its page stands at (10, 10), and (825, 70) while the page is parked at (800, 10).
    return QRect(w->mapTo(Window1::instance().content(), QPoint()), w->size());
}

// Whether the row is a page or sits on one (directly or in one of its groups).
bool onAPage(const LayoutRow& row)
{
    // The parent is matched by prefix only, so anything written after the page or group name does
    // not matter. A row placed straight on the content area gets no shift in
    // everyRowIsBuiltAsItSays.
    const QByteArray parent(row.parent);
    // Every group counts as being on a page, so the 790-pixel shift applies to a group's members
    // as well as to the page's own controls.
    return row.kind == ControlKind::TabPanel || parent.startsWith("TabPanel") || parent.startsWith("GroupBox");
}

// Keeps the given names in their given order and drops those whose menu item is disabled, so the
// result can be compared with an ordered list. Each name must be a known item, because the item is
// dereferenced without a check.
QStringList enabledItems(const QStringList& names)
{
    // Filled in the order of names, not in the menu's own order.
    QStringList on;
    for (const QString& name : names)
        if (MenuBar1::instance().item(name)->Enabled)
            on << name;
    return on;
}

} // namespace

// Checks the main window from its layout table through construction, its bindings, the toolbar,
// page switching, the status line, the menus and the settings cache. Most tests call start() first
// and read the window through main.
class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Set by start(), or directly by tests that run the start-up steps themselves, and cleared
    // again in cleanup().
    Window1* main = nullptr;

    // With the window's timers held, the tests read the state start-up built, and what
    // they did themselves, however slow the machine.
    void start()
    {
        // Runs the application's start-up with the window's timers held, so no tick changes state
        // while a test reads it.
        startApplicationWithTimersHeld();
        // The window exists only after start-up, so main can be taken only at this point.
        main = &Window1::instance();
    }
    // Calls the toolbar handler with the Home item (captioned "Start") rather than triggering the
    // action, which brings the first page into view.
    void pushStart() { main->Toolbar1_Action(main->Toolbar1->ToolItemHome); }

private slots:
    // Each test starts without a data folder, without config overrides and with no recorded
    // dialogs or beeps, so earlier tests cannot leak into the counts.
    void init()
    {
        // Removes the data folder the previous test may have left behind, so start-up reads no old
        // settings.
        removeDataFolder();
        // Clears overrides such as the update address that
        // theUpdateCheckStartsOnlyWhenLineThreeReadsOne sets.
        platform::Config::clearOverrides();
        // Empties the record of dialogs, so beep counts start at zero.
        dialogs().clear();
    }
    // Undoes what single tests install: the window-close callback, the Get Info and About windows,
    // and the menu bar's frontmost window. This runs before the application is stopped.
    void cleanup()
    {
        // Drops the close callback getInfoClosesTheOpenWindowsFirst installs, since that callback
        // captures a local list of that test.
        AuxiliaryWindows::setStandInForTesting({});
        Window2::destroyForTesting();
        AboutWindow::destroyForTesting();
        // Clears the frontmost window set for menu tests before the window itself goes away with
        // the application.
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        stopApplication();
        // Cleared so a test that never calls start() cannot reach the previous test's window.
        main = nullptr;
    }

    // ---- The layout table.

    void theTableHoldsEveryControlOfTheWindow()
    {
        // Counts rows per kind and distinct names. An array's elements share one name, so there
        // are fewer names than rows.
        std::map<K, int> kinds;
        QSet<QString> names;
        // Walks the table itself; nothing needs to be built for this test.
        for (const LayoutRow& row : Window1::layoutTable()) {
            ++kinds[row.kind];
            names.insert(QString::fromLatin1(row.name));
        }
        // 293 rows against 273 names leaves 20 repeats, matching the 30 radio rows that share 10
        // names, three elements each.
        QCOMPARE(int(Window1::layoutTable().size()), 293);
        QCOMPARE(names.size(), 273);
        QCOMPARE(kinds[K::Label], 47);
        QCOMPARE(kinds[K::PushButton], 64);
        // 53 fields in all, 29 of them hidden, leaving 24 visible text fields.
        QCOMPARE(kinds[K::TextField] + kinds[K::HiddenField], 53);
        QCOMPARE(kinds[K::HiddenField], 29);
        // 54 drawing areas in all, 10 of them taking drops, leaving 44 plain canvases.
        QCOMPARE(kinds[K::Canvas] + kinds[K::DropArea], 54);
        QCOMPARE(kinds[K::DropArea], 10);
        QCOMPARE(kinds[K::GroupBox], 10);
        QCOMPARE(kinds[K::RadioButton], 30);
        QCOMPARE(kinds[K::PopupMenu], 9);
        QCOMPARE(kinds[K::TabPanel], 2);
        QCOMPARE(kinds[K::ListBox], 1);
        QCOMPARE(kinds[K::Timer], 21);
        QCOMPARE(kinds[K::HttpSocket], 1);
        QCOMPARE(kinds[K::Toolbar], 1);
        // Written out so a check box added to the table shows up here.
        QCOMPARE(kinds[K::CheckBox], 0);

        // Pages and groups come before what they hold.
        QSet<QString> made;
        // Checks the table order that building relies on: each parent row must already have been
        // seen when a child names it.
        for (const LayoutRow& row : Window1::layoutTable()) {
            // Only the part before the first colon is a control name; a row with no parent yields
            // an empty string and passes.
            const QString parent = QString::fromLatin1(row.parent).section(u':', 0, 0);
            // Fails with the child's name, so the row out of order can be found.
            QVERIFY2(parent.isEmpty() || made.contains(parent), row.name);
            made.insert(QString::fromLatin1(row.name));
        }
    }

    // Builds the window and checks every row against what was made: its name, place, visibility,
    // enabled state, help text and font.
    void everyRowIsBuiltAsItSays()
    {
        start();
        // These counts mirror the table's counts for popup menus, radios, groups and drop areas,
        // checked against the built widgets instead.
        QCOMPARE(main->content()->findChildren<QComboBox*>().size(), 9);
        QCOMPARE(main->content()->findChildren<QRadioButton*>().size(), 30);
        QCOMPARE(main->content()->findChildren<QGroupBox*>().size(), 10);
        QCOMPARE(main->content()->findChildren<DropCanvas*>().size(), 10);
        // Only the content area's direct children are counted, so timers made anywhere else do not
        // add to the 21.
        QCOMPARE(main->content()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 21);
        for (const LayoutRow& row : Window1::layoutTable()) {
            // Array elements are registered under elementKey(name, index); every other row is
            // registered under its plain name.
            const QString key = row.index >= 0 ? elementKey(row.name, row.index) : QString(row.name);
            QObject* made = main->control(key);
            QVERIFY2(made, row.name);
            // The object name must equal the lookup key, which keyboardOrderFollowsTheTabIndexes
            // relies on when it reads names along the focus chain.
            QCOMPARE(made->objectName(), key);
            auto* w = qobject_cast<QWidget*>(made);
            // Timers, the socket and any widget outside the content area have no place in the
            // content area to compare.
            if (!w || !main->content()->isAncestorOf(w))
                continue;
            // Once the window is open both pages stand parked 790 pixels to the right.
            const int shift = onAPage(row) ? 790 : 0;
            // For example, a row on a page with left 35 must stand at 825 once the window is open.
            QCOMPARE(placeOf(w), QRect(row.left + shift, row.top, row.width, row.height));
            // Visibility and enabled state are read relative to the parent, so a hidden page does
            // not hide its controls' own flags from the check.
            QVERIFY2(w->isVisibleTo(w->parentWidget()) == row.visible, row.name);
            QVERIFY2(w->isEnabledTo(w->parentWidget()) == row.enabled, row.name);
            // The table's help text is UTF-8 and becomes the tooltip word for word.
            QCOMPARE(w->toolTip(), QString::fromUtf8(row.help));
            // Canvases and drop areas carry no font in the table (their font size is 0), so their
            // fonts are not compared.
            if (row.kind != K::Canvas && row.kind != K::DropArea) {
                QCOMPARE(w->font().pixelSize(), row.fontPx);
                QCOMPARE(w->font().underline(), row.underline);
            }
        }
    }

    // Reads only the table. Controls without text have font size 0, the two bottom-edge labels
    // StaticText1 and StaticText2 have 11, and every other row has 12.
    void fontsAreTwelvePixelsButOnTheBottomEdge()
    {
        for (const LayoutRow& row : Window1::layoutTable()) {
            // Timers, the socket and the toolbar sit in the table too, so they need a font size of
            // 0 like the drawing areas.
            if (row.kind == K::Canvas || row.kind == K::DropArea || row.kind == K::Timer
                || row.kind == K::HttpSocket || row.kind == K::Toolbar)
                QCOMPARE(row.fontPx, 0);
            else if (QByteArray(row.name) == "StaticText1" || QByteArray(row.name) == "StaticText2")
                QCOMPARE(row.fontPx, 11);
            else
                QVERIFY2(row.fontPx == 12, row.name);
        }
    }

    // One row per tool. The tool letter builds control names such as CanvasB1; the page and tab
    // say where the tool sits, and the other columns hold what differs between tools.
    void everyToolPanelIsLaidOutAlike_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("firstPage");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("dropHelp");
        QTest::addColumn<bool>("dropEnabled");
        // Every tool with the large drop image also has ready colour 0x0080FF, and every tool with
        // the small one has 0xFF8000.
        QTest::addColumn<bool>("largeDrop");   // Drop1, else Drop2
        QTest::addColumn<int>("readyColor");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("groupHeight");
        // Width of the third radio; only tool A's is narrower, 55 pixels against 100.
        QTest::addColumn<int>("elseWidth");
        // Only tool F starts with its Set and Drop buttons enabled.
        QTest::addColumn<bool>("setAndDrop");
        const QString many = "Drag and drop one or more image files";
        const QString sq512 = "Drag and drop a square-ratio (512 px) image file";
        const QString sq128 = "Drag and drop a square-ratio (128 px) image file";
        // Tool A's drop area starts disabled, and so does tool E's.
        QTest::newRow("A") << "A" << true << 0 << many << false << true << 0x0080FF << "Settings" << 335 << 55 << false;
        QTest::newRow("B") << "B" << true << 1 << many << true << true << 0x0080FF << "Settings" << 335 << 100 << false;
        QTest::newRow("C") << "C" << true << 2 << many << true << true << 0x0080FF << "Settings" << 395 << 100 << false;
        QTest::newRow("D") << "D" << true << 3 << many << true << true << 0x0080FF << "Settings" << 205 << 100 << false;
        QTest::newRow("F") << "F" << true << 4 << sq512 << true << false << 0xFF8000 << "Settings 1" << 205 << 100 << true;
        QTest::newRow("G") << "G" << true << 5 << sq128 << true << false << 0xFF8000 << "Settings" << 205 << 100 << false;
        QTest::newRow("H") << "H" << true << 6 << sq512 << true << false << 0xFF8000 << "Settings" << 205 << 100 << false;
        // Tool K sits on the second page, tab 0, with a drop help text of its own.
        QTest::newRow("K") << "K" << false << 0 << "Drag and drop one or more square-ratio image files" << false
                           << true << 0x0080FF << "Settings" << 205 << 100 << false;
        QTest::newRow("J") << "J" << false << 1 << sq128 << true << false << 0xFF8000 << "Settings" << 205 << 100 << false;
        QTest::newRow("E") << "E" << false << 2 << many << false << true << 0x0080FF << "Settings" << 395 << 100 << false;
    }
    // Checks one tool's whole panel: the drop area, the destination group with its radios, path
    // field and buttons, the ready row, the save and load controls, and the tool's two timers.
    void everyToolPanelIsLaidOutAlike()
    {
        QFETCH(QString, tool);
        QFETCH(bool, firstPage);
        QFETCH(int, tab);
        QFETCH(QString, dropHelp);
        QFETCH(bool, dropEnabled);
        QFETCH(bool, largeDrop);
        QFETCH(int, readyColor);
        QFETCH(QString, group);
        QFETCH(int, groupHeight);
        QFETCH(int, elseWidth);
        QFETCH(bool, setAndDrop);
        start();
        // Bring the tool's page in, so places read as they show.
        pushStart();
        // The second page comes into view only through Next after Start. The tool's tab is never
        // selected; onTab checks membership only.
        if (!firstPage)
            main->NextButton1->push();
        // Tools on the first page live in TabPanel1, the rest in TabPanel2.
        auto* page = firstPage ? main->TabPanel1 : main->TabPanel2;
        // Builds a name from stem, tool and tail, for example "Canvas" + "B" + "1" gives CanvasB1.
        // Q_ASSERT stops only debug builds, so in other builds a missing name crashes at its first
        // use.
        const auto get = [&](const char* stem, const char* tail = "1") {
            QWidget* w = qobject_cast<QWidget*>(main->control(stem + tool + tail));
            Q_ASSERT(w);
            return w;
        };
        // True when the control is anywhere under the tool's tab, even inside its group.
        const auto onTab = [&](QWidget* w) { return page->widget(tab)->isAncestorOf(w); };

        auto* drop = qobject_cast<DropCanvas*>(get("Canvas"));
        QVERIFY(onTab(drop));
        // Every tool's drop area has the same place and size, 144 by 144 pixels.
        QCOMPARE(placeOf(drop), QRect(35, 70, 144, 144));
        QCOMPARE(drop->toolTip(), dropHelp);
        QCOMPARE(drop->isEnabled(), dropEnabled);
        QCOMPARE(drop->backdrop(), largeDrop ? Resources::Drop1() : Resources::Drop2());
        // Guards against both sides of the comparison above being null.
        QVERIFY(drop->backdrop());

        auto* box = qobject_cast<QGroupBox*>(get("GroupBox"));
        QCOMPARE(box->title(), group);
        // Every group is 555 pixels wide at the same place; only its height differs by tool.
        QCOMPARE(placeOf(box), QRect(190, 55, 555, groupHeight));
        auto* label = qobject_cast<QLabel*>(get("StaticText"));
        QCOMPARE(label->text(), QString("Destination:"));
        QVERIFY(label->font().underline());
        QCOMPARE(label->parentWidget(), box);

        const char* captions[] = {"Desktop", "Same as file", "Else"};
        const QRect radioPlaces[] = {{220, 120, 100, 20}, {220, 145, 100, 20}, {335, 120, elseWidth, 20}};
        for (int i = 0; i < 3; ++i) {
            // The three radios are elements 0 to 2 of one array named, for example, RadioButtonA1.
            auto* radio = qobject_cast<QRadioButton*>(main->control(elementKey(qPrintable("RadioButton" + tool + "1"), i)));
            QCOMPARE(radio->text(), QString(captions[i]));
            // Element 1, "Same as file", is the only one checked at start.
            QCOMPARE(radio->isChecked(), i == 1);
            QCOMPARE(placeOf(radio), radioPlaces[i]);
            QCOMPARE(radio->parentWidget(), box);
        }
        // The path field starts empty and disabled.
        auto* path = qobject_cast<QLineEdit*>(get("DestField"));
        QCOMPARE(placeOf(path), QRect(335, 145, 130, 22));
        QVERIFY(!path->isEnabled());
        QVERIFY(path->text().isEmpty());
        // The destination mark uses tail 4, for example ValidCanvasA4, and starts showing the
        // not-okay image.
        auto* mark = qobject_cast<BackdropWidget*>(get("ValidCanvas", "4"));
        QCOMPARE(placeOf(mark), QRect(475, 145, 22, 22));
        QCOMPARE(mark->backdrop(), Resources::NotOkay());
        auto* set = qobject_cast<PushButton*>(get("SetButton"));
        auto* open = qobject_cast<PushButton*>(get("OpenButton"));
        auto* dropButton = qobject_cast<PushButton*>(get("DropButton"));
        QCOMPARE(set->text(), QString("Set"));
        QCOMPARE(set->toolTip(), QString("Click to set an export destination folder"));
        QCOMPARE(open->text(), QString("Open"));
        QCOMPARE(dropButton->text(), QString("Drop"));
        // The three buttons are 62 pixels apart: 335, 397 and 459.
        QCOMPARE(placeOf(set).topLeft(), QPoint(335, 175));
        QCOMPARE(placeOf(open).topLeft(), QPoint(397, 175));
        QCOMPARE(placeOf(dropButton).topLeft(), QPoint(459, 175));
        QCOMPARE(set->isEnabled(), setAndDrop);
        QCOMPARE(dropButton->isEnabled(), setAndDrop);
        // Open is disabled at start for every tool, whatever setAndDrop says.
        QVERIFY(!open->isEnabled());

        auto* ready = qobject_cast<QLabel*>(get("ReadyText"));
        QCOMPARE(ready->text(), QString("Ready"));
        QVERIFY(!ready->isVisibleTo(page));
        // Ready labels on the first page start at 57 and on the second at 58. With a width of 100,
        // the first page's label ends at 157, where its flag starts.
        QCOMPARE(placeOf(ready), QRect(firstPage ? 57 : 58, 225, 100, 20));
        QCOMPARE(ready->palette().color(QPalette::WindowText), QColor::fromRgb(QRgb(readyColor)));
        auto* flag = qobject_cast<HiddenField*>(get("ReadyField"));
        QCOMPARE(placeOf(flag).topLeft(), QPoint(firstPage ? 157 : 156, 225));
        QVERIFY(flag->text().isEmpty() && !flag->isVisibleTo(page));
        auto* light = qobject_cast<BackdropWidget*>(get("ReadyCanvas"));
        QCOMPARE(placeOf(light), QRect(35, 225, 22, 22));
        // The ready light has no image until something sets one.
        QVERIFY(!light->backdrop());
        auto* exportButton = qobject_cast<PushButton*>(get("ExportButton"));
        // The caption is "Export" followed by the tool letter, for example "ExportA", and the
        // button starts hidden.
        QCOMPARE(exportButton->text(), "Export" + tool);
        QVERIFY(!exportButton->isVisibleTo(page));
        auto* save = qobject_cast<PushButton*>(get("SaveButton"));
        QCOMPARE(save->text(), QString("Save"));
        QCOMPARE(save->toolTip(), QString("Click to save settings"));
        QCOMPARE(placeOf(save), QRect(352, 460, 76, 20));
        // Save is the only one of these controls shown within its tab; the export, load and ready
        // controls stay hidden.
        QVERIFY(onTab(save) && save->isVisibleTo(page->widget(tab)));
        QVERIFY(!get("LoadButton")->isVisibleTo(page));
        QVERIFY(!get("LoadField")->isVisibleTo(page));
        // Each tool has two timers, for example TimerA1 and DropTimerA1, both running at 500 ms.
        for (const char* timer : {"Timer", "DropTimer"}) {
            auto* t = qobject_cast<QTimer*>(main->control(timer + tool + "1"));
            QVERIFY(t && t->isActive());
            QCOMPARE(t->interval(), 500);
        }
    }

    // Lists every popup menu with its items in order and whether it starts enabled. The nine rows
    // cover all nine menus the table counts.
    void popUpMenusListTheirItems_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("enabled");
        // Shared by the format menus A1, B1, C1 and F1; E1 offers a shorter list.
        const QStringList formats = {"- Choose one -", "BMP", "GIF", "JPEG", "JPEG2", "PICT", "PNG", "PSD",
                                     "SGI", "TGA", "TIFF"};
        // Every list begins with the same "- Choose one -" entry, which each menu starts on.
        QTest::newRow("A1") << "PopupMenuA1" << formats << true;
        // A2 is the only menu that starts disabled. Its texts are compared exactly as written.
        QTest::newRow("A2") << "PopupMenuA2"
                            << QStringList{"- Choose one -", "Lossless (99%)", "Maximum quality (95%)",
                                           "Hight quality (86%)", "Normal quality (73%)", "Low quality (38%)",
                                           "Minimum qality (32%)"}
                            << false;
        QTest::newRow("B1") << "PopupMenuB1" << formats << true;
        QTest::newRow("C1") << "PopupMenuC1" << formats << true;
        QTest::newRow("C2") << "PopupMenuC2"
                            << QStringList{"- Choose one -", "No flipping", "Horizontal", "Vertical",
                                           "Horizontal and Vertical"}
                            << true;
        QTest::newRow("F1") << "PopupMenuF1" << formats << true;
        QTest::newRow("E1") << "PopupMenuE1"
                            << QStringList{"- Choose one -", "BMP", "JPEG", "PNG", "PSD", "SGI", "TGA"} << true;
        QTest::newRow("E2") << "PopupMenuE2"
                            << QStringList{"- Choose one -", "Top-left", "Top-right", "Bottom-left",
                                           "Bottom-right"}
                            << true;
        QTest::newRow("E3") << "PopupMenuE3"
                            << QStringList{"- Choose one -", "4 bits", "8 bits", "16 bits", "32 bits"} << true;
    }
    // Reads the items back one by one, so both their order and their spelling are checked.
    void popUpMenusListTheirItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        QFETCH(bool, enabled);
        start();
        auto* m = qobject_cast<QComboBox*>(main->control(menu));
        QVERIFY(m);
        QStringList shown;
        for (int i = 0; i < m->count(); ++i)
            shown << m->itemText(i);
        QCOMPARE(shown, items);
        // The first entry is selected at start, so no choice has been made yet.
        QCOMPARE(m->currentIndex(), 0);
        QCOMPARE(m->isEnabled(), enabled);
        QVERIFY(m->isVisibleTo(m->parentWidget()));
    }

    // Lists option controls with their place as it shows once the page is in view, plus the text,
    // tooltip, placeholder and centring to check. Empty strings mean the control has none.
    void optionControlsStartAsLaidOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");   // with its page in view
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("help");
        // The field's placeholder text; only the K name field and the E suffix field have one.
        QTest::addColumn<QString>("cue");
        QTest::addColumn<bool>("centred");
        const QString suffix = "Enter an affix to be placed after the original file name";
        // Labels ending in a colon, like this one, are expected to be underlined.
        QTest::newRow("A suffix label") << "StaticTextA2" << QRect(205, 180, 85, 22) << "Name suffix:" << "" << "" << false;
        QTest::newRow("A suffix") << "SurfixFieldA1" << QRect(220, 210, 85, 22) << "" << suffix << "" << false;
        QTest::newRow("A compression label") << "StaticTextA31" << QRect(205, 310, 95, 22) << "Compression:" << "" << "" << false;
        QTest::newRow("B width") << "SizeFieldB1" << QRect(220, 340, 45, 22) << "" << "Width" << "" << true;
        QTest::newRow("B x") << "StaticTextB5" << QRect(265, 340, 20, 22) << "x" << "" << "" << true;
        QTest::newRow("B height") << "SizeFieldB2" << QRect(285, 340, 45, 22) << "" << "Height" << "" << true;
        QTest::newRow("B size label") << "StaticTextB4" << QRect(205, 310, 140, 22) << "Resized dimensions:" << "" << "" << false;
        QTest::newRow("B pixels") << "StaticTextB6" << QRect(330, 339, 50, 22) << " pixels" << "" << "" << false;
        QTest::newRow("C flip label") << "StaticTextC4" << QRect(205, 310, 140, 22) << "Flip directions:" << "" << "" << false;
        QTest::newRow("C angle") << "RotateFieldC1" << QRect(220, 405, 35, 22) << "0" << "" << "" << true;
        // The text is a single character given by its Unicode code point.
        QTest::newRow("C sign") << "StaticTextC6" << QRect(255, 405, 20, 22) << QString(QChar(0x00BA)) << "" << "" << true;
        QTest::newRow("C angle label") << "StaticTextC5" << QRect(205, 375, 140, 22) << "Rotation:" << "" << "" << false;
        QTest::newRow("D suffix") << "SurfixFieldD1" << QRect(220, 210, 85, 22) << "" << suffix << "" << false;
        QTest::newRow("F label") << "StaticTextF3" << QRect(205, 180, 85, 22) << "Format:" << "" << "" << false;
        QTest::newRow("G name") << "IconFieldG1" << QRect(220, 210, 85, 22) << "" << "Enter an icon name" << "" << false;
        QTest::newRow("H label") << "StaticTextH2" << QRect(205, 180, 85, 22) << "Icon name:" << "" << "" << false;
        QTest::newRow("K name") << "IconFieldK1" << QRect(220, 210, 85, 22) << "" << "Name a favorite icon" << "favicon" << false;
        QTest::newRow("K label") << "StaticTextK2" << QRect(205, 180, 140, 22) << "Favorite icon name:" << "" << "" << false;
        QTest::newRow("J folder") << "FolderFieldJ1" << QRect(220, 210, 85, 22) << ""
                                  << "Name a folder where to store extracted TIFF images" << "" << false;
        QTest::newRow("J label") << "StaticTextJ2" << QRect(205, 180, 100, 22) << "Folder name:" << "" << "" << false;
        QTest::newRow("E suffix") << "SurfixFieldE1" << QRect(220, 210, 85, 22) << "" << suffix << "favicon" << false;
        QTest::newRow("E suffix label") << "StaticTextE2" << QRect(205, 180, 140, 22) << "Name suffix:" << "" << "" << false;
        QTest::newRow("E depth label") << "StaticTextE5" << QRect(205, 375, 140, 22) << "Color depth:" << "" << "" << false;
        // The crop size fields sit to the right of the page and have no tooltip.
        QTest::newRow("E width") << "SizeFieldE1" << QRect(540, 120, 50, 22) << "" << "" << "" << true;
        QTest::newRow("E x") << "StaticTextE6a" << QRect(590, 120, 20, 22) << "x" << "" << "" << true;
        QTest::newRow("E height") << "SizeFieldE2" << QRect(610, 120, 50, 22) << "" << "" << "" << true;
        QTest::newRow("E size label") << "StaticTextE6" << QRect(525, 90, 120, 22) << "Crop dimensions:" << "" << "" << false;
        QTest::newRow("E size mark") << "ValidCanvasE6" << QRect(710, 120, 22, 22) << "" << "" << "" << false;
        // The crop preview is a canvas with no image at start.
        QTest::newRow("E preview") << "CanvasE2" << QRect(47, 310, 120, 90) << "" << "" << "" << false;
    }
    // Checks one option control without bringing any page in, so every place is read 790 pixels to
    // the right.
    void optionControlsStartAsLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QString, help);
        QFETCH(QString, cue);
        QFETCH(bool, centred);
        start();
        auto* w = qobject_cast<QWidget*>(main->control(name));
        QVERIFY(w);
        // Both pages stand parked, 790 pixels to the right of where they show.
        QCOMPARE(placeOf(w), place.translated(790, 0));
        QCOMPARE(w->toolTip(), help);
        // Each of these controls is shown and enabled on its own parent from the start.
        QVERIFY(w->isVisibleTo(w->parentWidget()) && w->isEnabled());
        // Which checks apply depends on the control's class; the other columns are ignored for
        // classes they do not fit.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QCOMPARE(label->text(), text);
            QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), centred);
            // The underline follows the trailing colon. For example, "Name suffix:" is underlined
            // and " pixels" is not.
            QCOMPARE(label->font().underline(), text.endsWith(u':'));
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            QCOMPARE(field->text(), text);
            QCOMPARE(field->placeholderText(), cue);
            QCOMPARE(bool(field->alignment() & Qt::AlignHCenter), centred);
            // Text fields take focus both by click and by Tab.
            QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
        } else if (auto* canvas = qobject_cast<BackdropWidget*>(w)) {
            // The preview canvas CanvasE2 has no image; every other canvas listed here shows the
            // not-okay mark.
            QCOMPARE(canvas->backdrop(), name == "CanvasE2" ? nullptr : Resources::NotOkay());
        }
    }

    // Finds every mark by its name prefix ValidCanvas and checks that each starts shown with the
    // not-okay image at 22 by 22 pixels.
    void everyWarningMarkStartsShown()
    {
        start();
        int marks = 0;
        for (const LayoutRow& row : Window1::layoutTable())
            if (QByteArray(row.name).startsWith("ValidCanvas")) {
                auto* mark = qobject_cast<BackdropWidget*>(widget(row.name));
                QVERIFY2(mark && mark->isVisibleTo(mark->parentWidget()), row.name);
                QCOMPARE(mark->backdrop(), Resources::NotOkay());
                QCOMPARE(mark->size(), QSize(22, 22));
                ++marks;
            }
        // Written as a count, so a mark dropped from or added to the table is caught.
        QCOMPARE(marks, 31);
    }

    // Follows the focus chain from a field and compares the names it passes, which come from each
    // control's object name.
    void keyboardOrderFollowsTheTabIndexes()
    {
        start();
        pushStart();
        // Records the starting widget and then each next widget in the chain, steps names in all.
        const auto order = [this](QWidget* from, int steps) {
            QStringList names;
            QWidget* w = from;
            for (int i = 0; i < steps; ++i) {
                names << w->objectName();
                w = w->nextInFocusChain();
            }
            return names;
        };
        const QStringList resize = order(main->SurfixFieldB1, 3);
        QCOMPARE(resize, (QStringList{"SurfixFieldB1", "SizeFieldB1", "SizeFieldB2"}));
        // The crop fields go E2 before E1, so the order follows the tab indexes, not the places on
        // screen.
        const QStringList crop = order(main->SizeFieldE2, 2);
        QCOMPARE(crop, (QStringList{"SizeFieldE2", "SizeFieldE1"}));
        const QStringList flip = order(main->SurfixFieldC1, 2);
        QCOMPARE(flip, (QStringList{"SurfixFieldC1", "RotateFieldC1"}));
        // Menus, buttons and marks are not in the keyboard order.
        QCOMPARE(main->PopupMenuA1->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(main->SetButtonA1->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(main->ValidCanvasA1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(main->StaticTextA2->focusPolicy(), Qt::NoFocus);
    }

    // ---- Construction.

    void constructionRunsNoHandler()
    {
        // Builds the window without start() and without opening it, so nothing the open handler
        // does shows here.
        QCOMPARE(Startup::_Startup(), 0);
        Window1& w = Window1::instance();
        // No handler has run during construction.
        QCOMPARE(w.eventsHandled(), 0);
        QVERIFY(w.windowTitle().isEmpty());
        QCOMPARE(w.content()->backdrop(), Resources::Background1());
        QVERIFY(!w.TabPanel1->isVisibleTo(&w) && !w.TabPanel2->isVisibleTo(&w));
        // Before the window opens, the first page is parked at 800 and the second stands at 10.
        // theWindowOpensWithOnlyPreferencesAndStart shows both at 800 once the window is open.
        QCOMPARE(w.TabPanel1->pos(), QPoint(800, 10));
        QCOMPARE(w.TabPanel2->pos(), QPoint(10, 10));
        QCOMPARE(w.TabPanel1->currentIndex(), 0);
        QCOMPARE(w.TabPanel2->currentIndex(), 0);
        QVERIFY(!w.Toolbar1->isVisibleTo(&w));
        QVERIFY(!w.NextButton1->isVisibleTo(&w) && w.NextButton1->isEnabled());
        QVERIFY(!w.PreviousButton1->isVisibleTo(&w) && !w.PreviousButton1->isEnabled());
        int timers = 0;
        for (const LayoutRow& row : Window1::layoutTable()) {
            if (row.kind == K::Timer) {
                auto* t = qobject_cast<QTimer*>(w.control(row.name));
                // Every timer is already running and repeating right after construction.
                QVERIFY2(t->isActive() && !t->isSingleShot(), row.name);
                // Timer1 ticks every 1000 ms; all the others tick every 500 ms.
                QCOMPARE(t->interval(), QByteArray(row.name) == "Timer1" ? 1000 : 500);
                ++timers;
            }
            if (row.kind == K::HiddenField || row.kind == K::TextField) {
                auto* field = qobject_cast<QLineEdit*>(w.control(row.name));
                // Each field starts with its row's caption as its text.
                QCOMPARE(field->text(), QString::fromUtf8(row.caption));
            }
        }
        QCOMPARE(timers, 21);
        // The angle field is the one field here with a non-empty start text.
        QCOMPARE(w.RotateFieldC1->text(), QString("0"));
        QCOMPARE(w.StaticText2->text(), QString());
        QCOMPARE(w.Listbox1->ListCount(), 0);
        // The window's working members start empty: no picture and no file or item names.
        QVERIFY(w.p.isNull() && w.MyPictFileA.isEmpty() && w.SaveItemE.isEmpty());
        QVERIFY(!w.CompleteA && !w.CompleteK && !w.CompleteE);
        // The window is not resizable and has no zoom box.
        QCOMPARE(w.content()->size(), QSize(780, 540));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    }

    // Counts the Open signals of every drop canvas: one each when open events are raised, and none
    // more when the window is hidden and shown again.
    void drawAreasOpenOnceWhenTheWindowOpens()
    {
        Startup::_Startup();
        Window1& w = Window1::instance();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // One spy per drop canvas, made before any open event, so the first Open is caught.
        for (DropCanvas* c : w.content()->findChildren<DropCanvas*>())
            spies.push_back(std::make_unique<QSignalSpy>(c, &DropCanvas::Open));
        Startup::raiseOpenEvents();
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 1);
        // Hiding and showing the window again must not repeat Open.
        w.hide();
        w.show();
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 1);
    }

    // ---- Bindings.

    void everyButtonAndChoiceRunsItsHandler()
    {
        // Pushes each button and requires the handled-event count to grow, which shows a handler
        // is bound to it.
        start();
        for (const LayoutRow& row : Window1::layoutTable()) {
            if (row.kind != K::PushButton)
                continue;
            // Push buttons are never arrays, so the plain row name finds each one.
            auto* b = qobject_cast<PushButton*>(main->control(row.name));
            const int before = main->eventsHandled();
            b->push();
            QVERIFY2(main->eventsHandled() > before, row.name);
        }
        // A radio array runs its one handler once per new choice, not for the member left.
        for (const QString letter : {"A", "B", "C", "D", "F", "G", "H", "K", "J", "E"}) {
            auto* desktop = qobject_cast<QRadioButton*>(main->control(elementKey(qPrintable("RadioButton" + letter + "1"), 0)));
            const int before = main->eventsHandled();
            desktop->click();
            QCOMPARE(main->eventsHandled(), before + 1);
        }
        // Only the format and crop-position menus, and the size and angle fields, are bound.
        const QStringList boundMenus = {"PopupMenuA1", "PopupMenuE2"};
        for (QComboBox* m : main->content()->findChildren<QComboBox*>()) {
            const int before = main->eventsHandled();
            m->setCurrentIndex(2);
            QCOMPARE(main->eventsHandled(), before + (boundMenus.contains(m->objectName()) ? 1 : 0));
        }
        // Only these five text fields run a handler when their text changes.
        const QStringList boundFields = {"SizeFieldB1", "SizeFieldB2", "RotateFieldC1", "SizeFieldE1", "SizeFieldE2"};
        for (const LayoutRow& row : Window1::layoutTable()) {
            if (row.kind != K::TextField)
                continue;
            auto* f = qobject_cast<QLineEdit*>(main->control(row.name));
            const int before = main->eventsHandled();
            // Setting "12" changes the text of every field, since each starts with its caption.
            f->setText("12");
            f->setCursorPosition(0);
            QVERIFY2((main->eventsHandled() > before) == boundFields.contains(row.name), row.name);
        }
        // Timers: each tick runs the handler.
        for (const LayoutRow& row : Window1::layoutTable()) {
            if (row.kind != K::Timer)
                continue;
            const int before = main->eventsHandled();
            // Emits each timer's timeout signal by name, so a tick runs without waiting for the
            // interval.
            QVERIFY(QMetaObject::invokeMethod(main->control(row.name), "timeout"));
            QCOMPARE(main->eventsHandled(), before + 1);
        }
    }

    // Checks which dropped items a drop area takes, and how an accepted drop reaches its bound
    // handler.
    void dropAreasTakeOnlyAcceptedFiles()
    {
        start();
        // CanvasB1 is enabled from the start, so it can take a drop without any set-up.
        DropCanvas* area = main->CanvasB1;   // enabled from the start
        const QString png = QDir(home()).filePath("a.png");
        const QString text = QDir(home()).filePath("notes.txt");
        writeAll(png, "x");
        writeAll(text, "x");
        QMimeData files;
        // One local image, one local text file and one remote address. Only the local image should
        // pass a filter for PNG files.
        files.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(text), QUrl("https://example.org/b.png")});
        // The area's Open handler told it what to take: the image types.
        QCOMPARE(area->acceptedFileTypes(), imageDropTypes());

        DropCanvas fresh;
        // A canvas with no accepted types refuses every drop.
        QVERIFY(!fresh.accepts(&files));
        fresh.AcceptFileDrop("image/png");
        QVERIFY(fresh.accepts(&files));
        // The remote address and the text file are both filtered out.
        QCOMPARE(fresh.acceptedFiles(&files), QList<QUrl>{QUrl::fromLocalFile(png)});

        QMimeData picture;
        picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
        DropCanvas pictures;
        // A picture drop is refused until picture drops are accepted.
        QVERIFY(!pictures.accepts(&picture));
        pictures.AcceptPictureDrop();
        QVERIFY(pictures.accepts(&picture));

        // A real drop reaches the bound handler with the accepted files.
        area->AcceptFileDrop("image/png");
        QSignalSpy dropped(area, &DropCanvas::DropObject);
        const int before = main->eventsHandled();
        // A drag holding only the text file is refused.
        QVERIFY(!offerDrag(area, *fileDrag({text})));
        QVERIFY(offerDrag(area, files));
        QVERIFY(sendDrop(area, files));
        // The handler runs once the drop event is over, so the sender is not kept waiting.
        QCOMPARE(dropped.count(), 0);
        // Delivers the posted call, which emits DropObject with the files that were accepted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(png)});
        QCOMPARE(main->eventsHandled(), before + 1);
        // The area still takes drops after handling one.
        QVERIFY(area->acceptDrops());
    }

    // ---- The toolbar.

    void theToolbarHoldsSixItems()
    {
        start();
        ::Toolbar1* bar = main->Toolbar1;
        // Six items, in the order given by names.
        QCOMPARE(bar->Count(), 6);
        const char* names[] = {"ToolItemPreferences", "ToolItemS1", "ToolItemHome", "ToolItem2", "ToolItemInfo",
                               "ToolItemStamp"};
        const char* captions[] = {"Preferences", "Untitled", "Start", "Untitled", "Get Info", "Stamp"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(bar->Item(i)->objectName(), QString(names[i]));
            QCOMPARE(bar->Item(i)->text(), QString(captions[i]));
        }
        QCOMPARE(bar->Item(0), bar->ToolItemPreferences);
        QCOMPARE(bar->Item(5), bar->ToolItemStamp);
        // ToolItem2 is the separator; ToolItemS1 is the spacer, which has a widget of its own.
        QVERIFY(bar->ToolItem2->isSeparator());
        QVERIFY(bar->widgetForAction(bar->ToolItemS1));
        QCOMPARE(bar->ToolItemInfo->toolTip(), QString("Get Info"));
        QCOMPARE(bar->ToolItemStamp->toolTip(), QString("Click to start Stamp"));
        // Only these four items have icons.
        for (QAction* item : {bar->ToolItemPreferences, bar->ToolItemHome, bar->ToolItemInfo, bar->ToolItemStamp})
            QVERIFY2(!item->icon().isNull(), qPrintable(item->objectName()));
    }

    // Checks what opening the window leaves: the toolbar, the enabled items, the title, both pages
    // parked and the recorded window place.
    void theWindowOpensWithOnlyPreferencesAndStart()
    {
        start();
        ::Toolbar1* bar = main->Toolbar1;
        // The toolbar is shown and as wide as the window.
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->width(), main->width());
        // Only Preferences, the spacer and Start are enabled before any page is in view.
        const bool expected[] = {true, true, true, false, false, false};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(bar->Item(i)->isEnabled(), expected[i]);
        QCOMPARE(main->windowTitle(), QString("Tessarin"));
        QCOMPARE(main->content()->backdrop(), Resources::Background0());
        // Both pages are parked at 800 once the window has opened.
        QCOMPARE(main->TabPanel1->x(), 800);
        QCOMPARE(main->TabPanel2->x(), 800);
        QVERIFY(!main->pageShown());
        // The Format tool's load flag already reads "1", since Format is loaded when the window
        // opens.
        QCOMPARE(main->LoadFieldA1->text(), QString("1"));
        // The place fields mirror the window's place as Left() and Top() report it.
        QCOMPARE(main->LeftField1->text(), QString::number(main->Left()));
        QCOMPARE(main->TopField1->text(), QString::number(main->Top()));

        // Get Info and Stamp beep while no page is in view.
        main->Toolbar1_Action(bar->ToolItemInfo);
        main->Toolbar1_Action(bar->ToolItemStamp);
        // One beep for each call, since no page is in view.
        QCOMPARE(dialogs().beeps, 2);
        QVERIFY(main->isVisible());
        // Preferences works before the pages are in.
        QSignalSpy prefs(main->PrefButton1, &QAbstractButton::clicked);
        // Triggering the action clicks PrefButton1, so the preferences path runs through that
        // button.
        bar->ToolItemPreferences->trigger();
        QCOMPARE(prefs.count(), 1);
        // The spacer and the separator run nothing.
        dialogs().clear();
        // The spacer and the separator are passed to the handler directly, and neither beeps nor
        // clicks anything.
        main->Toolbar1_Action(bar->ToolItemS1);
        main->Toolbar1_Action(bar->ToolItem2);
        QCOMPARE(dialogs().beeps, 0);
        QCOMPARE(prefs.count(), 1);
    }

    // Checks that Start brings the first page in, enables the tool items and shows the Next and
    // Previous buttons, and that a second Start does nothing.
    void startBringsTheFirstPageInOnce()
    {
        start();
        ::Toolbar1* bar = main->Toolbar1;
        // Taken while the page is still parked, so the move can be measured.
        const QRect parked = placeOf(main->CanvasA1);
        bar->ToolItemHome->trigger();
        // Start disables itself and enables Get Info and Stamp.
        const bool expected[] = {true, true, false, true, true, true};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(bar->Item(i)->isEnabled(), expected[i]);
        QVERIFY(main->TabPanel1->isVisible() && main->TabPanel1->isEnabled());
        QCOMPARE(main->TabPanel1->pos(), QPoint(10, 10));
        QCOMPARE(main->TabPanel1->currentIndex(), 0);
        QCOMPARE(main->TabPanel2->x(), 800);
        QVERIFY(!main->TabPanel2->isVisible());
        QVERIFY(main->NextButton1->isVisible() && main->NextButton1->isEnabled());
        QVERIFY(main->PreviousButton1->isVisible() && !main->PreviousButton1->isEnabled());
        QCOMPARE(main->content()->backdrop(), Resources::Background1());
        // The first window flag reads "1" once the pages are in.
        QCOMPARE(main->WinField1->text(), QString("1"));
        // The page carried its controls along: 790 pixels left, same height.
        QCOMPARE(placeOf(main->CanvasA1), parked.translated(-790, 0));
        QCOMPARE(placeOf(main->CanvasA1).topLeft(), QPoint(35, 70));

        // A second Start does nothing, even when called directly.
        main->NextButton1->push();
        main->Toolbar1_Action(bar->ToolItemHome);
        QCOMPARE(main->TabPanel1->x(), 800);
        QCOMPARE(main->TabPanel2->x(), 10);

        // Get Info and Stamp no longer beep; while Get Info is open they do nothing at all.
        dialogs().clear();
        // WinField2 reading "1" marks Get Info as already open.
        main->WinField2->setText("1");
        main->Toolbar1_Action(bar->ToolItemInfo);
        main->Toolbar1_Action(bar->ToolItemStamp);
        // With Get Info open, neither item beeps, and the window stays shown.
        QCOMPARE(dialogs().beeps, 0);
        QVERIFY(main->isVisible());
    }

    // Each row lists the flags set to "1" before Get Info and the windows expected to close, in
    // order. The last row goes through the menu instead of the toolbar.
    void getInfoClosesTheOpenWindowsFirst_data()
    {
        QTest::addColumn<QStringList>("open");     // flags reading "1"
        QTest::addColumn<QStringList>("closed");   // windows closed, in order
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("none") << QStringList{} << QStringList{} << false;
        QTest::newRow("about and batch stamp")
            << QStringList{"WinFieldA", "WinField3c"} << QStringList{"AboutWindow", "Window3c"} << false;
        QTest::newRow("all, from the menu") << QStringList{"WinFieldA", "WinField3a", "WinField3b", "WinField3c"}
                                            << QStringList{"AboutWindow", "Window3a", "Window3b", "Window3c"}
                                            << true;
    }
    // Records the closes, then checks that Get Info opens its window and sets its own flag without
    // beeping.
    void getInfoClosesTheOpenWindowsFirst()
    {
        QFETCH(QStringList, open);
        QFETCH(QStringList, closed);
        QFETCH(bool, fromMenu);
        start();
        pushStart();
        QStringList closes;
        // The callback receives each window name in turn, so closes keeps the order in which they
        // were closed.
        AuxiliaryWindows::setStandInForTesting([&closes](const QString& w) { closes << w; });
        for (const QString& flag : open)
            qobject_cast<HiddenField*>(main->control(flag))->setText("1");
        if (fromMenu) {
            // The menu acts on its frontmost window, so it must be pointed at the main window
            // first.
            MenuBar1::instance().setFrontmostForTesting(main);
            QVERIFY(MenuBar1::instance().choose("FileInfo"));
        } else {
            main->Toolbar1->ToolItemInfo->trigger();
        }
        QCOMPARE(closes, closed);
        // Get Info's window opens after the others are closed, and WinField2 records that it is
        // open.
        QVERIFY(Window2::exists() && Window2::instance().isVisible());
        QCOMPARE(main->WinField2->text(), QString("1"));
        QCOMPARE(dialogs().beeps, 0);
    }

    // The About item in the Help menu opens the About window.
    void helpAboutShowsTheAboutWindow()
    {
        start();
        MenuBar1::instance().setFrontmostForTesting(main);
        QVERIFY(MenuBar1::instance().choose("HelpAbout"));
        QVERIFY(AboutWindow::exists() && AboutWindow::instance().isVisible());
    }

    // ---- Page switching and the status line.

    void nextAndPreviousSwitchPages()
    {
        start();
        pushStart();
        QSignalSpy refills(main->UpdateButton1, &QAbstractButton::clicked);
        QSignalSpy favIconLoads(main->LoadButtonK1, &QAbstractButton::clicked);
        // Changing the tab also refreshes the cache, which is why the spy is cleared right after.
        main->TabPanel1->setCurrentIndex(3);
        refills.clear();

        // Next parks the first page at 800, shows the second at 10, refreshes once, and loads the
        // FavIcon tool on tab 0.
        main->NextButton1->click();
        QVERIFY(main->PreviousButton1->isEnabled() && !main->NextButton1->isEnabled());
        QVERIFY(main->TabPanel2->isVisible() && !main->TabPanel1->isVisible());
        QCOMPARE(main->TabPanel2->pos(), QPoint(10, 10));
        QCOMPARE(main->TabPanel1->pos(), QPoint(800, 10));
        QCOMPARE(main->TabPanel2->currentIndex(), 0);
        QCOMPARE(refills.count(), 1);
        QCOMPARE(favIconLoads.count(), 1);
        // The FavIcon load flag reads "1" after that load.
        QCOMPARE(main->LoadFieldK1->text(), QString("1"));

        main->PreviousButton1->click();
        QVERIFY(!main->PreviousButton1->isEnabled() && main->NextButton1->isEnabled());
        QVERIFY(main->TabPanel1->isVisible() && !main->TabPanel2->isVisible());
        QCOMPARE(main->TabPanel1->pos(), QPoint(10, 10));
        QCOMPARE(main->TabPanel2->pos(), QPoint(800, 10));
        // The first page comes back on the tab it was left on, tab 3.
        QCOMPARE(main->TabPanel1->currentIndex(), 3);
        QCOMPARE(refills.count(), 1);   // Previous leaves the cache alone

        main->NextButton1->click();
        QCOMPARE(refills.count(), 2);   // every Next refreshes
        // The second Next refreshes again but does not load FavIcon again.
        QCOMPARE(favIconLoads.count(), 1);   // but FavIcon loads only once
    }

    // Checks that each tab loads its tool only the first time it is shown, while every tab change
    // refreshes the cache.
    void aTabLoadsItsToolOnceWhenFirstShown()
    {
        start();
        pushStart();
        QSignalSpy refills(main->UpdateButton1, &QAbstractButton::clicked);
        QSignalSpy formatLoads(main->LoadButtonA1, &QAbstractButton::clicked);
        QSignalSpy resizeLoads(main->LoadButtonB1, &QAbstractButton::clicked);
        QSignalSpy cropLoads(main->LoadButtonE1, &QAbstractButton::clicked);
        main->TabPanel1->setCurrentIndex(1);
        // Tab 1 (Resize) loads once, and its flag LoadFieldB1 then reads "1".
        QCOMPARE(refills.count(), 1);
        QCOMPARE(resizeLoads.count(), 1);
        QCOMPARE(main->LoadFieldB1->text(), QString("1"));
        main->TabPanel1->setCurrentIndex(0);   // Format was loaded when the window opened
        // Going back to tab 0 refreshes but does not load Format, whose flag already read "1"
        // since the window opened.
        QCOMPARE(refills.count(), 2);
        QCOMPARE(formatLoads.count(), 0);
        main->TabPanel1->setCurrentIndex(1);
        QCOMPARE(resizeLoads.count(), 1);
        main->NextButton1->click();
        // Tab 2 of the second page is Crop (tool E); the xTiff tool (J) was never shown, so its
        // flag stays empty.
        main->TabPanel2->setCurrentIndex(2);
        QCOMPARE(cropLoads.count(), 1);
        QCOMPARE(main->LoadFieldE1->text(), QString("1"));
        QVERIFY(main->LoadFieldJ1->text().isEmpty());
    }

    // Maps each page and tab to the status text. Page 0 means no Start, so no page is in view.
    void theStatusLineNamesTheToolInView_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("status");
        QTest::newRow("none") << 0 << 0 << "";
        QTest::newRow("Format") << 1 << 0 << "Format: Batch-export graphic images with a selected format";
        QTest::newRow("Resize") << 1 << 1 << "Resize: Batch-resize graphic images";
        QTest::newRow("Flip/Rotate") << 1 << 2
                                     << "Flip/Rotate: Batch-export graphic images by flipping and/or rotating them";
        QTest::newRow("Mask") << 1 << 3 << "Mask: Batch-generate mask images (in JPEG)";
        QTest::newRow("Sqr512") << 1 << 4
                                << "Sqr512: Generate images at 5 other different sizes out of a 512 square-ratio image";
        QTest::newRow("Icon128") << 1 << 5 << "Icon128: Create a 128-pixel Mac icon";
        QTest::newRow("Icon512") << 1 << 6 << "Icon512: Create a 512-pixel Mac icon";
        QTest::newRow("FavIcon") << 2 << 0 << "FavIcon: Batch-create favorite icons out of squared-ratio image files";
        QTest::newRow("xTiff") << 2 << 1 << "xTiff: Extract images at different sizes out of a TIFF-container image";
        QTest::newRow("Crop") << 2 << 2 << "Crop: Batch-crop image files";
    }
    // The status text is written by the Timer1 handler, which is called directly here because the
    // timers are held.
    void theStatusLineNamesTheToolInView()
    {
        QFETCH(int, page);
        QFETCH(int, tab);
        QFETCH(QString, status);
        start();
        main->Timer1_Action();
        // Right after opening, with no page in view, the status line is empty.
        QCOMPARE(main->StaticText2->text(), QString());
        if (page >= 1)
            pushStart();
        if (page == 2)
            main->NextButton1->click();
        (page == 2 ? main->TabPanel2 : main->TabPanel1)->setCurrentIndex(tab);
        main->Timer1_Action();
        QCOMPARE(main->StaticText2->text(), status);
    }

    // Hiding the page keeps its text, and moving it to 800 clears it, so the handler goes by the
    // page's left edge, not by visibility.
    void theStatusLineGoesByPlaceNotVisibility()
    {
        start();
        pushStart();
        main->TabPanel1->setVisible(false);   // still at Left 10
        main->Timer1_Action();
        QCOMPARE(main->StaticText2->text(), QString("Format: Batch-export graphic images with a selected format"));
        main->TabPanel1->move(800, 10);
        main->Timer1_Action();
        QCOMPARE(main->StaticText2->text(), QString());
    }

    // The preferences field must read exactly "1" to copy as "1"; empty and any other text copy as
    // "0".
    void theTimerCopiesThePreferencesReadFlag_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("flag");
        QTest::newRow("read") << "1" << "1";
        QTest::newRow("not read") << "" << "0";
        QTest::newRow("other") << "yes" << "0";
    }
    void theTimerCopiesThePreferencesReadFlag()
    {
        QFETCH(QString, source);
        QFETCH(QString, flag);
        start();
        // The flag stays empty until the first tick.
        QVERIFY(main->MasterField1->text().isEmpty());
        WindowP::instance().EditField2->setText(source);
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), flag);
    }

    // ---- Menus.

    void menuItemsFollowTheWindowsTable()
    {
        start();
        MenuBar1& bar = MenuBar1::instance();
        bar.setFrontmostForTesting(main);
        const QStringList items = {"HelpAbout", "HelpCheckUpdate", "HelpDownload", "HelpGuide", "HelpPrefs",
                                   "HelpSupport", "HelpWeb", "HelpHistory", "HelpMail", "FileNew", "FileInfo",
                                   "FileClose", "FileSave", "FileSaveAs", "FileQuit"};
        const QStringList always = {"HelpAbout", "HelpGuide", "HelpPrefs", "HelpSupport", "HelpWeb",
                                    "HelpHistory", "FileQuit"};
        // Recomputes the enabled states for the frontmost window before they are read.
        bar.updateEnabledStates();
        QCOMPARE(enabledItems(items), always);
        pushStart();
        bar.updateEnabledStates();
        QStringList withInfo = always;
        // Index 6 puts FileInfo between HelpHistory and FileQuit, the order enabledItems keeps
        // from items.
        withInfo.insert(6, "FileInfo");
        QCOMPARE(enabledItems(items), withInfo);
        main->NextButton1->click();   // the second page in view counts too
        bar.updateEnabledStates();
        QCOMPARE(enabledItems(items), withInfo);
        // Choosing an enabled item succeeds.
        QVERIFY(bar.choose("HelpPrefs"));
    }

    // ---- Open: the update check and the window's place.

    void theUpdateCheckStartsOnlyWhenLineThreeReadsOne_data()
    {
        QTest::addColumn<QString>("line3");
        QTest::addColumn<bool>("asked");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("01") << "01" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("text") << "yes" << false;
        QTest::newRow("2") << "2" << false;
    }
    void theUpdateCheckStartsOnlyWhenLineThreeReadsOne()
    {
        QFETCH(QString, line3);
        QFETCH(bool, asked);
        // Points the update check at a local port, so no outside server is asked.
        platform::Config::setOverride("web/update", "http://127.0.0.1:9/version.txt");
        Startup::_Startup();
        App* app = App::instance();
        app->Event_Open();
        // The value is put in after the application's open handler and before the window's, which
        // decides whether to ask.
        app->MyText03 = line3;
        main = &Window1::instance();
        main->show();
        main->Event_Open();
        // The socket is busy only when a request was started.
        QCOMPARE(main->UpdateCheck->isBusy(), asked);
        // Aborted so the request does not outlive the test.
        main->UpdateCheck->abort();
    }

    void movesAreRecorded()
    {
        start();
        // Moving the window is recorded in the place fields.
        placeWindow(main, 123, 87);
        // Waits up to patienceMs for the move to be recorded, because it reaches the window as an
        // event, not within the call.
        QTRY_COMPARE_WITH_TIMEOUT(main->LeftField1->text(), QString("123"), patienceMs);
        QCOMPARE(main->TopField1->text(), QString("87"));
    }

    // ---- The settings cache.

    void theSettingsCacheKeepsEveryCellAndFindsRowsByName()
    {
        // Fills the settings list with known rows and checks how cells are kept, changed and found
        // by name.
        start();
        Listbox* cache = main->Listbox1;
        // Emptied first, because start-up fills it from the database.
        cache->DeleteAllRows();   // filled from the database at start-up
        // Eleven columns, yet cells up to index 20 are kept, as the checks below show.
        QCOMPARE(cache->ColumnCount(), 11);
        QVERIFY(!cache->isVisibleTo(main));
        QStringList row;
        for (int c = 0; c <= 20; ++c)
            row << QStringLiteral("v%1").arg(c);
        row[0] = "SetB";
        cache->AddRow(row);
        row[0] = "SetA";
        cache->AddRow(row);
        QCOMPARE(cache->ListCount(), 2);
        QCOMPARE(cache->LastIndex(), 1);
        QCOMPARE(cache->Cell(1, 20), QString("v20"));
        QCOMPARE(cache->Cell(0, 14), QString("v14"));
        // A cell past the last one given reads as empty.
        QCOMPARE(cache->Cell(0, 21), QString());
        cache->SetCell(1, 14, "changed");
        QCOMPARE(cache->Cell(1, 14), QString("changed"));
        // Finds the row whose first cell is "Set" followed by the letter: SetA was added second,
        // so row 1.
        QCOMPARE(main->settingsRow('A'), 1);
        QCOMPARE(main->settingsRow('B'), 0);
        // -1 when no row has that name.
        QCOMPARE(main->settingsRow('E'), -1);
        cache->DeleteAllRows();
        QCOMPARE(cache->ListCount(), 0);
        // Once the list is emptied, every lookup gives -1.
        QCOMPARE(main->settingsRow('A'), -1);
    }
};

TESSARIN_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
