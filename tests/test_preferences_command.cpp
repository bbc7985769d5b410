// The main window's Preferences command and its developer link.
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AboutWindow.h"
#include "app/AuxiliaryWindows.h"
#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "app/Toolbar1.h"
#include "app/WebLinkLabel.h"
#include "mainwindow/Placement.h"
#include "preferences/WindowP.h"

#include <QDir>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>

using namespace testsupport;

namespace {

// Reads the preferences file as UTF-8 and splits it at each newline. A trailing newline leaves a
// final empty entry, so "10\n200\n" gives {"10", "200", ""}.
QStringList fileLines()
{
    return QString::fromUtf8(readAll(preferencesFile())).split(u'\n');
}

QColor textColor(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}

// Sends a synthetic enter event at (4, 4) in local, scene and global coordinates straight to the
// widget, without the window system. It returns whether the widget's event() handled it.
bool sendEnter(QWidget* w)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    return QCoreApplication::sendEvent(w, &enter);
}

// A leave event carries no position, so a plain QEvent of type Leave is enough.
bool sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    return QCoreApplication::sendEvent(w, &leave);
}

// The same button is both the button that changed and the only button held down. The return value
// lets a test check that the label itself takes the press.
bool sendPress(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), button, button, Qt::NoModifier);
    return QCoreApplication::sendEvent(w, &press);
}

} // namespace

// Each slot runs between init and cleanup on a newly started application. The preferences file
// then holds only "10\n200\n".
class TestPreferencesCommand : public QObject {
    Q_OBJECT
private slots:
    // The recorded dialogs and the config overrides are cleared before start-up so that URLs and
    // messages from an earlier test cannot pass an assertion here. The data folder must exist
    // before the file is written, and the file before the application starts and reads it.
    void init()
    {
        dialogs().clear();
        platform::Config::clearOverrides();
        QDir().mkpath(dataFolder());
        writeAll(preferencesFile(), "10\n200\n");
        startApplication();
    }
    void cleanup()
    {
        AuxiliaryWindows::setStandInForTesting({});
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        stopApplication();
    }

    // --- the Preferences command -----------------------------------------------------------

    void thePreferencesWindowTakesTheMainWindowsPlace_data()
    {
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<QPoint>("expected");
        // With the toolbar shown, the Preferences window sits 56 pixels higher than the recorded
        // top: 200 - 56 = 144. The left stays 120.
        QTest::newRow("toolbar shown: 56 higher") << true << QPoint(120, 144);
        QTest::newRow("toolbar hidden") << false << QPoint(120, 200);
    }
    void thePreferencesWindowTakesTheMainWindowsPlace()
    {
        QFETCH(bool, toolbar);
        QFETCH(QPoint, expected);
        Window1& main = Window1::instance();
        WindowP& prefs = WindowP::instance();
        // The toolbar starts visible, so the "hidden" row really changes something.
        QVERIFY(main.Toolbar1->isVisible());
        main.Toolbar1->setVisible(toolbar);
        // The command reads the main window's place from these Module1 values, not from the
        // window's geometry.
        Module1::WindowLeft = 120;
        Module1::WindowTop = 200;
        main.PrefButton1->push();
        QVERIFY(!main.isVisible());
        QVERIFY(prefs.isVisible());
        QCOMPARE(QPoint(prefs.Left(), prefs.Top()), expected);
        // Nothing else changed on the way.
        QCOMPARE(prefs.ExFieldA1->text(), QString("10"));
        // Opening Preferences writes nothing. The file still holds exactly what init wrote.
        QCOMPARE(readAll(preferencesFile()), QByteArray("10\n200\n"));
    }

    void theMenuCommandRunsTheSameCommand()
    {
        Window1& main = Window1::instance();
        // The menu item acts only for the frontmost window, so main is made frontmost first.
        MenuBar1::instance().setFrontmostForTesting(&main);
        QVERIFY(MenuBar1::instance().choose("HelpPrefs"));
        QVERIFY(!main.isVisible());
        QVERIFY(WindowP::instance().isVisible());
    }

    void openAuxiliaryWindowsCloseFirst_data()
    {
        // Flags of About, Get Info, Graphic Viewer, Properties palette, batch stamp window.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("closed");
        // An empty flag means the window was never opened and "0" means it was closed earlier.
        // Neither of them triggers a close.
        QTest::newRow("none ever opened") << QStringList{"", "", "", "", ""} << QStringList{};
        QTest::newRow("all closed earlier") << QStringList{"0", "0", "0", "0", "0"} << QStringList{};
        QTest::newRow("About") << QStringList{"1", "", "", "", ""} << QStringList{"AboutWindow"};
        QTest::newRow("Get Info") << QStringList{"", "1", "", "", ""} << QStringList{"Window2"};
        // When the viewer and the palette are both open, only Window3a gets a call. Its close also
        // clears the palette flag, so Window3b is never reached.
        QTest::newRow("viewer closes the palette") << QStringList{"", "", "1", "1", ""} << QStringList{"Window3a"};
        // With the viewer flag "0", the palette is closed on its own.
        QTest::newRow("palette alone") << QStringList{"", "", "0", "1", ""} << QStringList{"Window3b"};
        QTest::newRow("batch stamp window") << QStringList{"", "", "", "", "1"} << QStringList{"Window3c"};
        QTest::newRow("everything, in order") << QStringList{"1", "1", "1", "1", "1"}
                                              << QStringList{"AboutWindow", "Window2", "Window3a", "Window3c"};
    }
    void openAuxiliaryWindowsCloseFirst()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, closed);
        Window1& main = Window1::instance();
        // Same order as the flag columns in the data rows.
        HiddenField* fields[] = {main.WinFieldA, main.WinField2, main.WinField3a, main.WinField3b, main.WinField3c};
        for (int i = 0; i < 5; ++i)
            fields[i]->setText(flags.at(i));
        // The stamp tool stands in the main window's place while its windows are open.
        if (flags.at(2) == "1")
            main.hide();

        // Stand-ins for the windows' own Close events.
        QStringList calls;
        // Records each window name and then mimics that window's close on its flag. Window3a also
        // clears the palette flag and shows the main window again, which the command must then
        // hide.
        AuxiliaryWindows::setStandInForTesting([&](const QString& window) {
            calls << window;
            if (window == "AboutWindow")
                main.WinFieldA->setText("0");
            else if (window == "Window2")
                main.WinField2->setText("0");
            else if (window == "Window3a") {
                if (main.WinField3b->text() == "1")
                    main.WinField3b->setText("0");
                main.WinField3a->setText("0");
                main.show();
            } else if (window == "Window3b")
                main.WinField3b->setText("0");
            else if (window == "Window3c")
                main.WinField3c->setText("0");
        });

        main.PrefButton1->push();
        QCOMPARE(calls, closed);
        // Every flag that was "1" ends as "0"; every other flag keeps its value.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(fields[i]->text(), flags.at(i) == "1" ? QString("0") : flags.at(i));
        QVERIFY(!main.isVisible());
        QVERIFY(WindowP::instance().isVisible());
    }

    void closeBringsTheMainWindowBackAndSaves()
    {
        Window1& main = Window1::instance();
        WindowP& prefs = WindowP::instance();
        // Kept on the screen once shown; placed by hand after that.
        QVERIFY(QTest::qWaitForWindowExposed(&main, patienceMs));
        // Moving the window by hand gives the place that Close must save in the first two lines of
        // the file.
        placeWindow(&main, 130, 210);
        QCoreApplication::processEvents();
        main.PrefButton1->push();
        prefs.CheckBoxA3->setChecked(true);
        prefs.CloseButton1->push();
        QVERIFY(main.isVisible());
        QVERIFY(!prefs.isVisible());
        QCOMPARE(fileLines().mid(0, 8), (QStringList{"130", "210", "", prefs.DefaultFieldA1->text(), "", "", "1", ""}));
    }

    // --- the developer link ---------------------------------------------------------------

    void theDeveloperLinkFollowsThePointer()
    {
        QLabel* label = Window1::instance().StaticText1;
        // of() finds the link helper attached to StaticText1. At rest the link is white and not
        // underlined.
        QVERIFY(WebLinkLabel::of(label));
        QCOMPARE(textColor(label), QColor(255, 255, 255));
        QVERIFY(!label->font().underline());

        // Hovering underlines the link, turns it grey (200, 200, 200) and shows a pointing hand.
        // Leaving restores all three.
        sendEnter(label);
        QVERIFY(label->font().underline());
        QCOMPARE(textColor(label), QColor(200, 200, 200));
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

        sendLeave(label);
        QVERIFY(!label->font().underline());
        QCOMPARE(textColor(label), QColor(255, 255, 255));
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        // Hovering alone opens nothing.
        QVERIFY(dialogs().urls.isEmpty());
    }

    void pressingTheDeveloperLinkOpensTheMakersPage()
    {
        // The link's address is read from the "web/maker" config key, overridden here.
        platform::Config::setOverride("web/maker", "https://maker.test/home");
        QLabel* label = Window1::instance().StaticText1;
        QVERIFY(sendPress(label));   // the label takes the press
        QCOMPARE(dialogs().urls, QList<QUrl>{QUrl("https://maker.test/home")});
        // A right click is no press on the link.
        sendPress(label, Qt::RightButton);
        QCOMPARE(dialogs().urls.size(), 1);
        // The handlers themselves do the same.
        Window1::instance().StaticText1_MouseDown();
        // Calling the MouseDown handler directly records a second URL, and the enter and exit
        // handlers change the colour just as the events do.
        QCOMPARE(dialogs().urls.size(), 2);
        Window1::instance().StaticText1_MouseEnter();
        QCOMPARE(textColor(label), QColor(200, 200, 200));
        Window1::instance().StaticText1_MouseExit();
        QCOMPARE(textColor(label), QColor(255, 255, 255));
    }

    // Where no browser answers, the main window's developer link and About's link say so.
    void theDevelopersLinksSayWhenNothingOpensThem_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("answered");
        QTest::newRow("main window") << "main" << true;
        QTest::newRow("main window, no browser") << "main" << false;
        QTest::newRow("About") << "About" << true;
        QTest::newRow("About, no browser") << "About" << false;
    }
    // The URL is requested in both rows. Only when dialogs().answers is false does a message
    // naming the address appear.
    void theDevelopersLinksSayWhenNothingOpensThem()
    {
        QFETCH(QString, window);
        QFETCH(bool, answered);
        platform::Config::setOverride("web/maker", "https://maker.test/home");
        dialogs().answers = answered;
        // About's StaticText3 carries the same kind of link as the main window's StaticText1.
        QLabel* label = window == "main" ? Window1::instance().StaticText1 : AboutWindow::instance().StaticText3;
        QVERIFY(sendPress(label));
        QCOMPARE(dialogs().urls, QList<QUrl>{QUrl("https://maker.test/home")});
        QCOMPARE(dialogs().messages,
                 answered ? QStringList()
                          : QStringList{"The developer's website (https://maker.test/home) could not be opened."});
    }

    void aWebLinkLabelServesOtherWindowsToo()
    {
        QLabel label("Somewhere");
        // Arguments: the label, the colour at rest, the hover colour, a function that gives the
        // URL, and a name.
        auto* link = new WebLinkLabel(&label, QColor(0, 0, 0), QColor(0, 0, 255),
                                      [] { return QStringLiteral("https://other.test/"); },
                                      QStringLiteral("Somewhere"));
        // of() returns exactly the helper that was built on this label.
        QCOMPARE(WebLinkLabel::of(&label), link);
        sendEnter(&label);
        QCOMPARE(textColor(&label), QColor(0, 0, 255));
        QVERIFY(label.font().underline());
        sendLeave(&label);
        QCOMPARE(textColor(&label), QColor(0, 0, 0));
        QVERIFY(!label.font().underline());
        // The press opens the URL given by the lambda, not the "web/maker" address.
        QVERIFY(sendPress(&label));
        QCOMPARE(dialogs().urls, QList<QUrl>{QUrl("https://other.test/")});
    }
};

TESSARIN_TEST_MAIN(TestPreferencesCommand)
#include "test_preferences_command.moc"
