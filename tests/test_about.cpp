/*
 * Tests the About window: where it opens beside the main window, its texts and layout, each way it
 * closes, the menu states while it is frontmost, and its web link. Each test starts from init,
 * with the recorded dialogs cleared and the main window shown with its toolbar at (100, 200).
 * Opening the window sets the main window's WinFieldA to "1" and closing it sets "0", which most
 * tests check. cleanup closes the window, runs the deferred deletes and requires that no About
 * window is left and that no message was shown.
 */
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AboutWindow.h"
#include "app/MenuBar1.h"
#include "app/Toolbar1.h"
#include "app/Window2.h"
#include "mainwindow/Placement.h"
#include "preferences/WindowP.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

using namespace testsupport;

namespace {

// Runs the pending deferred deletes now, so a closed About window is destroyed before the next
// check; a QPointer to it is null only after this.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The colour the label paints its text in; the link test compares it before, during and after
// hovering.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set before startApplication so that the link label shows this address, as textsAndLayout
        // and theWebLink expect.
        platform::Config::setOverride("web/maker", "https://maker.example.test/home/");
        QVERIFY(startApplication());
    }
    void cleanupTestCase()
    {
        AboutWindow::destroyForTesting();
        stopApplication();
    }
    void init()
    {
        dialogs().clear();
        // Each test's expected positions rest on this start: the main window shown with its
        // toolbar and placed at (100, 200).
        Window1& main = Window1::instance();
        main.show();
        main.Toolbar1->show();
        placeWindow(&main, 100, 200);
    }
    void cleanup()
    {
        // Every test must leave no About window behind, and none may have shown a message; a
        // recorded message fails the test here.
        AboutWindow::closeWindow();
        flushDeletes();
        QVERIFY(!AboutWindow::exists());
        QCOMPARE(dialogs().messages, QStringList());
    }

    void opensCentredAboveTheMainWindow()
    {
        Window1& main = Window1::instance();
        // Cleared first, so the "1" checked afterwards can only come from opening the About
        // window.
        main.WinFieldA->setText("");
        AboutWindow::showWindow();
        AboutWindow& about = AboutWindow::instance();
        QVERIFY(about.isVisible());
        QCOMPARE(about.Width(), 456);
        QCOMPARE(about.centralWidget()->height(), 500);
        // With the toolbar shown it opens 162 right of the main window's left (100 → 262) and 56
        // above its top (200 → 144).
        QCOMPARE(about.Left(), 262);
        QCOMPARE(about.Top(), 144);
        QCOMPARE(main.WinFieldA->text(), QString("1"));
    }

    // Where the place above the main window is not whole on the screen, it opens at the
    // nearest place that is, its title bar included.
    void opensWholeOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("mainPlace");
        // Each row puts the main window where the centred place would reach past the screen's top,
        // left or bottom edge.
        QTest::newRow("main window at the top") << QPoint(100, 30);
        QTest::newRow("main window off the left") << QPoint(-300, 100);
        QTest::newRow("main window low") << QPoint(100, 500);
    }
    void opensWholeOnTheScreen()
    {
        QFETCH(QPoint, mainPlace);
        Window1& main = Window1::instance();
        placeWindow(&main, mainPlace.x(), mainPlace.y());
        AboutWindow::showWindow();
        AboutWindow& about = AboutWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(&about, patienceMs));
        const QRect area = main.screen()->availableGeometry();
        // The frame differs from the client geometry, so the title bar is real and the containment
        // check below includes it.
        QVERIFY(about.frameGeometry() != about.geometry());
        QVERIFY(area.contains(about.frameGeometry()));
    }

    void withoutTheToolbarItSitsLevel()
    {
        Window1& main = Window1::instance();
        main.Toolbar1->hide();
        placeWindow(&main, 40, 90);
        AboutWindow& about = AboutWindow::instance();
        // The same 162 offset to the right (40 → 202); without the toolbar the top matches the
        // main window's 90 instead of sitting 56 above it.
        QCOMPARE(about.Left(), 202);
        QCOMPARE(about.Top(), 90);
    }

    void textsAndLayout()
    {
        AboutWindow& about = AboutWindow::instance();
        QCOMPARE(about.windowTitle(), QString("About Tessarin"));
        QCOMPARE(about.StaticText0->text(), QString("About Tessarin\n\nVersion 1.0.0"));
        // The literal fixes the version at 1.0.0, and this line requires it to be App::LongVersion
        // as well.
        QCOMPARE(about.StaticText0->text(), "About Tessarin\n\nVersion " + App::LongVersion());
        QCOMPARE(about.StaticText1->text(), QString("Tessarin is developed in association with"));
        QCOMPARE(about.StaticText2->text(), QString("Drelwick"));
        QVERIFY(about.StaticText2->font().bold());
        QVERIFY(!about.StaticText1->font().bold());
        QCOMPARE(about.StaticText3->text(), QString("https://maker.example.test/home/"));
        QCOMPARE(about.CloseAbout->text(), QString("Close"));
        QVERIFY(!about.CloseAbout->isDefault() && !about.CloseAbout->autoDefault());
        QVERIFY(about.Canvas1->backdrop());
        QCOMPARE(about.Canvas1->backdrop()->size(), QSize(128, 128));

        // Places in window coordinates; the labels and the icon lie in the group box.
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(about.centralWidget(), QPoint()), w->size()); };
        // Places inside GroupBox1 are checked in window coordinates through inWindow, not relative
        // to the group box.
        QCOMPARE(inWindow(about.GroupBox1), QRect(32, 36, 390, 404));
        QCOMPARE(inWindow(about.StaticText1), QRect(55, 245, 346, 20));
        QCOMPARE(inWindow(about.StaticText2), QRect(55, 290, 120, 20));
        QCOMPARE(inWindow(about.Canvas1), QRect(85, 70, 128, 128));
        QCOMPARE(inWindow(about.StaticText0), QRect(245, 70, 145, 60));
        QCOMPARE(inWindow(about.StaticText3), QRect(55, 315, 308, 20));
        QCOMPARE(inWindow(about.CloseAbout), QRect(190, 458, 76, 20));
        for (QLabel* label : {about.StaticText0, about.StaticText1, about.StaticText2, about.StaticText3}) {
            QCOMPARE(label->parentWidget(), static_cast<QWidget*>(about.GroupBox1));
            QCOMPARE(label->font().pixelSize(), 12);
            QCOMPARE(textColour(label), QColor(0, 0, 0));
        }
        // The button takes the platform's size.
        QCOMPARE(about.CloseAbout->font().pixelSize(), QFont().pixelSize());
        // No close, minimise or maximise box.
        const Qt::WindowFlags flags = about.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    }

    void closeShowsTheMainWindow()
    {
        Window1& main = Window1::instance();
        // A guarded pointer, so the check after flushDeletes can see that the window was actually
        // destroyed and not only closed.
        QPointer<AboutWindow> about = &AboutWindow::instance();
        main.hide();
        // The close button is pushed while the main window is hidden; closing this way brings the
        // main window back.
        about->CloseAbout->push();
        QVERIFY(main.isVisible());
        QCOMPARE(main.WinFieldA->text(), QString("0"));
        QVERIFY(!AboutWindow::exists());
        flushDeletes();
        QVERIFY(about.isNull());
    }

    void closedByAnotherCommand()
    {
        Window1& main = Window1::instance();
        // Creating the window through instance() alone already sets the main window's field to
        // "1".
        AboutWindow::instance();
        QCOMPARE(main.WinFieldA->text(), QString("1"));
        main.hide();
        AboutWindow::closeWindow();
        QCOMPARE(main.WinFieldA->text(), QString("0"));
        QVERIFY(!AboutWindow::exists());
        // Another command's close leaves the main window as it was.
        QVERIFY(!main.isVisible());
        // Closing again, with no window, does nothing.
        AboutWindow::closeWindow();
        QCOMPARE(main.WinFieldA->text(), QString("0"));
    }

    void theMenuOpensItAndOtherCommandsCloseIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Preferences") << "Preferences";
        QTest::newRow("Get Info") << "Get Info";
    }
    void theMenuOpensItAndOtherCommandsCloseIt()
    {
        QFETCH(QString, command);
        Window1& main = Window1::instance();
        // The menu choice is made with the main window as frontmost, and the override is reset at
        // once so later steps see none.
        MenuBar1::instance().setFrontmostForTesting(&main);
        QVERIFY(MenuBar1::instance().choose("HelpAbout"));
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        QVERIFY(AboutWindow::exists());
        QCOMPARE(main.WinFieldA->text(), QString("1"));
        if (command == "Preferences") {
            // Opening Preferences must close the About window; the preferences window is hidden
            // again so it does not stay open.
            main.PrefButton1->push();
            WindowP::instance().hide();
        } else {
            // Opening Get Info must close the About window too; its window is then closed.
            main._FileInfo_Action();
            Window2::closeWindow();
        }
        flushDeletes();
        QCOMPARE(main.WinFieldA->text(), QString("0"));
        QVERIFY(!AboutWindow::exists());
    }

    void windowManagerCloseActsAsTheCloseButton()
    {
        Window1& main = Window1::instance();
        AboutWindow& about = AboutWindow::instance();
        main.hide();
        // The window manager's close arrives at the platform window.
        QVERIFY(about.windowHandle());
        // The close event goes to the platform window handle, as the window manager's would, not
        // to the widget.
        QCloseEvent close;
        QCoreApplication::sendEvent(about.windowHandle(), &close);
        QVERIFY(close.isAccepted());
        QVERIFY(main.isVisible());
        QCOMPARE(main.WinFieldA->text(), QString("0"));
        QVERIFY(!AboutWindow::exists());
    }

    void aSecondOpeningBuildsANewWindow()
    {
        Window1& main = Window1::instance();
        AboutWindow& first = AboutWindow::instance();
        // Marks on the first window, so that matching texts in the second show that it was built
        // anew and not reused.
        first.StaticText0->setText("changed");
        first.setWindowTitle("changed");
        AboutWindow::closeWindow();
        flushDeletes();
        // From (300, 400) the centred place would reach past the screen's right and bottom edges.
        placeWindow(&main, 300, 400);
        AboutWindow::showWindow();
        AboutWindow& second = AboutWindow::instance();
        QCOMPARE(second.windowTitle(), QString("About Tessarin"));
        QCOMPARE(second.StaticText0->text(), QString("About Tessarin\n\nVersion 1.0.0"));
        // Centred 56 above the main window it would reach past the screen's right and bottom
        // edges: moved in by the least.
        QVERIFY(QTest::qWaitForWindowExposed(&second, patienceMs));
        const QRect area = main.screen()->availableGeometry();
        QCOMPARE(second.frameGeometry().right(), area.right());
        QCOMPARE(second.frameGeometry().bottom(), area.bottom());
        QCOMPARE(main.WinFieldA->text(), QString("1"));
        // Shown again while open: the same window.
        AboutWindow::showWindow();
        QCOMPARE(&AboutWindow::instance(), &second);
    }

    void menusWhileFrontmost()
    {
        AboutWindow& about = AboutWindow::instance();
        MenuBar1& bar = MenuBar1::instance();
        for (MenuItem* item : bar.allItems())
            item->Enabled = true;
        about.Event_EnableMenuItems();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        for (const char* name : {"EditMenu", "EditUndo", "EditCut", "EditSelectAll", "HelpAbout", "FileSave"})
            QVERIFY2(bar.item(name)->Enabled, name);

        // The states are applied with the About window as frontmost, then the override is cleared
        // again.
        bar.setFrontmostForTesting(&about);
        bar.updateEnabledStates();
        bar.setFrontmostForTesting(nullptr);
        // With the Help menu of its bar off, "About Tessarin" can't be chosen again.
        QMenu* help = about.menuBar()->findChild<QMenu*>("HelpMenu");
        QVERIFY(help && !help->menuAction()->isEnabled());
        QVERIFY(!bar.item("HelpPrefs")->action->isEnabled());
        QVERIFY(!bar.item("FileQuit")->action->isEnabled());
    }

    void theWebLink()
    {
        AboutWindow& about = AboutWindow::instance();
        QLabel* link = about.StaticText3;
        QVERIFY(!link->font().underline());
        QCOMPARE(textColour(link), QColor(0, 0, 0));

        // A real enter event with local and global positions, as the pointer would send, starts
        // the hover look.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)));
        QCoreApplication::sendEvent(link, &enter);
        QVERIFY(link->font().underline());
        QCOMPARE(textColour(link), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline());
        QCOMPARE(textColour(link), QColor(0, 0, 0));
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);

        // The page opens on the press itself.
        QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(dialogs().urls, QList<QUrl>({QUrl("https://maker.example.test/home/")}));
        // The release opens nothing more: the page was already opened on the press.
        QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(dialogs().urls.size(), 1);
        // Calling the handler directly opens the page a second time and reports the press as
        // handled.
        QVERIFY(about.StaticText3_MouseDown(1, 1));
        QCOMPARE(dialogs().urls.size(), 2);
    }
};

// The main from TestMain gives the program a fresh HOME and the recording dialogs, which is where
// the urls and messages checked here are collected.
TESSARIN_TEST_MAIN(TestAbout)
#include "test_about.moc"
