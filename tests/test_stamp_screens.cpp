// The stamp tool as a user sees it: the Properties palette over the Graphic Viewer with a
// sample picture and its stamp, and the batch stamp window. Checks that every control of
// the palette and of the batch window is whole, apart from its neighbours and wide enough
// for its text. With TESSARIN_SCREENSHOT_DIR set it
// also writes the screen and each window as PNG files there (scripts/screenshot runs it
// that way under a real X server).
#include "mainwindow/Placement.h"
#include "support/ScreenChecks.h"
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

using namespace testsupport;
using namespace stamptest;

namespace {

// A sample of our own: an evening sky over hills, darker at the bottom-right corner.
QString writeSample()
{
    QImage picture(560, 360, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(250, 170, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 150));
    painter.drawEllipse(QPointF(400, 150), 45, 45);
    painter.setBrush(QColor(50, 90, 60));
    painter.drawEllipse(QRectF(-120, 230, 520, 260));
    painter.setBrush(QColor(30, 60, 45));
    painter.drawEllipse(QRectF(220, 260, 520, 260));
    painter.end();
    const QString folder = home() + QStringLiteral("/samples");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/evening.png");
    picture.save(path, "PNG");
    return path;
}

} // namespace

class TestStampScreens : public QObject {
    Q_OBJECT
private:
    QString shotFolder;

    void save(const QPixmap& picture, const QString& name)
    {
        if (shotFolder.isEmpty())
            return;
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(QDir(shotFolder).filePath(name + QStringLiteral(".png"))));
    }

private slots:
    void initTestCase()
    {
        shotFolder = qEnvironmentVariable("TESSARIN_SCREENSHOT_DIR");
        if (!shotFolder.isEmpty())
            QDir().mkpath(shotFolder);
        startApplicationWithTimersHeld();
        placeWindow(&Window1::instance(), 40, 100);
        openStampTool();
        Window3b& palette = Window3b::instance();
        fill(palette, {.text = QStringLiteral("Tessarin 2024"), .margin1 = "16", .margin2 = "12", .size = "30",
                       .corner = 4, .color = 2, .bold = true});
        QVERIFY(dropSample({writeSample()}));
        palette.Timer1_Action();
        QVERIFY(QTest::qWaitForWindowExposed(&palette, patienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(&Window3a::instance(), patienceMs));
    }
    void cleanupTestCase()
    {
        closeStampTool();
        stopApplication();
    }

    void thePaletteShowsItsControlsWholeAndApart()
    {
        Window3b& palette = Window3b::instance();
        QWidget* content = palette.centralWidget();
        QList<QWidget*> shown;
        for (QWidget* w : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&palette) && content->rect().intersects(w->geometry()))
                shown << w;
        QCOMPARE(shown.size(), 24);
        QStringList problems = overlapsAmong(shown);
        for (QWidget* w : shown)
            problems << problemsOf(w, w == palette.FontMenu1 ? 1 : INT_MAX);   // but "Choose one", fonts of the machine
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(palette.ValidField1->text(), QString("1"));
        QVERIFY(palette.ExportButton1->isEnabled() && palette.NormalButton1->isEnabled());

        // The font of the widest name shows shortened, within the closed menu.
        auto* fonts = static_cast<PopupMenu*>(palette.FontMenu1);
        const int chosen = fonts->currentIndex();
        int widest = 1;
        for (int i = 1; i < fonts->count(); ++i)
            if (fonts->fontMetrics().horizontalAdvance(fonts->itemText(i))
                > fonts->fontMetrics().horizontalAdvance(fonts->itemText(widest)))
                widest = i;
        fonts->setCurrentIndex(widest);
        QVERIFY(fonts->itemText(widest).startsWith(fonts->shownText().chopped(1)));
        const QStringList closed = problemsOf(fonts, 1);
        fonts->setCurrentIndex(chosen);
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u'\n')));
    }

    void theViewerShowsTheSampleWithItsStamp()
    {
        Window3a& viewer = Window3a::instance();
        QCOMPARE(QSize(viewer.Width(), viewer.Height()), QSize(560, 360));
        // White ink in the bottom-right corner, within the margins, on the dark hill (the
        // letters' edges are blended with it).
        const QImage shown = viewer.shownPicture();
        QRect ink;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) == QColor(Qt::white))
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(QRect(280, 180, 280 - 16, 180 - 12).contains(ink));
        QVERIFY(ink.right() >= 560 - 16 - 2 && ink.bottom() >= 360 - 12 - 2);
    }

    void shots()
    {
        QCoreApplication::processEvents();
        Window3b& palette = Window3b::instance();
        Window3a& viewer = Window3a::instance();
        save(windowShot(&palette), QStringLiteral("stamp-1-properties"));
        save(windowShot(&viewer), QStringLiteral("stamp-2-graphic-viewer"));
        // Both together, where they stand on the screen.
        const QRect both = palette.frameGeometry().united(viewer.frameGeometry());
        QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(),
                                                                       both.height());
        if (screen.isNull() || screen.size().isEmpty()) {
            screen = QPixmap(both.size());
            screen.fill(Qt::darkGray);
            QPainter painter(&screen);
            painter.drawPixmap(palette.geometry().topLeft() - both.topLeft(), palette.grab());
            painter.drawPixmap(viewer.geometry().topLeft() - both.topLeft(), viewer.grab());
        }
        save(screen, QStringLiteral("stamp-0-tool"));
    }

    // Ready to stamp PNG files beside their sources.
    void theBatchWindowShowsItsControlsWholeAndApart()
    {
        Window3c& batch = openBatchWindow();
        batch.SurfixFieldZ1->setText(QStringLiteral("_stamped"));
        batch.PopupMenuZ1->setCurrentIndex(3);
        batch.TimerZ1_Action();
        QCOMPARE(batch.ReadyFieldZ1->text(), QString("1"));
        QVERIFY(QTest::qWaitForWindowExposed(&batch, patienceMs));
        QStringList problems;
        int count = 0;
        for (QWidget* parent : {batch.centralWidget(), static_cast<QWidget*>(batch.GroupBox1)}) {
            QList<QWidget*> shown;
            for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(&batch) && parent->rect().intersects(w->geometry()))
                    shown << w;
            count += int(shown.size());
            problems << overlapsAmong(shown);
            for (QWidget* w : shown)
                problems << problemsOf(w);
        }
        QCOMPARE(count, 17);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCoreApplication::processEvents();
        save(windowShot(&batch), QStringLiteral("stamp-3-batch-stamp"));
        Window3c::closeWindow();
    }
};

TESSARIN_TEST_MAIN(TestStampScreens)
#include "test_stamp_screens.moc"
