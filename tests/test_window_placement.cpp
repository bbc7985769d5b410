// Where the main window opens on screens whose usable area does not start at 0,0: a
// laptop screen with a top panel and a left dock (given as the screen's own geometry,
// which is all the offscreen platform can show), and a second screen on its right.
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AboutWindow.h"
#include "app/Module1.h"
#include "app/Window2.h"
#include "preferences/WindowP.h"

#include <QDir>
#include <QFile>
#include <QScreen>

using namespace testsupport;

namespace {

const QRect kLaptop(70, 27, 1296, 741);
const QRect kRight(1366, 0, 1920, 1080);
// The main window's 780 x 540 centred on the laptop's area.
const QPoint kCentre(70 + (1296 - 780) / 2, 27 + (741 - 540) / 2);

QByteArray screensConfig()
{
    const auto screen = [](const char* name, const QRect& r) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5})")
            .arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return QStringLiteral(R"({"screens": [%1, %2]})")
        .arg(screen("laptop", kLaptop), screen("right", kRight))
        .toUtf8();
}

QPoint mainPlace()
{
    return {Window1::instance().Left(), Window1::instance().Top()};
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
};

// As TESSARIN_TEST_MAIN, with the offscreen platform given the screens above.
int main(int argc, char** argv)
{
    const QString folder = testsupport::prepareEnvironment();
    const QString config = folder + QStringLiteral("/screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(screensConfig()) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    platform::Dialogs::setInstance(&testsupport::dialogs());
    TestWindowPlacement tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_window_placement.moc"
