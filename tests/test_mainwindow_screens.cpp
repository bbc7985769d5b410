// Walks every tab of the main window as a user would see it and checks that each control
// in view is whole, apart from its neighbours and wide enough for its text. With
// TESSARIN_SCREENSHOT_DIR set it also writes one PNG per tab there (scripts/screenshot
// runs it that way under a real X server).
#include "support/ScreenChecks.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/Toolbar1.h"
#include "mainwindow/Placement.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

using namespace testsupport;

class TestMainWindowScreens : public QObject {
    Q_OBJECT
private:
    Window1* main = nullptr;
    QString shotFolder;

    // Every control of the layout table that stands in view now, the window's own
    // bottom-edge controls included.
    QList<QWidget*> controlsInView() const
    {
        QList<QWidget*> shown;
        for (const LayoutRow& row : Window1::layoutTable()) {
            const QString key = row.index >= 0 ? elementKey(row.name, row.index) : QString(row.name);
            auto* w = qobject_cast<QWidget*>(main->control(key));
            if (w && main->content()->isAncestorOf(w) && w->isVisibleTo(main)
                && main->content()->rect().intersects(
                                                 QRect(w->mapTo(main->content(), QPoint()), w->size())))
                shown << w;
        }
        return shown;
    }

    // One tick of each of the window's timers, as its first half second of running gives;
    // they are held otherwise, so nothing in view changes while the test looks.
    void tickEveryTimer()
    {
        for (const LayoutRow& row : Window1::layoutTable())
            if (row.kind == ControlKind::Timer)
                QVERIFY(QMetaObject::invokeMethod(main->control(QString::fromLatin1(row.name)), "timeout"));
    }

    void shoot(const QString& name)
    {
        QCoreApplication::processEvents();
        if (shotFolder.isEmpty())
            return;
        QVERIFY(windowShot(main).save(QDir(shotFolder).filePath(name + QStringLiteral(".png"))));
    }

private slots:
    void initTestCase()
    {
        shotFolder = qEnvironmentVariable("TESSARIN_SCREENSHOT_DIR");
        if (!shotFolder.isEmpty())
            QDir().mkpath(shotFolder);
        startApplicationWithTimersHeld();
        main = &Window1::instance();
        placeWindow(main, 40, 40);
        QVERIFY(QTest::qWaitForWindowExposed(main, patienceMs));
    }
    void cleanupTestCase() { stopApplication(); }

    void theWelcomeScreenShowsBackdropAndToolbar()
    {
        QVERIFY(main->Toolbar1->isVisible());
        QCOMPARE(main->Toolbar1->y(), main->menuWidget() ? main->menuWidget()->height() : 0);
        QCOMPARE(main->Toolbar1->width(), main->width());
        QCOMPARE(main->content()->size(), QSize(780, 540));
        QCOMPARE(controlsInView().size(), 2);   // the developer link and the (empty) status line
        shoot(QStringLiteral("0-welcome"));
    }

    void everyTabShowsItsControlsWholeAndApart_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tab");
        const char* first[] = {"Format", "Resize", "Flip-Rotate", "Mask", "Sqr512", "Icon128", "Icon512"};
        const char* second[] = {"FavIcon", "xTiff", "Crop"};
        for (int t = 0; t < 7; ++t)
            QTest::newRow(first[t]) << 1 << t;
        for (int t = 0; t < 3; ++t)
            QTest::newRow(second[t]) << 2 << t;
    }
    void everyTabShowsItsControlsWholeAndApart()
    {
        QFETCH(int, page);
        QFETCH(int, tab);
        if (main->WinField1->text().isEmpty())
            main->Toolbar1->ToolItemHome->trigger();
        if (page == 2 && main->NextButton1->isEnabled())
            main->NextButton1->click();
        if (page == 1 && main->PreviousButton1->isEnabled())
            main->PreviousButton1->click();
        QTabWidget* pages = page == 1 ? main->TabPanel1 : main->TabPanel2;
        pages->setCurrentIndex(tab);
        tickEveryTimer();

        const QList<QWidget*> shown = controlsInView();
        if (qEnvironmentVariableIsSet("W1DEBUG"))
            for (QWidget* w : shown)
                qDebug() << w->objectName() << w->mapTo(main->content(), QPoint()) << w->size()
                         << w->parentWidget()->objectName() << w->parentWidget()->rect()
                         << w->parentWidget()->mapTo(main->content(), QPoint());
        QStringList problems = overlapsAmong(shown);
        for (QWidget* w : shown)
            problems << problemsOf(w);
        // All tabs of the page fit on its tab bar.
        QTabBar* bar = pages->tabBar();
        if (bar->sizeHint().width() > pages->width())
            problems << QStringLiteral("the tabs of %1 do not fit").arg(pages->objectName());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        // The status line names the tool in view and fits.
        QVERIFY(!main->StaticText2->text().isEmpty());
        QVERIFY(shown.contains(main->StaticText2));
        const QString tabText = pages->tabText(tab);
        QVERIFY(main->StaticText2->text().startsWith(tabText + u':'));
        shoot(QStringLiteral("%1-%2-%3").arg(page).arg(tab + 1).arg(QString(tabText).replace(u'/', u'-')));
    }
};

TESSARIN_TEST_MAIN(TestMainWindowScreens)
#include "test_mainwindow_screens.moc"
