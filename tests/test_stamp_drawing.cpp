// The stamp drawing that the Graphic Viewer's preview and the batch export share: the
// corner and margins, sizes in pixels of the picture, styles, colours, and pictures of
// every kind.
#include "support/StampSetup.h"
#include "support/TestMain.h"

#include "stamp/StampColors.h"
#include "stamp/StampDrawing.h"

#include <lcms2.h>

#include <QColorSpace>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <utility>
#include <vector>

using namespace stamptest;
using testsupport::patienceMs;

namespace {

// Builds settings with a fixed font, size 24 and black ink, so that each test varies only the
// corner, the margins and the text, plus any fields it sets afterwards. The tests use corner 1 to
// 4 as top-left, top-right, bottom-left and bottom-right.
Stamp::Settings stamp(int corner, int marginX, int marginY, const QString& text = QStringLiteral("HIMH"))
{
    Stamp::Settings s;
    s.text = text;
    s.font = QStringLiteral("DejaVu Sans");
    s.size = 24;
    s.corner = corner;
    s.marginX = marginX;
    s.marginY = marginY;
    s.color = QColor(Qt::black);
    return s;
}

// By default this is a 400 by 300 white RGB32 picture. The expected coordinates in the tests, such
// as 400 - marginX - 1, are derived from these defaults.
QImage white(int width = 400, int height = 300, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, format);
    picture.fill(Qt::white);
    return picture;
}

// Takes the picture by value, so the caller's unstamped image stays available for comparison, as
// the tests that expect nothing drawn need.
QImage drawn(QImage picture, const Stamp::Settings& s)
{
    Stamp::draw(picture, s);
    return picture;
}

// A colour of a picture in `space` as a colour-managed viewer shows it, through lcms.
QColor shownInSrgb(const QColor& colour, const QColorSpace& space)
{
    const QByteArray icc = space.iccProfile();
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // The transform is built only when the picture's profile opened. Every handle opened here is
    // released before returning, the sRGB output profile included.
    cmsHTRANSFORM transform = in ? cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
    const uchar stored[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
    uchar shown[3] = {0, 0, 0};
    const bool applied = transform != nullptr;
    if (applied) {
        cmsDoTransform(transform, stored, shown, 1);
        cmsDeleteTransform(transform);
    }
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    // When no transform could be applied, an invalid QColor is returned instead of a converted
    // one.
    return applied ? QColor(shown[0], shown[1], shown[2]) : QColor();
}

// Counts every pixel that is not pure white after conversion to RGB32, so any format is measured
// the same way. Anti-aliased edge pixels count too, so the total grows with stroke weight.
int inkCount(const QImage& picture)
{
    int n = 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

} // namespace

// Each test slot draws with Stamp::draw on fresh pictures and checks the position, size, colour or
// exact pixels. Each _data slot feeds rows to the slot of the same name.
class TestStampDrawing : public QObject {
    Q_OBJECT
private slots:
    // Flat-edged letters: the ink reaches the margins exactly, and only its own corner.
    void theInkStandsInItsCornerAtTheMargins_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("marginX");
        QTest::addColumn<int>("marginY");
        QTest::addColumn<QRect>("quadrant");
        // These are the four quadrants of the default 400 by 300 picture. For example, corner 2
        // must keep all its ink in tr, within x 200 to 399 and y 0 to 149.
        const QRect tl(0, 0, 200, 150), tr(200, 0, 200, 150), bl(0, 150, 200, 150), br(200, 150, 200, 150);
        QTest::newRow("top-left 10 20") << 1 << 10 << 20 << tl;
        QTest::newRow("top-right 10 20") << 2 << 10 << 20 << tr;
        QTest::newRow("bottom-left 10 20") << 3 << 10 << 20 << bl;
        QTest::newRow("bottom-right 10 20") << 4 << 10 << 20 << br;
        QTest::newRow("top-left no margins") << 1 << 0 << 0 << tl;
        QTest::newRow("bottom-right no margins") << 4 << 0 << 0 << br;
        QTest::newRow("top-right 37 5") << 2 << 37 << 5 << tr;
        QTest::newRow("bottom-left 0 99") << 3 << 0 << 99 << bl;
    }
    void theInkStandsInItsCornerAtTheMargins()
    {
        QFETCH(int, corner);
        QFETCH(int, marginX);
        QFETCH(int, marginY);
        QFETCH(QRect, quadrant);
        const QImage picture = drawn(white(), stamp(corner, marginX, marginY));
        const QRect ink = inkBounds(picture);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(quadrant.contains(ink), qPrintable(QStringLiteral("ink at %1,%2 %3x%4").arg(ink.x()).arg(ink.y())
                                                        .arg(ink.width()).arg(ink.height())));
        // Corners 2 and 4 anchor to the right edge, and 3 and 4 to the bottom. With marginX 37 on
        // corner 2, the last ink column must be 400 - 37 - 1 = 362, because QRect::right() is the
        // last pixel, not one past it.
        const bool right = corner == 2 || corner == 4, bottom = corner == 3 || corner == 4;
        if (right)
            QCOMPARE(ink.right(), 400 - marginX - 1);
        else
            QCOMPARE(ink.left(), marginX);
        if (bottom)
            QCOMPARE(ink.bottom(), 300 - marginY - 1);
        else
            QCOMPARE(ink.top(), marginY);
    }

    // Curved and slanted letters, underlined: never past the margins, and touching them.
    void anyTextKeepsWithinTheMargins_data()
    {
        QTest::addColumn<int>("corner");
        // One row per corner, named "1" to "4".
        for (int corner = 1; corner <= 4; ++corner)
            QTest::newRow(qPrintable(QString::number(corner))) << corner;
    }
    void anyTextKeepsWithinTheMargins()
    {
        QFETCH(int, corner);
        Stamp::Settings s = stamp(corner, 12, 7, QStringLiteral("Stamp (c) fjordgy"));
        s.italic = true;
        s.bold = true;
        s.underline = true;
        const QRect ink = inkBounds(drawn(white(), s));
        // This is the area inside margins of 12 and 7: x 12 to 387 and y 7 to 292. Ink may stop
        // one pixel short of the anchored edges, because curved, slanted and underlined shapes end
        // in anti-aliased pixels.
        const QRect allowed(12, 7, 400 - 24, 300 - 14);
        QVERIFY(allowed.contains(ink));
        const bool right = corner == 2 || corner == 4, bottom = corner == 3 || corner == 4;
        QVERIFY(qAbs(right ? allowed.right() - ink.right() : ink.left() - allowed.left()) <= 1);
        QVERIFY(qAbs(bottom ? allowed.bottom() - ink.bottom() : ink.top() - allowed.top()) <= 1);
    }

    void sizesArePixelsOfThePictureWhateverItsResolution()
    {
        const Stamp::Settings s = stamp(1, 5, 5, QStringLiteral("H"));
        QImage at72 = white(), at300 = white();
        // 2835 and 11811 dots per metre are about 72 and 300 dpi. Identical output shows that the
        // size is not scaled by the picture's resolution.
        at72.setDotsPerMeterX(2835);
        at72.setDotsPerMeterY(2835);
        at300.setDotsPerMeterX(11811);
        at300.setDotsPerMeterY(11811);
        QCOMPARE(drawn(at72, s), drawn(at300, s));

        // An "H" is as high as the font's capitals: 0.729 of the size in DejaVu Sans.
        for (double size : {24.0, 100.0, 250.0}) {
            Stamp::Settings big = s;
            big.size = size;
            const QRect ink = inkBounds(drawn(white(600, 400), big));
            // At size 100 the H must be 71.4 to 74.4 pixels high (72.9 ± 1.5). The 600 by 400
            // picture leaves room for size 250.
            QVERIFY2(qAbs(ink.height() - 0.729 * size) <= 1.5, qPrintable(QString::number(ink.height())));
        }
        // Fractions are kept: half a pixel more of size makes a wider stamp.
        Stamp::Settings a = s, b = s;
        a.text = b.text = QStringLiteral("HHHHHHHHHH");
        a.size = 40;
        b.size = 40.5;
        const int narrow = inkBounds(drawn(white(), a)).width(), wide = inkBounds(drawn(white(), b)).width();
        // Ten Hs at size 40 must stay narrower than 390 pixels, the picture less margins of 5 and
        // 5, so a wider 40.5 stamp is not just clipped at the edge. Rounding the size to whole
        // pixels would make both widths equal.
        QVERIFY2(wide > narrow && narrow < 400 - 10, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(wide)));
    }

    // The ink looks as chosen on pictures of every colour space: exactly its values on an
    // sRGB picture (or one without a profile), its colour as a colour-managed viewer shows
    // a wide-gamut picture.
    void theTextTakesItsColour_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColorSpace>("space");
        // An invalid QColorSpace is how QImage represents a picture without a profile.
        const std::pair<const char*, QColorSpace> spaces[] = {
            {"no profile", QColorSpace()},
            {"sRGB", QColorSpace(QColorSpace::SRgb)},
            {"Display P3", QColorSpace(QColorSpace::DisplayP3)},
            {"ProPhoto", QColorSpace(QColorSpace::ProPhotoRgb)},
        };
        for (const auto& [name, space] : spaces)
            for (int index : {1, 2, 6, 7, 13, 21, 23, 26})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name).arg(index))) << index << space;
    }
    void theTextTakesItsColour()
    {
        QFETCH(int, index);
        QFETCH(QColorSpace, space);
        Stamp::Settings s = stamp(1, 10, 10, QStringLiteral("I"));
        s.size = 120;
        s.color = StampColors::colorOf(index);
        // On a grey picture, so that white ink shows too.
        QImage picture = white();
        // A mid-grey background. The same grey is passed to inkBounds so that ink, white ink
        // included, is found against it.
        picture.fill(QColor(128, 128, 128));
        picture.setColorSpace(space);
        Stamp::draw(picture, s);
        const QRect ink = inkBounds(picture, QColor(128, 128, 128));
        // The centre of a size-120 "I" falls in its stem, away from the anti-aliased edges, so the
        // pixel read there carries the full ink.
        const QColor stored = picture.pixelColor(ink.center());
        // Without a profile, or in sRGB, the stored values must equal the chosen ones exactly. For
        // wide-gamut spaces the stored values differ. They are converted back to sRGB and may be
        // up to 2 levels off per channel, for rounding through two 8-bit conversions.
        if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
            QCOMPARE(stored, *s.color);
            return;
        }
        const QColor shown = shownInSrgb(stored, space);
        const int off = std::max({qAbs(shown.red() - s.color->red()), qAbs(shown.green() - s.color->green()),
                                  qAbs(shown.blue() - s.color->blue())});
        QVERIFY2(off <= 2, qPrintable(QStringLiteral("shows as %1, chosen %2").arg(shown.name(), s.color->name())));
    }

    void stylesApplyTogether()
    {
        const Stamp::Settings plain = stamp(1, 10, 10, QStringLiteral("Isle"));
        const int plainInk = inkCount(drawn(white(), plain));
        Stamp::Settings bold = plain, underline = plain, italic = plain;
        bold.bold = true;
        // Bold must add more than a quarter more ink. With 1000 plain pixels, for example, it
        // needs more than 1250 (integer 1000 * 5 / 4).
        QVERIFY(inkCount(drawn(white(), bold)) > plainInk * 5 / 4);

        // The underline lies below the letters, along their whole width.
        underline.underline = true;
        const QRect lined = inkBounds(drawn(white(), underline));
        const QRect letters = inkBounds(drawn(white(), plain));
        // The underline leaves the top of the letters unchanged and only extends the bottom.
        QCOMPARE(lined.top(), letters.top());
        QVERIFY(lined.bottom() > letters.bottom());
        const QImage u = drawn(white(), underline);
        int row = 0;
        // Checks the row just above the lowest ink row, skipping two pixels at each end where the
        // line may be anti-aliased. The loop visits width - 5 columns, so at most one of them may
        // be unmarked.
        for (int x = lined.left() + 2; x < lined.right() - 2; ++x)
            row += u.pixel(x, lined.bottom() - 1) != qRgb(255, 255, 255);
        QVERIFY(row >= lined.width() - 6);

        // An italic "I" leans: its top stands right of its foot.
        italic.text = QStringLiteral("I");
        italic.size = 100;
        italic.italic = true;
        const QImage slanted = drawn(white(), italic);
        const QRect ink = inkBounds(slanted);
        // Returns the leftmost ink column of row y within the ink bounds, or -1 if the row has no
        // ink.
        const auto firstInk = [&](int y) {
            for (int x = ink.left(); x <= ink.right(); ++x)
                if (slanted.pixel(x, y) != qRgb(255, 255, 255))
                    return x;
            return -1;
        };
        // Rows two pixels in from the top and the bottom avoid the anti-aliased edge rows. The top
        // must stand more than 5 pixels right of the foot.
        QVERIFY(firstInk(ink.top() + 2) > firstInk(ink.bottom() - 2) + 5);

        Stamp::Settings all = plain;
        all.bold = all.italic = all.underline = true;
        const QImage together = drawn(white(), all);
        // All styles combined must differ from bold alone and still reach below the letters, so
        // italic and underline are applied alongside bold.
        QVERIFY(together != drawn(white(), bold));
        QVERIFY(inkBounds(together).bottom() > letters.bottom());
    }

    void aTextWithoutInkLeavesThePicture()
    {
        const QImage picture = white();
        // Text of spaces only, and empty text, both leave every pixel unchanged.
        QCOMPARE(drawn(picture, stamp(1, 0, 0, QStringLiteral("   "))), picture);
        QCOMPARE(drawn(picture, stamp(4, 0, 0, QString())), picture);
    }

    void aMarginPastThePictureDrawsNothingOnIt()
    {
        const QImage picture = white(200, 150);
        // Each margin exceeds the picture's size: 500 > 200 and 900 > 150. 2147483647 is the
        // largest int, so placing the stamp from it must not wrap around into the picture.
        QCOMPARE(drawn(picture, stamp(1, 500, 10)), picture);
        QCOMPARE(drawn(picture, stamp(4, 10, 900)), picture);
        QCOMPARE(drawn(picture, stamp(2, 2147483647, 10)), picture);
    }

    void picturesOfEveryKindAreStamped_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("indexed") << int(QImage::Format_Indexed8) << false;
        QTest::newRow("grey") << int(QImage::Format_Grayscale8) << false;
        QTest::newRow("rgb888") << int(QImage::Format_RGB888) << false;
        QTest::newRow("argb") << int(QImage::Format_ARGB32) << true;
        QTest::newRow("rgba64") << int(QImage::Format_RGBA64) << true;
    }
    void picturesOfEveryKindAreStamped()
    {
        QFETCH(int, format);
        QFETCH(bool, alpha);
        // Converting the white picture gives a white background in each format. The checks require
        // draw to keep the picture's size and whether it has an alpha channel, and the ink must
        // start at the margins 10, 20 for corner 1.
        QImage picture = white().convertToFormat(QImage::Format(format));
        const QSize size = picture.size();
        Stamp::draw(picture, stamp(1, 10, 20));
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.hasAlphaChannel(), alpha);
        QCOMPARE(inkBounds(picture).topLeft(), QPoint(10, 20));
    }

    // The batch export draws on worker threads: the same stamp as on the event loop's.
    void workerThreadsDrawTheSameStamp()
    {
        Stamp::Settings s = stamp(4, 8, 6, QStringLiteral("Stamp (c) 2024"));
        s.bold = s.underline = true;
        // The reference stamp is drawn on the test's own thread.
        const QImage expected = drawn(white(), s);
        std::vector<QImage> results(8);
        for (QImage& result : results)
            QThreadPool::globalInstance()->start([&result, s] { result = drawn(white(), s); });
        // waitForDone gives up after patienceMs, and a false result fails the test before any
        // comparison.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(patienceMs));
        for (const QImage& result : results)
            QCOMPARE(result, expected);
    }

    // A piece of a picture gets the pixels the whole picture gets there, in each corner and
    // cut through the ink (the viewer stamps the part of a large sample the stamp covers).
    void aPieceIsStampedAsTheWholeIsThere_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QRect>("piece");
        // The pieces either hold all the ink or cut through letters. The bottom-left piece runs to
        // the picture's bottom-left corner.
        QTest::newRow("top-left, around the ink") << 1 << QRect(3, 7, 120, 60);
        QTest::newRow("top-right, through the ink") << 2 << QRect(330, 15, 50, 17);
        QTest::newRow("bottom-left, through the ink") << 3 << QRect(0, 270, 41, 30);
        QTest::newRow("bottom-right, around the ink") << 4 << QRect(250, 220, 150, 80);
    }
    void aPieceIsStampedAsTheWholeIsThere()
    {
        QFETCH(int, corner);
        QFETCH(QRect, piece);
        Stamp::Settings s = stamp(corner, 12, 9, QStringLiteral("Stamp (c) 2024"));
        s.italic = true;
        const QImage whole = drawn(white(), s);
        QImage part = white().copy(piece);
        // The full picture size and the piece's offset let draw place the stamp as on the whole
        // picture, keeping only what falls inside the piece.
        Stamp::draw(part, s, QSize(400, 300), piece.topLeft());
        // Guards against a pass in which both the piece and the whole are blank there.
        QVERIFY(!inkBounds(part).isEmpty());
        QCOMPARE(part, whole.copy(piece));
    }

    // Every caption names its colour in hexadecimal; the menu holds them in index order.
    void theColourTableMatchesItsCaptions()
    {
        const QStringList items = StampColors::menuItems();
        // Item 0 is the prompt and items 1 to 26 are the colours. colorOf yields nothing for 0 and
        // 27.
        QCOMPARE(items.size(), 27);
        QCOMPARE(items.at(0), QString("- Choose one -"));
        // Captures the six uppercase hex digits in parentheses at the end of a caption. These are
        // compared with the colour's #rrggbb name without the "#".
        const QRegularExpression hex(QStringLiteral("\\(([0-9A-F]{6})\\)$"));
        for (int index = 1; index <= 26; ++index) {
            const auto match = hex.match(items.at(index));
            QVERIFY2(match.hasMatch(), qPrintable(items.at(index)));
            QCOMPARE(StampColors::colorOf(index)->name(QColor::HexRgb).mid(1).toUpper(), match.captured(1));
        }
        // Pins some captions exactly, including one separated by a tab character, whose whole
        // length is 20.
        QCOMPARE(items.at(21), QString("Dark orange\t(CC6600)"));
        QCOMPARE(items.at(21).size(), 20);
        QCOMPARE(items.at(10), QString("Yellow green (00FF00)"));
        QCOMPARE(items.at(23), QString("Sky 2 (3366FF)"));
        QVERIFY(!StampColors::colorOf(0));
        QVERIFY(!StampColors::colorOf(27));
    }
};

TESSARIN_TEST_MAIN(TestStampDrawing)
#include "test_stamp_drawing.moc"
