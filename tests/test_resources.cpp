/*
 * Tests Resources' loading and caching against a throwaway folder under the test home. Before each
 * test, init empties that folder, points platform::Paths at it and resets Resources, and cleanup
 * restores the default folder. The helpers write small 8x4 pictures, dark red on the left and
 * white on the right, and JPEG masks, black on the left and white on the right. Alpha can
 * therefore be read at x 0 and x 7. Resources::readsOf counts file reads, which shows which
 * results are cached and which are looked for again.
 */
#include "support/TestMain.h"

#include "app/Resources.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>

namespace {
QString folder()
{
    return testsupport::home() + "/res";
}

// A picture whose left half is dark red and right half light yellow.
void writePicture(const QString& name, int w = 8, int h = 4)
{
    // With the defaults, columns 0..3 get qRgb(128,0,0) and columns 4..7 white.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(128, 0, 0) : qRgb(255, 255, 255));
    // QVERIFY inside a void helper only returns from the helper on failure; the calling test still
    // runs on and fails at its own later checks.
    QVERIFY(img.save(QDir(folder()).filePath(name)));
}

// Black (keep) on the left, white (clear) on the right.
void writeMask(const QString& name, int w = 8, int h = 4)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    // JPEG is forced whatever the extension, and quality 100 keeps the halves close to pure black
    // and white for the alpha thresholds.
    QImageWriter writer(QDir(folder()).filePath(name), "jpeg");
    writer.setQuality(100);
    QVERIFY(writer.write(img));
}
} // namespace

class TestResources : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Removing and remaking the folder and then resetting Resources means no picture written
        // or cached by an earlier test can be seen.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        platform::Paths::setResourceFolder(folder());
        Resources::resetForTesting();
    }
    void cleanup()
    {
        // An empty folder sends Resources back to the shipped files, as theShippedResourcesAllLoad
        // relies on.
        platform::Paths::setResourceFolder({});
        Resources::resetForTesting();
    }

    void aMaskedPictureLoadsOnceWithItsMask()
    {
        writePicture("Drop1.png");
        writeMask("Drop1_mask.jpg");
        const QImage* drop = Resources::Drop1();
        QVERIFY(drop);
        // The first call reads the picture and its mask once each. The mask's black left half
        // makes pixel (0,0) opaque and its white right half clears (7,0), while the colour (red
        // 128) comes from the picture.
        QCOMPARE(Resources::readsOf("Drop1.png"), 1);
        QCOMPARE(Resources::readsOf("Drop1_mask.jpg"), 1);
        QVERIFY(qAlpha(drop->pixel(0, 0)) > 245);
        QVERIFY(qAlpha(drop->pixel(7, 0)) < 10);
        QCOMPARE(qRed(drop->pixel(0, 0)), 128);

        // With the picture gone from disk, the same pointer still comes back and no read is added,
        // so the result is held after the first load.
        QFile::remove(folder() + "/Drop1.png");
        QCOMPARE(Resources::Drop1(), drop);
        QCOMPARE(Resources::readsOf("Drop1.png"), 1);
        QCOMPARE(Resources::readsOf("Drop1_mask.jpg"), 1);
    }

    // LGreen has no mask file, so its own gray gives alpha. The dark red has qGray (128*11)/32 =
    // 44 and alpha about 211, above 150, while white gives about 0.
    void aLightMasksItself()
    {
        writePicture("LGreen.tif");
        const QImage* light = Resources::LGreen();
        QVERIFY(light);
        QCOMPARE(Resources::readsOf("LGreen.tif"), 1);
        QVERIFY(qAlpha(light->pixel(7, 0)) < 5);        // white: cleared
        QVERIFY(qAlpha(light->pixel(0, 0)) > 150);      // dark red: mostly kept
        QCOMPARE(Resources::LGreen(), light);
        QCOMPARE(Resources::readsOf("LGreen.tif"), 1);
    }

    // A failed lookup is not cached: two misses count two reads. Once the files exist, the third
    // read succeeds and the fourth call is served from the cache, leaving the count at 3.
    void aMissingPictureIsLookedForAgain()
    {
        QVERIFY(!Resources::NotOkay());
        QVERIFY(!Resources::NotOkay());
        QCOMPARE(Resources::readsOf("NotOkay.png"), 2);
        writePicture("NotOkay.png");
        writeMask("NotOkay_mask.jpg");
        const QImage* mark = Resources::NotOkay();
        QVERIFY(mark);
        // Pixel (7,3) lies in the mask's white right half, so it must be cleared.
        QVERIFY(qAlpha(mark->pixel(7, 3)) < 10);
        QCOMPARE(Resources::NotOkay(), mark);
        QCOMPARE(Resources::readsOf("NotOkay.png"), 3);
    }

    // prefs is a masked picture, but with no mask file present it loads with full alpha
    // everywhere.
    void aPictureWithoutItsMaskFileStaysOpaque()
    {
        writePicture("prefs.png");
        const QImage* icon = Resources::prefs();
        QVERIFY(icon);
        QCOMPARE(qAlpha(icon->pixel(7, 0)), 255);
    }

    // These pictures take no mask, so even a matching "_mask.jpg" beside them is never read.
    void picturesWithoutMaskTakeNone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Background0") << "Background0.png";
        QTest::newRow("CropTL") << "CropTL.jpg";
        QTest::newRow("Position1") << "Position1.png";
    }
    void picturesWithoutMaskTakeNone()
    {
        QFETCH(QString, file);
        writePicture(file);
        // The regular expression swaps the trailing extension: "CropTL.jpg" becomes
        // "CropTL_mask.jpg".
        writeMask(QString(file).replace(QRegularExpression("\\.\\w+$"), "_mask.jpg"));
        const QImage* picture = file.startsWith("Background0") ? Resources::Background0()
                              : file.startsWith("CropTL")      ? Resources::CropTL()
                                                               : Resources::Position1();
        QVERIFY(picture);
        QCOMPARE(qAlpha(picture->pixel(7, 0)), 255);
        QCOMPARE(Resources::readsOf(QString(file).replace(QRegularExpression("\\.\\w+$"), "_mask.jpg")), 0);
    }

    // Unlike pictures, a missing sound is looked for only once. It stays null after the shipped
    // file is copied in, and its reads stay at 1.
    void theSoundIsLookedForOnce()
    {
        QVERIFY(!Resources::KeenBell13());
        QFile::copy(QCoreApplication::applicationDirPath() + "/../Resources/KeenBell13.wav",
                    folder() + "/KeenBell13.wav");
        QVERIFY(QFile::exists(folder() + "/KeenBell13.wav"));
        QVERIFY(!Resources::KeenBell13());
        QCOMPARE(Resources::readsOf("KeenBell13.wav"), 1);
    }

    void noResourceFolderGivesNothing()
    {
        // A folder that does not exist yields null for a picture and for the sound alike.
        platform::Paths::setResourceFolder(folder() + "/missing");
        QVERIFY(!Resources::Drop2());
        QVERIFY(!Resources::KeenBell13());
    }

    void theShippedResourcesAllLoad()
    {
        // Uses the shipped folder. Drop1 there is 144x144 with a fully clear corner, and playing
        // the bell records its path in dialogs().sounds.
        platform::Paths::setResourceFolder({});
        using Accessor = const QImage* (*)();
        const Accessor all[] = {
            Resources::Background0, Resources::Background1, Resources::Background3a, Resources::prefs,
            Resources::ToolHome, Resources::ToolInfo, Resources::Stamp, Resources::Icon_128,
            Resources::Drop1, Resources::Drop2, Resources::NotOkay, Resources::LGreen, Resources::LRed,
            Resources::CropTL, Resources::CropTR, Resources::CropBL, Resources::CropBR,
            Resources::Position1, Resources::Position2, Resources::Position3, Resources::Position4};
        for (Accessor picture : all)
            QVERIFY(picture() && !picture()->isNull());
        QCOMPARE(Resources::Drop1()->size(), QSize(144, 144));
        QCOMPARE(qAlpha(Resources::Drop1()->pixel(0, 0)), 0);
        const auto bell = Resources::KeenBell13();
        QVERIFY(bell);
        bell->play();
        QCOMPARE(testsupport::dialogs().sounds, QStringList{bell->path()});
    }
};

TESSARIN_TEST_MAIN(TestResources)
#include "test_resources.moc"
