// The Preferences window: layout, controls and the checks on its timers.
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/MenuBar1.h"
#include "mainwindow/Placement.h"
#include "platform/Paths.h"
#include "platform/Relaunch.h"
#include "preferences/PreferenceValues.h"
#include "preferences/WindowP.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace testsupport;

namespace {

// The path is cleaned so it compares equal to the folder dialog's starting folder however the path
// is spelled.
QString desktop()
{
    return QDir::cleanPath(platform::Paths::desktop());
}

// The primary screen's available geometry is the screen minus reserved areas. The position limits
// and the centring below are measured against it.
QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// mkpath also succeeds when the folder exists already. The path is returned as joined, not
// cleaned.
QString makeFolder(const QString& name)
{
    const QString path = home() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// Same split as elsewhere: a trailing newline yields a last empty entry.
QStringList fileLines()
{
    return QString::fromUtf8(readAll(preferencesFile())).split(u'\n');
}

QColor textColor(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}

} // namespace

// Each slot starts the application with an empty preferences file and with no restart pending.
class TestPreferencesWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dialogs().clear();
        // The relaunch state is cleared both before and after each test so that a restart
        // requested in one test cannot carry into the next.
        platform::Relaunch::clearForTesting();
        QDir().mkpath(dataFolder());
        writeAll(preferencesFile(), "");
        startApplication();
    }
    void cleanup()
    {
        // Reset so that a later test does not find Preferences still frontmost.
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        stopApplication();
        platform::Relaunch::clearForTesting();
    }

    // --- the window as built ------------------------------------------------------------

    void windowIsBuiltHiddenWithItsProperties()
    {
        // The window is built hidden. Its content area is 680×480, it has no close, minimize or
        // maximize hints, and it has a menu bar.
        WindowP& w = WindowP::instance();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QString("Preferences"));
        QCOMPARE(w.centralWidget()->size(), QSize(680, 480));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.menuBar());
        // The data folder is shown as text and as a tooltip in a disabled field, which can be read
        // but not edited.
        QCOMPARE(w.AddressField->text(), dataFolder());
        QCOMPARE(w.AddressField->toolTip(), dataFolder());
        QVERIFY(!w.AddressField->isEnabled());
    }

    void tabsAndTheirControls()
    {
        WindowP& w = WindowP::instance();
        QCOMPARE(w.TabPanel1->count(), 2);
        QCOMPARE(w.TabPanel1->tabText(0), QString("Settings"));
        QCOMPARE(w.TabPanel1->tabText(1), QString("System files"));
        QCOMPARE(w.TabPanel1->currentIndex(), 0);
        QCOMPARE(w.TabPanel1->geometry(), QRect(40, 30, 600, 370));
        // The tab bar takes no keyboard focus.
        QCOMPARE(w.TabPanel1->tabBar()->focusPolicy(), Qt::NoFocus);
        QWidget* settings = w.TabPanel1->widget(0);
        QWidget* system = w.TabPanel1->widget(1);
        for (QWidget* c : std::initializer_list<QWidget*>{w.CheckBoxA1, w.CheckBoxA2, w.CheckBoxA3, w.CheckBoxA4,
                                                           w.StaticText2, w.GroupBoxA1, w.GroupBoxA3})
            QCOMPARE(c->parentWidget(), settings);
        for (QWidget* c : std::initializer_list<QWidget*>{w.SystemText1, w.AddressField, w.OpenButton})
            QCOMPARE(c->parentWidget(), system);
        // The export folder field lives in GroupBoxA1 and the suffix field in GroupBoxA3, not
        // directly on the tab page.
        QCOMPARE(w.DefaultFieldA1->parentWidget(), w.GroupBoxA1);
        QCOMPARE(w.DefaultFieldA2->parentWidget(), w.GroupBoxA3);

        // Places are given in the window's content coordinates.
        auto at = [&](QWidget* c) { return c->mapTo(w.centralWidget(), QPoint(0, 0)); };
        // at() maps to the central widget, so these places include the tab panel's offset of (40,
        // 30) and the tab page's frame.
        QCOMPARE(at(w.CheckBoxA4), QPoint(70, 165));
        QCOMPARE(at(w.SetButtonA1), QPoint(350, 160));
        QCOMPARE(at(w.StaticTextA3), QPoint(375, 300));
        QCOMPARE(at(w.OpenButton), QPoint(70, 120));
        QCOMPARE(w.CloseButton1->geometry(), QRect(302, 430, 76, 20));
        // GroupBoxA2 starts at x = 750, beyond the 680-pixel content width, and stays hidden.
        QCOMPARE(w.GroupBoxA2->geometry(), QRect(750, 45, 145, 130));
        QVERIFY(w.GroupBoxA2->isHidden());
    }

    void captionsHelpTagsAndInitialStates()
    {
        WindowP& w = WindowP::instance();
        QCOMPARE(w.CheckBoxA1->text(), QString("Run update notification"));
        QCOMPARE(w.CheckBoxA2->text(), QString("Require restart"));
        QCOMPARE(w.CheckBoxA3->text(), QString("Follow Properties"));
        QCOMPARE(w.CheckBoxA4->text(), QString("Sound audio when done"));
        QCOMPARE(w.CheckBoxA100->text(), QString("Edit"));
        QCOMPARE(w.StaticText2->text(), QString("Some changes may take effect after a restart"));
        // The restart notice is green and the suffix warning is red.
        QCOMPARE(textColor(w.StaticText2), QColor(0, 128, 0));
        QCOMPARE(w.StaticTextA3->text(), QString("Illegal character"));
        QCOMPARE(textColor(w.StaticTextA3), QColor(0xCC, 0, 0));
        QVERIFY(w.StaticTextA3->isHidden());
        QCOMPARE(w.GroupBoxA1->title(), QString("Default export folder"));
        QCOMPARE(w.GroupBoxA3->title(), QString("Safe name"));
        QCOMPARE(w.GroupBoxA2->title(), QString("Window position"));
        QCOMPARE(w.StaticTextA1->text(), QString("Location:"));
        QCOMPARE(w.StaticTextA2->text(), QString("Folder suffix:"));
        QCOMPARE(w.SystemText1->text(), QString("Application folder:"));
        QCOMPARE(w.SetButtonA1->text(), QString("Set"));
        QCOMPARE(w.SetButtonA1->toolTip(), QString("Click to set a default export folder"));
        QCOMPARE(w.OpenButtonA1->text(), QString("Show"));
        QCOMPARE(w.OpenButtonA1->toolTip(), QString("Click to open the specified default export folder"));
        QCOMPARE(w.OpenButton->text(), QString("Open"));
        QCOMPARE(w.OpenButton->toolTip(), QString("Click to open the system folder"));
        QCOMPARE(w.CloseButton1->text(), QString("Close"));
        QCOMPARE(w.OkayField0->toolTip(), QString("For CloseButton1"));

        QVERIFY(!w.CheckBoxA1->isEnabled());   // set only by the preferences file
        QVERIFY(!w.DefaultFieldA1->isEnabled());
        QVERIFY(!w.DefaultFieldA2->isEnabled());
        QVERIFY(!w.CheckBoxA100->isChecked());
        QVERIFY(!w.EditField2->isEnabled());
        // These fields only hold state for the timers and the save, so none of them is shown.
        for (QWidget* hidden : std::initializer_list<QWidget*>{w.EditField2, w.OkayField0, w.EditFieldA1,
                                                                w.EditFieldA2, w.EditFieldA3, w.EditFieldA4})
            QVERIFY(hidden->isHidden());

        // Font sizes: 10 for the warning, the platform's for "Set", "Show" and the fields.
        QCOMPARE(w.StaticTextA3->font().pixelSize(), 10);
        // The check box and Close use a 12-pixel font. The other controls keep the application
        // font for their class. Both pixel size and point size are compared because Qt returns -1
        // for whichever unit the font was not set in.
        QCOMPARE(w.CheckBoxA4->font().pixelSize(), 12);
        QCOMPARE(w.CloseButton1->font().pixelSize(), 12);
        for (QWidget* c : std::initializer_list<QWidget*>{w.SetButtonA1, w.OpenButtonA1, w.DefaultFieldA1,
                                                           w.DefaultFieldA2, w.AddressField}) {
            QCOMPARE(c->font().pixelSize(), QApplication::font(c).pixelSize());
            QCOMPARE(c->font().pointSizeF(), QApplication::font(c).pointSizeF());
        }

        // No visible control is reached by tabbing.
        for (QWidget* c : std::initializer_list<QWidget*>{w.CheckBoxA2, w.SetButtonA1, w.DefaultFieldA2,
                                                           w.CloseButton1, w.OpenButton})
            QVERIFY(!(c->focusPolicy() & Qt::TabFocus));
        // The position field still takes tab focus; the list above covers only the visible
        // controls.
        QVERIFY(w.ExFieldA1->focusPolicy() & Qt::TabFocus);
    }

    void checkBoxHelpTagsNameTheApplication()
    {
        WindowP& w = WindowP::instance();
        // The tooltips are compared word for word, application name included.
        QCOMPARE(w.CheckBoxA1->toolTip(),
                 QString("If this checkbox is enabled, Tessarin will automatically access software developer's "
                         "website upon startup and see if there are any updates available"));
        QCOMPARE(w.CheckBoxA2->toolTip(),
                 QString("If this checkbox is enabled, closing Preferences will automatically relaunch Tessarin "
                         "to make sure that all new settings will reflected"));
        QCOMPARE(w.CheckBoxA3->toolTip(),
                 QString("If this checkbox is enabled, Graphic Viewer will follow Properties window"));
        QCOMPARE(w.CheckBoxA4->toolTip(),
                 QString("If this checkbox is enabled, you will be notified of a task completion with an audio "
                         "sound"));
    }

    void positionFieldHelpTagsGiveTheScreensLimits()
    {
        WindowP& w = WindowP::instance();
        // The upper limits come from the available area. The lower limits are 0 for the horizontal
        // field and 99 for the vertical one.
        QCOMPARE(w.ExFieldA1->toolTip(), "The horizontal location must be at least 0 pixels with no more than "
                                             + QString::number(area().width()));
        QCOMPARE(w.ExFieldA2->toolTip(), "The vertical location must be at least 99 pixels with no more than "
                                             + QString::number(area().height()));
    }

    void aFreshWindowEnablesCloseAfterTheFirstPositionCheck()
    {
        // Rebuilding gives a window whose state fields have not yet been written by any timer
        // tick.
        WindowP::destroyForTesting();
        WindowP& w = WindowP::instance();
        QCOMPARE(w.OkayField0->text(), QString());
        QCOMPARE(w.EditField2->text(), QString());
        QCOMPARE(w.ExFieldA1->text(), QString());
        QVERIFY(w.CloseButton1->isEnabled());
        QVERIFY(w.Timer1->isActive() && w.Timer2->isActive() && w.Timer3->isActive());
        QCOMPARE(w.Timer1->interval(), 250);
        QCOMPARE(w.Timer2->interval(), 250);
        QCOMPARE(w.Timer3->interval(), 500);

        // Timer1 enables Close only when OkayField0 is "1". Trace: "" disables Close, Timer2's
        // check writes "1", the next Timer1 tick enables Close, and "0" disables it again.
        w.Timer1_Action();
        QVERIFY(!w.CloseButton1->isEnabled());
        w.Timer2_Action();
        QCOMPARE(w.OkayField0->text(), QString("1"));
        w.Timer1_Action();
        QVERIFY(w.CloseButton1->isEnabled());
        w.OkayField0->setText("0");
        w.Timer1_Action();
        QVERIFY(!w.CloseButton1->isEnabled());
    }

    void hidingKeepsTheSelectedTab()
    {
        WindowP& w = WindowP::instance();
        w.show();
        // Hiding through Close and reopening through the main window's button keep the second tab
        // selected.
        w.TabPanel1->setCurrentIndex(1);
        w.CloseButton1->push();
        QVERIFY(!w.isVisible());
        Window1::instance().PrefButton1->push();
        QVERIFY(w.isVisible());
        QCOMPARE(w.TabPanel1->currentIndex(), 1);
    }

    void menusWhileFrontmost()
    {
        WindowP& w = WindowP::instance();
        MenuBar1& bar = MenuBar1::instance();
        // While Preferences is frontmost, all five items are disabled and choose() refuses both
        // commands, so neither quit nor a second Preferences can run.
        bar.setFrontmostForTesting(&w);
        bar.updateEnabledStates();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        QVERIFY(!bar.choose("FileQuit"));
        QVERIFY(!bar.choose("HelpPrefs"));
    }

    // --- check boxes, "Edit" -------------------------------------------------------------

    void checkBoxesWriteTheirMirrorFields_data()
    {
        QTest::addColumn<int>("box");
        // One row for each of CheckBoxA1 to CheckBoxA4.
        for (int i = 1; i <= 4; ++i)
            QTest::newRow(qPrintable(QString("CheckBoxA%1").arg(i))) << i;
    }
    void checkBoxesWriteTheirMirrorFields()
    {
        QFETCH(int, box);
        WindowP& w = WindowP::instance();
        QCheckBox* boxes[] = {w.CheckBoxA1, w.CheckBoxA2, w.CheckBoxA3, w.CheckBoxA4};
        QLineEdit* mirrors[] = {w.EditFieldA1, w.EditFieldA2, w.EditFieldA3, w.EditFieldA4};
        QCheckBox* check = boxes[box - 1];
        QLineEdit* mirror = mirrors[box - 1];
        QCOMPARE(mirror->text(), QString());
        // Unchecking an already unchecked box emits no change, so its mirror stays empty. Only
        // real changes write "1" or "0".
        check->setChecked(false);   // no change, no Action
        QCOMPARE(mirror->text(), QString());
        check->setChecked(true);
        QCOMPARE(mirror->text(), QString("1"));
        check->setChecked(false);
        QCOMPARE(mirror->text(), QString("0"));
        // CheckBoxA1 is disabled, and a click on a disabled box does nothing, so the click step is
        // skipped for it.
        if (check->isEnabled()) {
            check->click();
            QCOMPARE(mirror->text(), QString("1"));
        }
        // The others are untouched.
        for (QLineEdit* other : mirrors)
            if (other != mirror)
                QCOMPARE(other->text(), QString());
    }

    void editUnlocksTheFolderSuffix()
    {
        // Locking and unlocking the suffix field through "Edit" never touches its text.
        WindowP& w = WindowP::instance();
        w.DefaultFieldA2->setText("_kept");
        w.CheckBoxA100->click();
        QVERIFY(w.DefaultFieldA2->isEnabled());
        w.CheckBoxA100->click();
        QVERIFY(!w.DefaultFieldA2->isEnabled());
        QCOMPARE(w.DefaultFieldA2->text(), QString("_kept"));
    }

    // --- the folder suffix ------------------------------------------------------------------

    void folderSuffixCheck_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("refused");
        // There are twelve refused characters, and the list must equal
        // Preferences::refusedSuffixCharacters(). Each character gets its own row, placed inside
        // "ab…cd".
        const QString refused = "*.\"&()+<>/|?";
        QCOMPARE(refused.size(), 12);
        QCOMPARE(Preferences::refusedSuffixCharacters(), refused);
        for (QChar c : refused)
            QTest::newRow(qPrintable(QString("refused ") + c)) << QString("ab") + c + "cd" << true;
        QTest::newRow("refused alone") << "." << true;
        QTest::newRow("letters digits underscore") << "_web2" << false;
        QTest::newRow("hyphen") << "-x" << false;
        QTest::newRow("space") << "a b" << false;
        // Backslash, colon, space and hyphen are accepted. Only the twelve listed characters are
        // refused.
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void folderSuffixCheck()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, refused);
        WindowP& w = WindowP::instance();
        w.DefaultFieldA2->setText(suffix);
        // One Timer3 tick clears the whole field, not just the bad character, when any refused
        // character appears, and shows the warning. A clean suffix, including an empty one, is
        // left as it is.
        w.Timer3_Action();
        QCOMPARE(w.DefaultFieldA2->text(), refused ? QString() : suffix);
        QCOMPARE(!w.StaticTextA3->isHidden(), refused);
        // The next tick finds the field clean and takes the warning away.
        w.Timer3_Action();
        QVERIFY(w.StaticTextA3->isHidden());
    }

    void aRefusedSuffixFromTheFileIsClearedWhileHidden()
    {
        stopApplication();
        writeAll(preferencesFile(), "100\n200\n0\n\n0\n_a.b\n0\n0\n");
        startApplication();
        WindowP& w = WindowP::instance();
        // Timer3 runs while the window is hidden, so the suffix read from the file is cleared
        // without the window ever being shown.
        QTRY_COMPARE_WITH_TIMEOUT(w.DefaultFieldA2->text(), QString(), patienceMs);
        QVERIFY(!w.isVisible());
    }

    // --- the position fields ----------------------------------------------------------------

    void positionCheck_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("leftKept");
        QTest::addColumn<bool>("topKept");
        // By these rows, a field is kept only if it holds plain digits within the limits, from 0
        // up to the area's width on the left and from 99 up to its height on top, inclusive. Any
        // other text is replaced by a centred value.
        const QString width = QString::number(area().width());
        const QString height = QString::number(area().height());
        QTest::newRow("0 and 99") << "0" << "99" << true << true;
        QTest::newRow("98 is too high up") << "10" << "98" << true << false;
        QTest::newRow("the area's width and height") << width << height << true << true;
        QTest::newRow("one pixel more") << QString::number(area().width() + 1)
                                        << QString::number(area().height() + 1) << false << false;
        QTest::newRow("empty") << "" << "" << false << false;
        QTest::newRow("decimal point") << "12.0" << "120.5" << false << false;
        QTest::newRow("thousands comma") << "1,0" << "1,200" << false << false;
        QTest::newRow("letters") << "abc" << "12px" << false << false;
        QTest::newRow("negative") << "-1" << "-100" << false << false;
        // Leading zeros pass and are kept as typed.
        QTest::newRow("leading zero stays") << "010" << "0120" << true << true;
        QTest::newRow("only one axis") << "300" << "5" << true << false;
        QTest::newRow("infinity") << "inf" << "nan" << false << false;
    }
    void positionCheck()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(bool, leftKept);
        QFETCH(bool, topKept);
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        // With the main window inside the area, a rejected field falls back to centring a 780×540
        // window.
        placeWindow(&main, area().left() + 5, area().top() + 5);
        const QString centreLeft = QString::number(int(area().left() + (area().width() - 780) / 2.0));
        // The centre uses floating division and then truncates. For example, an area of height 877
        // starting at 0 gives (877 - 540) / 2.0 = 168.5, so 168.
        const QString centreTop = QString::number(int(area().top() + (area().height() - 540) / 2.0));
        w.ExFieldA1->setText(left);
        w.ExFieldA2->setText(top);
        w.OkayField0->clear();
        // Timer2 writes "1" to OkayField0 whether or not it had to repair a field.
        w.Timer2_Action();
        QCOMPARE(w.ExFieldA1->text(), leftKept ? left : centreLeft);
        QCOMPARE(w.ExFieldA2->text(), topKept ? top : centreTop);
        QCOMPARE(w.OkayField0->text(), QString("1"));
    }

    void aMainWindowOutsideTheAreaGivesTheFixedPlaces()
    {
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        const QString centreLeft = QString::number(int(area().left() + (area().width() - 780) / 2.0));
        const QString centreTop = QString::number(int(area().top() + (area().height() - 540) / 2.0));

        // A main window left of the area gives the fixed horizontal value 480, while the other
        // axis is still centred. A main window above the area gives 360 for the top.
        placeWindow(&main, area().left() - 40, area().top() + 20);
        w.ExFieldA1->setText("x");
        w.ExFieldA2->setText("x");
        w.Timer2_Action();
        QCOMPARE(w.ExFieldA1->text(), QString("480"));
        QCOMPARE(w.ExFieldA2->text(), centreTop);

        placeWindow(&main, area().left() + 20, area().top() - 40);
        w.ExFieldA1->setText("x");
        w.ExFieldA2->setText("x");
        w.Timer2_Action();
        QCOMPARE(w.ExFieldA1->text(), centreLeft);
        QCOMPARE(w.ExFieldA2->text(), QString("360"));
    }

    void repairedPositionOnALargeScreen_data()
    {
        QTest::addColumn<int>("areaStart");
        QTest::addColumn<int>("areaExtent");
        QTest::addColumn<int>("windowStart");
        QTest::addColumn<int>("windowExtent");
        QTest::addColumn<int>("outside");
        QTest::addColumn<int>("expected");
        // Arguments: area start, area extent, window start, window extent, and the value used
        // outside the area. Inside: 0 + (1440 - 780) / 2 = 330 and 22 + (878 - 540) / 2 = 191. A
        // start one pixel before the area, -1 < 0 or 21 < 22, gives the outside value. (801 - 780)
        // / 2 = 10.5 truncates to 10.
        QTest::newRow("horizontal") << 0 << 1440 << 100 << 780 << 480 << 330;
        QTest::newRow("vertical below the menu bar") << 22 << 878 << 100 << 540 << 360 << 191;
        QTest::newRow("left of the area") << 0 << 1440 << -1 << 780 << 480 << 480;
        QTest::newRow("above the area") << 22 << 878 << 21 << 540 << 360 << 360;
        QTest::newRow("half pixel") << 0 << 801 << 0 << 780 << 480 << 10;
    }
    void repairedPositionOnALargeScreen()
    {
        QFETCH(int, areaStart);
        QFETCH(int, areaExtent);
        QFETCH(int, windowStart);
        QFETCH(int, windowExtent);
        QFETCH(int, outside);
        QFETCH(int, expected);
        QCOMPARE(Preferences::repairedPosition(areaStart, areaExtent, windowStart, windowExtent, outside), expected);
    }

    void aSelectionChangeMasksThePositionField()
    {
        WindowP& w = WindowP::instance();
        w.ExFieldA1->setText("120");
        w.ExFieldA2->setText("130");
        QCOMPARE(w.ExFieldA1->inputMask(), QString());
        // Selecting text in a position field puts the mask "0000" on that field only. Each '0'
        // allows an optional digit, so the existing "120" keeps its text.
        w.ExFieldA1->setSelection(0, 2);
        QCOMPARE(w.ExFieldA1->inputMask(), QString("0000"));
        QCOMPARE(w.ExFieldA1->text(), QString("120"));
        QCOMPARE(w.ExFieldA2->inputMask(), QString());
        w.ExFieldA2->selectAll();
        QCOMPARE(w.ExFieldA2->inputMask(), QString("0000"));
    }

    // --- "Set", "Show", "Open" ------------------------------------------------------------

    void setAsksForAFolder()
    {
        WindowP& w = WindowP::instance();
        const QString start = makeFolder("Start here");
        const QString chosen = makeFolder("Chosen");
        w.DefaultFieldA1->setText(start);
        dialogs().folderAnswers.push_back(chosen);
        // The folder dialog opens at the current field value. The chosen folder goes into the
        // field, its tooltip and myFolder().
        w.SetButtonA1->push();
        QCOMPARE(int(dialogs().folderRequests.size()), 1);
        const platform::FolderRequest& request = dialogs().folderRequests.front();
        QCOMPARE(request.title, QString("Seleting a default export folder..."));
        QCOMPARE(request.prompt, QString("The export destination will automatically point to this folder"));
        QCOMPARE(request.actionCaption, QString("Select"));
        QCOMPARE(request.initialFolder, start);
        QCOMPARE(w.DefaultFieldA1->text(), chosen);
        QCOMPARE(w.DefaultFieldA1->toolTip(), chosen);
        QCOMPARE(w.myFolder(), chosen);

        // Saved with the next write.
        w.RecordSettings();
        QCOMPARE(fileLines().value(3), chosen);
    }

    void cancellingSetChangesNothing()
    {
        WindowP& w = WindowP::instance();
        const QString before = w.DefaultFieldA1->text();
        dialogs().folderAnswers.push_back(makeFolder("Chosen"));
        w.SetButtonA1->push();
        dialogs().folderAnswers.push_back(std::nullopt);
        // A cancelled second request leaves the field at the first choice, while myFolder() then
        // reads empty.
        w.SetButtonA1->push();
        QCOMPARE(w.myFolder(), QString());
        QCOMPARE(w.DefaultFieldA1->text(), home() + "/Chosen");
        QVERIFY(before != w.DefaultFieldA1->text());
    }

    void setStartsAtTheDesktopWithoutAFolder_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("removed folder") << home() + "/Removed";
        QTest::newRow("empty") << QString();
        QTest::newRow("a file") << home() + "/plain.txt";
    }
    void setStartsAtTheDesktopWithoutAFolder()
    {
        QFETCH(QString, location);
        // The file is written for every row so that the "a file" row points at something real.
        writeAll(home() + "/plain.txt", "x");
        WindowP& w = WindowP::instance();
        w.DefaultFieldA1->setText(location);
        w.SetButtonA1->push();
        // A location that is not an existing folder starts the dialog at the desktop. Nothing was
        // chosen, so the field keeps what it had.
        QCOMPARE(dialogs().folderRequests.front().initialFolder, desktop());
        QCOMPARE(w.DefaultFieldA1->text(), location);
    }

    // Where no file manager answers, a message names the folder that could not be opened.
    void showRevealsTheExportFolder_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("revealed");
        const QString folder = makeFolder("Shown");
        writeAll(folder + "/inside.png", "x");
        QTest::newRow("folder") << folder << true << folder;
        // A file reveals its containing folder. A missing or empty location reveals nothing, shows
        // no message and never beeps.
        QTest::newRow("a file opens its folder") << folder + "/inside.png" << true << folder;
        QTest::newRow("removed") << home() + "/Gone" << true << QString();
        QTest::newRow("empty") << QString() << true << QString();
        QTest::newRow("no file manager") << folder << false << folder;
        QTest::newRow("no file manager for a file's folder") << folder + "/inside.png" << false << folder;
        QTest::newRow("removed, no file manager") << home() + "/Gone" << false << QString();
    }
    void showRevealsTheExportFolder()
    {
        QFETCH(QString, location);
        QFETCH(bool, answered);
        QFETCH(QString, revealed);
        dialogs().answers = answered;
        WindowP& w = WindowP::instance();
        w.DefaultFieldA1->setText(location);
        w.OpenButtonA1->push();
        QCOMPARE(dialogs().revealed, revealed.isEmpty() ? QStringList() : QStringList{revealed});
        QCOMPARE(dialogs().beeps, 0);
        // A message appears only when there was a folder to reveal and the file manager did not
        // answer.
        const bool failed = !answered && !revealed.isEmpty();
        QCOMPARE(dialogs().messages,
                 failed ? QStringList{"The folder " + revealed + " could not be opened."} : QStringList());
    }

    void openRevealsTheDataFolder()
    {
        WindowP& w = WindowP::instance();
        w.OpenButton->push();
        // Open reveals whatever AddressField shows, which is the data folder at start-up. When
        // that field is empty, nothing is revealed.
        QCOMPARE(dialogs().revealed, QStringList{dataFolder()});
        QCOMPARE(dialogs().messages, QStringList());
        dialogs().clear();
        dialogs().answers = false;
        w.OpenButton->push();
        QCOMPARE(dialogs().revealed, QStringList{dataFolder()});
        QCOMPARE(dialogs().messages, QStringList{"The folder " + dataFolder() + " could not be opened."});
        dialogs().clear();
        w.AddressField->clear();
        w.OpenButton->push();
        QCOMPARE(dialogs().revealed, QStringList());
    }

    // --- "Close" ----------------------------------------------------------------------------

    void closeSavesAndReturnsToTheMainWindow()
    {
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        main.PrefButton1->push();
        QVERIFY(w.isVisible());
        QVERIFY(!main.isVisible());
        w.ExFieldA1->setText("999");
        main.LeftField1->setText("123");
        main.TopField1->setText("234");
        w.CheckBoxA4->setChecked(true);
        w.CloseButton1->push();
        QCOMPARE(w.ExFieldA1->text(), QString("123"));
        QCOMPARE(w.ExFieldA2->text(), QString("234"));
        QVERIFY(main.isVisible());
        QVERIFY(!w.isVisible());
        QVERIFY(WindowP::exists());
        const QStringList lines = fileLines();
        QCOMPARE(lines.value(0), QString("123"));
        QCOMPARE(lines.value(1), QString("234"));
        QCOMPARE(lines.value(7), QString("1"));
        QVERIFY(!platform::Relaunch::requested());
        QVERIFY(!App::instance()->quitRequested());
    }

    // The main window comes back in front, and its menus are its own again.
    void closeBringsTheMainWindowToTheFront()
    {
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        main.PrefButton1->push();
        // The offscreen platform activates every window it shows, where a window manager
        // may not: a main window that is up already, behind Preferences, shows whether
        // Close brings it to the front itself.
        main.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        MenuBar1& bar = MenuBar1::instance();
        bar.updateEnabledStates();
        // Help stays disabled while Preferences is the active window.
        QVERIFY(!bar.item("HelpMenu")->Enabled);

        w.CloseButton1->push();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::activeWindow(), &main);
        QMenuBar* mainBar = main.menuBar();
        // The third top-level action of the main window's menu bar carries the Help menu. A press
        // on it must open the menu, which shows that the menus are enabled again.
        QMenu* help = mainBar->actions().at(2)->menu();
        QTest::mousePress(mainBar, Qt::LeftButton, {}, mainBar->actionGeometry(help->menuAction()).center());
        QVERIFY(help->menuAction()->isEnabled());
        QVERIFY(help->isVisible());
        // Closed so the popup is not left open into cleanup.
        help->hide();
    }

    void closeWithRequireRestartSavesThenEndsTheRun()
    {
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        main.PrefButton1->push();
        w.CheckBoxA2->click();
        QCOMPARE(w.EditFieldA2->text(), QString("1"));
        w.CloseButton1->push();
        QVERIFY(platform::Relaunch::requested());
        QVERIFY(App::instance()->quitRequested());
        QVERIFY(!w.isVisible());
        // The main window is not brought back; the normal shut-down closes it.
        QVERIFY(!main.isVisible());   // closed by the normal shut-down
        QCOMPARE(fileLines().value(4), QString("1"));
        QCOMPARE(fileLines().value(0), main.LeftField1->text());
    }

    void theRestartStartsThisProgram()
    {
        // With no restart requested, startIfRequested() starts nothing and returns false. The
        // program to relaunch is the running executable's absolute path.
        QVERIFY(!platform::Relaunch::startIfRequested());
        QCOMPARE(platform::Relaunch::program(), QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
        QVERIFY(QFileInfo(platform::Relaunch::program()).isAbsolute());
    }

    void theWindowManagersCloseActsAsClose()
    {
        WindowP& w = WindowP::instance();
        Window1& main = Window1::instance();
        main.PrefButton1->push();
        main.LeftField1->setText("211");
        // close() returns false because the close is refused, so the window survives. It still
        // acts as Close: the window hides, main returns and the file is saved.
        QVERIFY(!w.close());
        QVERIFY(WindowP::exists());
        QVERIFY(!w.isVisible());
        QVERIFY(main.isVisible());
        QCOMPARE(fileLines().value(0), QString("211"));
        // Hidden, a close changes nothing.
        main.LeftField1->setText("212");
        // Once hidden, another close saves nothing, so the file keeps 211 rather than 212.
        QVERIFY(!w.close());
        QCOMPARE(fileLines().value(0), QString("211"));
    }
};

TESSARIN_TEST_MAIN(TestPreferencesWindow)
#include "test_preferences_window.moc"
