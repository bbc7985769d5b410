#include "platform/Pictures.h"

#include "platform/CommandRunner.h"
#include "platform/FileBytes.h"
#include "platform/FileModes.h"
#include "platform/FileWrites.h"
#include "platform/ImageFormats.h"
#include "platform/ImageInfo.h"
#include "platform/JobMemory.h"
#include "platform/JpegWarnings.h"
#include "platform/Paths.h"
#include "platform/PdfPages.h"
#include "platform/PictureData.h"
#include "platform/PixelThreads.h"
#include "platform/PrintColours.h"
#include "platform/SameFile.h"
#include "platform/TgaWriter.h"

#include <Magick++.h>

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <jpeglib.h>
#include <jerror.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

// ImageMagick's end for a process that ends at once, as its own signal handlers end it:
// the files it holds (a large picture's pixels) are removed. Not in its installed headers.
extern "C" void AsynchronousResourceComponentTerminus(void);

namespace platform {

namespace {

// A single Qt image holds any picture within the limits, at up to 8 bytes a pixel.
static_assert(qint64(MaxPictureSide) * 64 <= INT_MAX - 31, "a QImage line holds the widest picture");

// Qt's decoders report damaged files (libpng errors, unsupported TGA types) as warnings
// on stderr; a batch tool reports failures its own way, so they are dropped while Qt
// reads. Pictures are read on several threads at once: the handler is installed once and
// asks the reading thread whether to drop.
thread_local int quietReads = 0;
QtMessageHandler louderHandler = nullptr;

void dropWhileQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (quietReads > 0)
        return;
    if (louderHandler)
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
        // Qt refuses pictures over 128 MB by default; ours are checked against the limits
        // before Qt reads them, and Qt's own check then holds a decoder to the same memory.
        QImageReader::setAllocationLimit(int(std::min<qint64>(pictureMemoryLimit() >> 20, INT_MAX)));
    });
}

// How a file will be read, decided from its first bytes and, where a format has no
// signature (TGA) or a weak one, from its name.
struct Kind {
    bool pdf = false;
    bool byTool = false;       // Qt has no reader for it, or reads it wrong: our sips decodes it
    bool inks = false;         // Qt reads it in other colours: our sips decodes it
    bool whole = false;        // walked whole, as where it is decoded
    bool onWindow = false;     // read on the window's thread: within FileBytes::WindowReads
    std::string format;        // by its content or name; empty: unknown
    QByteArray head;           // the file's first 64 KiB
    formats::GifFrames gif;    // a GIF's frames, from a walk over the whole file
    formats::JpegScans jpeg;   // a JPEG's scans and segments, from a walk over the whole file
    QString damage;            // why no decoder may see the file, found in its header
    // The file as its header was read: Qt's readers read it through this, never the path
    // again (a fifo put in its place would block them).
    std::shared_ptr<FileBytes> file;
};

const QString EndsEarly = QStringLiteral("the file ends before the picture does");

// How far classify() reads a file: its header alone within the reads the window's thread
// makes of a dropped file (a network folder makes each read slow); its header alone, as far
// as it goes (no decoder, no walk over the whole file), as another thread finds the size
// the window's thread left; or whole, as where the picture is decoded.
enum class Reading { Window, Header, Whole };

// Null when the path is not a non-empty regular file.
std::optional<Kind> classify(const QString& path, Reading reading)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    Kind kind;
    kind.whole = reading == Reading::Whole;
    kind.onWindow = reading == Reading::Window;
    kind.file = std::make_shared<FileBytes>(path, kind.whole ? FileBytes::WalkBlock : FileBytes::HeaderBlock);
    FileBytes& file = *kind.file;
    if (file.size() == 0)
        return std::nullopt;
    kind.head.resize(qsizetype(std::min<std::uint64_t>(file.size(), 64 * 1024)));
    if (!file.readAt(0, kind.head.data(), std::uint64_t(kind.head.size()))) {
        kind.damage = file.failure();
        return kind;
    }
    if (kind.onWindow)
        file.limitToWindow();
    const std::string_view bytes(kind.head.constData(), std::size_t(kind.head.size()));
    if (formats::isPdf(bytes)) {
        kind.pdf = true;
        return kind;
    }
    kind.format = formats::formatFromContent(bytes);
    if (kind.format.empty())
        kind.format = formats::formatFromName(QFile::encodeName(path).toStdString());
    // Qt's TGA reader takes only files with the TGA 2.0 footer and reports a wrong size
    // for the rest, so TGA goes to our tool like the formats Qt has no reader for.
    static const std::set<std::string> notForQt = {"TGA", "PSD", "PSB", "SGI", "JP2", "J2K", "PICT"};
    kind.byTool = notForQt.count(kind.format) > 0;
    if (!kind.whole)
        return kind;
    kind.inks = !kind.byTool && needsColourManagedDecoding(file, kind.format);
    // Qt's TIFF reader reads some good pages wrong (a grey picture loses its alpha, 16-bit
    // planes come out scrambled): our sips reads them as libtiff does. An Orientation of 0
    // is top-left there too; here libtiff reports it as an error to the handler this process
    // holds, which is ImageMagick's once its TIFF coder is loaded, and that one aborts
    // outside its own reads.
    if (kind.format == "TIFF" && !kind.inks) {
        const auto first = formats::firstTiffDirectory(file.reader(), file.size());
        kind.byTool = first
            && (formats::qtMisreadsTiff(*first, formats::tiffSamples(*first, file.reader(), file.size()))
                || formats::tiffNumber(*first, 274) == 0u);
    }
    // libpng allocates what a chunk before the pixels declares before it reads it.
    if (kind.format == "PNG" && formats::pngChunkPastEnd(file.reader(), file.size(), false))
        kind.damage = EndsEarly;
    if (kind.format == "GIF")
        kind.gif = formats::gifFrames(file.reader(), file.size());
    // libjpeg cannot be stopped within a scan, and walks the list of the segments it keeps
    // for each new one: a file with more than any writer makes is refused here, before a
    // decoder meets it.
    if (kind.format == "JPEG") {
        kind.jpeg = formats::jpegScans(file.reader(), file.size());
        kind.damage = QString::fromStdString(formats::jpegBeyondWriters(kind.jpeg));
    }
    if (!file.failure().isEmpty())
        kind.damage = file.failure();
    return kind;
}

// This thread's limits for a read: the job's, on the job's clock; a read for no job (the
// window's) has a clock of its own.
RunLimits readLimits()
{
    RunLimits limits = threadRunLimits();
    if (!limits.started.isValid())
        limits.started.start();
    return limits;
}

// A picture file as Qt's readers read it: through what classify() opened, and only while
// the job it serves goes on. Once the job is stopped or past its time limit (counted from
// the job's start, not from this file's opening) every read fails, so the decoder ends at
// its next read instead of running on after its batch.
class PictureFile : public QIODevice {
public:
    explicit PictureFile(std::shared_ptr<FileBytes> file) : m_file(std::move(file)), m_limits(readLimits())
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(m_file->size()); }
    // Why the reads ended early: the job was stopped, ran too long, or the file could not
    // be read; empty while they did not.
    QString ended() const { return m_ended.isEmpty() ? m_file->failure() : m_ended; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        m_ended = m_limits.whyEnded();
        if (!m_ended.isEmpty())
            return -1;
        const qint64 count = std::min(most, size() - pos());
        if (count <= 0)
            return 0;
        return m_file->readAt(std::uint64_t(pos()), data, std::uint64_t(count)) ? count : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<FileBytes> m_file;
    RunLimits m_limits;
    QString m_ended;
};

// Qt's BMP and GIF readers report success for a file that ends early and leave the rest
// of the picture as memory held it, so the file must first hold what its header
// promises. A BMP whose rows are compressed goes to our sips, whose reader checks them.
// A JPEG without its end is known before libjpeg allocates what its header asks for.
// The reason the file cannot be decoded, or "".
QString shortOfItsHeader(Kind& kind)
{
    if (kind.pdf || kind.byTool || kind.inks)
        return {};
    FileBytes& file = *kind.file;
    if (kind.format == "BMP") {
        const std::string_view head(kind.head.constData(), size_t(kind.head.size()));
        const auto whole = formats::bmpHoldsItsRows(head, file.size());
        kind.byTool = !whole.has_value();
        return whole.value_or(true) ? QString() : EndsEarly;
    }
    if (kind.format == "GIF")
        return kind.gif.frame && kind.gif.complete ? QString() : EndsEarly;
    if (kind.format == "JPEG")
        return kind.jpeg.endsEarly ? EndsEarly : QString();
    if (kind.format != "PNG")
        return {};
    const bool early = formats::pngChunkPastEnd(file.reader(), file.size(), true);
    return !file.failure().isEmpty() ? file.failure() : early ? EndsEarly : QString();
}

// Formats Qt reads that our sips reads too, when Qt's reader gives up on a file.
bool toolReadsToo(const std::string& format)
{
    static const std::set<std::string> formats = {"PNG", "JPEG", "GIF", "BMP", "TIFF", "WEBP", "ICO"};
    return formats.count(format) > 0;
}

QString sipsTool()
{
    return QDir(Paths::toolFolder()).filePath(QStringLiteral("sips"));
}

QImage usableColours(const QImage& image, const QString& decoded, const std::string& format, const QString& source,
                     QString* why = nullptr, int samples = 0);

// A library's reason without what names nothing to a user: ImageMagick's "`Function'" after
// it, the names libtiff puts before it (its functions', the file's: empty, or "memory" for
// a page our sips reads from memory), a line break's doubled spaces.
QString plainReason(const QString& text)
{
    static const QRegularExpression function(QStringLiteral("\\s*`[^`']*'?\\s*$"));
    static const QRegularExpression named(QStringLiteral("(^|: )(?:\\s*(?:_?TIFF\\w*|memory)?\\s*:)+\\s*"));
    QString plain = text.simplified().remove(function);
    plain.replace(named, QStringLiteral("\\1"));
    while (plain.endsWith(u'\'') || plain.endsWith(u'`'))
        plain.chop(1);
    return plain.simplified();
}

} // namespace

QString toolReadingReason(const QString& line, const QString& source)
{
    // The source as the tool names it (see printable() in CliSupport.h).
    QString tagged = QStringLiteral("sips: ");
    if (!source.isEmpty()) {
        QByteArray named = QFile::encodeName(source);
        for (char& c : named)
            if (uchar(c) < 0x20 || uchar(c) == 0x7f)
                c = '?';
        tagged += QStringLiteral("'") + QString::fromLocal8Bit(named) + QStringLiteral("': ");
    }
    const QString unreadable = QStringLiteral("unreadable picture");
    const QString unread = QStringLiteral("the picture could not be read");
    // tiffutil (xTiff) names the page it could not read, or a file that is no TIFF.
    static const QRegularExpression tiffPage(
        QStringLiteral("^tiffutil: (?:cannot read (page \\d+) of '.*?'|'.*?' is (not a TIFF file))(?:: (.*))?$"));
    if (const auto page = tiffPage.match(line); page.hasMatch()) {
        QStringList said{page.captured(1) + page.captured(2)};
        if (const QString plain = plainReason(page.captured(3)); !plain.isEmpty())
            said += plain;
        return unread + QStringLiteral(": ") + said.join(QStringLiteral(": "));
    }
    if (!line.startsWith(tagged))
        return {};
    // What sips says of a file it finds no picture in, as the app's own reading says it.
    const QStringView told = QStringView(line).mid(tagged.size());
    if (told == u"not a picture sips can read")
        return unread;
    if (told == u"empty, not a picture")
        return QStringLiteral("the file is empty");
    if (!told.startsWith(unreadable))
        return {};
    const QString reason = line.mid(tagged.size() + unreadable.size()).trimmed();
    if (reason.isEmpty())
        return unread;
    if (!reason.startsWith(QLatin1String(": ")))
        return {};
    const QString said = reason.mid(2).trimmed();
    const QString damaged = QStringLiteral("the picture is damaged: ");
    if (said == EndsEarly)
        return said;
    if (said.startsWith(damaged))
        return damaged + plainReason(said.mid(damaged.size()));
    const QString plain = plainReason(said);
    return plain.isEmpty() ? unread : unread + QStringLiteral(": ") + plain;
}

namespace {

// Decoding that can crash (ImageMagick's readers, poppler's drawing) runs in our sips,
// never in the app: it writes the oriented picture as PNG into a private temporary
// folder; with `srgb`, as TGA with its pixels converted to sRGB through the picture's
// profile. `damage`, when given, gets what the tool found damaged in a PDF page as it
// drew it (libjpeg within poppler says so only on stderr, which the tool can watch), or
// that the run took too long or was stopped: it runs within this thread's limits (those
// of the job it serves). With `srgb`, it gets any failure in the tool's words: Qt read
// the picture already, so they alone say why it cannot be shown in its colours. Without,
// a refusal of the tool's decoder in the app's words (toolReadingReason), so that a drawn
// row says why as a row that runs the tool does.
QImage decodeByTool(const QString& path, bool srgb = false, QString* damage = nullptr)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString format = srgb ? QStringLiteral("tga") : QStringLiteral("png");
    const QString out = folder.filePath(QStringLiteral("picture.") + format);
    const QString sips = sipsTool();
    const RunLimits limits = threadRunLimits();
    const CommandResult result = runCommand(
        sips, {QStringLiteral("-s"), QStringLiteral("format"), format, QStringLiteral("--"),
               QFileInfo(path).absoluteFilePath(), QStringLiteral("--out"), out},
        limits);
    if (!result.ok()) {
        const qsizetype at = result.errorLine.indexOf(QLatin1String("the PDF document's first page is damaged"));
        if (damage && at >= 0)
            *damage = result.errorLine.mid(at);
        else if (damage && (srgb || result.timedOut || limits.stopped()))
            *damage = result.errorLine;
        else if (damage && result.exitCode == 1)
            *damage = toolReadingReason(result.errorLine, QFileInfo(path).absoluteFilePath());
        return {};
    }
    const QuietQtDecoders quiet;
    QImageReader reader(out, format.toLatin1());
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    return srgb || image.isNull() ? image : usableColours(image, out, "PNG", path, damage);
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
// true colours. Null once the job is stopped.
QImage mattedOnWhite(const QImage& rgba)
{
    QImage matted = rgba;
    for (int y = 0; y < matted.height(); ++y) {
        if (threadStopped())
            return {};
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

// The picture with its pixels converted to sRGB through its colour profile, for formats
// that carry none: it looks as a colour-managed viewer shows the source.
QImage inSrgb(const QImage& picture)
{
    const QColorSpace space = picture.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return picture;
    QImage converted = picture.convertedToColorSpace(QColorSpace::SRgb);
    return converted.isNull() ? picture : converted;
}

// inSrgb for an output, a band of rows at a time, so that a stopped job ends between two
// bands (a large picture's conversion takes seconds); null once stopped. The bands come
// out as the whole would.
QImage inSrgbWhileGoingOn(const QImage& picture)
{
    constexpr int band = 256;
    const QColorSpace space = picture.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb) || picture.depth() != 32 || picture.height() <= band)
        return inSrgb(picture);
    QImage whole;
    for (int y = 0; y < picture.height(); y += band) {
        if (threadStopped())
            return {};
        // The band's rows where the picture holds them, not copied.
        QImage rows(picture.constScanLine(y), picture.width(), std::min(band, picture.height() - y),
                    picture.bytesPerLine(), picture.format());
        rows.setColorSpace(space);
        const QImage part = inSrgb(rows);
        if (part.isNull())
            return {};
        if (whole.isNull()) {
            whole = QImage(picture.size(), part.format());
            if (whole.isNull())
                return {};
            whole.setColorSpace(part.colorSpace());
            whole.setDotsPerMeterX(picture.dotsPerMeterX());
            whole.setDotsPerMeterY(picture.dotsPerMeterY());
        }
        for (int row = 0; row < part.height(); ++row)
            std::memcpy(whole.scanLine(y + row), part.constScanLine(row), size_t(part.bytesPerLine()));
    }
    return whole;
}

// Whether a colour space describes RGB pixels: Qt makes one of a grey profile too, which
// readers refuse beside RGB pixels.
bool describesRgb(const QColorSpace& space)
{
    return space.isValid() && space.iccProfile().mid(16, 4) == "RGB ";
}

// The picture in sRGB, carrying no profile.
QImage plainSrgb(const QImage& picture)
{
    QImage converted = inSrgb(picture);
    converted.setColorSpace(QColorSpace());
    return converted;
}

// Qt's readers make a colour space where a file embeds no profile (of a PNG's sRGB, gAMA
// and cHRM chunks), make one of a grey profile, and leave none where they cannot use the
// file's profile (one made of lookup tables). A profile whose data colour space is not the
// picture's is left out, in every format. A picture keeps a colour space only where
// its file embeds an RGB profile Qt applies, so that no output gains a profile its source
// never had; otherwise its pixels come in sRGB, as a colour-managed viewer shows them:
// through Qt's colour space, or through our sips where Qt has none. A PNG without a
// profile is sRGB as it stands here: one whose gamma says otherwise went to our sips (see
// needsColourManagedDecoding), and Qt's colour space of the rest is made of chunks that
// mark sRGB. `decoded` is the file Qt read, of `format`; `source` the picture's own file;
// `samples` the picture's colour samples where its decoding knows them, else 0: its
// header is read for them. Null, with `why`, when `decoded` could not be read again or our
// sips failed on `source`.
QImage usableColours(const QImage& image, const QString& decoded, const std::string& format, const QString& source,
                     QString* why, int samples)
{
    const QColorSpace space = image.colorSpace();
    QString failure;
    const bool profile = (!space.isValid() || format == "PNG") && embedsColourProfile(decoded, &failure);
    if (!failure.isEmpty()) {
        if (why)
            *why = failure;
        return {};
    }
    if (!space.isValid())
        return profile ? decodeByTool(source, true, why) : image;
    // A profile of another colour space than the picture's (a grey one beside RGB samples,
    // an RGB one beside grey, one of Lab data) is left out, as our sips leaves it out: the
    // pixels keep their own colours.
    const QByteArray icc = space.iccProfile();
    if ((format == "PNG" && !profile)
        || !formats::iccDescribes(std::string_view(icc.constData(), std::size_t(icc.size())),
                                  samples > 0 ? samples : pictureColourSamples(decoded))) {
        QImage same = image;
        same.setColorSpace(QColorSpace());
        return same;
    }
    return describesRgb(space) ? image : plainSrgb(image);
}

// The names of the outputs' temporary files that exist now. An end that leaves threads
// behind (std::quick_exit, PixelThreads.h), or Qt's exit() when the display goes, may leave
// one half written: it removes them. Qt opens these files without a name (O_TMPFILE) where
// the file system can, and those go with the process; FAT, exFAT, NFS, SMB and most FUSE
// folders refuse that.
class TemporaryNames {
public:
    static void add(const QByteArray& name)
    {
        TemporaryNames& all = names();
        const std::lock_guard lock(all.m_mutex);
        all.m_names.insert(name.toStdString());
    }
    static void remove(const QByteArray& name)
    {
        TemporaryNames& all = names();
        const std::lock_guard lock(all.m_mutex);
        all.m_names.erase(name.toStdString());
    }
    static void removeAll()
    {
        TemporaryNames& all = names();
        const std::lock_guard lock(all.m_mutex);
        for (const std::string& name : all.m_names)
            ::unlink(name.c_str());
    }

private:
    // Never destroyed: work still running at exit() goes on using it.
    static TemporaryNames& names()
    {
        static TemporaryNames* const all = new TemporaryNames;
        return *all;
    }
    std::mutex m_mutex;
    std::set<std::string> m_names;
};

// Set as the process ends: what is left to write goes nowhere. exit() flushes every open
// stream after its ends have run, ImageMagick's into an output too, from the ending
// thread, while the output's own may still be held in a write.
std::atomic<bool> processEnding{false};

// What any end of the process removes, the outputs' temporary files and ImageMagick's
// (which it keeps only once set up: before, there are none). Registered as the program
// loads, so that these run after every other end registered later: the application's own
// waits for its stopped work (Jobs) go first.
void removeAtEnd()
{
    processEnding = true;
    TemporaryNames::removeAll();
    AsynchronousResourceComponentTerminus();
}
[[maybe_unused]] const int removedAtEnd = (std::at_quick_exit(removeAtEnd), std::atexit(removeAtEnd));

std::function<void()>& outputWriteHook()
{
    // Never destroyed: a write may still call it at exit().
    static auto* const hook = new std::function<void()>;
    return *hook;
}

// An output written through a temporary file in its folder and renamed over its path
// once complete: a failed write leaves an existing file whole, and a symbolic link at
// the path is replaced, never followed to write elsewhere. Not a QSaveFile: that writes
// through a link to its target. Once the job it is written for is stopped, its writes
// fail with the stop's reason, as the job's reads do: whatever encoder makes them ends
// at its next one.
class ReplacingFile : public UnbufferedWrites<QTemporaryFile> {
public:
    explicit ReplacingFile(const QString& path)
        : UnbufferedWrites(QFileInfo(path).absolutePath() + QStringLiteral("/.tessarin-XXXXXX")), m_path(path)
    {
    }
    ~ReplacingFile() override
    {
        // Removed before its name is let go, so that an end meanwhile still finds it.
        if (!m_name.isEmpty() && autoRemove())
            remove();
        forgetName();
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open()
    {
        if (isOpen())
            return true;
        if (!UnbufferedWrites::open())
            return false;
        // A file opened without a name has no link; asking for its name would give it one.
        struct stat file {};
        if (::fstat(handle(), &file) == 0 && file.st_nlink > 0)
            noteName();
        return true;
    }

    bool commit()
    {
        // A stopped job's file is not worth its wait for the disk.
        if (threadStopped())
            return keepReason(stoppedLine());
        if (!flush() || ::fsync(handle()) != 0)
            return keepSystemReason(errno);
        // A replaced file keeps its permissions; a new one gets the usual ones.
        struct stat existing {};
        const QByteArray target = QFile::encodeName(m_path);
        mode_t mode = 0666 & ~currentUmask();
        if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            mode = existing.st_mode & 0777;
        if (!setFileMode(handle(), mode))
            return keepSystemReason(errno);
        // A job stopped meanwhile puts nothing in place.
        if (threadStopped())
            return keepReason(stoppedLine());
        if (m_name.isEmpty())
            noteName();
        close();
        if (::rename(m_name.constData(), target.constData()) != 0)
            return keepSystemReason(errno);
        setAutoRemove(false);
        forgetName();
        return true;
    }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        // In parts, so that a large write too ends soon after a stop.
        constexpr qint64 part = qint64(1) << 20;
        qint64 done = 0;
        while (done < size) {
            if (processEnding) {
                keepReason(stoppedLine());
                return -1;
            }
            if (outputWriteHook())
                outputWriteHook()();
            if (threadStopped()) {
                keepReason(stoppedLine());
                return -1;
            }
            const qint64 count = std::min(size - done, part);
            if (UnbufferedWrites::writeData(data + done, count) < 0)
                return -1;
            done += count;
        }
        return done;
    }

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
    void noteName()
    {
        m_name = QFile::encodeName(fileName());
        TemporaryNames::add(m_name);
    }
    void forgetName()
    {
        if (!m_name.isEmpty())
            TemporaryNames::remove(m_name);
        m_name.clear();
    }
    QString m_path;
    QByteArray m_name;   // the file's name while it has one
};

// ImageMagick's readers and most of its encoders report each row they did to this: false
// ends them once the job they work for is stopped (its stop given, as they may report
// from threads of their own).
MagickCore::MagickBooleanType magickGoesOn(const char*, const MagickCore::MagickOffsetType,
                                           const MagickCore::MagickSizeType, void* stop)
{
    const auto* stopped = static_cast<const std::atomic<bool>*>(stop);
    return stopped && stopped->load() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

Magick::Image magickFromRgba(const QImage& rgba, bool alpha)
{
    // The samples go straight into ImageMagick's pixels, a band of rows at a time, as its
    // raw RGBA reader would put them: no copy of them as a blob first, and a stop is seen
    // at the next band (the reader reads on past one). The picture's size is checked
    // against ImageMagick's limits first, as the reader does, and refused with an
    // exception; its direct import of pixels would abort the process on such a picture.
    Magick::Image image;
    image.quiet(true);
    // The picture's copies end their rows with the job.
    MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), magickGoesOn,
                                            const_cast<std::atomic<bool>*>(threadRunLimits().stop));
    image.size(Magick::Geometry(size_t(rgba.width()), size_t(rgba.height())));
    image.depth(8);
    image.magick("RGBA");
    image.fileName("RGBA:");
    const std::unique_ptr<MagickCore::ExceptionInfo, MagickCore::ExceptionInfo* (*)(MagickCore::ExceptionInfo*)>
        exception(MagickCore::AcquireExceptionInfo(), &MagickCore::DestroyExceptionInfo);
    MagickCore::Image* made = MagickCore::AcquireImage(image.imageInfo());
    if (!made)
        throw std::runtime_error("not enough memory for the picture");
    image.replaceImage(made);
    // As the raw reader leaves them: samples with alpha, little-endian (the PSD encoder
    // writes a layer's blend mode in that order).
    made->matte = MagickCore::MagickTrue;
    made->endian = MagickCore::LSBEndian;
    if (!MagickCore::SetImageExtent(made, size_t(rgba.width()), size_t(rgba.height()))) {
        Magick::throwException(&made->exception, false);
        throw std::runtime_error("the picture is too large for ImageMagick");
    }
    // 8 bits widened to 16, as the reader does (Q16, whole samples).
    static_assert(MAGICKCORE_QUANTUM_DEPTH == 16 && !MAGICKCORE_HDRI_ENABLE);
    const auto toQuantum = [](uchar sample) { return MagickCore::Quantum(sample * 257); };
    constexpr int band = 64;
    for (int y = 0; y < rgba.height(); ++y) {
        if (y % band == 0 && threadStopped())
            break;
        MagickCore::PixelPacket* q = MagickCore::QueueAuthenticPixels(made, 0, y, made->columns, 1, exception.get());
        if (!q)
            break;
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4, ++q) {
            q->red = toQuantum(p[0]);
            q->green = toQuantum(p[1]);
            q->blue = toQuantum(p[2]);
            q->opacity = MagickCore::Quantum(65535 - toQuantum(p[3]));
        }
        if (!MagickCore::SyncAuthenticPixels(made, exception.get()))
            break;
    }
    Magick::throwException(exception.get(), image.quiet());
    // Opaque samples are filled in opaque already: what Magick++'s matte(false) would do
    // over all the pixels again is only the flag.
    if (!alpha)
        made->matte = MagickCore::MagickFalse;
    image.depth(8);
    if (rgba.dotsPerMeterX() > 0 && rgba.dotsPerMeterY() > 0) {
        image.resolutionUnits(Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(size_t(qRound(rgba.dotsPerMeterX() * 0.0254)),
                                       size_t(qRound(rgba.dotsPerMeterY() * 0.0254))));
    }
    return image;
}

// Where ImageMagick writes an output: straight into its file, as a stream. Its PSD encoder
// reports no rows and overlooks failed writes, but its row loops end where its pictures'
// rows do: once a write fails (the job was stopped, the disk is full), the pictures it
// encodes are given none, and it ends at its next row.
struct MagickOutput {
    ReplacingFile& file;
    std::vector<MagickCore::Image*> pictures;

    static ssize_t write(void* cookie, const char* data, size_t size)
    {
        MagickOutput& self = *static_cast<MagickOutput*>(cookie);
        if (self.file.write(data, qint64(size)) == qint64(size))
            return ssize_t(size);
        for (MagickCore::Image* picture : self.pictures)
            picture->rows = 0;
        return 0;
    }
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        ReplacingFile& file = static_cast<MagickOutput*>(cookie)->file;
        const qint64 from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.pos() : file.size();
        if (!file.seek(from + *offset))
            return -1;
        *offset = file.pos();
        return 0;
    }
};

// ImageMagick takes up to most of a second to free a large picture's pixels: a stopped
// job leaves that to a thread of its own, and ends now.
void freeAside(std::vector<Magick::Image>& images)
{
    static PixelThreads* const frees = new PixelThreads;
    auto held = std::make_shared<std::vector<Magick::Image>>(std::move(images));
    frees->start([held] { held->clear(); });
}

// Writes `picture` as `format` (PSD, SGI) into `out` with Magick++; false, with `why`, when
// it could not.
bool magickEncode(const QImage& picture, const std::string& format, ReplacingFile& out, QString* why)
{
    ensureMagickReady();
    const bool alpha = picture.hasAlphaChannel();
    // Byte order R, G, B, A on every platform; RGBX keeps A at 255 for opaque pictures.
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (rgba.isNull()) {
        *why = QStringLiteral("not enough memory for the picture");
        return false;
    }
    // PSD carries the picture's colour profile; it is run-length coded, as PSD writers do.
    const QByteArray icc = format == "PSD" && picture.colorSpace().isValid() ? picture.colorSpace().iccProfile()
                                                                              : QByteArray();
    const auto prepared = [&](Magick::Image image) {
        image.magick(format);
        if (format == "PSD") {
            image.compressType(Magick::RLECompression);
            // RGB, even for greys: readers take the white out of an RGB merged picture only.
            image.attribute("colorspace:auto-grayscale", "false");
        }
        if (!icc.isEmpty())
            image.profile("ICC", Magick::Blob(icc.constData(), size_t(icc.size())));
        return image;
    };
    try {
        // For a PSD with transparency, the merged picture first, then its one layer; each
        // step only while the job goes on.
        std::vector<Magick::Image> images;
        const auto freed = qScopeGuard([&images] {
            if (threadStopped())
                freeAside(images);
        });
        const auto add = [&](const QImage& pixels) {
            if (!threadStopped())
                images.push_back(prepared(magickFromRgba(pixels, alpha)));
        };
        if (format == "PSD" && alpha)
            add(mattedOnWhite(rgba));
        add(rgba);
        if (threadStopped() || !out.open()) {
            *why = threadStopped() ? stoppedLine() : oneLine(out.failure());
            return false;
        }
        MagickOutput output{out, {}};
        for (Magick::Image& image : images)
            output.pictures.push_back(image.image());
        const std::unique_ptr<FILE, int (*)(FILE*)> stream(
            ::fopencookie(&output, "w", {nullptr, &MagickOutput::write, &MagickOutput::seek, nullptr}), &std::fclose);
        if (!stream) {
            *why = QStringLiteral("not enough memory for the picture");
            return false;
        }
        MagickCore::SetImageInfoFile(images.front().imageInfo(), stream.get());
        const auto detached = qScopeGuard([&images] { MagickCore::SetImageInfoFile(images.front().imageInfo(), nullptr); });
        if (threadStopped()) {
            *why = stoppedLine();
            return false;
        }
        Magick::writeImages(images.begin(), images.end(), format + ':', true);
        if (std::fflush(stream.get()) != 0 || out.writeFailed()) {
            *why = oneLine(out.failure());
            return false;
        }
    } catch (const std::exception& e) {
        *why = out.writeFailed() ? oneLine(out.failure()) : oneLine(QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (out.size() == 0) {
        *why = QStringLiteral("the %1 encoder wrote nothing").arg(QString::fromStdString(format));
        return false;
    }
    return true;
}

// libjpeg reports a fatal error by a jump back to the encoder, with its message.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

std::function<void(int)>& encodeRowHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Ends a compression that will not finish, and frees what it wrote: the memory
// destination replaces its buffer as it grows, and names the one it holds only at its end.
void abandonJpeg(jpeg_compress_struct& info, bool destined, unsigned char*& buffer, unsigned long& size)
{
    if (destined)
        info.dest->term_destination(&info);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
}

// A 32-bit picture as a baseline JPEG: the table's quality, full chroma at the top
// qualities, the picture's resolution, and the EXIF block and colour profile when given.
// A job stopped meanwhile ends it between two rows. No C++ object lives between the jump
// and its target.
bool encodeJpeg(const QImage& picture, int quality, bool fullChroma, const QByteArray& exif,
                const QByteArray& icc, QByteArray& out, QString& why)
{
    jpeg_compress_struct info {};
    JpegFailure failure {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    volatile bool destined = false;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    failure.manager.output_message = jpegQuiet;
    if (setjmp(failure.jump)) {
        abandonJpeg(info, destined, buffer, size);
        why = QString::fromLocal8Bit(failure.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    destined = true;
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 4;
    info.in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    if (fullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0) {
        info.density_unit = 1;   // dots per inch
        info.X_density = UINT16(qBound(1, qRound(picture.dotsPerMeterX() * 0.0254), 65535));
        info.Y_density = UINT16(qBound(1, qRound(picture.dotsPerMeterY() * 0.0254), 65535));
    }
    jpeg_start_compress(&info, TRUE);
    if (!exif.isEmpty() && exif.size() + 6 <= 65533) {
        const QByteArray marker = QByteArray("Exif\0\0", 6) + exif;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.constData()),
                          unsigned(marker.size()));
    }
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    while (info.next_scanline < info.image_height) {
        if (encodeRowHook())
            encodeRowHook()(int(info.next_scanline));
        if (threadStopped()) {
            abandonJpeg(info, destined, buffer, size);
            why = stoppedLine();
            return false;
        }
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}

// The picture as a viewer shows it: mirrored or flipped first, then turned, as Qt's
// readers apply an EXIF orientation (they would drop the colour profile on the way).
QImage upright(const QImage& stored, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return stored;
    QImage image = stored.mirrored(turn & QImageIOHandler::TransformationMirror,
                                   turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    image.setColorSpace(stored.colorSpace());
    image.setDotsPerMeterX(turn & QImageIOHandler::TransformationRotate90 ? stored.dotsPerMeterY() : stored.dotsPerMeterX());
    image.setDotsPerMeterY(turn & QImageIOHandler::TransformationRotate90 ? stored.dotsPerMeterX() : stored.dotsPerMeterY());
    return image;
}

// Qt's BMP reader widens a channel of fewer than 8 bits by shifting it (31 of 5 bits
// becomes 248), a few levels dark; other readers repeat its high bits below it (255), as
// this does with Qt's values, whose high bits are the stored ones. Values that already
// repeat them stay as they are.
QImage withFullLevels(const QImage& read, const std::array<std::uint32_t, 4>& masks)
{
    std::array<std::array<uchar, 256>, 4> levels{};
    for (std::size_t c = 0; c < masks.size(); ++c) {
        const int bits = std::popcount(masks[c]);
        for (std::uint32_t v = 0; v < 256; ++v)
            levels[c][v] = uchar(bits < 8 ? formats::widenedLevel(v, bits) : v);
    }
    QImage image = read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(levels[0][qRed(p)], levels[1][qGreen(p)], levels[2][qBlue(p)],
                            masks[3] ? levels[3][qAlpha(p)] : qAlpha(p));
        }
    }
    return image;
}

// A JPEG as the app decodes it with libjpeg, giving what Qt's JPEG reader gave (its
// default quality: accurate DCT and fancy upsampling; RGB32 for colour and CMYK, Grayscale8
// for grey; the JFIF density; the ICC profile of its APP2 segments; the EXIF orientation,
// for `upright`), but reading through what classify() opened, only while the job goes on,
// and judging every warning libjpeg gives (its own handler passes on the first only) by the
// walk over the file. libjpeg keeps only the segments these need. Unlike Qt's reader, it
// takes the orientation of the EXIF block wherever an XMP block stands before it, and a
// profile only where it describes the picture's components, as other readers do.
class JpegDecoding {
public:
    JpegDecoding(FileBytes& file, const formats::JpegScans& walk) : m_file(file), m_judge(walk), m_limits(readLimits())
    {
    }

    // The picture, null where it could not be decoded; then why() says why, where it was
    // damage, a cut file, or reads that ended (a stop, the time limit, a read error).
    QImage decode();
    const QString& why() const { return m_why; }
    QImageIOHandler::Transformations transformation() const { return m_turn; }
    // The picture's colour samples (its components), once decoded.
    int samples() const { return m_samples; }

private:
    // libjpeg's structures first: its callbacks get pointers to them and find this.
    struct Source {
        jpeg_source_mgr manager;
        JpegDecoding* self;
    };
    struct Errors {
        jpeg_error_mgr manager;
        JpegDecoding* self;
    };
    struct Progress {
        jpeg_progress_mgr manager;
        JpegDecoding* self;
    };
    static JpegDecoding& of(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err)->self; }

    static void initSource(j_decompress_ptr) {}
    static void termSource(j_decompress_ptr) {}
    static boolean fillInput(j_decompress_ptr info);
    static void skipInput(j_decompress_ptr info, long count);
    static void failed(j_common_ptr info);
    static void message(j_common_ptr info, int level);
    static void progressed(j_common_ptr info);
    // Whether the job still goes on; else m_why says why not.
    bool goesOn();
    // Ends the decoding at once: no more reading, no output pass.
    [[noreturn]] void end() { std::longjmp(m_jump, 1); }
    bool read();

    FileBytes& m_file;
    formats::JpegWarningJudge m_judge;
    RunLimits m_limits;
    jpeg_decompress_struct m_info {};
    Source m_source {};
    Errors m_errors {};
    Progress m_progress {};
    std::jmp_buf m_jump {};
    std::uint64_t m_next = 0;   // the file's offset after what the buffer holds
    std::vector<JOCTET> m_buffer = std::vector<JOCTET>(64 * 1024);
    QImage m_image;
    QByteArray m_icc;
    QStringList m_texts;
    QImageIOHandler::Transformations m_turn = QImageIOHandler::TransformationNone;
    int m_samples = 0;
    QString m_why;
};

bool JpegDecoding::goesOn()
{
    m_why = m_limits.whyEnded();
    return m_why.isEmpty();
}

boolean JpegDecoding::fillInput(j_decompress_ptr info)
{
    JpegDecoding& self = of(reinterpret_cast<j_common_ptr>(info));
    if (!self.goesOn())
        self.end();
    const std::uint64_t count = std::min<std::uint64_t>(self.m_buffer.size(), self.m_file.size() - std::min(self.m_next, self.m_file.size()));
    if (count > 0 && !self.m_file.readAt(self.m_next, self.m_buffer.data(), count)) {
        self.m_why = self.m_file.failure();
        self.end();
    }
    self.m_source.manager.next_input_byte = self.m_buffer.data();
    if (count == 0) {
        // As libjpeg's own sources do at the end of the data: an end marker, and a warning.
        WARNMS(info, JWRN_JPEG_EOF);
        self.m_buffer[0] = 0xFF;
        self.m_buffer[1] = JPEG_EOI;
        self.m_source.manager.bytes_in_buffer = 2;
        return TRUE;
    }
    self.m_next += count;
    self.m_source.manager.bytes_in_buffer = count;
    return TRUE;
}

void JpegDecoding::skipInput(j_decompress_ptr info, long count)
{
    JpegDecoding& self = of(reinterpret_cast<j_common_ptr>(info));
    jpeg_source_mgr& source = self.m_source.manager;
    if (count <= 0)
        return;
    if (std::uint64_t(count) <= source.bytes_in_buffer) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // Stepped over without reading them.
    self.m_next += std::uint64_t(count) - source.bytes_in_buffer;
    source.bytes_in_buffer = 0;
}

// A file libjpeg refuses (12-bit samples, a segment of a wrong length) is refused with its
// reason: our sips decodes JPEG with the same libjpeg, and says the same.
void JpegDecoding::failed(j_common_ptr info)
{
    JpegDecoding& self = of(info);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    self.m_why = QStringLiteral("the picture could not be read: ") + QString::fromLocal8Bit(text).simplified();
    self.end();
}

void JpegDecoding::message(j_common_ptr info, int level)
{
    if (level >= 0)
        return;   // traces
    JpegDecoding& self = of(info);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    ++info->err->num_warnings;
    const jpeg_source_mgr& source = self.m_source.manager;
    const std::uint64_t at = self.m_next - std::min<std::uint64_t>(self.m_next, source.bytes_in_buffer);
    if (!self.m_judge.isDamage(text, at))
        return;
    self.m_why = formats::isJpegCutOff(text) ? EndsEarly
                                            : QStringLiteral("the picture is damaged: ") + QString::fromLocal8Bit(text).simplified();
    self.end();
}

void JpegDecoding::progressed(j_common_ptr info)
{
    JpegDecoding& self = of(info);
    if (!self.goesOn())
        self.end();
}

QImage JpegDecoding::decode()
{
    m_info.err = jpeg_std_error(&m_errors.manager);
    m_errors.self = this;
    m_errors.manager.error_exit = failed;
    m_errors.manager.emit_message = message;
    m_source.self = this;
    m_source.manager.init_source = initSource;
    m_source.manager.fill_input_buffer = fillInput;
    m_source.manager.skip_input_data = skipInput;
    m_source.manager.resync_to_restart = jpeg_resync_to_restart;
    m_source.manager.term_source = termSource;
    m_progress.self = this;
    m_progress.manager.progress_monitor = progressed;
    // Everything the decoding makes lives in this object: a jump back here skips no
    // destructor.
    volatile bool done = false;
    if (setjmp(m_jump) == 0)
        done = read();
    jpeg_destroy_decompress(&m_info);
    if (!done) {
        m_image = QImage();
        return {};
    }
    return m_image;
}

bool JpegDecoding::read()
{
    jpeg_create_decompress(&m_info);
    m_info.src = &m_source.manager;
    m_info.progress = &m_progress.manager;
    // The EXIF orientation, the colour profile and the comments, which Qt's reader gave as
    // texts (its PNG writer keeps them). The walk over the file bounds how many are kept.
    jpeg_save_markers(&m_info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&m_info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&m_info, JPEG_COM, 0xFFFF);
    if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK)
        return false;
    {
        // No libjpeg call in this block: its jump would skip destructors.
        std::string_view exif;
        for (jpeg_saved_marker_ptr marker = m_info.marker_list; marker; marker = marker->next) {
            const auto* data = reinterpret_cast<const char*>(marker->data);
            const std::string_view app(data, marker->data_length);
            if (marker->marker == JPEG_APP0 + 1 && exif.empty() && formats::isExifBlock(app))
                exif = app;
            else if (marker->marker == JPEG_APP0 + 2 && marker->data_length > 128 + 4 + 14
                     && std::strcmp(data, "ICC_PROFILE") == 0)
                m_icc.append(data + 14, qsizetype(marker->data_length - 14));
            else if (marker->marker == JPEG_COM)
                m_texts.append(QString::fromUtf8(data, qsizetype(marker->data_length)));
        }
        switch (formats::exifOrientation(exif)) {
        case 2: m_turn = QImageIOHandler::TransformationMirror; break;
        case 3: m_turn = QImageIOHandler::TransformationRotate180; break;
        case 4: m_turn = QImageIOHandler::TransformationFlip; break;
        case 5: m_turn = QImageIOHandler::TransformationFlipAndRotate90; break;
        case 6: m_turn = QImageIOHandler::TransformationRotate90; break;
        case 7: m_turn = QImageIOHandler::TransformationMirrorAndRotate90; break;
        case 8: m_turn = QImageIOHandler::TransformationRotate270; break;
        default: break;
        }
    }
    if (m_info.out_color_space == JCS_RGB)
        m_info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_calc_output_dimensions(&m_info);
    // Rows straight into the picture (grey, colour), or through a row of three samples or
    // of inks.
    const int components = m_info.output_components;
    const bool cmyk = m_info.out_color_space == JCS_CMYK && components == 4;
    if (components != 1 && components != 3 && components != 4)
        return false;
    m_image = QImage(int(m_info.output_width), int(m_info.output_height),
                     components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (m_image.isNull())
        return false;
    JSAMPARRAY samples = cmyk || components == 3
        ? m_info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&m_info), JPOOL_IMAGE,
                                   m_info.output_width * JDIMENSION(components), 1)
        : nullptr;
    jpeg_start_decompress(&m_info);
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        JSAMPROW row = samples ? samples[0] : m_image.scanLine(y);
        jpeg_read_scanlines(&m_info, &row, 1);
        if (!samples)
            continue;
        // As Qt's reader turns them into RGB.
        auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (JDIMENSION x = 0; x < m_info.output_width; ++x, row += components) {
            const int k = row[3];
            out[x] = cmyk ? qRgb(k * row[0] / 255, k * row[1] / 255, k * row[2] / 255) : qRgb(row[0], row[1], row[2]);
        }
    }
    jpeg_finish_decompress(&m_info);
    if (m_info.density_unit == 1) {
        m_image.setDotsPerMeterX(int(100. * m_info.X_density / 2.54));
        m_image.setDotsPerMeterY(int(100. * m_info.Y_density / 2.54));
    } else if (m_info.density_unit == 2) {
        m_image.setDotsPerMeterX(int(100. * m_info.X_density));
        m_image.setDotsPerMeterY(int(100. * m_info.Y_density));
    }
    m_samples = m_info.num_components;
    if (!m_icc.isEmpty()
        && formats::iccDescribes(std::string_view(m_icc.constData(), std::size_t(m_icc.size())), m_samples))
        m_image.setColorSpace(QColorSpace::fromIccProfile(m_icc));
    // As Qt's reader names them: "Key: value", else a description.
    for (const QString& text : std::as_const(m_texts)) {
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon < 0 || text.indexOf(QLatin1Char(' ')) < colon)
            m_image.setText(QStringLiteral("Description"), text);
        else
            m_image.setText(text.left(colon), text.mid(colon + 2));
    }
    return true;
}

// `why`: the damage the decoding met, when it met some (a PDF page's, a JPEG's), why the
// file could not be read again, that our sips took too long or was stopped, or why it
// failed to apply the picture's profile.
QImage decodePicture(const QString& path, const Kind& kind, QString* why)
{
    if (kind.pdf || kind.byTool || kind.inks)
        return decodeByTool(path, false, why);
    if (kind.format.empty())
        return {};
    if (kind.format == "JPEG") {
        JpegDecoding jpeg(*kind.file, kind.jpeg);
        const QImage image = jpeg.decode();
        if (!image.isNull())
            return usableColours(upright(image, jpeg.transformation()), path, kind.format, path, why, jpeg.samples());
        if (!jpeg.why().isEmpty()) {
            if (why)
                *why = jpeg.why();
            return {};
        }
        // A variant this decoding leaves to others (two components, say): our sips may read it.
        return decodeByTool(path, false, why);
    }
    {
        const QuietQtDecoders quiet;
        // Only the reader of the format the file was taken for, whose damage is checked
        // above: never another of Qt's readers (XBM, say) that its content may suit.
        PictureFile file(kind.file);
        QImageReader reader(&file, QByteArray::fromStdString(kind.format).toLower());
        reader.setDecideFormatFromContent(false);
        QImage image;
        const bool read = reader.read(&image) && !image.isNull();
        if (const QString ended = file.ended(); !ended.isEmpty()) {
            if (why)
                *why = ended;
            return {};
        }
        if (read) {
            const std::string_view head(kind.head.constData(), size_t(kind.head.size()));
            if (const auto masks = kind.format == "BMP" ? formats::bmp16BitMasks(head) : std::nullopt)
                image = withFullLevels(image, *masks);
            return usableColours(upright(image, reader.transformation()), path, kind.format, path, why);
        }
    }
    return toolReadsToo(kind.format) ? decodeByTool(path, false, why) : QImage();
}

// Reads the file as the header walks take it: from the first bytes classify() read, then
// from the file.
auto headFirst(Kind& kind)
{
    return [&kind](std::uint64_t offset, void* buffer, std::uint64_t size) {
        const std::uint64_t held = std::uint64_t(kind.head.size());
        if (offset <= held && held - offset >= size) {
            std::copy_n(kind.head.constData() + offset, size, static_cast<char*>(buffer));
            return true;
        }
        return kind.file->readAt(offset, buffer, size);
    };
}

// The size a WEBP file's first chunk states: a lossy or lossless frame's, or the canvas of
// an extended file.
QSize webpSize(std::string_view head)
{
    using formats::byteAt;
    using formats::le16At;
    using formats::le32At;
    const auto le24At = [&head](std::size_t at) { return le32At(head, at) & 0xFFFFFF; };
    if (head.size() < 30)
        return {};
    const std::string_view chunk = head.substr(12, 4);
    if (chunk == "VP8X")
        return QSize(int(le24At(24) + 1), int(le24At(27) + 1));
    if (chunk == "VP8 " && byteAt(head, 23) == 0x9D && byteAt(head, 24) == 0x01 && byteAt(head, 25) == 0x2A)
        return QSize(int(le16At(head, 26) & 0x3FFF), int(le16At(head, 28) & 0x3FFF));
    if (chunk == "VP8L" && byteAt(head, 20) == 0x2F) {
        const std::uint32_t bits = le32At(head, 21);
        return QSize(int((bits & 0x3FFF) + 1), int((bits >> 14 & 0x3FFF) + 1));
    }
    return {};
}

// The size of the picture decodePicture gives, by the app's own walk over the header
// alone: no decoder runs for it (it runs on the window's thread for a dropped file).
// Turned as the picture's orientation says. Where the file was walked whole, a GIF's by
// its largest frame; where it was not, by those in its first 64 KiB. A PDF's by poppler,
// reading through what classify() opened, never on the window's thread: a damaged
// cross-reference table has it read the whole file. Invalid where the header tells no
// size.
QSize pictureSize(Kind& kind)
{
    if (!kind.damage.isEmpty())
        return {};
    if (kind.pdf) {
        if (kind.onWindow)
            return {};
        PictureFile device(kind.file);
        return firstPdfPageSize(&device);
    }
    const std::string_view head(kind.head.constData(), size_t(kind.head.size()));
    const auto checked = [](std::uint64_t width, std::uint64_t height) {
        return width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX ? QSize(int(width), int(height))
                                                                                   : QSize();
    };
    if (const auto size = formats::fixedHeaderSize(head, kind.format))
        return size->valid ? QSize(int(size->width), int(size->height)) : QSize();
    if (kind.format == "JPEG") {
        const formats::JpegHeader header = formats::jpegHeader(headFirst(kind), kind.file->size());
        if (header.tooManySegments)
            kind.damage = QString::fromStdString(formats::tooManyJpegSegments(std::nullopt));
        if (!header.frame)
            return {};
        // The size as a viewer shows the picture: an EXIF turn by 90 degrees swaps the sides.
        const QSize size = checked(header.width, header.height);
        return header.orientation >= 5 ? size.transposed() : size;
    }
    if (kind.format == "PNG") {
        const formats::HeaderSize size = formats::pngHeaderSize(head);
        return size.valid ? checked(size.width, size.height) : QSize();
    }
    if (kind.format == "GIF") {
        // By its largest frame: a decoder may allocate a frame of its own size. Without a
        // walk over the whole file, by the frames in its first bytes (and the logical
        // screen); the decoding holds the others to the limits.
        const formats::GifFrames& gif = kind.whole ? kind.gif : formats::gifFrames(head);
        return checked(gif.width, gif.height);
    }
    if (kind.format == "BMP") {
        // Named as one, but without the file header (a bare DIB, say): its numbers are no size.
        if (!formats::hasAt(head, 0, "BM")) {
            kind.damage = QStringLiteral("not a BMP picture");
            return {};
        }
        if (head.size() < 26)
            return {};
        if (formats::le32At(head, 14) == 12)
            return checked(formats::le16At(head, 18), formats::le16At(head, 20));
        const std::int64_t width = std::int32_t(formats::le32At(head, 18));
        const std::int64_t height = std::int32_t(formats::le32At(head, 22));
        return width > 0 ? checked(std::uint64_t(width), std::uint64_t(height < 0 ? -height : height)) : QSize();
    }
    if (kind.format == "TIFF") {
        const auto first = formats::firstTiffDirectory(headFirst(kind), kind.file->size());
        if (!first)
            return {};
        const QSize size =
            checked(formats::tiffNumber(*first, 256).value_or(0), formats::tiffNumber(*first, 257).value_or(0));
        const std::uint64_t orientation = formats::tiffNumber(*first, 274).value_or(1);
        return orientation >= 5 && orientation <= 8 ? size.transposed() : size;
    }
    if (kind.format == "WEBP")
        return webpSize(head);
    if ((kind.format == "ICO" || kind.format == "CUR") && !formats::iconFormatFromContent(head).empty()) {
        // The first icon's, as Qt's reader takes it: 0 stands for 256.
        const std::uint32_t width = formats::byteAt(head, 6), height = formats::byteAt(head, 7);
        return QSize(width ? int(width) : 256, height ? int(height) : 256);
    }
    return {};
}

} // namespace

void ensureMagickReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray app = QCoreApplication::instance()
            ? QFile::encodeName(QCoreApplication::applicationFilePath()) : QByteArray();
        // Work left behind at the end may hold files of ImageMagick's: see removeAtEnd.
        Magick::InitializeMagick(app.isEmpty() ? nullptr : app.constData());
    });
}

int encoderQuality(int quality)
{
    // The compression menu's rows (1024 .. 0) write the qualities their captions state.
    static constexpr std::pair<int, int> rows[] = {{1024, 99}, {1023, 95}, {768, 86}, {512, 73}, {256, 38}};
    for (const auto& [value, encoder] : rows)
        if (quality >= value)
            return encoder;
    return 32;
}

bool fullChroma(int quality)
{
    return quality >= 1023;
}

qint64 pictureMemory(const QSize& size)
{
    const memory::Pixels picture{std::uint64_t(std::max(size.width(), 1)), std::uint64_t(std::max(size.height(), 1))};
    return qint64(memory::jobBytes(picture, picture, "png"));
}

namespace {
qint64 pictureLimitSet = 0;
}

qint64 pictureMemoryLimit()
{
    return pictureLimitSet > 0 ? pictureLimitSet : qint64(memory::machineShare());
}

void setPictureMemoryLimit(qint64 bytes)
{
    pictureLimitSet = std::max<qint64>(bytes, 0);
}

QString whyTooLarge(const QSize& size)
{
    if (!size.isValid())
        return {};
    const QString pixels = QStringLiteral("too large: %1 x %2 pixels").arg(size.width()).arg(size.height());
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return pixels + QStringLiteral(", the most is %1 a side").arg(MaxPictureSide);
    if (pictureMemory(size) > pictureMemoryLimit())
        return pixels + QStringLiteral(", the most is %1 megapixels on this computer")
                            .arg(pictureMemoryLimit() / pictureMemory(QSize(1, 1)) / 1'000'000);
    return {};
}

QImage readPicture(const QString& path, QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    preparePlatformReaders();
    auto kind = classify(path, Reading::Whole);
    if (!kind)
        return refuse(QStringLiteral("the picture could not be read"));
    // Nothing is allocated for a picture whose header asks for more than the limits.
    const QSize size = pictureSize(*kind);
    if (!kind->damage.isEmpty())
        return refuse(kind->damage);
    if (const QString tooLarge = whyTooLarge(size); !tooLarge.isEmpty())
        return refuse(tooLarge);
    if (const QString damage = shortOfItsHeader(*kind); !damage.isEmpty())
        return refuse(damage);
    QString damage;
    const QImage image = decodePicture(path, *kind, &damage);
    if (image.isNull()) {
        if (!damage.isEmpty())
            return refuse(damage);
        if (kind->byTool || toolReadsToo(kind->format))
            if (const QString missing = missingTool(sipsTool()); !missing.isEmpty())
                return refuse(missing);
        return refuse(kind->pdf ? QStringLiteral("the PDF document's first page could not be rendered")
                                : QStringLiteral("the picture could not be read"));
    }
    // Where the header could not tell the size (an icon's), the picture tells it.
    if (const QString tooLarge = whyTooLarge(image.size()); !tooLarge.isEmpty())
        return refuse(tooLarge);
    return image;
}

namespace {

QSize headerSize(const QString& path, Reading reading, QString* why, bool* left)
{
    auto kind = classify(path, reading);
    QSize size = kind ? pictureSize(*kind) : QSize();
    // What a read past the window's limit may have missed is found again elsewhere.
    const bool leaves = kind && ((kind->onWindow && kind->pdf) || kind->file->pastWindow());
    if (leaves)
        size = QSize();
    if (why)
        *why = kind && !leaves ? kind->damage : QString();
    if (left)
        *left = leaves;
    return size;
}

} // namespace

QSize readPictureSize(const QString& path, QString* why, bool* left)
{
    return headerSize(path, Reading::Window, why, left);
}

QSize findPictureSize(const QString& path, QString* why)
{
    return headerSize(path, Reading::Header, why, nullptr);
}

QImage decodeJpegForTesting(const QString& path, QImageIOHandler::Transformations* turn)
{
    const auto kind = classify(path, Reading::Whole);
    if (!kind || kind->format != "JPEG")
        return {};
    JpegDecoding jpeg(*kind->file, kind->jpeg);
    const QImage image = jpeg.decode();
    *turn = jpeg.transformation();
    return image;
}

bool exportPicture(const QImage& given, ExportFormat format, const QString& path,
                   int quality, const QString& sourceToProtect, QString* error, const QByteArray& exif)
{
    // A profile goes only with the pixels it describes: a grey one is applied to RGB pixels.
    const QImage picture = describesRgb(given.colorSpace()) ? given : plainSrgb(given);
    // Every failure has a reason, whatever a library left us; a stopped job's is the stop.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = threadStopped() ? stoppedLine()
                : why.isEmpty()      ? QStringLiteral("the picture could not be written")
                                     : why;
        return false;
    };
    // A job that was stopped (its batch, its window, the application) writes nothing.
    if (threadStopped())
        return fail(stoppedLine());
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

    const auto writeOut = [&](const char* data, qint64 size) {
        return openOut() && out.write(data, size) == size;
    };
    if (format == ExportFormat::Jpeg) {
        QImage pixels = flattenedOnWhite(picture);
        if (!pixels.isNull() && pixels.format() != QImage::Format_RGB32)
            pixels = pixels.convertToFormat(QImage::Format_RGB32);
        if (pixels.isNull())
            return fail(QStringLiteral("not enough memory for the picture"));
        if (threadStopped())
            return fail(stoppedLine());
        const QColorSpace space = picture.colorSpace();
        QByteArray encoded;
        QString why;
        if (!encodeJpeg(pixels, encoderQuality(quality), fullChroma(quality), exif,
                        space.isValid() ? space.iccProfile() : QByteArray(), encoded, why))
            return fail(oneLine(why));
        if (threadStopped())
            return fail(stoppedLine());
        if (!writeOut(encoded.constData(), encoded.size()))
            return fail(oneLine(out.failure()));
    } else if (format == ExportFormat::Bmp || format == ExportFormat::Png) {
        // PNG carries the colour profile; this BMP does not.
        const QImage pixels = format == ExportFormat::Png ? picture : flattenedOnWhite(inSrgbWhileGoingOn(picture));
        if (pixels.isNull())
            return fail(QStringLiteral("not enough memory for the picture"));
        if (!openOut())
            return fail(oneLine(out.failure()));
        QImageWriter writer(&out, format == ExportFormat::Bmp ? "bmp" : "png");
        if (!writer.write(pixels)) {
            const QString why = oneLine(out.writeFailed() ? out.failure() : writer.errorString());
            return fail(why.isEmpty() ? QStringLiteral("the picture could not be encoded") : why);
        }
    } else if (format == ExportFormat::Tga) {
        const QImage pixels = inSrgbWhileGoingOn(picture);
        const bool alpha = pixels.hasAlphaChannel();
        const QImage rgba = pixels.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (rgba.isNull())
            return fail(QStringLiteral("not enough memory for the picture"));
        const std::string bytes = tga::encode(rgba.constBits(), size_t(rgba.bytesPerLine()), 4,
                                              quint32(rgba.width()), quint32(rgba.height()), alpha,
                                              [] { return !threadStopped(); });
        if (bytes.empty())
            return fail(QStringLiteral("a TGA picture is at most %1 pixels a side").arg(tga::MaxSide));
        if (!writeOut(bytes.data(), qint64(bytes.size())))
            return fail(oneLine(out.failure()));
    } else {
        // SGI carries no colour profile; PSD does.
        const bool psd = format == ExportFormat::Psd;
        QString why;
        if (!magickEncode(psd ? picture : inSrgbWhileGoingOn(picture), psd ? "PSD" : "SGI", out, &why))
            return fail(why);
    }
    if (threadStopped())
        return fail(stoppedLine());
    if (!out.commit())
        return fail(oneLine(out.failure()));
    return true;
}

void setEncodeRowHookForTesting(std::function<void(int)> hook)
{
    encodeRowHook() = std::move(hook);
}

void setOutputWriteHookForTesting(std::function<void()> hook)
{
    outputWriteHook() = std::move(hook);
}

} // namespace platform
