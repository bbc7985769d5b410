// Where the main window opens on screens whose usable area does not start at 0,0: a
// laptop screen with a top panel and a left dock (given as the screen's own geometry,
// which is all the offscreen platform can show), and a second screen on its right.
#include "mainwindow/Placement.h"
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AboutWindow.h"
#include "app/Module1.h"
#include "app/Window2.h"
#include "preferences/WindowP.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScreen>

using namespace testsupport;

namespace {

const QRect kLaptop(70, 27, 1296, 741);
const QRect kRight(1366, 0, 1920, 1080);
// The main window's 780 x 540 centred on the laptop's area.
const QPoint kCentre(70 + (1296 - 780) / 2, 27 + (741 - 540) / 2);

QPoint mainPlace()
{
    return {Window1::instance().Left(), Window1::instance().Top()};
}

// Whether the palette's frame keeps off the viewer's frame top, title bar and menu bar.
bool viewerTopInView()
{
    const Window3a& viewer = Window3a::instance();
    const QRect frame = viewer.frameGeometry();
    const QRect top(frame.topLeft(), QPoint(frame.right(), viewer.geometry().top() + viewer.menuBar()->height() - 1));
    return !Window3b::instance().frameGeometry().intersects(top);
}

QString described(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dialogs().clear();
        QDir().mkpath(dataFolder());
    }
    void cleanup() { stopApplication(); }

    void theScreensAreAsConfigured()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kLaptop);
    }

    void firstStartCentresOnThePrimaryArea()
    {
        writeAll(preferencesFile(), "");
        startApplication();
        QCOMPARE(mainPlace(), kCentre);
        QCOMPARE(QPoint(WindowP::instance().Left(), WindowP::instance().Top()), kCentre);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), kCentre);
        QVERIFY(kLaptop.contains(QRect(kCentre, QSize(780, 540))));
    }

    void savedPlaces_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("on the laptop") << QByteArray("150\n100\n") << QPoint(150, 100);
        QTest::newRow("on the right screen") << QByteArray("1500\n300\n") << QPoint(1500, 300);
        QTest::newRow("on a screen no longer there") << QByteArray("3400\n300\n") << kCentre;
        QTest::newRow("title bar under the top panel") << QByteArray("300\n30\n") << kCentre;
    }
    void savedPlaces()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QPoint, expected);
        writeAll(preferencesFile(), lines);
        startApplication();
        QCOMPARE(mainPlace(), expected);
        WindowP& prefs = WindowP::instance();
        QCOMPARE(prefs.ExFieldA1->text(), QString::number(expected.x()));
        QCOMPARE(prefs.ExFieldA2->text(), QString::number(expected.y()));

        // The place it opened at is what the next start finds.
        QVERIFY(Window1::instance().close());
        const QList<QByteArray> saved = readAll(preferencesFile()).split('\n');
        QCOMPARE(saved.value(0), QByteArray::number(expected.x()));
        QCOMPARE(saved.value(1), QByteArray::number(expected.y()));
    }

    // Saved on a larger screen: moved in by the least that shows it whole, menus and
    // toolbar included; once shown, with the frame it really has.
    void aPlacePartlyOffTheScreenIsMovedIn()
    {
        writeAll(preferencesFile(), "600\n300\n");
        startApplication();
        Window1& main = Window1::instance();
        const QRect whole = main.geometry();
        QVERIFY(kLaptop.contains(whole));
        QCOMPARE(whole.right(), kLaptop.right());
        QCOMPARE(whole.bottom(), kLaptop.bottom());
        QCOMPARE(WindowP::instance().ExFieldA1->text(), QString::number(whole.left()));
        QCOMPARE(WindowP::instance().ExFieldA2->text(), QString::number(whole.top()));

        QVERIFY(QTest::qWaitForWindowExposed(&main, patienceMs));
        const QRect frame = main.frameGeometry();
        QVERIFY(frame != main.geometry());
        QVERIFY(kLaptop.contains(frame));
        QCOMPARE(frame.right(), kLaptop.right());
        QCOMPARE(frame.bottom(), kLaptop.bottom());
        // Where it stands now is what is saved.
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), mainPlace());
    }

    // The main window at the top of the area, its title bar just under the top panel: each
    // window that opens over it has its frame's top, title bar included, on the area, and
    // lies whole on it.
    void windowsOverTheMainWindowOpenWholeOnTheArea_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* name : {"Preferences", "About", "Get Info", "Properties", "Graphic Viewer"})
            QTest::newRow(name) << QString(name);
    }
    void windowsOverTheMainWindowOpenWholeOnTheArea()
    {
        QFETCH(QString, window);
        writeAll(preferencesFile(), "300\n51\n");
        startApplication();
        Window1& main = Window1::instance();
        QCOMPARE(mainPlace(), QPoint(300, 51));
        QVERIFY(main.Toolbar1->isVisible());
        QWidget* opened = nullptr;
        if (window == "Preferences") {
            main.PrefButton1->push();
            opened = &WindowP::instance();
        } else if (window == "About") {
            AboutWindow::showWindow();
            opened = &AboutWindow::instance();
        } else if (window == "Get Info") {
            Window2::showWindow();
            opened = &Window2::instance();
        } else {
            stamptest::openStampTool();
            opened = window == "Properties" ? static_cast<QWidget*>(&Window3b::instance()) : &Window3a::instance();
        }
        QVERIFY(opened->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(opened, patienceMs));
        const QRect frame = opened->frameGeometry();
        QVERIFY(frame != opened->geometry());
        QVERIFY2(kLaptop.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                          .arg(frame.width()).arg(frame.height())));
    }

    // The Properties palette (680 x 144, its menu bar included) and the Graphic Viewer (its
    // menu bar 19 pixels high) placed together: both title bars and the viewer's menu bar
    // stay in view wherever the area has room for that. The frames are those expected before
    // the window system draws any, or a window manager's 30-pixel title bar and 1-pixel border.
    void thePaletteLeavesTheViewersTitleBarAndMenuBarInView_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("titleBar");
        QTest::addColumn<int>("border");
        QTest::addColumn<QPoint>("paletteWanted");
        QTest::addColumn<QSize>("viewerSize");
        QTest::addColumn<QPoint>("viewerWanted");
        QTest::addColumn<QPoint>("palette");
        QTest::addColumn<QPoint>("viewer");
        const QSize empty(640, 499);
        QTest::newRow("room under the palette") << QRect(0, 0, 1920, 1080) << 24 << 0 << QPoint(100, 38) << empty
                                                << QPoint(100, 208) << QPoint(100, 38) << QPoint(100, 208);
        QTest::newRow("the viewer where it was put") << QRect(0, 0, 1920, 1080) << 24 << 0 << QPoint(100, 38)
                                                     << empty << QPoint(900, 400) << QPoint(100, 38)
                                                     << QPoint(900, 400);
        QTest::newRow("twice the scale on 1920 x 1080") << QRect(0, 0, 960, 540) << 24 << 0 << QPoint(90, -38)
                                                        << empty << QPoint(90, 194) << QPoint(90, 84)
                                                        << QPoint(90, 41);
        QTest::newRow("twice the scale, a large sample dropped")
            << QRect(0, 0, 960, 540) << 24 << 0 << QPoint(90, 84) << QSize(745, 516) << QPoint(90, 41)
            << QPoint(90, 84) << QPoint(90, 24);
        QTest::newRow("1366 x 768, main window at the top") << kLaptop << 30 << 1 << QPoint(300, -5) << empty
                                                            << QPoint(300, 227) << QPoint(300, 57)
                                                            << QPoint(300, 232);
        QTest::newRow("1366 x 768 at the top, a large sample dropped")
            << kLaptop << 30 << 1 << QPoint(300, 57) << QSize(1036, 710) << QPoint(300, 232) << QPoint(300, 106)
            << QPoint(300, 57);
        QTest::newRow("the viewer held up by the bottom edge") << QRect(0, 0, 800, 800) << 24 << 0
                                                               << QPoint(100, 138) << empty << QPoint(100, 308)
                                                               << QPoint(100, 131) << QPoint(100, 301);
        QTest::newRow("side by side where the screen is wide") << QRect(0, 0, 1920, 1080) << 24 << 0
                                                               << QPoint(100, 38) << QSize(1200, 919)
                                                               << QPoint(100, 208) << QPoint(40, 38)
                                                               << QPoint(720, 38);
    }
    void thePaletteLeavesTheViewersTitleBarAndMenuBarInView()
    {
        QFETCH(QRect, area);
        QFETCH(int, titleBar);
        QFETCH(int, border);
        QFETCH(QPoint, paletteWanted);
        QFETCH(QSize, viewerSize);
        QFETCH(QPoint, viewerWanted);
        QFETCH(QPoint, palette);
        QFETCH(QPoint, viewer);
        const QMargins frame(border, titleBar, border, border);
        const QSize paletteSize(680, 144);
        const auto [atPalette, atViewer] = paletteAndDocumentPositions(
            area, {paletteWanted, paletteSize, frame}, {viewerWanted, viewerSize, frame}, 19, Window3a::PaletteGap);
        QCOMPARE(atPalette, palette);
        QCOMPARE(atViewer, viewer);
        const QRect paletteFrame = QRect(atPalette, paletteSize).marginsAdded(frame);
        const QRect viewerFrame = QRect(atViewer, viewerSize).marginsAdded(frame);
        QVERIFY(area.contains(paletteFrame) && area.contains(viewerFrame));
        QVERIFY(!paletteFrame.intersects(viewerFrame.adjusted(0, 0, 0, titleBar + 19 - viewerFrame.height())));
        // Placed again where they stand, they stay.
        const auto again = paletteAndDocumentPositions(area, {atPalette, paletteSize, frame},
                                                       {atViewer, viewerSize, frame}, 19, Window3a::PaletteGap);
        QCOMPARE(again.first, atPalette);
        QCOMPARE(again.second, atViewer);
    }

    // A palette the user has just put somewhere stays there, and the viewer that follows it
    // stands clear of it: under it, else beside it where the area has room, else with its
    // menu bar just above it. With a window manager's frames.
    void aViewerFollowsThePaletteWhereItWasPut_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("palette");
        QTest::addColumn<QPoint>("viewer");
        QTest::addColumn<bool>("clear");   // of all of the palette, not only of its bars
        QTest::newRow("under the palette") << QRect(0, 0, 1920, 1080) << QPoint(100, 38) << QPoint(100, 213) << true;
        QTest::newRow("1366 x 680: on the right") << QRect(0, 0, 1366, 680) << QPoint(40, 200) << QPoint(722, 180)
                                                  << true;
        QTest::newRow("1366 x 680: on the left") << QRect(0, 0, 1366, 680) << QPoint(700, 200) << QPoint(58, 180)
                                                 << true;
        QTest::newRow("too narrow to stand beside it") << kLaptop << QPoint(110, 200) << QPoint(110, 151) << false;
    }
    void aViewerFollowsThePaletteWhereItWasPut()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, palette);
        QFETCH(QPoint, viewer);
        QFETCH(bool, clear);
        const QMargins frame(1, 30, 1, 1);
        const QSize paletteSize(680, 144), viewerSize(640, 499);
        const QPoint under = positionUnder(QRect(palette, paletteSize), frame, frame, Window3a::PaletteGap);
        const auto [atPalette, atViewer] = paletteAndDocumentPositions(
            area, {palette, paletteSize, frame}, {under, viewerSize, frame}, 19, Window3a::PaletteGap, true);
        QCOMPARE(atPalette, palette);
        QCOMPARE(atViewer, viewer);
        const QRect paletteFrame = QRect(atPalette, paletteSize).marginsAdded(frame);
        const QRect viewerFrame = QRect(atViewer, viewerSize).marginsAdded(frame);
        QVERIFY(area.contains(viewerFrame));
        QVERIFY(!paletteFrame.intersects(viewerFrame.adjusted(0, 0, 0, frame.top() + 19 - viewerFrame.height())));
        QCOMPARE(!paletteFrame.intersects(viewerFrame), clear);
    }

    // Wherever the main window stands on the laptop's area, after Stamp and after a sample
    // larger than the screen, the palette leaves the viewer's title bar and menu bar in view,
    // each window whole on the area, with the frames they really have.
    void theStampToolKeepsTheViewersTitleBarAndMenuBarInView_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("main window dragged to the top") << QByteArray("300\n51\n");
        QTest::newRow("main window too low for the viewer under the palette") << QByteArray("300\n200\n");
    }
    void theStampToolKeepsTheViewersTitleBarAndMenuBarInView()
    {
        QFETCH(QByteArray, lines);
        writeAll(preferencesFile(), lines);
        startApplication();
        stamptest::openStampTool();
        Window3b& palette = Window3b::instance();
        Window3a& viewer = Window3a::instance();
        QVERIFY(QTest::qWaitForWindowExposed(&palette, patienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(&viewer, patienceMs));
        for (const char* step : {"opened", "a large sample"}) {
            if (QByteArray(step) == "a large sample") {
                // Waited for by polling: an earlier case ended the application's event loop.
                dropAndRun(viewer.Canvas1, *fileDrag({stamptest::writePicture("large.png", {3000, 2000})}));
                QTRY_VERIFY_WITH_TIMEOUT(!viewer.isReading(), patienceMs);
            }
            const QString where = QStringLiteral("%1: palette %2, viewer %3")
                                      .arg(QLatin1String(step), described(palette.frameGeometry()),
                                           described(viewer.frameGeometry()));
            QVERIFY2(viewerTopInView(), qPrintable(where));
            QVERIFY2(kLaptop.contains(palette.frameGeometry()) && kLaptop.contains(viewer.frameGeometry()),
                     qPrintable(where));
        }
        QVERIFY(viewer.Width() > 640);
        stamptest::closeStampTool();
    }
};

TESSARIN_TEST_MAIN_ON_SCREENS(TestWindowPlacement, {"laptop", kLaptop}, {"right", kRight})
#include "test_window_placement.moc"
