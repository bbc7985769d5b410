#include "platform/Pictures.h"

#include "platform/ImageFormats.h"
#include "platform/PdfPages.h"
#include "platform/SameFile.h"

#include <Magick++.h>
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace platform {

namespace {

// Qt refuses pictures over 128 MB by default; a 40-megapixel photo needs more. The cap
// holds the pixel budget at up to 8 bytes a pixel, so a forged header cannot ask for an
// absurd allocation.
constexpr int QtAllocationLimitMb = int(PixelBudget * 8 / (1024 * 1024)) + 1;

void ignorePopplerMessage(const QString&, const QVariant&) {}

// Qt's decoders report damaged files (libpng errors, unsupported TGA types) as warnings
// on stderr; a batch tool reports failures its own way, so they are dropped while Qt
// reads. Pictures are read on several threads at once: the handler is installed once and
// asks the reading thread whether to drop.
thread_local int quietReads = 0;
QtMessageHandler louderHandler = nullptr;

void dropWhileQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (quietReads == 0 && louderHandler)
        louderHandler(type, context, message);
}

class QuietQtDecoders {
public:
    QuietQtDecoders()
    {
        static std::once_flag once;
        std::call_once(once, [] { louderHandler = qInstallMessageHandler(dropWhileQuiet); });
        ++quietReads;
    }
    ~QuietQtDecoders() { --quietReads; }
    QuietQtDecoders(const QuietQtDecoders&) = delete;
    QuietQtDecoders& operator=(const QuietQtDecoders&) = delete;
};

void preparePlatformReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(QtAllocationLimitMb);
        // poppler reports damaged PDFs on stderr otherwise.
        Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant());
    });
}

// How a file will be read, decided from its first bytes and, where a format has no
// signature (TGA) or a weak one, from its name.
struct Kind {
    bool pdf = false;
    bool qtCannotRead = false;   // skip probing Qt's readers for it
    std::string magickFormat;    // the only coder Magick++ may use; empty: none
    QByteArray head;             // the file's first kilobyte
};

// Null when the path is not a non-empty regular file.
std::optional<Kind> classify(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(1024);
    const std::string_view bytes(head.constData(), size_t(head.size()));
    Kind kind;
    kind.head = head;
    if (formats::isPdf(bytes)) {
        kind.pdf = true;
        return kind;
    }
    kind.magickFormat = formats::formatFromContent(bytes);
    if (kind.magickFormat.empty())
        kind.magickFormat = formats::formatFromName(QFile::encodeName(path).toStdString());
    // Qt's TGA reader takes only files with the TGA 2.0 footer and reports a wrong size
    // for the rest, so TGA goes to Magick++ like the formats Qt has no reader for.
    static const std::set<std::string> notForQt = {"TGA", "PSD", "PSB", "SGI", "JP2", "J2K", "PICT", "HEIC", "PCX"};
    kind.qtCannotRead = notForQt.count(kind.magickFormat) > 0;
    return kind;
}

// The whole file as a Magick blob, read straight into the blob's own buffer.
std::optional<Magick::Blob> fileBlob(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    std::unique_ptr<char[]> data(new (std::nothrow) char[size]);
    if (!data || file.read(data.get(), size) != size)
        return std::nullopt;
    Magick::Blob blob;
    blob.updateNoCopy(data.release(), size_t(size), Magick::Blob::NewAllocator);
    return blob;
}

// Reads (or only pings) the first image of a file with the one coder named; the blob
// keeps Magick from interpreting the file name, and the explicit coder keeps it from
// guessing one.
std::optional<Magick::Image> magickImage(const QString& path, const std::string& format, bool pingOnly)
{
    ensureMagickReady();
    auto blob = fileBlob(path);
    if (!blob)
        return std::nullopt;
    try {
        Magick::Image image;
        image.quiet(true);      // warnings (unknown tags, ...) don't stop a read
        image.subRange(1);      // first image only; PSD: the merged picture, no layers
        image.magick(format);
        if (pingOnly)
            image.ping(*blob);
        else
            image.read(*blob);
        if (image.columns() == 0 || image.rows() == 0)
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QImage toQImage(Magick::Image& image)
{
    try {
        const auto space = image.colorSpace();
        if (space != Magick::sRGBColorspace && space != Magick::GRAYColorspace
            && space != Magick::TransparentColorspace && space != Magick::UndefinedColorspace)
            image.colorSpace(Magick::sRGBColorspace);   // CMYK, Lab, ... to screen colours
        const bool alpha = image.matte();
        QImage out(int(image.columns()), int(image.rows()),
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull())
            return {};
        // A 32-bit QImage row is exactly width*4 bytes, so Magick can fill it in one go.
        const std::string map = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
        image.write(0, 0, image.columns(), image.rows(), map, Magick::CharPixel, out.bits());
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

QString oneLine(const QString& text)
{
    return text.simplified();
}

// JPEG and BMP keep no alpha: transparent parts become white rather than black.
QImage flattenedOnWhite(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return picture;
    QImage flat(picture.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    flat.setDotsPerMeterX(picture.dotsPerMeterX());
    flat.setDotsPerMeterY(picture.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(flat.rect(), picture, picture.rect());
    painter.end();
    return flat;
}

// Photoshop stores the merged picture of a file with transparency matted onto white
// (readers, ImageMagick's among them, take the white out again); the layer keeps the
// true colours.
QImage mattedOnWhite(const QImage& rgba)
{
    QImage matted = rgba;
    for (int y = 0; y < matted.height(); ++y) {
        uchar* p = matted.scanLine(y);
        for (int x = 0; x < matted.width(); ++x, p += 4) {
            const int a = p[3];
            if (a == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = uchar((p[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return matted;
}

Magick::Image magickFromRgba(const QImage& rgba, bool alpha)
{
    // Raw RGBA samples handed over as a blob: the raw reader fails with an exception where
    // ImageMagick's direct pixel import aborts the process on pictures beyond its limits.
    Magick::Image image;
    image.quiet(true);
    image.read(Magick::Blob(rgba.constBits(), size_t(rgba.sizeInBytes())),
               Magick::Geometry(size_t(rgba.width()), size_t(rgba.height())), 8, "RGBA");
    if (!alpha)
        image.matte(false);
    image.depth(8);
    if (rgba.dotsPerMeterX() > 0 && rgba.dotsPerMeterY() > 0) {
        image.resolutionUnits(Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(size_t(qRound(rgba.dotsPerMeterX() * 0.0254)),
                                       size_t(qRound(rgba.dotsPerMeterY() * 0.0254))));
    }
    return image;
}

std::optional<Magick::Blob> magickEncode(const QImage& picture, const std::string& format, QString* why)
{
    ensureMagickReady();
    const bool alpha = picture.hasAlphaChannel();
    // Byte order R, G, B, A on every platform; RGBX keeps A at 255 for opaque pictures.
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (rgba.isNull()) {
        *why = QStringLiteral("not enough memory for the picture");
        return std::nullopt;
    }
    try {
        Magick::Blob blob;
        if (format == "PSD" && alpha) {
            // First image: the merged picture; the next: its one layer.
            std::vector<Magick::Image> images{magickFromRgba(mattedOnWhite(rgba), true),
                                              magickFromRgba(rgba, true)};
            for (auto& image : images)
                image.magick(format);
            Magick::writeImages(images.begin(), images.end(), &blob, true);
        } else {
            magickFromRgba(rgba, alpha).write(&blob, format);
        }
        if (blob.length() == 0) {
            *why = QStringLiteral("the %1 encoder wrote nothing").arg(QString::fromStdString(format));
            return std::nullopt;
        }
        return blob;
    } catch (const std::exception& e) {
        *why = oneLine(QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    }
}

// An output written through a temporary file in its folder and renamed over its path
// once complete: a failed write leaves an existing file whole, and a symbolic link at
// the path is replaced, never followed to write elsewhere.
class ReplacingFile : public QTemporaryFile {
public:
    explicit ReplacingFile(const QString& path)
        : QTemporaryFile(QFileInfo(path).absolutePath() + QStringLiteral("/.tessarin-XXXXXX")), m_path(path)
    {
    }

    bool commit()
    {
        if (!flush() || ::fsync(handle()) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // A replaced file keeps its permissions; a new one gets the usual ones.
        struct stat existing {};
        const QByteArray target = QFile::encodeName(m_path);
        mode_t mode = 0666 & ~currentUmask();
        if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            mode = existing.st_mode & 0777;
        if (::fchmod(handle(), mode) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const QByteArray temp = QFile::encodeName(fileName());
        close();
        if (::rename(temp.constData(), target.constData()) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        setAutoRemove(false);
        return true;
    }
    QString failure() const { return m_error.isEmpty() ? errorString() : m_error; }

private:
    // Read from the process's status: umask() would set it for a moment, and files that
    // other threads make meanwhile would get no mask.
    static mode_t currentUmask()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        return 022;
    }
    QString m_path;
    QString m_error;
};

} // namespace

void ensureMagickReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray app = QCoreApplication::instance()
            ? QFile::encodeName(QCoreApplication::applicationFilePath()) : QByteArray();
        Magick::InitializeMagick(app.isEmpty() ? nullptr : app.constData());
    });
}

int encoderQuality(int quality)
{
    // Rounded down, so that 1023 stays below 1024's 100.
    return qBound(0, quality, 1024) * 100 / 1024;
}

namespace {
QImage decodePicture(const QString& path);
} // namespace

bool overPixelBudget(const QSize& size)
{
    return size.isValid() && qint64(size.width()) * qint64(size.height()) > PixelBudget;
}

QImage readPicture(const QString& path, QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    // Nothing is allocated for a picture whose header asks for more than the budget.
    if (overPixelBudget(readPictureSize(path)))
        return refuse(QStringLiteral("too large to open"));
    const QImage image = decodePicture(path);
    return image.isNull() ? refuse(QStringLiteral("the picture could not be read")) : image;
}

namespace {

QImage decodePicture(const QString& path)
{
    preparePlatformReaders();
    const auto kind = classify(path);
    if (!kind)
        return {};
    if (kind->pdf)
        return renderFirstPdfPage(path);
    if (!kind->qtCannotRead) {
        const QuietQtDecoders quiet;
        QImageReader reader(path);
        QImage image;
        if (reader.read(&image) && !image.isNull())
            return image;
    }
    if (kind->magickFormat.empty())
        return {};
    auto image = magickImage(path, kind->magickFormat, false);
    return image ? toQImage(*image) : QImage();
}

} // namespace

QSize readPictureSize(const QString& path)
{
    preparePlatformReaders();
    const auto kind = classify(path);
    if (!kind)
        return {};
    if (kind->pdf)
        return firstPdfPageSize(path);
    bool qtCanRead = false;
    if (!kind->qtCannotRead) {
        const QuietQtDecoders quiet;
        QImageReader reader(path);
        const QSize size = reader.size();   // from the header, where the reader supports it
        if (size.isValid() && !size.isEmpty())
            return size;
        qtCanRead = reader.canRead();
    }
    const std::string_view head(kind->head.constData(), size_t(kind->head.size()));
    if (const auto size = formats::fixedHeaderSize(head, kind->magickFormat))
        return size->valid ? QSize(int(size->width), int(size->height)) : QSize();
    if (!kind->magickFormat.empty()) {
        if (auto image = magickImage(path, kind->magickFormat, true))
            return QSize(int(image->columns()), int(image->rows()));
    }
    if (qtCanRead) {
        // A Qt reader that cannot tell its size without decoding (within Qt's own
        // allocation limit).
        const QuietQtDecoders quiet;
        const QImage image = QImageReader(path).read();
        if (!image.isNull())
            return image.size();
    }
    return {};
}

bool exportPicture(const QImage& picture, ExportFormat format, const QString& path,
                   int quality, const QString& sourceToProtect, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (picture.isNull())
        return fail(QStringLiteral("there is no picture to write"));
    if (path.isEmpty())
        return fail(QStringLiteral("no output file name"));
    const QFileInfo target(path);
    if (target.isDir())
        return fail(QStringLiteral("the output path is a folder: %1").arg(path));
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("the output folder does not exist: %1").arg(target.absolutePath()));
    if (!sourceToProtect.isEmpty()
        && sameFile(QFile::encodeName(path).toStdString(), QFile::encodeName(sourceToProtect).toStdString()))
        return fail(QStringLiteral("the output would replace the source file: %1").arg(path));

    ReplacingFile out(path);
    const auto openOut = [&out]() { return out.open(); };

    if (format == ExportFormat::Bmp || format == ExportFormat::Jpeg || format == ExportFormat::Png) {
        const QImage pixels = format == ExportFormat::Png ? picture : flattenedOnWhite(picture);
        if (pixels.isNull())
            return fail(QStringLiteral("not enough memory for the picture"));
        if (!openOut())
            return fail(oneLine(out.failure()));
        const char* name = format == ExportFormat::Bmp ? "bmp" : format == ExportFormat::Jpeg ? "jpeg" : "png";
        QImageWriter writer(&out, name);
        if (format == ExportFormat::Jpeg) {
            writer.setQuality(encoderQuality(quality));
            writer.setOptimizedWrite(true);
        }
        if (!writer.write(pixels)) {
            const QString why = oneLine(writer.errorString());
            return fail(why.isEmpty() ? QStringLiteral("the picture could not be encoded") : why);
        }
    } else {
        const std::string name = format == ExportFormat::Psd ? "PSD" : format == ExportFormat::Sgi ? "SGI" : "TGA";
        QString why;
        const auto blob = magickEncode(picture, name, &why);
        if (!blob)
            return fail(why);
        if (!openOut())
            return fail(oneLine(out.failure()));
        if (out.write(static_cast<const char*>(blob->data()), qint64(blob->length())) != qint64(blob->length())) {
            const QString writeError = oneLine(out.failure());
            return fail(writeError);
        }
    }
    if (!out.commit())
        return fail(oneLine(out.failure()));
    return true;
}

} // namespace platform
