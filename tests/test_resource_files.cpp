/*
 * Checks the shipped picture and sound files in platform::Paths::resourceFolder() against fixed
 * expectations. Each picture must have its stated size. Masked pictures need a "_mask.jpg" of the
 * same size with both near-black and near-white pixels and a clear corner. The lamps carry their
 * own mask, and each crop preview must keep its own quarter bright. Each position icon's dark bar
 * must sit in its corner, two backdrops must stay calm in their control bands, and the bell must
 * be a short 16-bit mono PCM WAVE. The helpers build resource paths, turn mask gray into alpha,
 * and average gray over one quarter for the crop checks.
 */
#include "support/TestMain.h"
#include "platform/Paths.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <algorithm>

namespace {

// Joins the name to the resource folder with a '/'; it does not check that the file exists, so
// callers test QFile::exists or isNull themselves.
QString resource(const QString& name)
{
    return platform::Paths::resourceFolder() + QLatin1Char('/') + name;
}

// The app's mask rule: black is opaque, white is transparent.
int alphaOf(QRgb maskPixel)
{
    // Worked numbers: a mask gray of 0 gives alpha 255 (opaque), 255 gives 0, and 235 gives 20,
    // the largest alpha the corner checks accept.
    return 255 - qGray(maskPixel);
}

// Averages qGray over the inclusive rectangle; the area must be non-empty, since its width times
// height is the divisor.
double meanGray(const QImage& img, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(img.pixel(x, y));
    return sum / (area.width() * area.height());
}

// Corners are numbered 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, matching
// kCropNames. For 120x90, corner 3, inset 5: w=60, h=45, x=60, y=45, shrunk to 50x35 at (65,50).
// On an odd size the right or bottom half starts at size minus half, so it reaches the edge.
QRect quadrant(const QSize& size, int corner, int inset)
{
    const int w = size.width() / 2, h = size.height() / 2;
    const int x = (corner == 1 || corner == 3) ? size.width() - w : 0;
    const int y = (corner >= 2) ? size.height() - h : 0;
    return QRect(x, y, w, h).adjusted(inset, inset, -inset, -inset);
}

// The index of each name is the corner number handed to quadrant, so the order must stay top-left,
// top-right, bottom-left, bottom-right.
const char* const kCropNames[] = {"CropTL.jpg", "CropTR.jpg", "CropBL.jpg", "CropBR.jpg"};

} // namespace

class TestResourceFiles : public QObject {
    Q_OBJECT
private slots:
    void picturesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("masked");
        // One row per picture; rows marked masked also require a companion mask file, while the
        // lamps and the crop and position pictures take none.
        const struct { const char* name; int w, h; bool masked; } rows[] = {
            {"Background0.png", 780, 540, false}, {"Background1.png", 780, 540, false},
            {"Background3a.png", 640, 480, false}, {"prefs.png", 32, 32, true},
            {"ToolHome.png", 32, 32, true},       {"ToolInfo.png", 32, 32, true},
            {"Stamp.png", 32, 32, true},          {"Icon_128.png", 128, 128, true},
            {"Drop1.png", 144, 144, true},        {"Drop2.png", 144, 144, true},
            {"NotOkay.png", 22, 22, true},        {"LGreen.tif", 22, 22, false},
            {"LRed.tif", 22, 22, false},          {"CropTL.jpg", 120, 90, false},
            {"CropTR.jpg", 120, 90, false},       {"CropBL.jpg", 120, 90, false},
            {"CropBR.jpg", 120, 90, false},       {"Position1.png", 40, 22, false},
            {"Position2.png", 40, 22, false},     {"Position3.png", 40, 22, false},
            {"Position4.png", 40, 22, false},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << QSize(r.w, r.h) << r.masked;
    }
    void picturesHaveTheirSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, masked);
        // Existence is checked first, so a missing file fails with its full path rather than as a
        // null image.
        QVERIFY2(QFile::exists(resource(name)), qPrintable(resource(name)));
        const QImage picture(resource(name));
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
        if (!masked)
            return;
        // Drops the extension at the last dot: "Drop1.png" becomes "Drop1_mask.jpg".
        const QString maskName = name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("_mask.jpg");
        const QImage mask(resource(maskName));
        QVERIFY2(!mask.isNull(), qPrintable(maskName));
        QCOMPARE(mask.size(), size);
        // A real mask has both an opaque drawing and a transparent surround.
        int darkest = 255, lightest = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                darkest = std::min(darkest, qGray(mask.pixel(x, y)));
                lightest = std::max(lightest, qGray(mask.pixel(x, y)));
            }
        // The limits of 20 and 235 rather than 0 and 255 leave room for JPEG's lossy coding around
        // pure black and white.
        QVERIFY2(darkest <= 20, qPrintable(maskName));
        QVERIFY2(lightest >= 235, qPrintable(maskName));
        // The corner of every masked picture is see-through.
        QVERIFY2(alphaOf(mask.pixel(0, 0)) <= 20, qPrintable(maskName));
    }

    void lampsAreMaskedByThemselves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("green");
        QTest::newRow("LGreen") << QStringLiteral("LGreen.tif") << true;
        QTest::newRow("LRed") << QStringLiteral("LRed.tif") << false;
    }
    void lampsAreMaskedByThemselves()
    {
        QFETCH(QString, name);
        QFETCH(bool, green);
        const QImage lamp(resource(name));
        QVERIFY(!lamp.isNull());
        // The same last index serves both axes, which relies on the lamps being square, as the
        // size test requires (22x22).
        const int last = lamp.width() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QVERIFY2(alphaOf(lamp.pixel(corner)) <= 10, qPrintable(name));
        const QPoint centre(lamp.width() / 2, lamp.height() / 2);
        // Alpha at least 110 means gray of at most 145: the centre must be dark enough to stay
        // mostly drawn. Its colour must then lead the other two channels by more than 40.
        QVERIFY2(alphaOf(lamp.pixel(centre)) >= 110, qPrintable(name));
        const QRgb c = lamp.pixel(centre);
        if (green)
            QVERIFY(qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40);
        else
            QVERIFY(qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40);
    }

    void cropPreviewKeepsItsCorner_data()
    {
        QTest::addColumn<int>("corner");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(kCropNames[i]) << i;
    }
    void cropPreviewKeepsItsCorner()
    {
        QFETCH(int, corner);
        // The kept quarter is brighter in its own preview than in the three others,
        // where the same part of the scene is dimmed.
        const QImage own(resource(QString::fromLatin1(kCropNames[corner])));
        QVERIFY(!own.isNull());
        // The 5-pixel inset keeps the sample off the borders between quarters. For 120x90, corner
        // 0 samples x 5..54 and y 5..39.
        const QRect area = quadrant(own.size(), corner, 5);
        const double kept = meanGray(own, area);
        for (int other = 0; other < 4; ++other) {
            if (other == corner)
                continue;
            const QImage dimmed(resource(QString::fromLatin1(kCropNames[other])));
            QVERIFY(!dimmed.isNull());
            // The same area must be more than 30 gray levels brighter in its own preview than in
            // each of the other three.
            QVERIFY2(kept > meanGray(dimmed, area) + 30, kCropNames[other]);
        }
    }

    void positionBarSitsInItsCorner_data()
    {
        QTest::addColumn<int>("number");
        for (int i = 1; i <= 4; ++i)
            QTest::newRow(qPrintable(QStringLiteral("Position%1").arg(i))) << i;
    }
    void positionBarSitsInItsCorner()
    {
        QFETCH(int, number);
        // Icons 1 to 4 must hold their bar top-left, top-right, bottom-left and bottom-right, as
        // the final two comparisons require.
        const QImage icon(resource(QStringLiteral("Position%1.png").arg(number)));
        QVERIFY(!icon.isNull());
        // The bold bar is the darkest part of the icon: find where its pixels lie.
        double sx = 0, sy = 0;
        int n = 0;
        // Skips the one-pixel border and counts only pixels that are mostly opaque (alpha above
        // 200) and dark (gray below 80).
        for (int y = 1; y < icon.height() - 1; ++y)
            for (int x = 1; x < icon.width() - 1; ++x)
                if (qAlpha(icon.pixel(x, y)) > 200 && qGray(icon.pixel(x, y)) < 80) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // At least 20 bar pixels are required so stray dark pixels cannot place the centroid; this
        // also keeps n from being zero in the divisions below.
        QVERIFY(n >= 20);
        // Compares the centroid with the middle: for a 40x22 icon the bar counts as right when its
        // mean x exceeds 20.
        const bool right = sx / n > icon.width() / 2.0;
        const bool bottom = sy / n > icon.height() / 2.0;
        QCOMPARE(right, number == 2 || number == 4);
        QCOMPARE(bottom, number == 3 || number == 4);
    }

    void backdropsStayCalmWhereControlsSit()
    {
        // The toolbar over the welcome backdrop and the white labels along the bottom of
        // the tools backdrop need plain, dark ground.
        const QImage welcome(resource(QStringLiteral("Background0.png")));
        QVERIFY(!welcome.isNull());
        int lo = 255, hi = 0;
        // The top 60 rows of the welcome backdrop must have gray at most 90 and spread by no more
        // than 30 levels.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < welcome.width(); ++x) {
                lo = std::min(lo, qGray(welcome.pixel(x, y)));
                hi = std::max(hi, qGray(welcome.pixel(x, y)));
            }
        QVERIFY(hi <= 90);
        QVERIFY(hi - lo <= 30);

        const QImage tools(resource(QStringLiteral("Background1.png")));
        QVERIFY(!tools.isNull());
        // Rows 505 to 535 of the 540-high tools backdrop must each be no brighter than gray 70.
        for (int y = 505; y < 536; ++y)
            for (int x = 0; x < tools.width(); ++x)
                QVERIFY(qGray(tools.pixel(x, y)) <= 70);
    }

    void bellIsAShortPcmWave()
    {
        QFile file(resource(QStringLiteral("KeenBell13.wav")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // More than 44 bytes, the size of a minimal RIFF/WAVE header with one fmt and one data
        // chunk, must be present before any fixed offset is read.
        QVERIFY(bytes.size() > 44);
        const char* d = bytes.constData();
        auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(d + at); };
        auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(d + at); };
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The RIFF size field counts everything after its own first 8 bytes.
        QCOMPARE(qsizetype(u32(4)), bytes.size() - 8);
        QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));

        // Walk the chunks: "fmt " first, then "data".
        qsizetype at = 12;
        quint16 format = 0, channels = 0, bits = 0, blockAlign = 0;
        quint32 rate = 0, byteRate = 0;
        qsizetype dataAt = -1;
        quint32 dataSize = 0;
        // Each chunk is a 4-byte id, a 4-byte little-endian size and a body padded to even length,
        // hence size & 1. A 17-byte chunk at 12 puts the next one at 12+8+17+1=38.
        while (at + 8 <= bytes.size()) {
            const QByteArray id = bytes.mid(at, 4);
            const quint32 size = u32(at + 4);
            // Each chunk must fit inside the file before any of its fields are read.
            QVERIFY(at + 8 + qsizetype(size) <= bytes.size());
            if (id == "fmt ") {
                // Fields sit at fixed offsets from the chunk start: format 8, channels 10, rate
                // 12, byte rate 16, block align 20, bits 22.
                QVERIFY(size >= 16);
                format = u16(at + 8);
                channels = u16(at + 10);
                rate = u32(at + 12);
                byteRate = u32(at + 16);
                blockAlign = u16(at + 20);
                bits = u16(at + 22);
            } else if (id == "data") {
                dataAt = at + 8;
                dataSize = size;
            }
            at += 8 + size + (size & 1);
        }
        // Format 1 is integer PCM. One channel of 16 bits at 44100 Hz gives a block align of 2 and
        // 44100*2=88200 bytes per second.
        QCOMPARE(format, quint16(1));
        QCOMPARE(channels, quint16(1));
        QCOMPARE(rate, quint32(44100));
        QCOMPARE(bits, quint16(16));
        QCOMPARE(blockAlign, quint16(2));
        QCOMPARE(byteRate, quint32(88200));
        QVERIFY(dataAt > 0);
        QCOMPARE(dataSize % 2, quint32(0));
        // Length in seconds is data bytes over the byte rate: 88200 data bytes make 1.0 s, within
        // the 0.5 to 3.0 s range.
        const double seconds = double(dataSize) / byteRate;
        QVERIFY2(seconds >= 0.5 && seconds <= 3.0, qPrintable(QString::number(seconds)));

        // Audible, never clipped, and soft at both ends.
        int peak = 0;
        const int count = int(dataSize / 2);
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(d + dataAt + 2 * i))));
        QVERIFY(peak >= 8000);
        QVERIFY(peak < 32767);
        // The first and last samples must stay under 100 in magnitude, so the sound starts and
        // ends quietly.
        QVERIFY(std::abs(int(qFromLittleEndian<qint16>(d + dataAt))) < 100);
        QVERIFY(std::abs(int(qFromLittleEndian<qint16>(d + dataAt + 2 * (count - 1)))) < 100);
    }
};

TESSARIN_TEST_MAIN(TestResourceFiles)
#include "test_resource_files.moc"
