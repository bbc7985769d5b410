// Runs the built sips tool on pictures drawn here and checks the files it writes (their
// first bytes, their size and their pixels) and how it refuses what it must refuse.
#include "support/ClearGifs.h"
#include "support/ColourPictures.h"
#include "support/HeaderFixtures.h"
#include "support/IconFiles.h"
#include "support/JpegMarkers.h"
#include "support/MisreadPictures.h"
#include "support/PictureCompare.h"
#include "support/PictureFiles.h"
#include "support/TestMain.h"
#include "support/TiffFixtures.h"
#include "platform/CommandRunner.h"
#include "platform/PdfPages.h"
#include "platform/cli/CliSupport.h"
#include "platform/cli/ColourProfiles.h"
#include "platform/JobMemory.h"
#include "platform/Pictures.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>
#include <QColorSpace>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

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

FullRun sipsFull(const QStringList& arguments, const QString& workingDirectory = {},
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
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

// How the first page of a TIFF file stores its pixels: "rgb", "grey", "palette", "cmyk" or
// its photometric number, with "+alpha" for a sample of alpha beside them.
QString tiffLayout(const QString& path)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return QStringLiteral("unreadable");
    uint16_t photometric = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool alpha = TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    TIFFClose(t);
    const QString colours = photometric == PHOTOMETRIC_RGB ? QStringLiteral("rgb")
        : photometric == PHOTOMETRIC_MINISBLACK            ? QStringLiteral("grey")
        : photometric == PHOTOMETRIC_PALETTE               ? QStringLiteral("palette")
        : photometric == PHOTOMETRIC_SEPARATED             ? QStringLiteral("cmyk")
                                                           : QString::number(photometric);
    return alpha ? colours + QStringLiteral("+alpha") : colours;
}

// A picture read through Magick++ with the one decoder named, as a viewer shows it:
// turned as its orientation says, CMYK as RGB, with `throughProfile` its colour profile
// applied (to sRGB). Null when it cannot be read.
QImage magickRead(const QByteArray& bytes, const QString& coder, bool throughProfile = false)
{
    platform::ensureMagickReady();
    try {
        Magick::Image image;
        image.quiet(true);
        image.subRange(1);
        image.magick(coder.toStdString());
        image.read(Magick::Blob(bytes.constData(), size_t(bytes.size())));
        image.autoOrient();
        if (throughProfile && image.iccColorProfile().length() > 0) {
            const std::string& srgb = platform::cli::colour::srgbProfile();
            try {
                image.profile("ICC", Magick::Blob(srgb.data(), srgb.size()));
            } catch (const Magick::Warning&) {
                // Applied, with a remark on the profile.
            }
        }
        if (image.colorSpace() == Magick::CMYKColorspace)
            image.colorSpace(Magick::sRGBColorspace);
        // Readers of pictures without alpha (TGA's, for one) leave the opacity unset, so an
        // RGBA export would hand on whatever the memory held: make such a picture opaque.
        if (!image.matte())
            image.matte(true);
        QImage out(int(image.columns()), int(image.rows()), QImage::Format_RGBA8888);
        image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, out.bits());
        return out.convertToFormat(QImage::Format_ARGB32);
    } catch (const std::exception&) {
        return {};
    }
}

bool isCmyk(const QString& path)
{
    platform::ensureMagickReady();
    const QByteArray bytes = fileBytes(path);
    try {
        Magick::Image image;
        image.quiet(true);
        image.subRange(1);
        image.ping(Magick::Blob(bytes.constData(), size_t(bytes.size())));
        return image.colorSpace() == Magick::CMYKColorspace;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads a written file back as a viewer shows it: through Qt's own readers where Qt has
// one (turned as the file's orientation says), otherwise through Magick++ with the one
// decoder named (a PICT through the colour profile it keeps). Qt drops the alpha of CMYK
// TIFF files: those go through Magick++ too.
QImage readBack(const QString& path, const QString& word)
{
    static const QStringList qtReads = {"bmp", "gif", "ico", "jpeg", "png", "tga", "tiff"};
    if (qtReads.contains(word) && !(word == "tiff" && isCmyk(path))) {
        QImageReader reader(path, word.toLatin1());
        reader.setDecideFormatFromContent(false);
        reader.setAutoTransform(true);
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    return magickRead(fileBytes(path), word.toUpper(), word == "pict");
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
const QStringList alphaWords = {"gif", "ico", "jp2", "png", "psd", "sgi", "tga", "tiff"};

// ---- Real pictures ------------------------------------------------------------------------

// Four flat quarters in colours that take all four inks in CMYK (the dark grey is black
// ink only); with alpha, each quarter is transparent to its own degree.
QImage quarters(int width, int height, bool withAlpha)
{
    const QColor colours[4] = {QColor(255, 0, 0), QColor(30, 60, 200), QColor(60, 60, 60), QColor(230, 180, 140)};
    const int alphas[4] = {255, 160, 200, 64};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int q = (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
            image.setPixel(x, y, qRgba(colours[q].red(), colours[q].green(), colours[q].blue(),
                                       withAlpha ? alphas[q] : 255));
        }
    return withAlpha ? image : image.convertToFormat(QImage::Format_RGB32);
}

// A panorama: a grey ramp from left to right with a coloured block every 1000 pixels.
QImage panorama(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const int grey = 40 + 180 * x / width;
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb(grey, grey, grey));
    }
    QPainter p(&image);
    for (int x = 0; x < width; x += 1000)
        p.fillRect(x + 100, 8, 400, height - 16, (x / 1000) % 2 ? Blue : Red);
    return image;
}

bool writeMagick(Magick::Image image, const QString& coder, const QString& path)
{
    Magick::Blob blob;
    image.magick(coder.toStdString());
    image.write(&blob);
    return writeBytes(path, QByteArray(static_cast<const char*>(blob.data()), int(blob.length())));
}

// The picture as ImageMagick's pixels, in the colour space named.
Magick::Image magickFrom(const QImage& picture, Magick::ColorspaceType space = Magick::sRGBColorspace)
{
    platform::ensureMagickReady();
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    Magick::Image image;
    image.read(Magick::Blob(rgba.constBits(), size_t(rgba.sizeInBytes())),
               Magick::Geometry(size_t(rgba.width()), size_t(rgba.height())), 8, "RGBA");
    if (!picture.hasAlphaChannel())
        image.matte(false);
    if (space != Magick::sRGBColorspace)
        image.colorSpace(space);
    return image;
}

// The types of a PNG file's chunks, in order.
QByteArrayList pngChunks(const QByteArray& png)
{
    QByteArrayList types;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const qsizetype length = qsizetype(be16(png, int(at)) << 16 | be16(png, int(at + 2)));
        types << png.mid(at + 4, 4);
        at += 12 + length;
    }
    return types;
}

// A JPEG as a phone writes it: the pixels as the sensor lay, and an EXIF orientation
// (6: turn clockwise by 90 to view) in an APP1 segment after the JFIF one.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);               // big-endian, first IFD at 8
    tiff += QByteArray("\0\x01\x01\x12\0\x03\0\0\0\x01", 10);   // one entry: Orientation, SHORT, 1
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(6, '\0');                               // padding; no next IFD
    return testsupport::withSegments(jpeg, testsupport::jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiff));
}

// A one-page PDF of `size` points drawn with Qt: coloured fields and a line of text.
bool writePdf(const QString& path, const QSizeF& size)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    p.fillRect(QRectF(0, 0, size.width() / 2, size.height() / 2), Red);
    p.fillRect(QRectF(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2), Blue);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
    p.drawText(QPointF(12, size.height() - 12), QStringLiteral("Tessarin 42"));
    return p.end();
}

// A job as a server reads it, given `share` bytes of memory when that is not 0.
QByteArray request(const QStringList& job, quint64 share = 0)
{
    QByteArray input;
    if (share > 0)
        input += 'M' + QByteArray::number(share) + '\0';
    input += QByteArray::number(job.size()) + '\0';
    for (const QString& argument : job)
        input += QFile::encodeName(argument) + '\0';
    return input;
}

// Runs `jobs` one after another through one `sips --serve`, each given `share` bytes of
// memory when that is not 0; its answer lines.
QStringList served(const QList<QStringList>& jobs, quint64 share = 0)
{
    QByteArray input;
    for (const QStringList& job : jobs)
        input += request(job, share);
    QProcess process;
    process.start(sipsPath(), {"--serve"});
    if (!process.waitForStarted(60000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(300000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// `picture` turned clockwise by `degrees` about its centre onto a canvas of `canvas`
// (as ImageMagick turns), by following each pixel back into the picture; transparent
// where the turned picture does not reach.
QImage turned(const QImage& picture, double degrees, const QSize& canvas)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    QImage out(canvas, QImage::Format_ARGB32);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const double dx = x + 0.5 - canvas.width() / 2.0, dy = y + 0.5 - canvas.height() / 2.0;
            const double sx = dx * c + dy * s + picture.width() / 2.0, sy = -dx * s + dy * c + picture.height() / 2.0;
            const bool inside = sx >= 0 && sy >= 0 && sx < picture.width() && sy < picture.height();
            out.setPixel(x, y, inside ? picture.pixel(int(sx), int(sy)) : qRgba(0, 0, 0, 0));
        }
    return out;
}

// What the output of sips `options` on a picture that looks like `viewed` should look
// like; `canvas` is the output's size, which a turn by another angle than a right one
// leaves to ImageMagick.
QImage expectedOutput(QImage viewed, const QStringList& options, const QSize& canvas)
{
    viewed = viewed.convertToFormat(QImage::Format_ARGB32);
    const qsizetype z = options.indexOf("-z");
    if (z >= 0)
        viewed = viewed.scaled(options[z + 2].toInt(), options[z + 1].toInt(), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    const qsizetype r = options.indexOf("-r");
    if (r >= 0 && options[r + 1].toInt() != 0)
        viewed = turned(viewed, options[r + 1].toDouble(), canvas);
    return viewed;
}

} // namespace

class TestSips : public QObject {
    Q_OBJECT

    QString work;          // fixtures
    QString markerPng;     // 40x20, red 10x10 block top-left
    QString dotPng;        // 4x2, one red pixel top-left
    QString clearPng;      // 16x16 with a transparent quarter
    QMap<QString, QString> real;    // real pictures by name: their paths
    QMap<QString, QImage> viewed;   // and how they look in a viewer
    int serial = 0;

    // A new empty folder for one case's outputs.
    QString freshFolder()
    {
        const QString path = testsupport::home() + QStringLiteral("/out%1").arg(++serial);
        QDir().mkpath(path);
        return path;
    }

    // The kinds of pictures people drop, each made here as its source program makes it.
    void makeRealPictures()
    {
        const auto add = [this](const QString& name, const QImage& look) {
            real[name] = work + "/" + name;
            viewed[name] = look.convertToFormat(QImage::Format_ARGB32);
            return real[name];
        };
        // Print files: CMYK, with and without transparency, as TIFF and PSD.
        for (bool alpha : {false, true})
            for (const QString& coder : {QStringLiteral("TIFF"), QStringLiteral("PSD")}) {
                const QImage look = quarters(96, 64, alpha);
                const QString name = QStringLiteral("cmyk%1.%2").arg(alpha ? "a" : "", coder.toLower());
                QVERIFY(writeMagick(magickFrom(look, Magick::CMYKColorspace), coder, add(name, look)));
                QVERIFY(isCmyk(real[name]));
            }
        // A phone photo: stored on its side, EXIF orientation 6.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && quarters(64, 32, false).save(&buffer, "JPEG", 95));
        const QString phone = work + "/phone.jpg";
        QVERIFY(writeBytes(phone, withExifOrientation(jpeg, 6)));
        QImageReader viewer(phone);
        viewer.setAutoTransform(true);
        add("phone.jpg", viewer.read());
        QCOMPARE(viewed["phone.jpg"].size(), QSize(32, 64));
        // A PNG saved by Qt: its sRGB profile is of odd length.
        QImage tagged = quarters(48, 32, false);
        tagged.setColorSpace(QColorSpace::SRgb);
        QVERIFY(tagged.save(add("qt.png", tagged), "PNG"));
        QCOMPARE(QImage(real["qt.png"]).colorSpace().iccProfile().size() % 2, 1);
        // A phone's Display P3 PNG saved by Qt, whose profile is of odd length too; a viewer
        // shows it through that profile.
        QImage p3 = quarters(48, 32, false);
        p3.setColorSpace(QColorSpace::DisplayP3);
        QVERIFY(p3.save(add("p3.png", p3.convertedToColorSpace(QColorSpace::SRgb)), "PNG"));
        QCOMPARE(QImage(real["p3.png"]).colorSpace().iccProfile().size() % 2, 1);
        // A PDF; a viewer shows it as the app renders it.
        const QString pdf = work + "/doc.pdf";
        QVERIFY(writePdf(pdf, QSizeF(200, 100)));
        add("doc.pdf", platform::renderFirstPdfPage(fileBytes(pdf)));
        QCOMPARE(viewed["doc.pdf"].size(), QSize(200, 100));
        // Panoramas, one of them all sky.
        QVERIFY(panorama(20000, 40).save(add("panorama.png", panorama(20000, 40)), "PNG"));
        QImage sky(20000, 40, QImage::Format_RGB32);
        sky.fill(QColor(110, 170, 230));
        QVERIFY(sky.save(add("sky.png", sky), "PNG"));
        // TGA files written out by hand, rows stored from the bottom (as most programs store
        // them) and from the top, plain and run-length coded. ImageMagick 6 is no judge:
        // it writes its rows from the top under a header that says from the bottom.
        for (const bool bottomUp : {true, false})
            for (const bool runLength : {false, true}) {
                const QString name = QStringLiteral("%1%2.tga").arg(bottomUp ? "bottom-up" : "top-down",
                                                                    runLength ? "-rle" : "");
                QVERIFY(writeBytes(add(name, quarters(48, 32, false)),
                                   testsupport::handMadeTga(quarters(48, 32, false), bottomUp, runLength)));
            }
        // A grey scan.
        const QImage grey = quarters(48, 32, false).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(grey.save(add("grey.png", grey), "PNG"));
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
        makeRealPictures();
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
                                     "--out OUTPUT", "orient, resample, rotate, flip, write", "EXIF orientation",
                                     "A PDF's first page", "65535 pixels a side", "Exit status"})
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

    // FAT through FUSE refuses fchmod with ENOSYS: that file system has no permissions to
    // set, and the output is written all the same, new or replacing a file.
    void writesWhereNoPermissionsCanBeSet()
    {
        const QString folder = freshFolder(), log = folder + "/refused";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", TESSARIN_LINKLESS_SHIM);
        environment.insert("TESSARIN_SHIM_REFUSE", "fchmod");
        environment.insert("TESSARIN_SHIM_LOG", log);
        QVERIFY(QImage(3, 3, QImage::Format_RGB32).save(folder + "/replaced.png"));
        for (const QString& name : {"new.png", "replaced.png"}) {
            const FullRun run = sipsFull({"-s", "format", "png", markerPng, "--out", folder + "/" + name}, {}, environment);
            QVERIFY(run.finished);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            QCOMPARE(readBack(folder + "/" + name, "png").size(), QSize(40, 20));
        }
        QCOMPARE(entries(folder), (QStringList{"new.png", "refused", "replaced.png"}));
        QCOMPARE(fileBytes(log), QByteArray("fchmod\nfchmod\n"));
    }

    // Ended while it writes its output (asked to end, as the app asks a stopped job's tool),
    // in a folder where files cannot be made without a name: the tool removes its temporary
    // file as it ends, run once or as a server.
    void endedWhileItWritesLeavesNoFile_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("run") << false;
        QTest::newRow("server") << true;
    }
    void endedWhileItWritesLeavesNoFile()
    {
        QFETCH(bool, server);
        const QString folder = freshFolder(), log = testsupport::home() + QStringLiteral("/held%1").arg(serial);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", TESSARIN_LINKLESS_SHIM);
        environment.insert("TESSARIN_SHIM_REFUSE", "tmpfile hold-at-fsync");
        environment.insert("TESSARIN_SHIM_LOG", log);
        const QStringList job{"-s", "format", "png", markerPng, "--out", folder + "/out.png"};
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(sipsPath(), server ? QStringList{"--serve"} : job);
        QVERIFY(process.waitForStarted(60000));
        if (server)
            process.write(request(job));
        // Held once its file is written whole, before it goes in place.
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(log).contains("fsync held"), 60000);
        const QString temp = QStringLiteral(".sips-%1-").arg(process.processId());
        QCOMPARE(entries(folder).size(), 1);
        QVERIFY2(entries(folder).constFirst().startsWith(temp), qPrintable(entries(folder).join(", ")));
        process.terminate();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(entries(folder), QStringList());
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

    // A transparent GIF as TIFF, as it is, turned or flipped (ImageMagick keeps a GIF's
    // palette through those), and resampled to its own size (as an icon's copy of that
    // size is): direct colour with its alpha, greys as grey, never a palette with a sample
    // of alpha, which libtiff's RGBA reading refuses and Qt and GTK show opaque. Qt reads
    // the colour ones with their clear parts clear and their colours exact.
    void tiffOfTransparentGif_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("layout");
        QTest::newRow("one colour") << 1 << false << QStringList() << "rgb+alpha";
        QTest::newRow("three colours") << 3 << false << QStringList() << "rgb+alpha";
        QTest::newRow("many colours") << 200 << false << QStringList() << "rgb+alpha";
        QTest::newRow("resampled to its own size") << 3 << false << QStringList{"-z", "64", "64"} << "rgb+alpha";
        QTest::newRow("turned") << 3 << false << QStringList{"-r", "90"} << "rgb+alpha";
        QTest::newRow("flipped") << 200 << false << QStringList{"--flip", "vertical"} << "rgb+alpha";
        QTest::newRow("greys") << 3 << true << QStringList() << "grey+alpha";
    }
    void tiffOfTransparentGif()
    {
        QFETCH(int, colours);
        QFETCH(bool, grey);
        QFETCH(QStringList, options);
        QFETCH(QString, layout);
        const QImage logo = testsupport::clearLogo(64, colours, grey);
        const QString folder = freshFolder();
        const QString gif = folder + "/logo.gif", out = folder + "/logo.tif";
        QVERIFY(testsupport::writeGif(logo, gif));
        QVERIFY(testsupport::sameIcon(QImage(gif), logo));
        const auto r = sips(QStringList{"-s", "format", "tiff"} + options + QStringList{gif, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QCOMPARE(tiffLayout(out), layout);
        // Qt shows a page of two samples (grey and alpha) opaque, whatever they hold:
        // ImageMagick reads that one.
        QImageReader reader(out, "tiff");
        const QImage back = grey ? magickRead(fileBytes(out), "TIFF") : reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QImage want = expectedOutput(logo, options, logo.size());
        if (options.contains("--flip"))
            want = want.mirrored(false, true);
        QVERIFY(testsupport::sameIcon(back, want));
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

    // Real pictures through every kind of conversion: the output, read back as a viewer
    // shows it, looks as the source looks in a viewer (turned, resampled or flattened
    // where asked), colour by colour.
    void realPictures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("word");
        const auto row = [](const QString& source, const QStringList& options, const QString& word) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(source, options.join(' '), word)))
                << source << options << word;
        };
        const QStringList cmykWords{"jpeg", "tiff", "psd", "png"};
        for (const QString& source : QStringList{"cmyk.tiff", "cmyka.tiff", "cmyk.psd", "cmyka.psd"})
            for (const QString& word : cmykWords)
                row(source, {}, word);
        for (const QString& word : cmykWords)
            row("cmyk.tiff", {"-r", "45"}, word);
        row("cmyka.tiff", {"-r", "45"}, "jpeg");
        row("cmyka.psd", {"-r", "45"}, "png");
        row("cmyka.tiff", {}, "tga");
        row("phone.jpg", {}, "png");
        row("phone.jpg", {}, "jpeg");
        row("phone.jpg", {}, "bmp");
        row("phone.jpg", {"-z", "96", "48"}, "png");
        row("phone.jpg", {"-r", "90"}, "png");
        row("phone.jpg", {"-r", "90"}, "jpeg");
        row("qt.png", {}, "pict");
        row("qt.png", {"-r", "180"}, "pict");
        row("qt.png", {}, "tga");
        row("p3.png", {}, "pict");
        row("p3.png", {"-r", "90"}, "pict");
        row("p3.png", {}, "bmp");
        row("doc.pdf", {}, "png");
        row("doc.pdf", {}, "jpeg");
        row("doc.pdf", {}, "tiff");
        row("panorama.png", {}, "jpeg");
        row("panorama.png", {}, "tiff");
        row("panorama.png", {}, "png");
        row("sky.png", {}, "tiff");
        for (const QString& tga : {"bottom-up.tga", "top-down.tga", "bottom-up-rle.tga", "top-down-rle.tga"})
            row(tga, {}, "png");
        row("bottom-up.tga", {}, "tiff");
        row("bottom-up-rle.tga", {"-r", "90"}, "tga");
        row("grey.png", {}, "tga");
    }
    void realPictures()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, options);
        QFETCH(QString, word);
        const QString out = freshFolder() + "/out." + word;
        const auto r = sips(QStringList{"-s", "format", word} + options + QStringList{real[source], "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = readBack(out, word);
        QVERIFY2(!back.isNull(), "the output does not read back");

        // The canvas: exact for right angles, ImageMagick's own (within a few pixels of the
        // turned picture's bounds) for others.
        QSize size = viewed[source].size();
        const qsizetype z = options.indexOf("-z");
        if (z >= 0)
            size = QSize(options[z + 2].toInt(), options[z + 1].toInt());
        const qsizetype rotate = options.indexOf("-r");
        const int degrees = rotate >= 0 ? options[rotate + 1].toInt() : 0;
        if (degrees % 90 == 0) {
            QCOMPARE(back.size(), degrees % 180 ? size.transposed() : size);
        } else {
            const double a = degrees * M_PI / 180.0;
            const double w = size.width() * std::abs(std::cos(a)) + size.height() * std::abs(std::sin(a));
            const double h = size.width() * std::abs(std::sin(a)) + size.height() * std::abs(std::cos(a));
            QVERIFY2(std::abs(back.width() - w) <= 3 && std::abs(back.height() - h) <= 3,
                     qPrintable(QStringLiteral("%1x%2").arg(back.width()).arg(back.height())));
        }
        const QImage want = expectedOutput(viewed[source], options, back.size());
        const bool lossy = word == "jpeg" || source.endsWith(".jpg");
        // CMYK stays CMYK where the format holds it, and is flattened there as CMYK.
        const bool cmyk = isCmyk(out);
        if (source.startsWith("cmyk"))
            QCOMPARE(cmyk, QStringList({"jpeg", "tiff", "psd"}).contains(word));
        const bool alpha = alphaWords.contains(word);
        const QString why = testsupport::mismatch(back, want, lossy ? 20 : 6, alpha, {.inks = cmyk && !alpha});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Qt reads our TGA files (they end with the TGA 2.0 footer), the right way up.
    void tgaReadByQt()
    {
        const QString out = freshFolder() + "/qt.tga";
        const auto r = sips({"-s", "format", "tga", markerPng, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(fileBytes(out).endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));
        QImageReader reader(out, "tga");
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.size(), QSize(40, 20));
        QVERIFY(near(back.pixel(4, 4), Red, 2));
        QVERIFY(near(back.pixel(30, 14), Blue, 2));
    }

    // A PNG states a gamma and primaries only when its source did: a TGA states none, and
    // ImageMagick's assumed ones must not become a statement readers apply.
    void pngStatesGammaOnlyWhenItsSourceDid_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("stated");
        QTest::newRow("tga") << "bottom-up.tga" << false;
        QTest::newRow("png without gamma") << "grey.png" << false;
        QTest::newRow("png with gamma") << "gamma.png" << true;
    }
    void pngStatesGammaOnlyWhenItsSourceDid()
    {
        QFETCH(QString, source);
        QFETCH(bool, stated);
        QString path = real.value(source);
        if (source == "gamma.png") {
            path = work + "/gamma.png";
            QVERIFY(writeMagick(magickFrom(quarters(48, 32, false)), "PNG", path));
            QVERIFY(pngChunks(fileBytes(path)).contains("gAMA"));
        }
        const QString out = freshFolder() + "/out.png";
        const auto r = sips({"-s", "format", "png", path, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QByteArrayList chunks = pngChunks(fileBytes(out));
        QCOMPARE(chunks.contains("gAMA"), stated);
        QCOMPARE(chunks.contains("cHRM"), stated);
    }

    // A PNG's own gamma (gAMA without an sRGB or iCCP chunk, other than sRGB's 1/2.2) is
    // applied to its pixels in every output; a PNG marked sRGB, or with sRGB's gamma and
    // primaries, keeps its pixels.
    void pngGammaAppliedWhereItIsNotSrgbs_data()
    {
        using testsupport::be32Bytes;
        using testsupport::pngChunk;
        QTest::addColumn<QByteArray>("chunks");
        QTest::addColumn<double>("exponent");   // 0: the pixels pass unchanged
        const auto gamma = [](quint32 value) { return pngChunk("gAMA", be32Bytes(value)); };
        QByteArray primaries;
        for (quint32 v : {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})
            primaries += be32Bytes(v);
        const QByteArray srgbPrimaries = pngChunk("cHRM", primaries);
        QTest::newRow("gamma 1/1.8") << gamma(55556) << 1.8;
        QTest::newRow("gamma 1/1.8, sRGB's primaries") << gamma(55556) + srgbPrimaries << 1.8;
        QTest::newRow("gamma 1/2.2") << gamma(45455) << 0.0;
        QTest::newRow("gamma 1/2.2 rounded down") << gamma(45454) << 0.0;
        QTest::newRow("gamma 1/2.2, sRGB's primaries") << gamma(45455) + srgbPrimaries << 0.0;
        QTest::newRow("sRGB chunk, gamma 1/1.8") << pngChunk("sRGB", QByteArray(1, '\0')) + gamma(55556) << 0.0;
    }
    void pngGammaAppliedWhereItIsNotSrgbs()
    {
        QFETCH(QByteArray, chunks);
        QFETCH(double, exponent);
        const QImage stored = quarters(48, 32, false);
        const QString source = freshFolder() + "/gamma.png";
        QVERIFY(writeBytes(source, testsupport::withPngChunks(testsupport::plainPng(stored), chunks)));
        const QImage want = exponent > 0 ? testsupport::inSrgbFromGamma(stored, exponent)
                                         : stored.convertToFormat(QImage::Format_ARGB32);
        for (const QString& word : {"png", "bmp", "tga"}) {
            const QString out = freshFolder() + "/out." + word;
            const auto r = sips({"-s", "format", word, source, "--out", out});
            QVERIFY2(r.ok(), qPrintable(r.errorLine));
            const int most = testsupport::largestDifference(readBack(out, word), want);
            QVERIFY2(most <= 1, qPrintable(word + u' ' + QString::number(most)));
            if (word == "png")   // a gamma applied is stated no more
                QCOMPARE(pngChunks(fileBytes(out)).contains("gAMA"), exponent == 0);
        }
    }

    // Outputs carry the orientation top-left, so no reader turns them again.
    void writesTopLeft_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("word");
        QTest::newRow("phone photo to jpeg") << "phone.jpg" << "jpeg";
        QTest::newRow("phone photo to tiff") << "phone.jpg" << "tiff";
        QTest::newRow("bottom-up tga to tiff") << "bottom-up.tga" << "tiff";
    }
    void writesTopLeft()
    {
        QFETCH(QString, source);
        QFETCH(QString, word);
        const QString out = freshFolder() + "/top." + word;
        const auto r = sips({"-s", "format", word, real[source], "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QImageReader reader(out);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
    }

    // A written file must read back, pixels and all: a PICT carrying a colour profile of
    // odd length (Qt's sRGB and Display P3 profiles) keeps its opcodes on their word
    // boundaries, and reads back as its source, never black.
    void pictWithOddProfile_data()
    {
        QTest::addColumn<QColorSpace>("space");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sRGB 48x32") << QColorSpace(QColorSpace::SRgb) << QSize(48, 32);
        QTest::newRow("Display P3 48x32") << QColorSpace(QColorSpace::DisplayP3) << QSize(48, 32);
        QTest::newRow("Display P3 300x200") << QColorSpace(QColorSpace::DisplayP3) << QSize(300, 200);
    }
    void pictWithOddProfile()
    {
        QFETCH(QColorSpace, space);
        QFETCH(QSize, size);
        QCOMPARE(space.iccProfile().size() % 2, 1);
        QImage tagged = quarters(size.width(), size.height(), false);
        tagged.setColorSpace(space);
        const QString folder = freshFolder(), source = folder + "/tagged.png", out = folder + "/tagged.pict";
        QVERIFY(tagged.save(source, "PNG"));
        const auto r = sips({"-s", "format", "pict", source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QByteArray bytes = fileBytes(out);
        QVERIFY(hasFormat(bytes, "pict", size));
        // The profile stays, so the pixels are the source's own.
        const QImage back = magickRead(bytes, "PICT");
        const int most = testsupport::largestDifference(back, tagged.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));
        QVERIFY(bytes.contains(space.iccProfile()));
    }

    // Good files ImageMagick reads wrong are read as other readers (libtiff, Qt, Pillow)
    // read them: grey+alpha TGA (types 3 and 11) from either origin, min-is-white TIFF of
    // 2 and 4 bits, a TIFF without RowsPerStrip (of 16 bits a sample too, kept), an
    // old-style JPEG TIFF, a grey+alpha TIFF in separate planes; and a palette BMP whose
    // pixels start past its palette. A BMP's embedded colour profile is applied; a linked
    // one, a file name, is none.
    void picturesReadAsOtherReadersDo_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QImage>("looks");
        QTest::addColumn<int>("tolerance");

        QImage greyAlpha(40, 24, QImage::Format_ARGB32);
        for (int y = 0; y < greyAlpha.height(); ++y)
            for (int x = 0; x < greyAlpha.width(); ++x) {
                const int grey = x < 8 ? 200 : (x * 6 + y * 3) % 256, alpha = y < 6 ? 255 : 40 + (x * 5) % 216;
                greyAlpha.setPixel(x, y, qRgba(grey, grey, grey, alpha));
            }
        for (const bool bottomUp : {true, false})
            for (const bool runLength : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("grey+alpha tga, type %1, from the %2")
                                             .arg(runLength ? 11 : 3)
                                             .arg(bottomUp ? "bottom" : "top")))
                    << testsupport::greyAlphaTga(greyAlpha, bottomUp, runLength) << "grey-alpha.tga" << "png"
                    << greyAlpha << 0;

        for (const int bits : {2, 4}) {
            const int top = (1 << bits) - 1;
            QList<QList<int>> levels;
            QImage look(23, 9, QImage::Format_ARGB32);
            for (int y = 0; y < look.height(); ++y) {
                levels << QList<int>();
                for (int x = 0; x < look.width(); ++x) {
                    const int level = x < 4 ? 0 : (x + y) % (top + 1);
                    levels.last() << level;
                    const int grey = 255 - level * 255 / top;
                    look.setPixel(x, y, qRgb(grey, grey, grey));
                }
            }
            const QString path = work + QStringLiteral("/white%1.tif").arg(bits);
            QVERIFY(testsupport::writeMinIsWhiteTiff(path, levels, bits));
            QTest::newRow(qPrintable(QStringLiteral("min-is-white tiff, %1 bits").arg(bits)))
                << fileBytes(path) << "min-is-white.tif" << "png" << look << 0;
        }

        const QImage photo = testsupport::photoLike(QSize(30, 20));
        QTest::newRow("tiff without RowsPerStrip")
            << testsupport::tiffWithoutRowsPerStrip(photo) << "strips.tif" << "png" << photo << 0;
        // Levels no 8-bit sample holds.
        QImage deep(30, 20, QImage::Format_RGBX64);
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x)
                deep.setPixelColor(x, y, QColor::fromRgba64(quint16(2111 * x + 7), quint16(3001 * y + 100),
                                                            quint16(997 * (x + y) + 3)));
        for (const QString word : {"png", "tiff"})
            QTest::newRow(qPrintable("16-bit tiff without RowsPerStrip, to " + word))
                << testsupport::tiffWithoutRowsPerStrip(deep, 16) << "strips16.tif" << word << deep << 0;

        // Associated alpha, run-length coded, as image editors write it.
        QImage greyLogo(40, 24, QImage::Format_ARGB32);
        for (int y = 0; y < greyLogo.height(); ++y)
            for (int x = 0; x < greyLogo.width(); ++x) {
                const int grey = (x * 6 + y * 3) % 256, alpha = y < 6 ? 255 : 128 + (x * 5) % 128;
                greyLogo.setPixel(x, y, qRgba(grey, grey, grey, alpha));
            }
        const QString planes = work + "/grey-alpha-planes.tif";
        QVERIFY(testsupport::writeTiff(planes, {{greyLogo, testsupport::TiffPage::GreyAlpha, COMPRESSION_PACKBITS,
                                                 false, true}}));
        QTest::newRow("grey+alpha tiff, separate planes") << fileBytes(planes) << "grey-alpha.tif" << "png"
                                                          << greyLogo << 1;

        // Pages of samples read alike in every layout, at 8, 16 and 32 bits, with and without
        // RowsPerStrip: `level` gives what sample s of a pixel (its samples as stored) reads
        // as, at the page's bits; a grey's one level stands for R, G and B.
        const QSize small(9, 6);
        const int pixels = small.width() * small.height();
        using Level = std::function<quint32(const QList<quint32>&, int)>;
        const auto samplesRow = [&](const char* row, testsupport::SampleTiff page, const Level& level) {
            const quint64 top = (quint64(1) << page.bits) - 1;
            page.size = small;
            QImage look(small, page.bits == 8 ? QImage::Format_ARGB32 : QImage::Format_RGBA64);
            for (int i = 0; i < pixels; ++i) {
                QList<quint32> stored, read;
                for (const QList<quint32>& sample : page.samples)
                    stored << sample[i];
                for (int s = 0; s < stored.size(); ++s)
                    read << level(stored, s);
                if (read.size() <= 2)
                    read.insert(1, 2, read[0]);
                const auto wide = [top](quint32 v) { return quint16(quint64(v) * 65535 / top); };
                look.setPixelColor(i % small.width(), i / small.width(),
                                   QColor::fromRgba64(wide(read[0]), wide(read[1]), wide(read[2]),
                                                      read.size() > 3 ? wide(read[3]) : 65535));
            }
            QTest::newRow(row) << testsupport::sampleTiff(page) << "samples.tif" << "png" << look << 0;
        };
        const auto spread = [pixels](int bits, int sample) {
            QList<quint32> levels;
            for (int i = 0; i < pixels; ++i)
                levels << (bits == 16 ? quint32(i * 2111 + sample * 7919 + 5) % 65536 : quint32(i * 37 + sample * 90 + 11) % 256);
            return levels;
        };
        const Level asStored = [](const QList<quint32>& p, int s) { return p[s]; };
        using Page = testsupport::SampleTiff;
        const auto page = [&](int bits, int photometric, int colours, int extra, bool planar, bool isSigned, bool rows) {
            Page p{{}, bits, {}, photometric, extra, planar, isSigned, rows};
            for (int s = 0; s < colours + (extra >= 0 ? 1 : 0); ++s)
                p.samples << spread(bits, s);
            return p;
        };
        // Premultiplied 16-bit colours straightened: #DEDEDE at alpha 156 is stored 34903,
        // which times 65535 passes what an int holds.
        for (const bool planar : {false, true}) {
            Page p = page(16, 2, 3, 1, planar, false, planar);
            for (int i = 0; i < pixels; ++i) {
                p.samples[3][i] = quint32(i == 0 ? 156 * 257 : 1000 + (i * 4099) % 64536);
                for (int s = 0; s < 3; ++s)
                    p.samples[s][i] = quint32((i == 0 ? 0xdede : p.samples[s][i]) * quint64(p.samples[3][i]) / 65535);
            }
            samplesRow(planar ? "16-bit rgba tiff, associated alpha, in planes"
                              : "16-bit rgba tiff, associated alpha, without RowsPerStrip",
                       p, [](const QList<quint32>& px, int s) {
                           return s == 3 ? px[3] : quint32(std::min(65535.0, std::floor(px[s] * 65535.0 / px[3] + 0.5)));
                       });
        }
        // No Photometric: one sample is min-is-black; of three, libtiff takes the last two for
        // extra samples, and reads a grey of the first.
        samplesRow("16-bit grey tiff without Photometric, without RowsPerStrip", page(16, -1, 1, -1, false, false, false),
                   asStored);
        samplesRow("8-bit grey tiff without Photometric", page(8, -1, 1, -1, false, false, true), asStored);
        for (const int bits : {8, 16})
            samplesRow(bits == 8 ? "8-bit tiff of three samples without Photometric"
                                 : "16-bit tiff of three samples without Photometric, without RowsPerStrip",
                       page(bits, -1, 3, -1, false, false, bits == 8),
                       [](const QList<quint32>& p, int) { return p[0]; });
        // Signed samples: the lowest darkest, offset by half the range.
        const Level offset16 = [](const QList<quint32>& p, int s) { return p[s] ^ 0x8000; };
        const Level offset8 = [](const QList<quint32>& p, int s) { return p[s] ^ 0x80; };
        for (const bool rows : {true, false}) {
            Page grey = page(16, 1, 1, -1, false, true, rows);
            grey.samples[0][0] = quint32(quint16(-32000));
            grey.samples[0][1] = 32000;
            samplesRow(rows ? "signed 16-bit grey tiff" : "signed 16-bit grey tiff, without RowsPerStrip", grey, offset16);
            samplesRow(rows ? "signed 16-bit rgb tiff, in planes" : "signed 16-bit rgb tiff, in planes, without RowsPerStrip",
                       page(16, 2, 3, -1, true, true, rows), offset16);
            samplesRow(rows ? "signed 8-bit grey tiff" : "signed 8-bit grey tiff, without RowsPerStrip",
                       page(8, 1, 1, -1, false, true, rows), offset8);
        }
        samplesRow("signed 16-bit rgb tiff", page(16, 2, 3, -1, false, true, true), offset16);
        // 32-bit samples, which libtiff's RGBA reading refuses, read as ImageMagick reads the
        // same page with RowsPerStrip: whole ones cut down to 16 bits, signed ones offset
        // (there too); floats from 0..1, the rest clamped, NaN black.
        const auto wide32 = [pixels](int sample) {
            QList<quint32> levels;
            for (int i = 0; i < pixels; ++i)
                levels << quint32((quint64(i) * 79000001 + quint64(sample) * 123456789 + 5) % (quint64(1) << 32));
            return levels;
        };
        const auto page32 = [&](int photometric, int colours, bool planar, bool isSigned, bool rows) {
            Page p{{}, 32, {}, photometric, -1, planar, isSigned, rows};
            for (int s = 0; s < colours; ++s)
                p.samples << wide32(s);
            return p;
        };
        const Level offset32 = [](const QList<quint32>& p, int s) { return p[s] ^ 0x80000000u; };
        samplesRow("32-bit grey tiff, without RowsPerStrip", page32(1, 1, false, false, false), asStored);
        samplesRow("32-bit rgb tiff, in planes, without RowsPerStrip", page32(2, 3, true, false, false), asStored);
        for (const bool rows : {true, false})
            samplesRow(rows ? "signed 32-bit grey tiff" : "signed 32-bit grey tiff, without RowsPerStrip",
                       page32(1, 1, false, true, rows), offset32);
        {
            const QList<float> odd = {-0.5f, -0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 100.0f,
                                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(), 1e-6f, 0.999999f, 0.6028f, 0.1234567f};
            Page p = page32(2, 3, false, false, false);
            p.isFloat = true;
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < pixels; ++i) {
                    const float f = i < odd.size() ? odd[(i + s * 5) % odd.size()] : float(i % 17) / 16.0f + 0.001f * s;
                    std::memcpy(&p.samples[s][i], &f, 4);
                }
            // In float, as ImageMagick scales them: 0.6028 comes to 39505, not 39504.
            samplesRow("32-bit float rgb tiff, without RowsPerStrip", p, [](const QList<quint32>& px, int s) {
                float f = 0;
                std::memcpy(&f, &px[s], 4);
                const float level = f * 65535.0f;
                const quint32 sixteen = !(level > 0) ? 0 : level >= 65535.0f ? 65535 : quint32(std::floor(level + 0.5f));
                return sixteen * 65537;
            });
        }
        {
            // In tiles, which ImageMagick reads: the same reading.
            const QString path = work + "/signed-tiles.tif";
            TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
            QVERIFY(t);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
            std::vector<int16_t> tile(16 * 16);
            QImage look(16, 16, QImage::Format_RGBX64);
            for (int i = 0; i < 256; ++i) {
                tile[size_t(i)] = int16_t(i * 257 - 32768);
                look.setPixelColor(i % 16, i / 16, QColor::fromRgba64(quint16(i * 257), quint16(i * 257), quint16(i * 257)));
            }
            const bool written = TIFFWriteTile(t, tile.data(), 0, 0, 0, 0) > 0;
            TIFFClose(t);
            QVERIFY(written);
            QTest::newRow("signed 16-bit grey tiff, in tiles") << fileBytes(path) << "tiles.tif" << "png" << look << 0;
        }
        samplesRow("signed 8-bit rgba tiff", page(8, 2, 3, 2, false, true, true), offset8);
        // Min-is-white grey with alpha: inverted in every layout, at both depths.
        for (const int bits : {8, 16})
            for (const bool planar : {false, true}) {
                const quint32 top = (1u << bits) - 1;
                samplesRow(qPrintable(QStringLiteral("min-is-white grey+alpha tiff, %1 bits%2")
                                          .arg(bits)
                                          .arg(planar ? ", in planes" : "")),
                           page(bits, 0, 1, 2, planar, false, true),
                           [top](const QList<quint32>& p, int s) { return s == 0 ? top - p[0] : p[1]; });
            }
        {
            // Of one bit, which ImageMagick inverts as it should (libtiff's RGBA reading refuses it).
            const QString path = work + "/white1-alpha.tif";
            TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
            QVERIFY(t);
            const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 2);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
            QImage look(8, 4, QImage::Format_ARGB32);
            bool written = true;
            for (int y = 0; y < 4 && written; ++y) {
                uchar row[2] = {};
                for (int x = 0; x < 8; ++x) {
                    const int grey = (x + y) % 2, alpha = x % 3 != 1;
                    row[x / 4] |= uchar((grey << 1 | alpha) << (6 - 2 * (x % 4)));
                    look.setPixel(x, y, qRgba(grey ? 0 : 255, grey ? 0 : 255, grey ? 0 : 255, alpha ? 255 : 0));
                }
                written = TIFFWriteScanline(t, row, uint32_t(y), 0) >= 0;
            }
            TIFFClose(t);
            QVERIFY(written);
            QTest::newRow("min-is-white grey+alpha tiff, 1 bit") << fileBytes(path) << "white1.tif" << "png" << look << 0;
        }
        samplesRow("16-bit rgb tiff, in planes", page(16, 2, 3, -1, true, false, true), asStored);
        // An Orientation of 0 is top-left.
        for (const int bits : {8, 16}) {
            Page p = page(bits, 2, 3, -1, false, false, bits == 8);
            p.orientation = 0;
            samplesRow(bits == 8 ? "8-bit rgb tiff, Orientation 0" : "16-bit rgb tiff, Orientation 0, without RowsPerStrip",
                       p, asStored);
        }
        // An extra sample of no stated kind beside RGB is alpha, not premultiplied, as ImageMagick
        // and Qt read it: the same with and without RowsPerStrip.
        for (const int bits : {8, 16})
            for (const bool rows : {true, false})
                samplesRow(qPrintable(QStringLiteral("%1-bit rgb tiff with an extra sample of no stated kind%2")
                                          .arg(bits)
                                          .arg(rows ? "" : ", without RowsPerStrip")),
                           page(bits, 2, 3, 0, false, false, rows), asStored);
        // In planes, alpha and one more extra sample: the first extra sample is the alpha.
        for (const int bits : {8, 16}) {
            Page p = page(bits, 2, 3, 2, true, false, true);
            p.samples << spread(bits, 9);
            p.extras = 2;
            samplesRow(qPrintable(QStringLiteral("%1-bit rgba tiff with one more extra sample, in planes").arg(bits)), p,
                       asStored);
        }
        // Many extra samples, of which only the colours and alpha are read: a grey's
        // extra samples of no stated kind are left out.
        {
            const auto more = [&](Page p, int count) {
                for (int e = 0; e < count; ++e)
                    p.samples << spread(p.bits, 4 + e % 5);
                p.extras += count;
                return p;
            };
            samplesRow("16-bit grey tiff of 40 planes, without RowsPerStrip", more(page(16, 1, 1, 0, true, false, false), 38),
                       [](const QList<quint32>& p, int s) { return s < 3 ? p[0] : 65535u; });
            samplesRow("8-bit rgba tiff of 40 planes", more(page(8, 2, 3, 2, true, false, true), 36), asStored);
            samplesRow("16-bit rgba tiff of 40 samples side by side, without RowsPerStrip",
                       more(page(16, 2, 3, 2, false, false, false), 36), asStored);
        }
        // 32-bit min-is-white, inverted with and without RowsPerStrip.
        for (const bool rows : {true, false})
            samplesRow(rows ? "32-bit min-is-white tiff" : "32-bit min-is-white tiff, without RowsPerStrip",
                       page32(0, 1, false, false, rows),
                       [](const QList<quint32>& p, int s) { return (65535 - p[s] / 65537) * 65537; });
        // Signed pages of other kinds are read where they were read before signed grey and
        // RGB were offset: CMYK and CIELab as libtiff's RGBA reading takes them where
        // RowsPerStrip is missing (and ImageMagick the same CMYK with it; CIELab, 16-bit CMYK
        // as ImageMagick reads them), LogLuv as both do.
        {
            const auto libtiffLook = [this](const QByteArray& bytes) {
                const QString path = work + "/libtiff-look.tif";
                return writeBytes(path, bytes) ? testsupport::libtiffLook(path) : QImage();
            };
            // As `convert page.tif page.png` shows it.
            const auto magickLook = [](const QByteArray& bytes) {
                platform::ensureMagickReady();
                Magick::Image image;
                image.quiet(true);
                image.read(Magick::Blob(bytes.constData(), size_t(bytes.size())));
                Magick::Blob png;
                image.write(&png, "PNG");
                return QImage::fromData(static_cast<const uchar*>(png.data()), int(png.length()), "PNG")
                    .convertToFormat(QImage::Format_ARGB32);
            };
            const auto signedRow = [&](const char* row, int bits, int photometric, int colours, bool rows, bool byLibtiff) {
                Page p = page(bits, photometric, colours, -1, false, true, rows);
                p.size = small;
                const QByteArray file = testsupport::sampleTiff(p);
                const QImage look = byLibtiff ? libtiffLook(file) : magickLook(file);
                QVERIFY(!look.isNull());
                QTest::newRow(row) << file << "signed.tif" << "png" << look << 1;
            };
            signedRow("signed 8-bit cmyk tiff", 8, 5, 4, true, true);
            signedRow("signed 8-bit cmyk tiff, without RowsPerStrip", 8, 5, 4, false, true);
            signedRow("signed 16-bit cmyk tiff", 16, 5, 4, true, false);
            signedRow("signed 8-bit cielab tiff", 8, 8, 3, true, false);
            signedRow("signed 8-bit cielab tiff, without RowsPerStrip", 8, 8, 3, false, true);
            // LogLuv as tiffcp -c sgilog writes it from floating-point XYZ.
            const QString path = work + "/logluv.tif";
            QVERIFY(testsupport::writeLogLuvTiff(path, small, [&small, pixels](int x, int y) {
                const float luminance = 0.05f + 0.9f * float(x + y * small.width()) / float(pixels);
                return std::array<float, 3>{luminance * (0.9f + 0.02f * float(x)), luminance, luminance * (1.1f - 0.03f * float(y))};
            }));
            const QImage look = libtiffLook(fileBytes(path));
            QVERIFY(!look.isNull());
            QTest::newRow("logluv tiff") << fileBytes(path) << "logluv.tif" << "png" << look << 1;
        }

        // Colours of one hue, none cut off: libtiff and libjpeg upsample its chroma alike.
        QImage smooth(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < smooth.height(); ++y)
            for (int x = 0; x < smooth.width(); ++x) {
                const int v = 30 + 2 * x + 2 * y;
                smooth.setPixel(x, y, qRgb(v + 30, v, v / 2));
            }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && smooth.save(&buffer, "JPEG", 95));
        QTest::newRow("old-style jpeg tiff") << testsupport::oldStyleJpegTiff(jpeg, smooth.size()) << "old-jpeg.tif"
                                             << "png" << QImage::fromData(jpeg, "JPEG") << 2;

        const QImage indexed = photo.convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("palette bmp, pixels past the palette")
            << testsupport::paletteBmpWithGap(indexed, 100) << "gap.bmp" << "png" << indexed << 0;

        const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        QImage inP3 = photo;
        inP3.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("bmp with an embedded profile") << testsupport::bmpNamingProfile(photo, p3, false) << "p3.bmp"
                                                      << "bmp" << inP3.convertedToColorSpace(QColorSpace::SRgb) << 3;
        const QString linked = work + "/linked-p3.icc";
        QVERIFY(writeBytes(linked, p3));
        QTest::newRow("bmp with a linked profile")
            << testsupport::bmpNamingProfile(photo, linked.toLocal8Bit() + '\0', true) << "linked.bmp" << "bmp"
            << photo << 0;
    }
    void picturesReadAsOtherReadersDo()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, word);
        QFETCH(QImage, looks);
        QFETCH(int, tolerance);
        const QString folder = freshFolder(), source = folder + "/" + name, out = folder + "/out." + word;
        QVERIFY(writeBytes(source, file));
        const auto r = sips({"-s", "format", word, source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QImageReader reader(out);
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        const int most = testsupport::largestDifference(back.convertToFormat(QImage::Format_ARGB32),
                                                        looks.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(most <= tolerance, qPrintable(QString::number(most)));
        // Samples of 16 bits stay 16 bits.
        if (looks.depth() == 64)
            for (int y = 0; y < looks.height(); ++y)
                for (int x = 0; x < looks.width(); ++x)
                    QVERIFY2(back.pixelColor(x, y).rgba64() == looks.pixelColor(x, y).rgba64(),
                             qPrintable(QStringLiteral("at (%1,%2)").arg(x).arg(y)));
    }

    // A colour profile that does not describe the picture's samples (a print profile beside
    // RGB samples, as `cjpeg -rgb -icc` writes it, a grey one beside RGB, an RGB one beside
    // grey, one of Lab data beside RGB) is left out in every format: the pixels keep their
    // own colours, never turned into a negative or a tint through it.
    void aProfileOfOtherSamplesIsLeftOut_data()
    {
        QTest::addColumn<QString>("kind");   // see colourtest::writeWithForeignProfile
        QTest::addColumn<QString>("word");
        for (const QString& kind : colourtest::foreignProfileKinds())
            for (const QString word : {"tga", "bmp", "gif", "png", "jpeg", "tiff"})
                QTest::newRow(qPrintable(kind + ", to " + word)) << kind << word;
    }
    void aProfileOfOtherSamplesIsLeftOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, word);
        const QString folder = freshFolder(), source = folder + "/foreign." + kind.section(' ', 1, 1).chopped(1),
                      out = folder + "/foreign-out." + word;
        const QImage samples = colourtest::writeWithForeignProfile(kind, quarters(48, 32, false), source);
        QVERIFY(!samples.isNull());
        const auto r = sips({"-s", "format", word, source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(colourtest::embeddedProfile(out).first.isEmpty());
        const QString why = testsupport::mismatch(colourtest::viewedByMagick(out), samples,
                                                  word == "jpeg" || word == "gif" ? 8 : 2, false);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // A profile lcms cannot use but Qt can (a tone curve of 40000 points) is applied to the
    // pixels as the app applies it where the output cannot carry it, alpha kept: never
    // left out with the pixels as they were.
    void aProfileOnlyQtUsesIsApplied_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("bmp") << "bmp" << false;
        QTest::newRow("tga, translucent") << "tga" << true;
    }
    void aProfileOnlyQtUsesIsApplied()
    {
        QFETCH(QString, word);
        QFETCH(bool, alpha);
        QImage picture = colourtest::photo(160, 120).convertToFormat(QImage::Format_ARGB32);
        if (alpha)
            picture = quarters(160, 120, true);
        picture.setColorSpace(QColorSpace::fromIccProfile(colourtest::proPhotoOfLongTables()));
        QVERIFY(picture.colorSpace().isValid());
        QCOMPARE(colourtest::profileSpace(colourtest::proPhotoOfLongTables()), cmsSigRgbData);
        const QString folder = freshFolder(), source = folder + "/tables.png", out = folder + "/tables." + word;
        QVERIFY(picture.save(source));
        const auto r = sips({"-s", "format", word, source, "--out", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QImage want = picture;
        want.convertToColorSpace(QColorSpace::SRgb);
        const QString why = testsupport::mismatch(colourtest::viewedByMagick(out, false),
                                                  want.convertToFormat(QImage::Format_ARGB32), 2, alpha);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // ImageMagick packs PICT rows of fewer than 8 bytes, which readers take unpacked:
    // narrow pictures (a palette's or grey ones narrower than 8 pixels, colour ones
    // narrower than 3) are written so that they read back in their own colours, or, one
    // pixel wide, refused as not reading back; never written in other colours.
    void narrowPicts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        for (const QString kind : {"colour", "palette", "grey"})
            for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(1, 5), QSize(2, 3), QSize(3, 3), QSize(5, 2),
                                     QSize(7, 7), QSize(8, 3)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(kind).arg(size.width()).arg(size.height())))
                    << kind << size;
    }
    void narrowPicts()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QImage picture(size, QImage::Format_RGB32);
        const QRgb colours[] = {qRgb(200, 40, 30), qRgb(40, 160, 60), qRgb(30, 60, 200), qRgb(230, 200, 40)};
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, colours[(x + 2 * y) % 4]);
        if (kind == "palette")
            picture = picture.convertToFormat(QImage::Format_Indexed8);
        else if (kind == "grey")
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        const QString folder = freshFolder(), source = folder + "/narrow.png", out = folder + "/narrow.pict";
        QVERIFY(picture.save(source));
        const auto r = sips({"-s", "format", "pict", source, "--out", out});
        if (size.width() == 1) {
            QVERIFY(!r.ok());
            QVERIFY2(r.errorLine.contains("does not read back"), qPrintable(r.errorLine));
            QCOMPARE(entries(folder), QStringList{"narrow.png"});
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        const QImage back = magickRead(fileBytes(out), "PICT");
        const int most = testsupport::largestDifference(back, picture.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));
    }

    // A PDF page that poppler finds damaged as it draws it fails the job with one line
    // saying so, never a page with its lower part grey; pages of the usual kinds, which
    // poppler may warn about, are converted.
    void damagedPdfPages_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QImage>("shows");
        QTest::addColumn<QString>("named");
        for (const testsupport::PdfCase& c : testsupport::pdfCases())
            QTest::newRow(qPrintable(c.name)) << c.pdf << c.damaged << c.shows << c.named;
    }
    void damagedPdfPages()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, damaged);
        QFETCH(QImage, shows);
        QFETCH(QString, named);
        QVERIFY(!pdf.isEmpty());
        const QString folder = freshFolder();
        const QString source = folder + "/doc.pdf", out = folder + "/page.png";
        QVERIFY(writeBytes(source, pdf));
        const QStringList job{"-s", "format", "png", source, "--out", out};
        const FullRun run = sipsFull(job);
        QVERIFY(run.finished);
        if (!damaged) {
            QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
            const QImage page(out);
            QVERIFY(!page.isNull());
            if (!shows.isNull()) {
                const QString difference = testsupport::mismatch(page, shows, 16, false);
                QVERIFY2(difference.isEmpty(), qPrintable(difference));
            }
            return;
        }
        QCOMPARE(run.exitCode, 1);
        const QString line = QString::fromLocal8Bit(run.err);
        QVERIFY2(line.endsWith('\n') && line.count('\n') == 1, qPrintable(line));
        QVERIFY2(line.startsWith("sips: '" + source + "': the PDF document's first page is damaged: "), qPrintable(line));
        QVERIFY2(line.contains(named), qPrintable(line));
        QCOMPARE(entries(folder), QStringList{"doc.pdf"});
        const QStringList answers = served({job});
        QCOMPARE(answers, QStringList{"1 " + line.trimmed().remove("'" + source + "': ")});
    }

    // A JPEG that libjpeg reads whole, bytes it steps over between segments and all, is
    // converted as the file without them, and so is a progressive one; one cut inside its
    // picture data, or whose data does not decode, fails, and one with more scans than any
    // writer makes fails before libjpeg meets it.
    void jpegsLibjpegReadsWhole_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("clean");
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && quarters(64, 48, false).save(&buffer, "JPEG", 90));
        for (const testsupport::JpegEndCase& c : testsupport::jpegEndCases(jpeg))
            QTest::newRow(qPrintable(c.name)) << c.jpeg << c.whole << c.why() << c.clean;
    }
    void jpegsLibjpegReadsWhole()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, whole);
        QFETCH(QString, why);
        QFETCH(QByteArray, clean);
        const QString folder = freshFolder();
        const QString source = folder + "/photo.jpg", out = folder + "/photo.png";
        QVERIFY(writeBytes(source, jpeg));
        const QStringList job{"-s", "format", "png", source, "--out", out};
        const FullRun run = sipsFull(job);
        QVERIFY(run.finished);
        if (!whole) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(QString::fromLocal8Bit(run.err), "sips: '" + source + "': unreadable picture: " + why + "\n");
            QCOMPARE(entries(folder), QStringList{"photo.jpg"});
            return;
        }
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
        const QString cleanSource = folder + "/clean.jpg", cleanOut = folder + "/clean.png";
        QVERIFY(writeBytes(cleanSource, clean));
        const auto r = sips({"-s", "format", "png", cleanSource, "--out", cleanOut});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(testsupport::samePixels(QImage(out), QImage(cleanOut)));
        QCOMPARE(served({job}), QStringList{"0 "});
    }

    // A served request whose numbers are not digits within their ranges runs nothing: it is
    // answered with the usage error at once, and the server ends.
    void malformedRequestsRunNothing_data()
    {
        QTest::addColumn<QByteArray>("head");   // what comes before the job's arguments
        QTest::addColumn<QString>("answer");
        const QString memory = "2 sips: a job's memory is M and up to this computer's memory in bytes, digits only (see sips --help)";
        const QString count = "2 sips: a job's argument count is 0 to 4096, digits only (see sips --help)";
        QTest::newRow("M-1") << QByteArray("M-1\0006\0", 7) << memory;
        QTest::newRow("M 64") << QByteArray("M 64\0006\0", 8) << memory;
        QTest::newRow("M+1") << QByteArray("M+1\0006\0", 7) << memory;
        QTest::newRow("M alone") << QByteArray("M\0006\0", 5) << memory;
        QTest::newRow("past this computer's memory") << QByteArray("M18446744073440000000\0006\0", 25) << memory;
        QTest::newRow("count -6") << QByteArray("-6\0", 3) << count;
        QTest::newRow("count +6") << QByteArray("+6\0", 3) << count;
        QTest::newRow("count 6 after a blank") << QByteArray(" 6\0", 3) << count;
        QTest::newRow("count past 4096") << QByteArray("4097\0", 5) << count;
    }
    void malformedRequestsRunNothing()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, answer);
        const QString folder = freshFolder();
        const QString out = folder + "/out.png";
        QByteArray input = head;
        for (const QString& argument : QStringList{"-s", "format", "png", real["phone.jpg"], "--out", out})
            input += QFile::encodeName(argument) + '\0';
        QProcess process;
        process.start(sipsPath(), {"--serve"});
        QVERIFY(process.waitForStarted(60000));
        process.write(input);
        // The input stays open: the answer must not wait for its end.
        QVERIFY(process.waitForReadyRead(60000));
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 60000);
        QCOMPARE(QString::fromLocal8Bit(process.readLine()).trimmed(), answer);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(!QFileInfo::exists(out));
    }

    // A failure is one line with its real cause, naming the file once; served, the line
    // leaves the job's file out, since the app puts its name in front.
    void failureLines_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("too wide") << "wide" << "too large: 70000 x 10 pixels, sips takes at most 65535 pixels a side";
        QTest::newRow("too large for this computer") << "huge" << "too large for this computer: 65535 x 65535 pixels need ";
        QTest::newRow("damaged") << "damaged" << "unreadable picture: ";
        QTest::newRow("cut off") << "cut" << "unreadable picture: the file ends before the picture does";
        QTest::newRow("a chunk of 2 GB after the pixels") << "chunk"
                                                          << "unreadable picture: the file ends before the picture does";
        QTest::newRow("empty") << "empty" << "empty, not a picture";
        QTest::newRow("not a picture") << "text" << "not a picture sips can read";
        QTest::newRow("missing") << "missing" << "cannot open it: no such file or folder";
        QTest::newRow("damaged PDF") << "pdf" << "a PDF document without a page sips can read";
    }
    void failureLines()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString folder = freshFolder();
        const QString source = folder + "/photo " + kind + ".png";
        if (kind == "wide") {
            QImage wide(70000, 10, QImage::Format_RGB32);
            wide.fill(Blue);
            QVERIFY(wide.save(source, "PNG"));
        } else if (kind == "huge") {
            // 65535 x 65535 take 32 GiB in ImageMagick, and a JPEG of them three times that.
            const platform::memory::Pixels huge{65535, 65535};
            if (platform::memory::jobBytes(huge, huge, "jpeg") <= platform::memory::machineShare())
                QSKIP("this machine holds a 65535 x 65535 picture");
            QVERIFY(writeBytes(source, testsupport::pngHeaderOnly(65535, 65535)));
        } else if (kind == "damaged") {
            QVERIFY(writeBytes(source, fileBytes(markerPng).left(60)));
        } else if (kind == "cut") {
            QImage noisy(200, 150, QImage::Format_RGB32);
            for (int y = 0; y < noisy.height(); ++y)
                for (int x = 0; x < noisy.width(); ++x)
                    noisy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && noisy.save(&buffer, "JPEG", 90));
            QVERIFY(writeBytes(source, jpeg.left(jpeg.size() / 2)));
        } else if (kind == "chunk") {
            QVERIFY(writeBytes(source, testsupport::pngWith(testsupport::pngTextDeclaring(0x7ffffff0), true)));
        } else if (kind == "empty") {
            QVERIFY(writeBytes(source, QByteArray()));
        } else if (kind == "text") {
            QVERIFY(writeBytes(source, "a shopping list\n"));
        } else if (kind == "pdf") {
            QVERIFY(writeBytes(source, "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"));
        }
        const QStringList job{"-s", "format", "jpeg", source, "--out", folder + "/out.jpg"};

        const FullRun run = sipsFull(job);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        const QString line = QString::fromLocal8Bit(run.err);
        QVERIFY2(line.endsWith('\n') && line.count('\n') == 1, qPrintable(line));
        QVERIFY2(line.startsWith("sips: ") && line.count("sips:") == 1, qPrintable(line));
        QVERIFY2(line.count(source) == 1 && line.contains(cause), qPrintable(line));

        const QStringList answers = served({job});
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), "1 " + line.trimmed().remove("'" + source + "': "));
        QVERIFY(!answers.first().contains(QFileInfo(source).fileName()));
        QCOMPARE(entries(folder), kind == "missing" ? QStringList() : QStringList{QFileInfo(source).fileName()});
    }

    // A served job holds to the memory it is given, and what the app reserves for it (what
    // it holds at its largest: the picture read, the turned or resampled one, and the
    // copies its format takes to write and read it back) is enough. One that is given
    // less says so with the figures; one that can never fit says that; a cut file says it
    // is cut, whatever its header promises.
    void servedJobsHoldToTheirShare_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("resample");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<qint64>("lessThanNeeded");   // bytes the share falls short by
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QSize>("written");
        const QStringList png{"-s", "format", "png"}, pict{"-s", "format", "pict"};
        const QSize turned45(2476, 2476), turned30(2484, 2302);
        QTest::newRow("turned 45 degrees") << "photo.jpg" << (png + QStringList{"-r", "45"}) << "png" << QSize() << 45
                                           << qint64(0) << "0 " << turned45;
        QTest::newRow("turned 45 degrees to jpeg") << "photo.jpg" << QStringList{"-s", "format", "jpeg", "-r", "45"}
                                                   << "jpeg" << QSize() << 45 << qint64(0) << "0 " << turned45;
        QTest::newRow("pict") << "photo.jpg" << pict << "pict" << QSize() << 0 << qint64(0) << "0 " << QSize(2000, 1500);
        QTest::newRow("turned 30 degrees to pict") << "photo.jpg" << (pict + QStringList{"-r", "30"}) << "pict"
                                                   << QSize() << 30 << qint64(0) << "0 " << turned30;
        QTest::newRow("transparent, turned to psd") << "clear.png" << QStringList{"-s", "format", "psd", "-r", "45"}
                                                    << "psd" << QSize() << 45 << qint64(0) << "0 " << turned45;
        QTest::newRow("resampled larger to tiff") << "photo.jpg" << QStringList{"-s", "format", "tiff", "-z", "3000", "4000"}
                                                  << "tiff" << QSize(4000, 3000) << 0 << qint64(0) << "0 " << QSize(4000, 3000);
        QTest::newRow("given less than it needs") << "photo.jpg" << (png + QStringList{"-r", "45"}) << "png" << QSize()
                                                  << 45 << qint64(1) << "1 sips: not enough memory now (this file's share is "
                                                  << QSize();
        QTest::newRow("cut, promising 20000 x 20000") << "cut.jpg" << png << "png" << QSize() << 0 << qint64(0)
                                                      << "1 sips: unreadable picture: the file ends before the picture does"
                                                      << QSize();
        QTest::newRow("never fits") << "huge.png" << (pict + QStringList{"-r", "45"}) << "pict" << QSize() << 45
                                    << qint64(0) << "1 sips: too large for this computer: 65535 x 65535 pixels need "
                                    << QSize();
    }
    void servedJobsHoldToTheirShare()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, options);
        QFETCH(QString, format);
        QFETCH(QSize, resample);
        QFETCH(int, degrees);
        QFETCH(qint64, lessThanNeeded);
        QFETCH(QString, answer);
        QFETCH(QSize, written);
        const QString folder = freshFolder();
        const QString path = folder + "/" + source;
        QSize size(2000, 1500);
        if (source == "photo.jpg") {
            QVERIFY(testsupport::photoLike(size).save(path, "JPEG", 90));
        } else if (source == "clear.png") {
            QImage clear = testsupport::photoLike(size).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width() / 2; ++x)
                    clear.setPixel(x, y, clear.pixel(x, y) & 0x80ffffffu);
            QVERIFY(clear.save(path, "PNG"));
        } else if (source == "cut.jpg") {
            size = QSize(20000, 20000);
            QVERIFY(writeBytes(path, testsupport::jpegHeaderOnly(20000, 20000)));
        } else {
            size = QSize(65535, 65535);
            QVERIFY(writeBytes(path, testsupport::pngHeaderOnly(65535, 65535)));
        }
        namespace memory = platform::memory;
        const auto pixels = [](QSize s) {
            return s.isEmpty() ? memory::Pixels() : memory::Pixels{quint64(s.width()), quint64(s.height())};
        };
        const quint64 need = memory::jobBytes(pixels(size), memory::made(pixels(size), pixels(resample), degrees),
                                              format.toStdString());
        // What the app reserves for the job, as its tool's share; the cut file gets the
        // least a job is given.
        const quint64 share = source == "cut.jpg" ? quint64(64) << 20 : std::min<quint64>(need, memory::machineShare()) - quint64(lessThanNeeded);
        const QString out = folder + "/out." + format;
        const QStringList answers = served({options + QStringList{path, "--out", out}}, share);
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers.first().startsWith(answer), qPrintable(answers.first()));
        if (written.isValid()) {
            QVERIFY(hasFormat(fileBytes(out), format, written));
            QCOMPARE(platform::readPictureSize(out), written);
        } else {
            QVERIFY(answers.first().contains(QString::number(size.width()) + " x " + QString::number(size.height()))
                    || source == "cut.jpg");
            QVERIFY(!QFileInfo::exists(out));
        }
    }

    // System errors read as what happened to the disk, never "Unknown error".
    void errorTexts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC") << ENOSPC << "no space left on the disk";
        QTest::newRow("EDQUOT") << EDQUOT << "the disk quota is used up";
        QTest::newRow("EROFS") << EROFS << "the disk is read-only";
        QTest::newRow("EACCES") << EACCES << "permission denied";
        QTest::newRow("ENOENT") << ENOENT << "no such file or folder";
        QTest::newRow("EIO") << EIO << "the disk could not be read or written (input/output error)";
        QTest::newRow("unknown number") << 9999 << "system error 9999";
    }
    void errorTexts()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(platform::cli::errnoText(error)), text);
    }

    // A full disk, for real: a tiny file system of our own, where this system lets an
    // unprivileged user mount one.
    void fullDisk()
    {
        const QString unshare = QStandardPaths::findExecutable("unshare");
        if (unshare.isEmpty())
            QSKIP("no unshare here");
        const QString disk = freshFolder();
        QProcess process;
        process.setProgram(unshare);
        process.setArguments({"--user", "--map-root-user", "--mount", "sh", "-c",
                              "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit; echo mounted; "
                              "exec \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" --out \"$1/wide.bmp\"",
                              "sh", disk, sipsPath(), "-s", "format", "bmp", real["panorama.png"]});
        process.start();
        QVERIFY(process.waitForFinished(120000));
        if (process.exitStatus() != QProcess::NormalExit || !process.readAllStandardOutput().startsWith("mounted"))
            QSKIP("no file system of our own here");
        QCOMPARE(process.exitCode(), 1);
        const QString line = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(line, QStringLiteral("sips: '%1/wide.bmp': cannot write it: no space left on the disk\n").arg(disk));
    }

    // A server's jobs leave nothing behind for the next: the same jobs served one after
    // another give what each gives alone, failures among them.
    void servedJobsAreIndependent()
    {
        const QString alone = freshFolder(), together = freshFolder();
        const QString tooWide = freshFolder() + "/too wide.png";
        QImage wide(70000, 10, QImage::Format_RGB32);
        wide.fill(Red);
        QVERIFY(wide.save(tooWide, "PNG"));
        const QList<QStringList> jobs = {
            {"-s", "format", "png", real["phone.jpg"]},
            {"-s", "format", "png", markerPng},
            {"-s", "format", "jpeg", real["cmyka.tiff"]},
            {"-s", "format", "jpeg", clearPng},
            {"-s", "format", "png", "-r", "45", real["cmyk.tiff"]},
            {"-s", "format", "png", tooWide},
            {"-s", "format", "tiff", real["panorama.png"]},
            {"-s", "format", "png", real["doc.pdf"]},
            {"-s", "format", "tiff", real["bottom-up.tga"]},
            {"-s", "format", "png", alone + "/missing.png"},
            {"-s", "format", "pict", real["qt.png"]},
            {"-s", "format", "tga", real["grey.png"]},
        };
        QList<QStringList> servedJobs;
        QStringList expected;
        for (int i = 0; i < jobs.size(); ++i) {
            const QString word = jobs[i][2];
            const QString name = QStringLiteral("/%1.%2").arg(i).arg(word);
            const FullRun run = sipsFull(jobs[i] + QStringList{"--out", alone + name});
            QVERIFY(run.finished);
            const QString source = jobs[i].last();
            expected << QString::number(run.exitCode) + " "
                    + QString::fromLocal8Bit(run.err).trimmed().remove("'" + source + "': ");
            servedJobs << jobs[i] + QStringList{"--out", together + name};
        }
        QCOMPARE(served(servedJobs), expected);
        QCOMPARE(entries(together), entries(alone));
        for (const QString& name : entries(alone)) {
            const QString word = QFileInfo(name).suffix();
            const QImage a = readBack(alone + "/" + name, word), b = readBack(together + "/" + name, word);
            QVERIFY2(!a.isNull() && a == b, qPrintable(name));
        }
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

    // A link at the output's name is replaced by the output, never followed.
    void replacesALinkNeverItsTarget_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file elsewhere") << false;
        QTest::newRow("dangling") << true;
    }
    void replacesALinkNeverItsTarget()
    {
        QFETCH(bool, dangling);
        const QString folder = freshFolder(), elsewhere = freshFolder();
        const QString target = elsewhere + "/precious.png";
        if (!dangling)
            QVERIFY(writeBytes(target, "precious"));
        QVERIFY(QFile::link(target, folder + "/out.png"));
        const auto r = sips({"-s", "format", "png", markerPng, "--out", folder + "/out.png"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFileInfo(folder + "/out.png").isSymLink());
        QCOMPARE(QImage(folder + "/out.png").size(), QSize(40, 20));
        QCOMPARE(entries(folder), QStringList{"out.png"});
        QCOMPARE(entries(elsewhere), dangling ? QStringList() : QStringList{"precious.png"});
        if (!dangling)
            QCOMPARE(fileBytes(target), QByteArray("precious"));
    }

    // An output folder that is a link is not written through, whatever it points to.
    void neverWritesThroughALinkedFolder()
    {
        const QString folder = freshFolder(), elsewhere = freshFolder();
        QVERIFY(writeBytes(elsewhere + "/out.png", "precious"));
        QVERIFY(QFile::link(elsewhere, folder + "/Pages"));
        const auto r = sips({"-s", "format", "png", markerPng, "--out", folder + "/Pages/out.png"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errorLine, "sips: the output folder '" + folder + "/Pages' is a link; not writing through it");
        QCOMPARE(entries(elsewhere), QStringList{"out.png"});
        QCOMPARE(fileBytes(elsewhere + "/out.png"), QByteArray("precious"));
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
