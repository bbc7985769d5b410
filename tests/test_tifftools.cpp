// Runs the built tiffutil, tiff2icns and makeicns on TIFF files drawn here and checks
// what they write (pages, their order and pixels; icon files as libicns and Qt read
// them) and how they refuse what they must refuse.
#include "support/ClearGifs.h"
#include "support/PictureFiles.h"
#include "support/IconFiles.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"
#include "support/TiffFixtures.h"

#include "platform/CommandRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

using namespace testsupport;

namespace {

QString toolPath(const QString& tool)
{
    const QString folder = tool == QLatin1String("makeicns") ? QStringLiteral("/../Resources/") : QStringLiteral("/../tools/");
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + folder + tool);
}

platform::CommandResult run(const QString& tool, const QStringList& arguments)
{
    return platform::runCommand(toolPath(tool), arguments, 60000);
}

struct FullRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out, err;
};

FullRun runFull(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(toolPath(tool));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    FullRun result;
    result.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

uint16_t compressionOf(const QString& path, int page)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    uint16_t compression = 0;
    if (t && TIFFSetDirectory(t, tdir_t(page)))
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (t)
        TIFFClose(t);
    return compression;
}

// A TIFF file of one page in old-style JPEG compression, as old scanners wrote them: a
// whole JPEG stream that the page's tags point to. libtiff reads such pages but cannot
// write them.
QByteArray oldStyleJpegTiff(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const quint32 w = quint32(image.width()), h = quint32(image.height());
    const quint32 data = 8, bits = data + quint32(jpeg.size()), ifd = bits + 6;
    const QList<Entry> entries{{256, 4, 1, w},         {257, 4, 1, h},    {258, 3, 3, bits},
                               {259, 3, 1, 6},         {262, 3, 1, 6},    {273, 4, 1, data},
                               {277, 3, 1, 3},         {278, 4, 1, h},    {279, 4, 1, quint32(jpeg.size())},
                               {513, 4, 1, data},      {514, 4, 1, quint32(jpeg.size())}};
    QByteArray file("II*\0", 4);
    const auto u16 = [&file](quint32 v) { file.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    u32(ifd);
    file += jpeg;
    u16(8), u16(8), u16(8);
    u16(quint32(entries.size()));
    for (const Entry& e : entries) {
        u16(e.tag), u16(e.type), u32(e.count);
        if (e.type == 3 && e.count == 1)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    u32(0);
    return file;
}

} // namespace

class TestTiffTools : public QObject {
    Q_OBJECT

    int serial = 0;
    QString freshFolder()
    {
        const QString path = home() + QStringLiteral("/case%1").arg(++serial);
        QDir().mkpath(path);
        return path;
    }

    // One single-page TIFF per size, as sips writes its copies: RGBA, LZW.
    QMap<int, QString> iconCopies(const QString& folder, const QList<int>& sizes)
    {
        QMap<int, QString> copies;
        for (const int side : sizes) {
            const QString path = folder + QStringLiteral("/copy_%1.tif").arg(side);
            if (!writeTiff(path, {{iconPicture(side, side), TiffPage::Rgba}}))
                qFatal("cannot write a fixture");
            copies[side] = path;
        }
        return copies;
    }

private slots:
    void help_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("tiffutil") << "tiffutil" << QStringList{"-cat FILE...", "-extract N FILE", "-out OUTPUT", "Exit status"};
        QTest::newRow("tiff2icns") << "tiff2icns" << QStringList{"tiff2icns TIFF ICNS", "16, 32, 48, 128, 256 or 512", "PNG", "Exit status"};
        QTest::newRow("makeicns") << "makeicns" << QStringList{"-512 FILE", "-16 FILE", "-out ICNS", "Exit status"};
    }
    void help()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, words);
        QVERIFY2(QFileInfo(toolPath(tool)).isExecutable(), qPrintable(toolPath(tool)));
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const FullRun r = runFull(tool, {option});
            QVERIFY(r.finished);
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.err.isEmpty());
            QVERIFY(r.out.startsWith("Usage: " + tool.toLatin1()));
            for (const QString& word : words)
                QVERIFY2(r.out.contains(word.toLatin1()), qPrintable(word));
        }
    }

    // -cat: every page of every file, in the order of the arguments.
    void catJoinsInArgumentOrder()
    {
        const QString folder = freshFolder();
        const QImage a = patterned(20, 10, 1), b0 = patterned(7, 9, 2), b1 = patterned(33, 5, 3), c = patterned(16, 16, 4);
        QVERIFY(writeTiff(folder + "/a.tif", {{a}}));
        QVERIFY(writeTiff(folder + "/b.tif", {{b0, TiffPage::Rgb, COMPRESSION_NONE}, {b1, TiffPage::Rgba}}));
        QVERIFY(writeTiff(folder + "/c.tif", {{c, TiffPage::Rgb, COMPRESSION_ADOBE_DEFLATE}}));
        const QString out = folder + "/joined.tif";
        const FullRun r = runFull("tiffutil", {"-cat", folder + "/c.tif", folder + "/a.tif", folder + "/b.tif", "-out", out});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.out.isEmpty() && r.err.isEmpty());
        const QList<QImage> pages = tiffPages(out);
        const QList<QImage> expected = tiffPages(folder + "/c.tif") + tiffPages(folder + "/a.tif") + tiffPages(folder + "/b.tif");
        QCOMPARE(pages.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!expected[i].isNull() && pages[i] == expected[i], qPrintable(QString("page %1").arg(i)));
        QCOMPARE(pages[0].size(), QSize(16, 16));
        QCOMPARE(pages[3].size(), QSize(33, 5));
        QCOMPARE(compressionOf(out, 0), uint16_t(COMPRESSION_ADOBE_DEFLATE));
        QCOMPARE(compressionOf(out, 2), uint16_t(COMPRESSION_NONE));
        QCOMPARE(entries(folder), (QStringList{"a.tif", "b.tif", "c.tif", "joined.tif"}));
    }

    // -extract: the page alone, its pixels and its storage as they were, whatever it is.
    void extractKeepsThePage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("compression");
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<bool>("planar");
        QTest::newRow("rgb, none") << int(TiffPage::Rgb) << int(COMPRESSION_NONE) << false << false;
        QTest::newRow("rgb, lzw") << int(TiffPage::Rgb) << int(COMPRESSION_LZW) << false << false;
        QTest::newRow("rgb, deflate, tiles") << int(TiffPage::Rgb) << int(COMPRESSION_ADOBE_DEFLATE) << true << false;
        QTest::newRow("rgb, packbits, planes") << int(TiffPage::Rgb) << int(COMPRESSION_PACKBITS) << false << true;
        QTest::newRow("rgb, jpeg") << int(TiffPage::Rgb) << int(COMPRESSION_JPEG) << false << false;
        QTest::newRow("ycbcr, jpeg") << int(TiffPage::YCbCrJpeg) << int(COMPRESSION_JPEG) << false << false;
        QTest::newRow("rgba, lzw") << int(TiffPage::Rgba) << int(COMPRESSION_LZW) << false << false;
        QTest::newRow("grey 16 bits") << int(TiffPage::Grey16) << int(COMPRESSION_LZW) << false << false;
        QTest::newRow("palette") << int(TiffPage::Palette) << int(COMPRESSION_PACKBITS) << false << false;
        QTest::newRow("one bit, fax group 4") << int(TiffPage::Bilevel) << int(COMPRESSION_CCITTFAX4) << false << false;
    }
    void extractKeepsThePage()
    {
        QFETCH(int, kind);
        QFETCH(int, compression);
        QFETCH(bool, tiled);
        QFETCH(bool, planar);
        const QString folder = freshFolder();
        const QString source = folder + "/scan.tif";
        TiffPage special{patterned(40, 36, 9), TiffPage::Kind(kind), uint16_t(compression), tiled, planar};
        QVERIFY(writeTiff(source, {{patterned(10, 10, 1)}, special, {patterned(12, 8, 2)}}));
        const QString out = folder + "/page.tif";
        const auto r = run("tiffutil", {"-extract", "1", source, "-out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QList<QImage> pages = tiffPages(out);
        QCOMPARE(pages.size(), 1);
        const QImage expected = tiffPages(source).at(1);
        QVERIFY(!expected.isNull());
        QCOMPARE(pages[0].format(), expected.format());
        QVERIFY(pages[0] == expected);
        QCOMPARE(compressionOf(out, 0), uint16_t(compression));
    }

    // Old-style JPEG cannot be written again as it is stored: the page is written
    // decoded, with the pixels every reader gets from the source.
    void extractOldStyleJpeg()
    {
        const QString folder = freshFolder();
        const QString source = folder + "/old.tif";
        writeAll(source, oldStyleJpegTiff(patterned(32, 24, 5)));
        const QImage expected = tiffPages(source).value(0);
        QCOMPARE(expected.size(), QSize(32, 24));
        const auto r = run("tiffutil", {"-extract", "0", source, "-out", folder + "/page.tif"});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QList<QImage> pages = tiffPages(folder + "/page.tif");
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(compressionOf(folder + "/page.tif", 0), uint16_t(COMPRESSION_LZW));
    }

    void extractEachPage()
    {
        const QString folder = freshFolder();
        const QString source = folder + "/scan.tif";
        std::vector<TiffPage> pages;
        for (int i = 0; i < 5; ++i)
            pages.push_back({patterned(10 + i, 20 - i, i)});
        QVERIFY(writeTiff(source, pages));
        const QList<QImage> expected = tiffPages(source);
        for (int i = 0; i < 5; ++i) {
            const QString out = folder + QStringLiteral("/p%1.tif").arg(i);
            const auto r = run("tiffutil", {"-extract", QString::number(i), source, "-out", out});
            QVERIFY2(r.ok(), qPrintable(r.errorLine));
            QVERIFY(!expected[i].isNull());
            QCOMPARE(tiffPages(out), QList<QImage>{expected[i]});
        }
    }

    void noSuchPageWritesNothing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("one past the last") << "3";
        QTest::newRow("far past") << "999999999";
    }
    void noSuchPageWritesNothing()
    {
        QFETCH(QString, page);
        const QString folder = freshFolder();
        const QString source = folder + "/scan.tif";
        QVERIFY(writeTiff(source, {{patterned(4, 4, 1)}, {patterned(4, 4, 2)}, {patterned(4, 4, 3)}}));
        QVERIFY(QFile::copy(source, folder + "/old.tif"));
        const QByteArray old = bytesOf(folder + "/old.tif");
        const FullRun r = runFull("tiffutil", {"-extract", page, source, "-out", folder + "/old.tif"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "tiffutil: '" + QFile::encodeName(source) + "' has no page " + page.toLatin1()
                            + "; its pages are 0 to 2\n");
        QCOMPARE(bytesOf(folder + "/old.tif"), old);
        QCOMPARE(entries(folder), (QStringList{"old.tif", "scan.tif"}));
    }

    // Every refusal: its exit status, one line on stderr naming the tool, nothing on
    // stdout, and nothing made or changed.
    void refusals_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");   // %tif %two %out %text %dir %missing %s16 %s32 %big
        QTest::addColumn<int>("exitCode");
        QTest::newRow("tiffutil: nothing") << "tiffutil" << QStringList{} << 2;
        QTest::newRow("tiffutil: no command") << "tiffutil" << QStringList{"%tif", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: both commands") << "tiffutil" << QStringList{"-cat", "-extract", "0", "%tif", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: page not digits") << "tiffutil" << QStringList{"-extract", "-1", "%tif", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: page with blank") << "tiffutil" << QStringList{"-extract", " 1", "%tif", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: extract two files") << "tiffutil" << QStringList{"-extract", "0", "%tif", "%two", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: no file") << "tiffutil" << QStringList{"-cat", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: no -out") << "tiffutil" << QStringList{"-cat", "%tif"} << 2;
        QTest::newRow("tiffutil: -out twice") << "tiffutil" << QStringList{"-cat", "%tif", "-out", "%out", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: unknown option") << "tiffutil" << QStringList{"-cat", "-x", "%tif", "-out", "%out"} << 2;
        QTest::newRow("tiffutil: missing file") << "tiffutil" << QStringList{"-cat", "%tif", "%missing", "-out", "%out"} << 1;
        QTest::newRow("tiffutil: not a tiff") << "tiffutil" << QStringList{"-cat", "%tif", "%text", "-out", "%out"} << 1;
        QTest::newRow("tiffutil: a folder") << "tiffutil" << QStringList{"-extract", "0", "%dir", "-out", "%out"} << 1;
        QTest::newRow("tiffutil: output is a source") << "tiffutil" << QStringList{"-cat", "%two", "%tif", "-out", "%tif"} << 1;
        QTest::newRow("tiffutil: output a folder") << "tiffutil" << QStringList{"-cat", "%tif", "-out", "%dir"} << 1;
        QTest::newRow("tiffutil: output folder missing") << "tiffutil" << QStringList{"-cat", "%tif", "-out", "%dir/no/x.tif"} << 1;
        QTest::newRow("tiff2icns: one path") << "tiff2icns" << QStringList{"%tif"} << 2;
        QTest::newRow("tiff2icns: three paths") << "tiff2icns" << QStringList{"%tif", "%out", "%out"} << 2;
        QTest::newRow("tiff2icns: not an icon size") << "tiff2icns" << QStringList{"%tif", "%out"} << 1;
        QTest::newRow("tiff2icns: a size twice") << "tiff2icns" << QStringList{"%twice", "%out"} << 1;
        QTest::newRow("tiff2icns: not a tiff") << "tiff2icns" << QStringList{"%text", "%out"} << 1;
        QTest::newRow("tiff2icns: output is the source") << "tiff2icns" << QStringList{"%s16", "%s16"} << 1;
        QTest::newRow("makeicns: nothing") << "makeicns" << QStringList{} << 2;
        QTest::newRow("makeicns: no picture") << "makeicns" << QStringList{"-out", "%out"} << 2;
        QTest::newRow("makeicns: no -out") << "makeicns" << QStringList{"-16", "%s16"} << 2;
        QTest::newRow("makeicns: unknown size") << "makeicns" << QStringList{"-64", "%s16", "-out", "%out"} << 2;
        QTest::newRow("makeicns: a size twice") << "makeicns" << QStringList{"-16", "%s16", "-16", "%s16", "-out", "%out"} << 2;
        QTest::newRow("makeicns: wrong size") << "makeicns" << QStringList{"-32", "%s32", "-16", "%s32", "-out", "%out"} << 1;
        QTest::newRow("makeicns: 512 given 513") << "makeicns" << QStringList{"-512", "%big", "-out", "%out"} << 1;
        QTest::newRow("makeicns: missing file") << "makeicns" << QStringList{"-16", "%missing", "-out", "%out"} << 1;
        QTest::newRow("makeicns: output is a source") << "makeicns" << QStringList{"-16", "%s16", "-out", "%s16"} << 1;
    }
    void refusals()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const QString folder = freshFolder();
        const QString out = folder + "/out", in = folder + "/in";
        QVERIFY(QDir().mkpath(out + "/sub") && QDir().mkpath(in));
        QVERIFY(writeTiff(in + "/scan.tif", {{patterned(20, 20, 1)}}));
        QVERIFY(writeTiff(in + "/two.tif", {{patterned(5, 5, 1)}, {patterned(6, 6, 1)}}));
        QVERIFY(writeTiff(in + "/twice.tif", {{patterned(16, 16, 1)}, {patterned(16, 16, 2)}}));
        QVERIFY(writeTiff(in + "/s16.tif", {{patterned(16, 16, 1)}}));
        QVERIFY(writeTiff(in + "/s32.tif", {{patterned(32, 32, 1)}}));
        QVERIFY(writeTiff(in + "/big.tif", {{patterned(513, 513, 1)}}));
        writeAll(in + "/notes.tif", "not a picture at all\n");
        for (QString& a : arguments) {
            a.replace("%tif", in + "/scan.tif").replace("%two", in + "/two.tif").replace("%twice", in + "/twice.tif");
            a.replace("%s16", in + "/s16.tif").replace("%s32", in + "/s32.tif").replace("%big", in + "/big.tif");
            a.replace("%text", in + "/notes.tif").replace("%missing", in + "/gone.tif");
            a.replace("%out", out + "/result").replace("%dir", out + "/sub");
        }
        const QStringList inBefore = entries(in);
        const QByteArray scan = bytesOf(in + "/scan.tif"), s16 = bytesOf(in + "/s16.tif");

        const FullRun r = runFull(tool, arguments);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith(tool.toLatin1() + ": ") && r.err.endsWith('\n') && r.err.count('\n') == 1,
                 r.err.constData());
        QCOMPARE(entries(in), inBefore);
        QCOMPARE(entries(out), QStringList{"sub"});
        QCOMPARE(entries(out + "/sub"), QStringList());
        QCOMPARE(bytesOf(in + "/scan.tif"), scan);
        QCOMPARE(bytesOf(in + "/s16.tif"), s16);
    }

    // A link at the output's name is replaced by the output, never followed.
    void replacesALinkNeverItsTarget_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("tiffutil") << "tiffutil";
        QTest::newRow("tiff2icns") << "tiff2icns";
        QTest::newRow("makeicns") << "makeicns";
    }
    void replacesALinkNeverItsTarget()
    {
        QFETCH(QString, tool);
        const QString folder = freshFolder(), elsewhere = freshFolder();
        QVERIFY(writeTiff(elsewhere + "/s16.tif", {{patterned(16, 16, 1)}}));
        writeAll(elsewhere + "/precious", "precious");
        QVERIFY(QFile::link(elsewhere + "/precious", folder + "/out"));
        const QString s16 = elsewhere + "/s16.tif", out = folder + "/out";
        const QStringList arguments = tool == "tiffutil" ? QStringList{"-cat", s16, "-out", out}
                                    : tool == "tiff2icns" ? QStringList{s16, out}
                                                          : QStringList{"-16", s16, "-out", out};
        const auto r = run(tool, arguments);
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(!QFileInfo(out).isSymLink());
        QCOMPARE(bytesOf(elsewhere + "/precious"), QByteArray("precious"));
        QCOMPARE(entries(folder), QStringList{"out"});
    }

    // makeicns: one picture per size, each kept pixel for pixel; 16 to 128 as image and
    // mask pairs, 256 and 512 as PNG; read back by libicns and by Qt.
    void makeicnsWritesEverySize()
    {
        const QString folder = freshFolder();
        const QMap<int, QString> copies = iconCopies(folder, {512, 256, 128, 48, 32, 16});
        const QString icon = folder + "/My Icon.icns";
        QStringList arguments;
        for (const int side : {512, 256, 128, 48, 32, 16})
            arguments << QStringLiteral("-%1").arg(side) << copies[side];
        const FullRun r = runFull("makeicns", arguments << "-out" << icon);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.out.isEmpty() && r.err.isEmpty());

        QVERIFY(bytesOf(icon).startsWith("icns"));
        const IcnsContents contents = readIcns(icon);
        QCOMPARE(contents.types, (QStringList{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk", "ic08", "ic09"}));
        const QList<int> sides{16, 32, 48, 128, 256, 512};
        QCOMPARE(contents.images.size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY2(sameIcon(contents.images[i], iconPicture(sides[i], sides[i])), qPrintable(QString::number(sides[i])));
        // The PNG entries are PNG.
        const QByteArray bytes = bytesOf(icon);
        QVERIFY(bytes.mid(bytes.indexOf("ic08") + 8, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8));

        const QList<QImage> qt = qtIcons(icon);
        QCOMPARE(widths(qt), sides);
        for (const QImage& image : qt)
            QVERIFY2(sameIcon(image, iconPicture(image.width(), image.width())), qPrintable(QString::number(image.width())));
    }

    void makeicnsTakesAnySetOfSizes()
    {
        const QString folder = freshFolder();
        const QMap<int, QString> copies = iconCopies(folder, {256, 16});
        const auto r = run("makeicns", {"-16", copies[16], "-256", copies[256], "-out", folder + "/two.icns"});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QCOMPARE(readIcns(folder + "/two.icns").types, (QStringList{"is32", "s8mk", "ic08"}));
        QCOMPARE(widths(qtIcons(folder + "/two.icns")), (QList<int>{16, 256}));
    }

    // tiff2icns: every page of the joined file, whatever their order.
    void tiff2icnsTakesEveryPage()
    {
        const QString folder = freshFolder();
        const QString joined = folder + "/output.tif";
        QVERIFY(writeTiff(joined, {{iconPicture(16, 16), TiffPage::Rgba}, {iconPicture(128, 128), TiffPage::Rgba},
                                   {iconPicture(32, 32), TiffPage::Rgba}, {iconPicture(48, 48), TiffPage::Rgba}}));
        const QString icon = folder + "/MyIcon.icns";
        const auto r = run("tiff2icns", {joined, icon});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const IcnsContents contents = readIcns(icon);
        QCOMPARE(contents.types, (QStringList{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk"}));
        const QList<int> sides{16, 32, 48, 128};
        for (int i = 0; i < 4; ++i)
            QVERIFY(sameIcon(contents.images[i], iconPicture(sides[i], sides[i])));
        QCOMPARE(widths(qtIcons(icon)), sides);
    }

    // A palette page with a sample of alpha beside its index, the layout ImageMagick gives
    // a transparent picture of few colours, at each depth it takes for them: both builders
    // read it with its alpha (libtiff's RGBA reading refuses such a page of less than 8
    // bits and shows one of 8 opaque).
    void palettePagesWithAlpha_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("colours");
        for (const QString& tool : {QStringLiteral("tiff2icns"), QStringLiteral("makeicns")})
            for (const auto& [bits, colours] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{4, 8}, std::pair{8, 200}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 bit%3").arg(tool).arg(bits).arg(bits > 1 ? "s" : "")))
                    << tool << bits << colours;
    }
    void palettePagesWithAlpha()
    {
        QFETCH(QString, tool);
        QFETCH(int, bits);
        QFETCH(int, colours);
        const QString folder = freshFolder();
        const QList<int> sides{16, 32, 48, 128};
        const auto page = [&](int side) {
            TiffPage p{clearLogo(side, colours), TiffPage::PaletteAlpha};
            p.bits = uint16_t(bits);
            return p;
        };
        const QString icon = folder + "/MyIcon.icns";
        QStringList arguments;
        if (tool == "tiff2icns") {
            QVERIFY(writeTiff(folder + "/output.tif", {page(16), page(32), page(48), page(128)}));
            arguments << folder + "/output.tif" << icon;
        } else {
            for (const int side : sides) {
                const QString copy = folder + QStringLiteral("/copy_%1.tif").arg(side);
                QVERIFY(writeTiff(copy, {page(side)}));
                arguments << QStringLiteral("-%1").arg(side) << copy;
            }
            arguments << "-out" << icon;
        }
        const auto r = run(tool, arguments);
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const IcnsContents contents = readIcns(icon);
        QCOMPARE(widths(contents.images), sides);
        for (const QImage& picture : contents.images) {
            const QString side = QString::number(picture.width());
            QVERIFY2(sameIcon(picture, clearLogo(picture.width(), colours)), qPrintable(side));
        }
    }

    // Flat colour and noise both: the run-length code's runs and literals at their
    // longest, read back exactly.
    void runLengthCodeAtItsLimits()
    {
        const QString folder = freshFolder();
        QImage image(128, 128, QImage::Format_ARGB32);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                image.setPixel(x, y, y < 64 ? qRgba(200, 10, 10, 255) : qRgba((x * 7919 + y * 104729) % 251, x, y, (x + y) % 2 ? 255 : 128));
        QVERIFY(writeTiff(folder + "/s.tif", {{image, TiffPage::Rgba}}));
        const auto r = run("makeicns", {"-128", folder + "/s.tif", "-out", folder + "/s.icns"});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = readIcns(folder + "/s.icns").images.value(0);
        QCOMPARE(back.size(), QSize(128, 128));
        // Opaque colours exactly; half-transparent ones through premultiplied TIFF
        // reading, so within a step.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const QRgb got = back.pixel(x, y), want = image.pixel(x, y);
                QCOMPARE(qAlpha(got), qAlpha(want));
                const int tolerance = qAlpha(want) == 255 ? 0 : 2;
                QVERIFY(qAbs(qRed(got) - qRed(want)) <= tolerance && qAbs(qGreen(got) - qGreen(want)) <= tolerance
                        && qAbs(qBlue(got) - qBlue(want)) <= tolerance);
            }
    }

    // The server mode the app uses: one argument vector in, one status line out.
    void serve()
    {
        const QString folder = freshFolder();
        QVERIFY(writeTiff(folder + "/scan.tif", {{patterned(4, 4, 1)}, {patterned(5, 5, 2)}}));
        QProcess server;
        server.start(toolPath("tiffutil"), {"--serve"});
        QVERIFY(server.waitForStarted());
        const auto job = [&](const QStringList& arguments) {
            QByteArray bytes = QByteArray::number(arguments.size()) + '\0';
            for (const QString& a : arguments)
                bytes += QFile::encodeName(a) + '\0';
            server.write(bytes);
            while (!server.canReadLine())
                if (!server.waitForReadyRead(30000))
                    return QByteArray();
            return server.readLine();
        };
        QCOMPARE(job({"-extract", "1", folder + "/scan.tif", "-out", folder + "/one.tif"}), QByteArray("0 \n"));
        QVERIFY(job({"-extract", "2", folder + "/scan.tif", "-out", folder + "/two.tif"}).startsWith("1 tiffutil: "));
        QCOMPARE(job({"-extract", "0", folder + "/scan.tif", "-out", folder + "/zero.tif"}), QByteArray("0 \n"));
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(entries(folder), (QStringList{"one.tif", "scan.tif", "zero.tif"}));
        QCOMPARE(tiffPages(folder + "/one.tif").value(0).size(), QSize(5, 5));
    }
};

TESSARIN_TEST_MAIN(TestTiffTools)
#include "test_tifftools.moc"
