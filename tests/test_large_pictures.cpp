// Pictures beyond the app's own decoding limits (a few hundred bytes declaring 32000 x
// 32000, a PNG 70000 pixels wide) are refused from their headers on the Format tool's
// JPEG row, naming the limit, and never decoded; Get Info shows what their headers say.
// A 24000 x 6000 panorama within the limits converts. Its own program, so that the peak
// memory it checks is this test's alone.
#include "support/Drops.h"
#include "support/PanelsSetup.h"
#include "support/PictureFiles.h"

#include "app/Window2.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/panels/Batch.h"

#include <sys/resource.h>

using namespace testsupport;
using namespace panelstest;

namespace {

QString picturePath(const QString& name)
{
    const QString path = QDir(home()).filePath("pictures/" + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

long peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Format, ready with its JPEG row, writing into a fresh folder; returns the folder.
QString formatToJpeg()
{
    static int made = 0;
    const QString out = folder(QStringLiteral("out%1").arg(++made));
    makeReady('A');
    choose("PopupMenuA1", 3);   // JPEG
    choose("PopupMenuA2", 1);
    const Tool t = tool('A');
    t.radios[2]->setChecked(true);
    t.destField->setText(out);
    *t.saveItem = out;
    t.tick();
    dialogs().clear();
    return out;
}

QString getInfoDimensions(const QString& path)
{
    Window2::showWindow();
    dropFiles(Window2::instance().Canvas1, {path});
    const QString shown = Window2::instance().TextField3->text();
    Window2::closeWindow();
    return shown;
}

} // namespace

class TestLargePictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The same limit on every machine: the bomb beyond it, the panorama within.
        platform::setPictureMemoryLimit(qint64(8) << 30);
        startPanels();
        Window1::instance().Timer1_Action();
    }
    void cleanupTestCase() { stopPanels(); }

    void formatsJpegRowRefusesThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("limit");
        // Its job could never have the memory: refused before it is queued.
        QTest::newRow("bomb") << "bomb.jpg" << jpegHeaderOnly(32000, 32000) << QSize(32000, 32000)
                              << "too large for this computer: 32000 x 32000 pixels need " << ", the most is 8192 MB";
        QTest::newRow("too wide") << "wide.png" << pngHeaderOnly(70000, 10) << QSize(70000, 10)
                                  << "too large: 70000 x 10 pixels, the most is " << "65535 a side";
    }
    void formatsJpegRowRefusesThem()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, why);
        QFETCH(QString, limit);
        QVERIFY(!platform::whyTooLarge(size).isEmpty());
        const QString path = picturePath(name);
        writeAll(path, bytes);
        QCOMPARE(platform::readPictureSize(path), size);
        const QString out = formatToJpeg();
        QVERIFY(tool('A').ready());
        QVERIFY(dropFiles(Window1::instance().CanvasA1, {path}));
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages.first().startsWith("1 file could not be written:\n\n" + name + ": " + why),
                 qPrintable(dialogs().messages.first()));
        QVERIFY2(dialogs().messages.first().endsWith(limit), qPrintable(dialogs().messages.first()));
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(QDir(out).isEmpty());
    }

    // Get Info reads the header alone, whatever size it declares.
    void getInfoShowsTheirSize()
    {
        dialogs().clear();
        const QString bomb = picturePath("bomb.jpg");
        writeAll(bomb, jpegHeaderOnly(32000, 32000));
        QCOMPARE(getInfoDimensions(bomb), QString("32000 x 32000"));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void nothingWasDecoded()
    {
        QVERIFY2(peakRssMb() < 300, qPrintable(QString("peak %1 MB").arg(peakRssMb())));
    }

    // Over the 128 megapixels Qt's readers take by default, and taken by our limits.
    void aPanoramaConverts()
    {
        const QSize size(24000, 6000);
        QVERIFY(platform::whyTooLarge(size).isEmpty());
        const QString path = picturePath("panorama.jpg");
        {
            QImage panorama(size, QImage::Format_RGB32);
            panorama.fill(QColor(40, 120, 200));
            QVERIFY(panorama.save(path, "JPEG", 80));
        }
        QCOMPARE(getInfoDimensions(path), QString("24000 x 6000"));
        const QString out = formatToJpeg();
        QVERIFY(dropFiles(Window1::instance().CanvasA1, {path}));
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
        const QStringList written = QDir(out).entryList(QDir::Files);
        QCOMPARE(written.size(), 1);
        QCOMPARE(platform::readPictureSize(QDir(out).filePath(written.first())), size);
    }
};

TESSARIN_TEST_MAIN(TestLargePictures)
#include "test_large_pictures.moc"
