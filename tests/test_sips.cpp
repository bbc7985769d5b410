// Runs the built sips tool on pictures drawn here and checks the files it writes (their
// first bytes, their size and their pixels) and how it refuses what it must refuse.
#include "support/TestMain.h"
#include "platform/CommandRunner.h"
#include "platform/Pictures.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sipsPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/sips"));
}

platform::CommandResult sips(const QStringList& arguments)
{
    return platform::runCommand(sipsPath(), arguments, 60000);
}

// A run with both output streams kept, for the checks on what the tool prints.
struct FullRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out, err;
};

FullRun sipsFull(const QStringList& arguments, const QString& workingDirectory = {})
{
    QProcess process;
    process.setProgram(sipsPath());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
    FullRun run;
    run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

const QColor Red(255, 0, 0), Blue(0, 0, 255), Green(0, 160, 0);

// `width` x `height` blue, with a red block of `markW` x `markH` at the top-left.
QImage marker(int width, int height, int markW, int markH)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Blue);
    QPainter p(&image);
    p.fillRect(0, 0, markW, markH, Red);
    return image;
}

// 16x16 green, with its bottom-right quarter fully transparent.
QImage withClearQuarter()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Green);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

quint32 be16(const QByteArray& b, int i) { return quint32(uchar(b[i])) << 8 | uchar(b[i + 1]); }
quint32 le16(const QByteArray& b, int i) { return quint32(uchar(b[i + 1])) << 8 | uchar(b[i]); }

// Whether the file's bytes are really the format named by `word`, as far as its header
// tells; where the header holds the pixel size it must be `size`.
bool hasFormat(const QByteArray& b, const QString& word, const QSize& size)
{
    const auto at = [&b](int offset, const QByteArray& magic) { return b.mid(offset, magic.size()) == magic; };
    if (word == "bmp")
        return at(0, "BM") && b.size() > 26;
    if (word == "gif")
        return at(0, "GIF8") && le16(b, 6) == quint32(size.width()) && le16(b, 8) == quint32(size.height());
    if (word == "jpeg")
        return at(0, QByteArray("\xff\xd8\xff", 3));
    if (word == "jp2")
        return at(0, QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12)) || at(0, QByteArray("\xff\x4f\xff\x51", 4));
    if (word == "pict")   // 512-byte header, picture size, frame, version 2 opcode
        return b.size() > 530 && be16(b, 518) == quint32(size.height()) && be16(b, 520) == quint32(size.width())
            && at(522, QByteArray("\0\x11\x02\xff", 4));
    if (word == "png")
        return at(0, QByteArray("\x89PNG\r\n\x1a\n", 8));
    if (word == "psd")
        return at(0, QByteArray("8BPS\0\x01", 6)) && b.size() > 26
            && be16(b, 16) == quint32(size.height()) && be16(b, 20) == quint32(size.width());
    if (word == "sgi")
        return at(0, "\x01\xda") && be16(b, 6) == quint32(size.width()) && be16(b, 8) == quint32(size.height());
    if (word == "tga")   // no colour map; true colour, grey, or their RLE forms
        return b.size() > 18 && b[1] == 0 && QByteArray("\x02\x03\x0a\x0b").contains(b[2])
            && le16(b, 12) == quint32(size.width()) && le16(b, 14) == quint32(size.height());
    if (word == "tiff")
        return at(0, QByteArray("II*\0", 4)) || at(0, QByteArray("MM\0*", 4));
    if (word == "ico")   // one image; a size byte of 0 means 256
        return at(0, QByteArray("\0\0\1\0\1\0", 6)) && (uchar(b[6]) ? uchar(b[6]) : 256) == size.width()
            && (uchar(b[7]) ? uchar(b[7]) : 256) == size.height();
    return false;
}

// Reads a written file back: through Qt's own readers where Qt has one, otherwise
// through Magick++ with the one decoder named.
QImage readBack(const QString& path, const QString& word)
{
    static const QStringList qtReads = {"bmp", "gif", "ico", "jpeg", "png", "tiff"};
    if (qtReads.contains(word)) {
        QImageReader reader(path, word.toLatin1());
        reader.setDecideFormatFromContent(false);
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    platform::ensureMagickReady();
    const QByteArray bytes = fileBytes(path);
    try {
        Magick::Image image;
        image.quiet(true);
        image.subRange(1);
        image.magick(word.toUpper().toStdString());
        image.read(Magick::Blob(bytes.constData(), size_t(bytes.size())));
        // A reader that finds no alpha (TGA's) may leave the opacity it would export unset,
        // and so whatever the memory held: an opaque channel first.
        if (!image.matte())
            image.matte(true);
        QImage out(int(image.columns()), int(image.rows()), QImage::Format_RGBA8888);
        image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, out.bits());
        return out.convertToFormat(QImage::Format_ARGB32);
    } catch (const std::exception&) {
        return {};
    }
}

bool near(QRgb pixel, const QColor& want, int tolerance, int alpha = 255)
{
    return qAbs(qRed(pixel) - want.red()) <= tolerance && qAbs(qGreen(pixel) - want.green()) <= tolerance
        && qAbs(qBlue(pixel) - want.blue()) <= tolerance && qAbs(qAlpha(pixel) - alpha) <= tolerance;
}

// Where the one red pixel of a picture is; (-1,-1) when there is not exactly one.
QPoint redPixel(const QImage& image)
{
    QPoint found(-1, -1);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), Red, 8)) {
                found = QPoint(x, y);
                ++count;
            }
    return count == 1 ? found : QPoint(-1, -1);
}

const QStringList formatWords = {"bmp", "gif", "ico", "jp2", "jpeg", "pict", "png", "psd", "sgi", "tga", "tiff"};

} // namespace

class TestSips : public QObject {
    Q_OBJECT

    QString work;          // fixtures
    QString markerPng;     // 40x20, red 10x10 block top-left
    QString dotPng;        // 4x2, one red pixel top-left
    QString clearPng;      // 16x16 with a transparent quarter
    int serial = 0;

    // A new empty folder for one case's outputs.
    QString freshFolder()
    {
        const QString path = testsupport::home() + QStringLiteral("/out%1").arg(++serial);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(sipsPath()).isExecutable(), qPrintable(sipsPath()));
        work = testsupport::home() + QStringLiteral("/fixtures");
        QVERIFY(QDir().mkpath(work));
        markerPng = work + "/marker.png";
        dotPng = work + "/dot.png";
        clearPng = work + "/clear.png";
        QVERIFY(marker(40, 20, 10, 10).save(markerPng, "PNG"));
        QVERIFY(marker(4, 2, 1, 1).save(dotPng, "PNG"));
        QVERIFY(withClearQuarter().save(clearPng, "PNG"));
    }

    void help()
    {
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const FullRun run = sipsFull({option});
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.err.isEmpty());
            QVERIFY(run.out.startsWith("Usage: sips"));
            for (const char* word : {"-s format WORD", "-z HEIGHT WIDTH", "-r DEGREES", "--flip horizontal",
                                     "--out OUTPUT", "resample, rotate, flip, write", "Exit status"})
                QVERIFY2(run.out.contains(word), word);
        }
    }

    void successPrintsNothing()
    {
        const QString out = freshFolder() + "/quiet.png";
        const FullRun run = sipsFull({"-s", "format", "png", markerPng, "--out", out});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.isEmpty());
    }

    void formats_data()
    {
        QTest::addColumn<QString>("word");
        for (const QString& word : formatWords)
            QTest::newRow(qPrintable(word)) << word;
    }
    void formats()
    {
        QFETCH(QString, word);
        const QString folder = freshFolder();
        const QString out = folder + "/converted." + word;
        const auto r = sips({"-s", "format", word, markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(r.errorLine.isEmpty());
        QCOMPARE(entries(folder), QStringList{"converted." + word});
        QVERIFY(hasFormat(fileBytes(out), word, QSize(40, 20)));
        const QImage back = readBack(out, word);
        QCOMPARE(back.size(), QSize(40, 20));
        const int tolerance = word == "jpeg" ? 24 : 2;
        QVERIFY(near(back.pixel(4, 4), Red, tolerance));
        QVERIFY(near(back.pixel(30, 14), Blue, tolerance));
    }

    // Transparency stays where the format has it and is flattened onto white elsewhere.
    void alpha_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("keepsAlpha");
        for (const QString& word : formatWords)
            QTest::newRow(qPrintable(word)) << word << !QStringList{"bmp", "jpeg", "pict"}.contains(word);
    }
    void alpha()
    {
        QFETCH(QString, word);
        QFETCH(bool, keepsAlpha);
        const QString out = freshFolder() + "/alpha." + word;
        const auto r = sips({"-s", "format", word, clearPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = readBack(out, word);
        QCOMPARE(back.size(), QSize(16, 16));
        const int tolerance = word == "jpeg" ? 24 : 2;
        QVERIFY(near(back.pixel(3, 3), Green, tolerance));
        if (keepsAlpha)
            QCOMPARE(qAlpha(back.pixel(12, 12)), 0);
        else
            QVERIFY(near(back.pixel(12, 12), Qt::white, tolerance));
    }

    void ico16()
    {
        const QString out = freshFolder() + "/favicon.ico";
        const auto r = sips({"-s", "format", "ico", "-z", "16", "16", markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QByteArray bytes = fileBytes(out);
        QVERIFY(hasFormat(bytes, "ico", QSize(16, 16)));
        QImageReader reader(out, "ico");
        QCOMPARE(reader.imageCount(), 1);
        QCOMPARE(reader.read().size(), QSize(16, 16));
    }

    void resample_data()
    {
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller png") << "10" << "30" << "png" << QSize(30, 10);
        QTest::newRow("height first") << "480" << "640" << "jpeg" << QSize(640, 480);
        QTest::newRow("leading zeros") << "0020" << "0007" << "tiff" << QSize(7, 20);
        QTest::newRow("one pixel") << "1" << "1" << "bmp" << QSize(1, 1);
        QTest::newRow("four digits") << "1000" << "9" << "gif" << QSize(9, 1000);
        QTest::newRow("tga") << "33" << "17" << "tga" << QSize(17, 33);
    }
    void resample()
    {
        QFETCH(QString, height);
        QFETCH(QString, width);
        QFETCH(QString, word);
        QFETCH(QSize, size);
        const QString out = freshFolder() + "/sized." + word;
        const auto r = sips({"-s", "format", word, "-z", height, width, markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(hasFormat(fileBytes(out), word, size));
        QCOMPARE(readBack(out, word).size(), size);
    }

    // On the 4x2 picture with one red pixel at the top-left: turns are clockwise, flips
    // mirror, and the work runs resample, rotate, flip whatever the options' order.
    void geometry_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");
        QTest::newRow("-r 0") << QStringList{"-r", "0"} << QSize(4, 2) << QPoint(0, 0);
        QTest::newRow("-r 90") << QStringList{"-r", "90"} << QSize(2, 4) << QPoint(1, 0);
        QTest::newRow("-r 180") << QStringList{"-r", "180"} << QSize(4, 2) << QPoint(3, 1);
        QTest::newRow("-r 270") << QStringList{"-r", "270"} << QSize(2, 4) << QPoint(0, 3);
        QTest::newRow("-r 090") << QStringList{"-r", "090"} << QSize(2, 4) << QPoint(1, 0);
        QTest::newRow("flip horizontal") << QStringList{"--flip", "horizontal"} << QSize(4, 2) << QPoint(3, 0);
        QTest::newRow("flip vertical") << QStringList{"--flip", "vertical"} << QSize(4, 2) << QPoint(0, 1);
        QTest::newRow("flip both") << QStringList{"--flip", "horizontal", "--flip", "vertical"} << QSize(4, 2)
                                   << QPoint(3, 1);
        QTest::newRow("flip horizontal twice") << QStringList{"--flip", "horizontal", "--flip", "horizontal"}
                                               << QSize(4, 2) << QPoint(0, 0);
        QTest::newRow("rotate then flip horizontal") << QStringList{"-r", "90", "--flip", "horizontal"}
                                                     << QSize(2, 4) << QPoint(0, 0);
        QTest::newRow("rotate then flip vertical") << QStringList{"-r", "90", "--flip", "vertical"}
                                                   << QSize(2, 4) << QPoint(1, 3);
        QTest::newRow("flip given first still after rotate") << QStringList{"--flip", "vertical", "-r", "90"}
                                                              << QSize(2, 4) << QPoint(1, 3);
        QTest::newRow("270 and horizontal") << QStringList{"-r", "270", "--flip", "horizontal"} << QSize(2, 4)
                                            << QPoint(1, 3);
        QTest::newRow("resample before rotate") << QStringList{"-r", "90", "-z", "2", "8"} << QSize(2, 8)
                                                << QPoint(-1, -1);
    }
    void geometry()
    {
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        const QString out = freshFolder() + "/turned.png";
        const auto r = sips(QStringList{"-s", "format", "png"} + options + QStringList{dotPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = readBack(out, "png");
        QCOMPARE(back.size(), size);
        if (red != QPoint(-1, -1))
            QCOMPARE(redPixel(back), red);
    }

    // All options in one call, on the 40x20 picture with its red 10x10 corner block.
    void combined_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redAt");
        QTest::addColumn<QPoint>("blueAt");
        QTest::newRow("png, -z, -r 90, flip h")
            << QStringList{"-s", "format", "png", "-z", "100", "200", "-r", "90", "--flip", "horizontal"}
            << "png" << QSize(100, 200) << QPoint(25, 25) << QPoint(75, 25);
        QTest::newRow("options in another order")
            << QStringList{"--flip", "horizontal", "-r", "90", "-z", "100", "200", "-s", "format", "png"}
            << "png" << QSize(100, 200) << QPoint(25, 25) << QPoint(75, 25);
        QTest::newRow("tiff, -z, -r 180, flip v")
            << QStringList{"-s", "format", "tiff", "-z", "40", "80", "-r", "180", "--flip", "vertical"}
            << "tiff" << QSize(80, 40) << QPoint(70, 10) << QPoint(10, 10);
        QTest::newRow("jpeg, -r 270, both flips")
            << QStringList{"-s", "format", "jpeg", "-r", "270", "--flip", "horizontal", "--flip", "vertical"}
            << "jpeg" << QSize(20, 40) << QPoint(15, 5) << QPoint(5, 35);
    }
    void combined()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, word);
        QFETCH(QSize, size);
        QFETCH(QPoint, redAt);
        QFETCH(QPoint, blueAt);
        const QString out = freshFolder() + "/all." + word;
        const auto r = sips(options + QStringList{markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(hasFormat(fileBytes(out), word, size));
        const QImage back = readBack(out, word);
        QCOMPARE(back.size(), size);
        QVERIFY(near(back.pixel(redAt), Red, 30));
        QVERIFY(near(back.pixel(blueAt), Blue, 30));
    }

    // Other angles turn about the centre on a larger canvas; the corners it adds are
    // transparent, or white where the format has no transparency.
    void oddAngle_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("clearCorners");
        QTest::newRow("png") << "png" << true;
        QTest::newRow("tiff") << "tiff" << true;
        QTest::newRow("jpeg") << "jpeg" << false;
        QTest::newRow("bmp") << "bmp" << false;
    }
    void oddAngle()
    {
        QFETCH(QString, word);
        QFETCH(bool, clearCorners);
        const QString out = freshFolder() + "/odd." + word;
        const auto r = sips({"-s", "format", word, "-r", "45", markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = readBack(out, word);
        QVERIFY(back.width() > 40 && back.height() > 40);   // 40x20 turned by 45 degrees: about 43x43
        QVERIFY(back.width() < 50 && back.height() < 50);
        if (clearCorners)
            QCOMPARE(qAlpha(back.pixel(0, 0)), 0);
        else
            QVERIFY(near(back.pixel(0, 0), Qt::white, 24));
        const QPoint centre(back.width() / 2, back.height() / 2);
        QVERIFY(near(back.pixel(centre), Blue, 30));
    }

    // Without -s format the output keeps the format of the source's content.
    void keepsFormat_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("writeAs");   // how the fixture is made: a Qt format or a sips word
        QTest::addColumn<QString>("word");
        QTest::newRow("png") << "k.png" << "qt:PNG" << "png";
        QTest::newRow("jpeg") << "k.jpg" << "qt:JPEG" << "jpeg";
        QTest::newRow("bmp") << "k.bmp" << "qt:BMP" << "bmp";
        QTest::newRow("gif") << "k.gif" << "sips:gif" << "gif";
        QTest::newRow("tiff") << "k.tif" << "qt:TIFF" << "tiff";
        QTest::newRow("png content under a .jpg name") << "liar.jpg" << "qt:PNG" << "png";
        QTest::newRow("psd") << "k.psd" << "sips:psd" << "psd";
        QTest::newRow("sgi") << "k.sgi" << "sips:sgi" << "sgi";
        QTest::newRow("jp2") << "k.jp2" << "sips:jp2" << "jp2";
        QTest::newRow("pict") << "k.pct" << "sips:pict" << "pict";
        QTest::newRow("tga, known by its name") << "k.TGA" << "sips:tga" << "tga";
    }
    void keepsFormat()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, writeAs);
        QFETCH(QString, word);
        const QString folder = freshFolder();
        const QString source = folder + "/" + sourceName;
        if (writeAs.startsWith("qt:")) {
            QVERIFY(marker(40, 20, 10, 10).save(source, writeAs.mid(3).toLatin1()));
        } else {
            const auto made = sips({"-s", "format", writeAs.mid(5), markerPng, "--out", source});
            QVERIFY2(made.ok(), qPrintable(made.errorLine));
        }
        const QString out = folder + "/kept.out";
        const auto r = sips({"-r", "180", source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(hasFormat(fileBytes(out), word, QSize(40, 20)));
        const QImage back = readBack(out, word);
        QCOMPARE(back.size(), QSize(40, 20));
        QVERIFY(near(back.pixel(35, 15), Red, 24));
    }

    // Only the first image of a multi-image source is read and written.
    void firstImageOnly_data()
    {
        QTest::addColumn<QString>("coder");
        QTest::newRow("gif") << "GIF";
        QTest::newRow("tiff") << "TIFF";
        QTest::newRow("ico") << "ICO";
    }
    void firstImageOnly()
    {
        QFETCH(QString, coder);
        platform::ensureMagickReady();
        const QString folder = freshFolder();
        const QString source = folder + "/frames";
        std::vector<Magick::Image> frames{Magick::Image(Magick::Geometry(6, 4), Magick::Color("red")),
                                          Magick::Image(Magick::Geometry(3, 3), Magick::Color("lime"))};
        for (auto& f : frames)
            f.magick(coder.toStdString());
        Magick::Blob blob;
        Magick::writeImages(frames.begin(), frames.end(), &blob, true);
        QVERIFY(writeBytes(source, QByteArray(static_cast<const char*>(blob.data()), int(blob.length()))));

        const QString out = folder + "/first.png";
        const auto r = sips({"-s", "format", "png", source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QImageReader reader(out, "png");
        QCOMPARE(reader.imageCount(), 1);
        const QImage back = reader.read();
        QCOMPARE(back.size(), QSize(6, 4));
        QVERIFY(near(back.pixel(5, 3), Red, 2));
    }

    // Every refusal: a non-zero exit, one line on stderr starting "sips: ", nothing on
    // stdout, and no file made or changed anywhere near.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");   // %src %out %text %pdf %empty %dir %missing
        QTest::addColumn<int>("exitCode");
        const QStringList out{"--out", "%out"};
        QTest::newRow("no arguments") << QStringList{} << 2;
        QTest::newRow("unknown option") << (QStringList{"-x", "%src"} + out) << 2;
        QTest::newRow("unknown long option") << (QStringList{"--rotate", "90", "%src"} + out) << 2;
        QTest::newRow("lone dash") << (QStringList{"-"} + out) << 2;
        QTest::newRow("missing --out") << QStringList{"-s", "format", "png", "%src"} << 2;
        QTest::newRow("--out without a path") << QStringList{"%src", "--out"} << 2;
        QTest::newRow("--out empty") << QStringList{"%src", "--out", ""} << 2;
        QTest::newRow("--out twice") << (QStringList{"%src"} + out + out) << 2;
        QTest::newRow("no source") << out << 2;
        QTest::newRow("empty source") << (QStringList{""} + out) << 2;
        QTest::newRow("two sources") << (QStringList{"%src", "%src"} + out) << 2;
        QTest::newRow("-z 0 5") << (QStringList{"-z", "0", "5", "%src"} + out) << 2;
        QTest::newRow("-z 5 0") << (QStringList{"-z", "5", "0", "%src"} + out) << 2;
        QTest::newRow("-z 0000 5") << (QStringList{"-z", "0000", "5", "%src"} + out) << 2;
        QTest::newRow("-z 12345 5") << (QStringList{"-z", "12345", "5", "%src"} + out) << 2;
        QTest::newRow("-z a 5") << (QStringList{"-z", "a", "5", "%src"} + out) << 2;
        QTest::newRow("-z -5 5") << (QStringList{"-z", "-5", "5", "%src"} + out) << 2;
        QTest::newRow("-z 5.0 5") << (QStringList{"-z", "5.0", "5", "%src"} + out) << 2;
        QTest::newRow("-z ' 5' 5") << (QStringList{"-z", " 5", "5", "%src"} + out) << 2;
        QTest::newRow("-z with one number") << QStringList{"%src", "--out", "%out", "-z", "5"} << 2;
        QTest::newRow("-z twice") << (QStringList{"-z", "5", "5", "-z", "6", "6", "%src"} + out) << 2;
        QTest::newRow("-r 360") << (QStringList{"-r", "360", "%src"} + out) << 2;
        QTest::newRow("-r -5") << (QStringList{"-r", "-5", "%src"} + out) << 2;
        QTest::newRow("-r 90.5") << (QStringList{"-r", "90.5", "%src"} + out) << 2;
        QTest::newRow("-r empty") << (QStringList{"-r", "", "%src"} + out) << 2;
        QTest::newRow("-r +90") << (QStringList{"-r", "+90", "%src"} + out) << 2;
        QTest::newRow("-r twice") << (QStringList{"-r", "90", "-r", "90", "%src"} + out) << 2;
        QTest::newRow("-s format xyz") << (QStringList{"-s", "format", "xyz", "%src"} + out) << 2;
        QTest::newRow("-s format PNG") << (QStringList{"-s", "format", "PNG", "%src"} + out) << 2;
        QTest::newRow("-s format pdf") << (QStringList{"-s", "format", "pdf", "%src"} + out) << 2;
        QTest::newRow("-s other property") << (QStringList{"-s", "dpiWidth", "72", "%src"} + out) << 2;
        QTest::newRow("-s format without word") << QStringList{"%src", "--out", "%out", "-s", "format"} << 2;
        QTest::newRow("-s format twice")
            << (QStringList{"-s", "format", "png", "-s", "format", "gif", "%src"} + out) << 2;
        QTest::newRow("--flip diagonal") << (QStringList{"--flip", "diagonal", "%src"} + out) << 2;
        QTest::newRow("--flip without direction") << QStringList{"%src", "--out", "%out", "--flip"} << 2;
        QTest::newRow("missing source") << (QStringList{"%missing"} + out) << 1;
        QTest::newRow("source not a picture") << (QStringList{"%text"} + out) << 1;
        QTest::newRow("empty source file") << (QStringList{"%empty"} + out) << 1;
        QTest::newRow("source is a folder") << (QStringList{"%dir"} + out) << 1;
        QTest::newRow("source is a PDF") << (QStringList{"-s", "format", "png", "%pdf"} + out) << 1;
        QTest::newRow("--out is the source")
            << QStringList{"-s", "format", "png", "%src", "--out", "%src"} << 1;
        QTest::newRow("--out is the source, other spelling")
            << QStringList{"%src", "--out", "%dir/../../src/./pic.png"} << 1;
        QTest::newRow("--out in a missing folder")
            << QStringList{"%src", "--out", "%dir/missing/out.png"} << 1;
        QTest::newRow("--out is an existing folder") << QStringList{"%src", "--out", "%dir"} << 1;
        QTest::newRow("--out ends with a slash") << QStringList{"%src", "--out", "%dir/new/"} << 1;
        QTest::newRow("ico larger than 256") << (QStringList{"-s", "format", "ico", "-z", "300", "300", "%src"} + out)
                                             << 1;
        QTest::newRow("tga content without its name") << (QStringList{"%tganoname"} + out) << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const QString base = freshFolder();
        const QString srcFolder = base + "/src", outFolder = base + "/out";
        QVERIFY(QDir().mkpath(srcFolder) && QDir().mkpath(outFolder) && QDir().mkpath(outFolder + "/sub"));
        const QString src = srcFolder + "/pic.png";
        QVERIFY(QFile::copy(markerPng, src));
        QVERIFY(writeBytes(srcFolder + "/notes.png", "not a picture at all\n"));
        QVERIFY(writeBytes(srcFolder + "/empty.png", QByteArray()));
        QVERIFY(writeBytes(srcFolder + "/doc.pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"));
        const auto tga = sips({"-s", "format", "tga", markerPng, "--out", srcFolder + "/tganoname"});
        QVERIFY(tga.ok());
        for (QString& a : arguments) {
            a.replace("%src", src).replace("%out", outFolder + "/result.png").replace("%text", srcFolder + "/notes.png");
            a.replace("%pdf", srcFolder + "/doc.pdf").replace("%empty", srcFolder + "/empty.png");
            a.replace("%dir", outFolder + "/sub").replace("%missing", srcFolder + "/gone.png");
            a.replace("%tganoname", srcFolder + "/tganoname");
        }
        const QStringList srcBefore = entries(srcFolder), outBefore = entries(outFolder);
        const QByteArray srcBytes = fileBytes(src);

        const auto r = sips(arguments);
        QVERIFY(r.started && !r.crashed && !r.timedOut);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.errorLine.startsWith("sips: "), qPrintable(r.errorLine));

        const FullRun full = sipsFull(arguments);
        QVERIFY(full.finished);
        QCOMPARE(full.exitCode, exitCode);
        QVERIFY(full.out.isEmpty());
        QVERIFY2(full.err.startsWith("sips: ") && full.err.endsWith('\n') && full.err.count('\n') == 1,
                 full.err.constData());

        QCOMPARE(entries(srcFolder), srcBefore);
        QCOMPARE(entries(outFolder), outBefore);
        QCOMPARE(entries(outFolder + "/sub"), QStringList());
        QCOMPARE(fileBytes(src), srcBytes);
    }

    // Other names for the source itself: nothing is written over it.
    void sourceUnderOtherNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hard link") << "hard";
        QTest::newRow("symbolic link") << "symbolic";
        QTest::newRow("relative spelling") << "relative";
    }
    void sourceUnderOtherNames()
    {
        QFETCH(QString, kind);
        const QString folder = freshFolder();
        const QString src = folder + "/pic.png";
        QVERIFY(QFile::copy(markerPng, src));
        const QByteArray before = fileBytes(src);
        QString out = folder + "/other.png";
        if (kind == "hard")
            QCOMPARE(::link(QFile::encodeName(src).constData(), QFile::encodeName(out).constData()), 0);
        else if (kind == "symbolic")
            QVERIFY(QFile::link(src, out));
        else
            out = folder + "/../" + QFileInfo(folder).fileName() + "/pic.png";
        const QStringList listing = entries(folder);
        const auto r = sips({"-s", "format", "gif", src, "--out", out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.errorLine.startsWith("sips: "));
        QCOMPARE(fileBytes(src), before);
        QCOMPARE(entries(folder), listing);
    }

    // An existing output is replaced only by a complete new file, and keeps its
    // permissions; a new one gets the usual ones.
    void existingOutput()
    {
        const QString folder = freshFolder();
        const QString out = folder + "/result.png";
        QVERIFY(writeBytes(out, "old contents"));
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(writeBytes(folder + "/bad.png", "no picture"));

        auto r = sips({"-s", "format", "png", folder + "/bad.png", "--out", out});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(fileBytes(out), QByteArray("old contents"));
        r = sips({"-s", "format", "png", "-z", "0", "1", markerPng, "--out", out});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(fileBytes(out), QByteArray("old contents"));
        QCOMPARE(entries(folder), (QStringList{"bad.png", "result.png"}));

        r = sips({"-s", "format", "png", markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(hasFormat(fileBytes(out), "png", QSize(40, 20)));
        QCOMPARE(entries(folder), (QStringList{"bad.png", "result.png"}));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        const mode_t mask = ::umask(022);
        ::umask(mask);
        const QString fresh = folder + "/fresh.png";
        r = sips({"-s", "format", "png", markerPng, "--out", fresh});
        QVERIFY(r.ok());
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666u & ~mask);
    }

    // File names are only ever file names: nothing in them is read as shell or
    // ImageMagick syntax.
    void awkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "with  blanks .png";
        QTest::newRow("quotes") << "it's \"quoted\".png";
        QTest::newRow("dollar") << "$HOME $(id) `id`.png";
        QTest::newRow("semicolon and pipe") << "a;b&c|d>e.png";
        QTest::newRow("brackets") << "[0].png";
        QTest::newRow("frame range") << "pic[1-2].png";
        QTest::newRow("glob") << "star*and?.png";
        QTest::newRow("newline") << "new\nline.png";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße – 写真 ñ.png");
        QTest::newRow("leading dash") << "-rf --out.png";
        QTest::newRow("format prefix") << "png:name.png";
        QTest::newRow("at sign") << "@list.png";
        QTest::newRow("percent") << "frame%d%%.png";
        QTest::newRow("backslash and tilde") << "~back\\slash.png";
        QTest::newRow("colon") << "a:b:c.png";
    }
    void awkwardNames()
    {
        QFETCH(QString, name);
        const QString folder = freshFolder() + QString::fromUtf8("/dir [x] $y;z ü");
        QVERIFY(QDir().mkpath(folder));
        const QString src = folder + "/" + name;
        const QString out = folder + "/out " + name + ".bmp";
        QVERIFY(QFile::copy(markerPng, src));
        const auto r = sips({"-s", "format", "bmp", "-r", "90", src, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QStringList expected{name, "out " + name + ".bmp"};
        expected.sort();
        QStringList found = entries(folder);
        found.sort();
        QCOMPARE(found, expected);
        QVERIFY(hasFormat(fileBytes(out), "bmp", QSize(20, 40)));
        const QImage back = readBack(out, "bmp");
        QCOMPARE(back.size(), QSize(20, 40));
        QVERIFY(near(back.pixel(15, 5), Red, 2));
    }

    // Relative names given from the working folder, including ones that look like
    // options or coder prefixes; "--" takes the next argument as the source.
    void relativeNames_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("word");
        QTest::newRow("coder prefix, format kept") << QStringList{"png:rel.png", "--out", "gif:rel.gif"}
                                                   << "gif:rel.gif" << "png";
        QTest::newRow("after --") << QStringList{"-s", "format", "gif", "--", "-rel.png", "--out", "-o.gif"}
                                  << "-o.gif" << "gif";
        QTest::newRow("source after --out") << QStringList{"--out", "x[0].png", "--", "-rel.png"} << "x[0].png"
                                            << "png";
    }
    void relativeNames()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QString, word);
        const QString folder = freshFolder();
        QVERIFY(QFile::copy(markerPng, folder + "/png:rel.png"));
        QVERIFY(QFile::copy(markerPng, folder + "/-rel.png"));
        const FullRun run = sipsFull(arguments, folder);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());
        QVERIFY(hasFormat(fileBytes(folder + "/" + output), word, QSize(40, 20)));
        QCOMPARE(entries(folder).size(), 3);
    }
};

TESSARIN_TEST_MAIN(TestSips)
#include "test_sips.moc"
