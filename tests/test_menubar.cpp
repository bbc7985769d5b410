/*
 * Tests the shared application menu bar: its fixed table of thirty items, how each window's Qt
 * menu bar mirrors it, how enabled states follow the frontmost window, and how choosing an item
 * reaches window handlers, the focused text field, the help pages and the quit path. ToolWindow
 * registers Save and Close handlers and switches other items off, and enabledNames reads back
 * which items are on. The frontmost window is forced with setFrontmostForTesting, or taken from
 * the active window, and then updateEnabledStates recomputes every item's Enabled flag. cleanup
 * runs after each test and clears that override, the started application and the recorded dialogs,
 * so no state carries into the next test.
 */
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/MenuBar1.h"
#include "preferences/WindowP.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

using namespace testsupport;

namespace {
// A window that answers Save and Close and takes the application menus away, as the
// stamp tool's windows do.
class ToolWindow : public QMainWindow, public MenuHandlerHost {
public:
    ToolWindow()
    {
        // Builds this window's own Qt menu bar from the shared items; every ToolWindow does this,
        // which is what everyWindowShowsTheSameMenus inspects.
        MenuBar1::instance().attachTo(this);
        // Each handler only counts its calls, so the tests can read saves and closes to see that a
        // choice or shortcut reached this window.
        addMenuHandler("FileSave", [this] { ++saves; return false; });
        addMenuHandler("FileClose", [this] { ++closes; return false; });
        setCentralWidget(field = new QLineEdit);
    }
    // Runs when the bar recomputes states with this window in front. It switches off the Help
    // title, Preferences, New and Quit and switches on Save. Close is not touched here, yet
    // aToolWindowAnswersSaveAndTakesTheRestAway still expects it enabled.
    void Event_EnableMenuItems() override
    {
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"})
            MenuBar1::instance().item(name)->Enabled = false;
        MenuBar1::instance().item("FileSave")->Enabled = true;
    }
    int saves = 0;
    int closes = 0;
    QLineEdit* field = nullptr;
};

// Walks allItems in table order, so the list comes out in that order too;
// theMainWindowEnablesByItsTable compares it to an exact list and depends on this.
QStringList enabledNames()
{
    QStringList names;
    for (MenuItem* item : MenuBar1::instance().allItems())
        if (item->Enabled)
            names << item->Name;
    return names;
}
} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT
private slots:
    // Clearing the override first lets later tests fall back to the real active window rather than
    // one destroyed at the end of a test.
    void cleanup()
    {
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        stopApplication();
        dialogs().clear();
    }

    void theBarHoldsThirtyItemsInOrder()
    {
        // One expected row per item: name, kind, caption, portable shortcut text and AutoEnable
        // flag, listed in the order allItems must return.
        struct Row { const char* name; MenuItemKind kind; const char* text; const char* keys; bool autoEnable; };
        using K = MenuItemKind;
        const Row rows[] = {
            {"FileMenu", K::MenuItem, "&File", "", false},
            {"FileNew", K::MenuItem, "New", "Ctrl+N", true},
            {"FileClose", K::MenuItem, "Close", "Ctrl+W", true},
            {"UntitledSeparator1", K::MenuItem, "-", "", true},
            {"FileInfo", K::MenuItem, "Get Info", "Ctrl+I", true},
            {"UntitledSeparator0", K::MenuItem, "-", "", true},
            {"FileSave", K::MenuItem, "Save", "Ctrl+S", false},
            {"FileSaveAs", K::MenuItem, "Save As...", "Ctrl+Shift+S", true},
            {"UntitledSeparator", K::MenuItem, "-", "", true},
            {"FileQuit", K::QuitMenuItem, "Quit", "Ctrl+Q", true},
            {"EditMenu", K::MenuItem, "&Edit", "", false},
            {"EditUndo", K::MenuItem, "Undo", "Ctrl+Z", false},
            {"EditRedo", K::MenuItem, "Redo", "Ctrl+Shift+Z", false},
            {"UntitledMenu0", K::MenuItem, "-", "", false},
            {"EditCut", K::MenuItem, "Cut", "Ctrl+X", false},
            {"EditCopy", K::MenuItem, "Copy", "Ctrl+C", false},
            {"EditPaste", K::MenuItem, "Paste", "Ctrl+V", false},
            {"EditClear", K::MenuItem, "Clear", "", false},
            {"EditSelectAll", K::MenuItem, "Select All", "Ctrl+A", true},
            {"HelpMenu", K::MenuItem, "Help", "", true},
            {"HelpAbout", K::AppleMenuItem, "About Tessarin", "", true},
            {"HelpCheckUpdate", K::AppleMenuItem, "Check Update", "", true},
            {"HelpDownload", K::AppleMenuItem, "Download", "", true},
            {"Separator1", K::AppleMenuItem, "-", "", true},
            {"HelpPrefs", K::PrefsMenuItem, "Preferences...", "Ctrl+,", true},
            {"HelpWeb", K::MenuItem, "Tessarin's Website", "", true},
            {"HelpGuide", K::MenuItem, "User's Guide", "", true},
            {"HelpHistory", K::MenuItem, "Version History", "", true},
            {"HelpMail", K::MenuItem, "Suggestions/Requests", "", true},
            {"HelpSupport", K::MenuItem, "Support", "", true},
        };
        MenuBar1& bar = MenuBar1::instance();
        // instance must hand back the same object on every call.
        QCOMPARE(&MenuBar1::instance(), &bar);
        const auto items = bar.allItems();
        // Thirty items over three menus: File has a title and 9 entries, Edit a title and 8, Help
        // a title and 10, which matches the action counts checked in everyWindowShowsTheSameMenus.
        QCOMPARE(int(items.size()), 30);
        QCOMPARE(int(bar.menus().size()), 3);
        for (int i = 0; i < 30; ++i) {
            const Row& r = rows[i];
            const MenuItem* item = items[i];
            QCOMPARE(item->Name, QString(r.name));
            QCOMPARE(item->Kind, r.kind);
            QCOMPARE(item->Text, QString(r.text));
            QCOMPARE(item->AutoEnable, r.autoEnable);
            QCOMPARE(bar.item(r.name), item);
            // Only items with a QAction carry a shortcut; any item without one must be a menu
            // title or a separator.
            if (item->action)
                QCOMPARE(item->action->shortcut().toString(QKeySequence::PortableText), QString(r.keys));
            else
                QVERIFY(item->isTitle() || item->isSeparator());
        }
        // KeyboardShortcut keeps the Cmd spelling while the QAction shortcut above reads
        // Ctrl+Shift+S.
        QCOMPARE(bar.item("FileSaveAs")->KeyboardShortcut, QString("Cmd+Shift+S"));
        // Child looks an item up by name from its menu's title item and must return the same
        // object as a lookup on the bar.
        QCOMPARE(bar.item("FileMenu")->Child("FileQuit"), bar.item("FileQuit"));
    }

    void everyWindowShowsTheSameMenus()
    {
        // Two windows in existence at once, to show that neither takes the menus from the other.
        ToolWindow a, b;
        for (ToolWindow* w : {&a, &b}) {
            const auto menus = w->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
            QCOMPARE(menus.size(), 3);
            QCOMPARE(menus.at(0)->title(), QString("&File"));
            QCOMPARE(menus.at(2)->title(), QString("Help"));
            QCOMPARE(menus.at(0)->actions().size(), 9);
            // The third File action is UntitledSeparator1, after New and Close.
            QVERIFY(menus.at(0)->actions().at(2)->isSeparator());
            QCOMPARE(menus.at(1)->actions().size(), 8);
            QCOMPARE(menus.at(2)->actions().size(), 10);
        }
        // Both bars hold the very same QAction for New, not copies, so a state change on an item
        // shows in every window.
        QCOMPARE(a.menuBar()->actions().at(0)->menu()->actions().at(0),
                 b.menuBar()->actions().at(0)->menu()->actions().at(0));
    }

    void aToolWindowAnswersSaveAndTakesTheRestAway()
    {
        ToolWindow w;
        MenuBar1& bar = MenuBar1::instance();
        bar.setFrontmostForTesting(&w);
        bar.updateEnabledStates();
        const QStringList on = enabledNames();
        for (const char* name : {"FileSave", "FileClose", "FileMenu"})
            QVERIFY2(on.contains(name), name);
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileNew", "FileQuit", "FileInfo", "FileSaveAs",
                                 "UntitledSeparator1", "EditUndo", "EditMenu"})
            QVERIFY2(!on.contains(name), name);
        // menus()[2] is Help; its title action in the Qt menu must be disabled as well as its item
        // flag.
        QVERIFY(!bar.menus()[2]->menus.front()->menuAction()->isEnabled());

        // choose succeeds for the two enabled items with handlers and fails for the disabled
        // Preferences and Save As; the counts of 1 show that each successful choice ran its
        // handler once.
        QVERIFY(bar.choose("FileSave"));
        QVERIFY(bar.choose("FileClose"));
        QVERIFY(!bar.choose("HelpPrefs"));
        QVERIFY(!bar.choose("FileSaveAs"));
        QCOMPARE(w.saves, 1);
        QCOMPARE(w.closes, 1);
    }

    void shortcutsReachTheActiveWindow()
    {
        ToolWindow w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w, patienceMs));
        // The last refresh happened for no window at all; the shortcut must not go stale.
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        // Ctrl+S and Ctrl+W go through the shared QActions to the active window's handlers even
        // though the override was just cleared.
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.saves, 1);
        QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w.closes, 1);
    }

    void editItemsWorkOnTheFocusedField()
    {
        ToolWindow w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w, patienceMs));
        w.field->setFocus();
        w.field->setText("hello");
        // With no selection Copy must start disabled, while Select All is on because the field has
        // text.
        w.field->deselect();
        MenuBar1& bar = MenuBar1::instance();
        bar.updateEnabledStates();
        QVERIFY(bar.item("EditSelectAll")->Enabled);
        QVERIFY(!bar.item("EditCopy")->Enabled);
        QVERIFY(bar.choose("EditSelectAll"));
        QCOMPARE(w.field->selectedText(), QString("hello"));
        // Once all five characters are selected, Copy and Cut come on; Cut empties the field and
        // Paste puts "hello" back.
        bar.updateEnabledStates();
        QVERIFY(bar.item("EditCopy")->Enabled);
        QVERIFY(bar.item("EditCut")->Enabled);
        QVERIFY(bar.choose("EditCut"));
        QCOMPARE(w.field->text(), QString());
        QVERIFY(bar.choose("EditPaste"));
        QCOMPARE(w.field->text(), QString("hello"));
    }

    void theMainWindowEnablesByItsTable()
    {
        startApplication();
        Window1& main = Window1::instance();
        MenuBar1& bar = MenuBar1::instance();
        bar.setFrontmostForTesting(&main);
        bar.updateEnabledStates();
        // No text field has the focus, so the Edit menu has nothing to offer.
        const QStringList always = {"FileMenu", "FileQuit", "HelpMenu", "HelpAbout",
                                    "HelpPrefs", "HelpWeb", "HelpGuide", "HelpHistory", "HelpSupport"};
        // Exactly these nine items are on, in table order; Select All and the other Edit items are
        // off because no field has focus.
        QCOMPARE(enabledNames(), always);

        main.TabPanel1->move(10, 10);   // a page in view
        bar.updateEnabledStates();
        QVERIFY(bar.item("FileInfo")->Enabled);
        main.WinField2->setText("1");   // Get Info open: left to the automatic state
        bar.updateEnabledStates();
        QVERIFY(bar.item("FileInfo")->Enabled);
        // These stay off in both page states.
        for (const char* name : {"FileNew", "FileClose", "FileSave", "FileSaveAs", "HelpCheckUpdate",
                                 "HelpDownload", "HelpMail"})
            QVERIFY2(!bar.item(name)->Enabled, name);
    }

    // A window's own bar answers for that window, whichever window is active: its
    // states, and the handler of what is chosen from it.
    void aWindowsOwnBarAnswersForIt()
    {
        startApplication();
        Window1& main = Window1::instance();
        ToolWindow tool;
        tool.show();
        QApplication::setActiveWindow(&tool);
        QVERIFY(QTest::qWaitForWindowActive(&tool));
        MenuBar1& bar = MenuBar1::instance();
        bar.updateEnabledStates();
        // The tool window is active and switches off the Help title.
        QVERIFY(!bar.item("HelpMenu")->Enabled);

        QMenuBar* mainBar = main.menuBar();
        QMenu* help = mainBar->actions().at(2)->menu();
        // Opening Help on the main window's bar recomputes states for the main window although the
        // tool window is still active: Help and HelpWeb come on and Save goes off.
        QTest::mousePress(mainBar, Qt::LeftButton, {}, mainBar->actionGeometry(help->menuAction()).center());
        QVERIFY(help->menuAction()->isEnabled());
        QVERIFY(help->isVisible());
        QVERIFY(bar.item("HelpWeb")->Enabled);
        QVERIFY(!bar.item("FileSave")->Enabled);
        // The trigger runs the main window's handling, which records one opened page.
        bar.item("HelpWeb")->action->trigger();
        QCOMPARE(dialogs().urls.size(), 1);
        help->hide();

        // The tool window's bar gives the tool window's states again.
        QMenuBar* toolBar = tool.menuBar();
        QMenu* file = toolBar->actions().at(0)->menu();
        // Opening File on the tool window's bar brings back the tool window's states, and Save
        // then reaches the tool window's handler.
        QTest::mousePress(toolBar, Qt::LeftButton, {}, toolBar->actionGeometry(file->menuAction()).center());
        QVERIFY(file->isVisible());
        QVERIFY(!bar.item("HelpMenu")->Enabled);
        QVERIFY(bar.item("FileSave")->Enabled);
        bar.item("FileSave")->action->trigger();
        QCOMPARE(tool.saves, 1);
        file->hide();
    }

    // Each window's bar shows its own window's states as soon as it comes to the front,
    // before any menu is used, and keeps them while another window is in front.
    void eachBarShowsItsWindowsStates()
    {
        startApplication();
        Window1& main = Window1::instance();
        // File and Help (Edit follows the focused field).
        const auto titles = [](QMainWindow& w) {
            QString on;
            for (int i : {0, 2})
                on += w.menuBar()->actions().at(i)->isEnabled() ? u'1' : u'0';
            return on;
        };
        // Returns whether activation took, so a failure shows up as a failed QVERIFY rather than a
        // wrong title string.
        const auto toFront = [](QWidget& w) {
            w.show();
            QApplication::setActiveWindow(&w);
            return QApplication::activeWindow() == &w;
        };
        QVERIFY(toFront(main));
        ToolWindow tool;
        QVERIFY(toFront(tool));
        QCOMPARE(titles(tool), QString("10"));   // File (Save, Close) alone
        QVERIFY(toFront(main));
        QCOMPARE(titles(main), QString("11"));
        // The tool window's bar keeps its own states while the main window is in front.
        QCOMPARE(titles(tool), QString("10"));

        // Preferences in front, then closed: the main window's titles are its own again.
        WindowP& prefs = WindowP::instance();
        // Neither showing nor closing Preferences changes the main window's titles.
        QVERIFY(toFront(prefs));
        QCOMPARE(titles(main), QString("11"));
        prefs.close();
        QVERIFY(toFront(main));
        QCOMPARE(titles(main), QString("11"));
    }

    // Where no browser answers, a message says which page could not be opened.
    void helpItemsOpenTheProductPages_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("message");
        // The expected address joins the overridden site or support base with each page's path; an
        // empty message means no dialog is expected.
        QTest::newRow("guide") << "HelpGuide" << "https://site.test/tessarin/guide.html" << true << "";
        QTest::newRow("web") << "HelpWeb" << "https://site.test/tessarin/" << true << "";
        QTest::newRow("history") << "HelpHistory" << "https://site.test/tessarin/#history" << true << "";
        QTest::newRow("support") << "HelpSupport" << "https://help.test/support/tessarin" << true << "";
        // When no browser answers, the page is still requested, and a message names the page and
        // its address.
        QTest::newRow("guide, no browser")
            << "HelpGuide" << "https://site.test/tessarin/guide.html" << false
            << "The User's Guide (https://site.test/tessarin/guide.html) could not be opened.";
        QTest::newRow("support, no browser")
            << "HelpSupport" << "https://help.test/support/tessarin" << false
            << "The support page (https://help.test/support/tessarin) could not be opened.";
    }
    void helpItemsOpenTheProductPages()
    {
        QFETCH(QString, item);
        QFETCH(QString, url);
        QFETCH(bool, answered);
        QFETCH(QString, message);
        // Overrides the site and support bases so each page resolves under the test hosts.
        platform::Config::setOverride("web/site", "https://site.test");
        platform::Config::setOverride("web/support", "https://help.test");
        startApplication();
        // answers decides whether the recorded browser request is reported as opened.
        dialogs().answers = answered;
        MenuBar1::instance().setFrontmostForTesting(&Window1::instance());
        QVERIFY(MenuBar1::instance().choose(item));
        QCOMPARE(dialogs().urls, QList<QUrl>{QUrl(url)});
        QCOMPARE(dialogs().messages, message.isEmpty() ? QStringList() : QStringList{message});
        platform::Config::clearOverrides();
    }

    void quitEndsTheEventLoop()
    {
        ToolWindow w;
        // The tool window disables Quit; with no window in front the platform answers it.
        QTimer::singleShot(0, [] { MenuBar1::instance().choose("FileQuit"); });
        // Only against a hang: were both due at once, the second exit would win.
        QTimer::singleShot(patienceMs, [] { QCoreApplication::exit(99); });
        // The Quit choice must end the loop with 0; a result of 99 would mean the safety timer
        // ended it instead.
        QCOMPARE(QApplication::exec(), 0);
    }
};

// Expands to the test program's main function running TestMenuBar.
TESSARIN_TEST_MAIN(TestMenuBar)
#include "test_menubar.moc"
