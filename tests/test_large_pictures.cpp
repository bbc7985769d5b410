// A picture whose header asks for more pixels than the app decodes (a few hundred bytes
// declaring 32000 x 32000) is refused from its header on the Format tool's JPEG row and
// on Get Info: reported by name, never decoded. Its own program, so that the peak memory
// it checks is this test's alone.
#include "support/Drops.h"
#include "support/PanelsSetup.h"

#include "app/Window2.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/panels/Batch.h"

#include <QBuffer>

#include <sys/resource.h>

using namespace testsupport;
using namespace panelstest;

namespace {

// A small JPEG whose frame header is made to say 32000 x 32000, cut after its headers.
QString bomb()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    small.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    const qsizetype scan = bytes.indexOf("\xff\xda");
    if (frame < 0 || scan < 0)
        qFatal("no frame header");
    bytes[frame + 5] = char(0x7d);   // height 32000
    bytes[frame + 6] = char(0x00);
    bytes[frame + 7] = char(0x7d);   // width 32000
    bytes[frame + 8] = char(0x00);
    bytes.truncate(scan + 20);
    const QString path = QDir(home()).filePath("pictures/bomb.jpg");
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeAll(path, bytes);
    return path;
}

long peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestLargePictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        startPanels();
        Window1::instance().Timer1_Action();
    }
    void cleanupTestCase() { stopPanels(); }

    void formatsJpegRowRefusesIt()
    {
        const QString path = bomb();
        QCOMPARE(platform::readPictureSize(path), QSize(32000, 32000));
        const QString out = folder("out");
        makeReady('A');
        choose("PopupMenuA1", 3);   // JPEG
        choose("PopupMenuA2", 1);
        const Tool t = tool('A');
        t.radios[2]->setChecked(true);
        t.destField->setText(out);
        *t.saveItem = out;
        t.tick();
        QVERIFY(t.ready());
        dialogs().clear();
        QVERIFY(dropFiles(Window1::instance().CanvasA1, {path}));
        QCOMPARE(dialogs().messages, QStringList{"1 file could not be written:\n\nbomb.jpg: too large to open"});
        QVERIFY(dialogs().sounds.isEmpty());
        QVERIFY(QDir(out).isEmpty());
    }

    void getInfoRefusesIt()
    {
        dialogs().clear();
        Window2::showWindow();
        QVERIFY(dropFiles(Window2::instance().Canvas1, {bomb()}));
        QCOMPARE(dialogs().messages, QStringList{"'bomb.jpg' is too large to open."});
        QVERIFY(Window2::instance().TextField3->text().isEmpty());
        Window2::closeWindow();
    }

    void nothingWasDecoded()
    {
        QVERIFY2(peakRssMb() < 300, qPrintable(QString("peak %1 MB").arg(peakRssMb())));
    }
};

TESSARIN_TEST_MAIN(TestLargePictures)
#include "test_large_pictures.moc"
