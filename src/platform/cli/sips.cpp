// sips: converts, resamples, rotates and flips one picture file.
//
// It answers the command lines Tessarin's exports form, and is a usable tool on its own
// (see usageText below). The source is read whole into memory and handed to Magick++ as a
// blob with the decoder chosen here from the file's first bytes, so no part of a file
// name is ever read as ImageMagick syntax ("png:x", "x[0]", "@list", "-x", ...). A PDF's
// first page is rendered by poppler, as the app renders it, and handed over as pixels.

#include "platform/ImageFormats.h"
#include "platform/JobMemory.h"
#include "platform/JpegWarnings.h"
#include "platform/PdfPages.h"
#include "platform/PictureData.h"
#include "platform/TgaWriter.h"
#include "platform/cli/CliSupport.h"
#include "platform/cli/ColourProfiles.h"
#include "platform/cli/Serve.h"
#include "platform/cli/TiffSupport.h"

#include <Magick++.h>

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform::cli;
namespace formats = platform::formats;
namespace tiff = platform::cli::tiff;

const char* const usageText =
    "Usage: sips [-s format WORD] [-z HEIGHT WIDTH] [-r DEGREES]\n"
    "            [--flip horizontal|vertical]... SOURCE --out OUTPUT\n"
    "       sips --serve\n"
    "       sips --help\n"
    "\n"
    "Reads the first picture of the file SOURCE (of a PDF document: its first page),\n"
    "changes it as asked and writes the result to the file OUTPUT.\n"
    "\n"
    "  -s format WORD     write OUTPUT in this format; WORD is one of\n"
    "                     bmp gif ico jp2 jpeg pict png psd sgi tga tiff.\n"
    "                     Without it OUTPUT gets the format of SOURCE's content\n"
    "                     (whatever SOURCE's name says); a PDF source needs it.\n"
    "  -z HEIGHT WIDTH    resample to exactly WIDTH x HEIGHT pixels; the height comes\n"
    "                     first. Each is 1 to 4 digits and not 0.\n"
    "  -r DEGREES         rotate clockwise by 0 to 359 degrees (digits only). Other\n"
    "                     angles than 90, 180 and 270 enlarge the picture to hold the\n"
    "                     turned one; the new corners are transparent, or white in\n"
    "                     formats without transparency.\n"
    "  --flip horizontal  mirror left to right.\n"
    "  --flip vertical    mirror top to bottom. --flip may be given more than once.\n"
    "  --out OUTPUT       the output file, never a folder; its folder must exist.\n"
    "  --                 the next argument is SOURCE even if it starts with '-'.\n"
    "  -h, --help         show this text.\n"
    "  --serve            run many conversions from one process: read each one's\n"
    "                     arguments on standard input (their count, then each\n"
    "                     argument, every one ended by a NUL byte; before the count,\n"
    "                     \"M\" and digits may give the bytes of memory the job may\n"
    "                     use, which it keeps to) and answer each with one line: its\n"
    "                     exit status and its message. A message\n"
    "                     about the job's SOURCE leaves its name out.\n"
    "\n"
    "Options and SOURCE may come in any order; each option once, except --flip.\n"
    "The work is done in this order: orient, resample, rotate, flip, write.\n"
    "\n"
    "Orientation: the picture is first turned as its EXIF orientation (or TIFF\n"
    "orientation tag, or TGA origin) says, so that -z, -r and --flip work on the\n"
    "picture as viewers show it, and OUTPUT is written top-left: it looks as SOURCE\n"
    "looks in a viewer.\n"
    "\n"
    "Formats: transparency is kept in gif (on or off only), ico, jp2, png, psd, sgi,\n"
    "tga and tiff; bmp, jpeg and pict are flattened onto white. jpeg is written at\n"
    "quality 90, jp2 lossless, tiff with LZW compression, psd run-length coded, bmp as\n"
    "24-bit Windows bitmap, tga as true colour stored from the top with the TGA 2.0\n"
    "footer, ico as one image of at most 256 x 256 pixels. Samples of fewer than 8\n"
    "bits (a 16-bit tga's, a fax's) are written with 8, and of more than 16 (a\n"
    "tiff's 32-bit floats) with 16; a 16-bit bmp's channels, its alpha too, are\n"
    "widened by repeating their bits. Multi-image sources (GIF, TIFF, ICO, ...) give\n"
    "their first image. A PDF's first page is rendered at 72 dpi (one pixel per\n"
    "point) with antialiased shapes and text. Files ImageMagick reads wrong are read\n"
    "as libtiff and Pillow read them: tga of grey and alpha, tiff of 2- or 4-bit\n"
    "min-is-white samples, without RowsPerStrip, of old-style JPEG, or of grey and\n"
    "alpha in separate planes; grey and RGB samples of 16 bits stay 16 bits.\n"
    "Colours: OUTPUT looks as SOURCE does in a colour-managed viewer. A colour\n"
    "profile stays with the picture in jpeg, pict, png, psd and tiff; in the other\n"
    "formats the pixels are converted to sRGB through it first. A profile of other\n"
    "samples than the picture's (a CMYK one beside RGB) is left out. CMYK pictures\n"
    "stay CMYK in jpeg, psd and tiff and become sRGB in the other formats, through\n"
    "their own profile where they have one; they are flattened and turned in a\n"
    "colour space that keeps their colours. A png states a gamma only when SOURCE\n"
    "did; a png SOURCE's gamma and primaries (without an sRGB or iCCP chunk) other\n"
    "than sRGB's are applied to its pixels. A bmp's linked profile (a file name) is\n"
    "never opened: its pixels are taken as they are.\n"
    "OUTPUT is decoded again before it is put in place; what its format cannot carry\n"
    "is left out (a colour profile applied to the pixels first), and a tiff that does\n"
    "not read back compressed is written uncompressed. A pict, and a picture narrower\n"
    "than 8 pixels, is compared pixel by pixel; ImageMagick cannot write a pict 1\n"
    "pixel wide.\n"
    "\n"
    "Limits: at most 65535 pixels a side, and what the work holds at its largest\n"
    "(the picture read, the one made, turned or resampled, and the copies the output\n"
    "format takes, at 10 bytes a pixel) within half of this computer's memory, or\n"
    "within the memory a served job is given; a larger picture fails with a line\n"
    "giving the figures.\n"
    "\n"
    "OUTPUT is written to a temporary file in its folder and renamed into place, so an\n"
    "existing OUTPUT is replaced only by a complete new file. OUTPUT is never written\n"
    "when it is SOURCE itself (under any name or link); a symbolic link at OUTPUT is\n"
    "replaced by the new file, never followed.\n"
    "\n"
    "Exit status: 0 when OUTPUT was written, 1 when SOURCE could not be read or OUTPUT\n"
    "not written, 2 for a wrong command line. Errors are one line on standard error.\n";

// ---- Formats -----------------------------------------------------------------------------

struct OutputFormat {
    const char* word;      // the -s format word; nullptr for formats kept from a source only
    const char* coder;     // the ImageMagick encoder
    bool keepsAlpha;       // false: flattened onto white
};

const OutputFormat outputFormats[] = {
    {"bmp", "BMP3", false},
    {"gif", "GIF", true},
    {"ico", "ICO", true},
    {"jp2", "JP2", true},
    {"jpeg", "JPEG", false},
    {"pict", "PICT", false},
    {"png", "PNG", true},
    {"psd", "PSD", true},
    {"sgi", "SGI", true},
    {"tga", "TGA", true},
    {"tiff", "TIFF", true},
};

const OutputFormat* formatForWord(const std::string& word)
{
    for (const auto& f : outputFormats)
        if (word == f.word)
            return &f;
    return nullptr;
}

// The output format that keeps a source's format (ImageMagick decoder name).
OutputFormat formatForSource(const std::string& decoder)
{
    static const std::pair<const char*, const char*> words[] = {
        {"BMP", "bmp"}, {"GIF", "gif"}, {"ICO", "ico"}, {"JP2", "jp2"}, {"JPEG", "jpeg"},
        {"PICT", "pict"}, {"PNG", "png"}, {"PSD", "psd"}, {"SGI", "sgi"}, {"TGA", "tga"},
        {"TIFF", "tiff"},
    };
    for (const auto& [name, word] : words)
        if (decoder == name)
            return *formatForWord(word);
    return OutputFormat{nullptr, nullptr, true};   // coder filled in by the caller
}

// The decoder for a file, from its first bytes; for TGA, which carries no signature,
// from the name's suffix. Empty: not a picture we read.
std::string decoderFor(const std::string& data, const std::string& path)
{
    std::string_view format = formats::formatFromContent(data);
    if (format.empty())
        format = formats::iconFormatFromContent(data);
    if (format.empty() && formats::formatFromName(path) == "TGA")
        format = "TGA";
    return std::string(format);
}

// ImageMagick's "<client>: reason (detail) @ error/file.c/Function/123" as a short reason
// (the client is this program's name, which our own lines already start with).
std::string magickReason(const std::exception& e)
{
    std::string text = e.what();
    const char* client = MagickCore::GetClientName();
    const std::string prefix = std::string(client ? client : "Magick") + ": ";
    if (text.rfind(prefix, 0) == 0)
        text.erase(0, prefix.size());
    const auto at = text.find(" @ ");
    if (at != std::string::npos)
        text.erase(at);
    while (!text.empty() && (text.back() == ' ' || text.back() == '`' || text.back() == '\''))
        text.pop_back();
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text.empty() ? std::string("unknown ImageMagick error") : text;
}

// ---- Limits -------------------------------------------------------------------------------

// Our own limits, in place of the system's generic policy: panoramas and large scans are
// fine as long as the memory holds them.
constexpr size_t MaxSide = platform::memory::MaxSide;

// The memory this job may hold: its share of the batch's memory, or for a run on its own
// the share of the computer any one picture may take.
unsigned long long allowance()
{
    const unsigned long long machine = platform::memory::machineShare();
    return jobMemory() > 0 ? std::min<unsigned long long>(jobMemory(), machine) : machine;
}

using platform::memory::megabytes;

std::string pixelSize(size_t width, size_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The source's size and what the job holds for it at its largest, once known.
struct Figures {
    size_t width = 0, height = 0;
    unsigned long long need = 0;
};
Figures& figures()
{
    static Figures f;
    return f;
}

// Why the job cannot have the memory it needs: more than this computer gives any one
// picture (it never fits); more than it was given, when a try on its own can work; or,
// past every estimate, what it was given ran out.
std::string memoryReason()
{
    namespace memory = platform::memory;
    const Figures& f = figures();
    const std::string pixels = f.need == 0 ? std::string() : ": " + pixelSize(f.width, f.height);
    if (f.need > memory::machineShare())
        return memory::tooLargeReason({f.width, f.height}, f.need, memory::machineShare());
    if (f.need > allowance())
        return "not enough memory now (this file's share is " + megabytes(allowance()) + ")" + pixels + " need "
            + megabytes(f.need);
    if (allowance() >= memory::machineShare())
        return "too large for this computer" + pixels + " need more than " + megabytes(allowance());
    return "not enough memory now (this file's share is " + megabytes(allowance()) + ")";
}

// A failure of ImageMagick's as the user should read it: its resource limits, its pixel
// cache running out and memory it could not get stand for the memory the job needs;
// anything else is the coder's own reason.
std::string magickFailure(const std::exception& e)
{
    const bool cacheExhausted = dynamic_cast<const Magick::ErrorCache*>(&e)
        && std::string_view(e.what()).find("resources exhausted") != std::string_view::npos;
    if (cacheExhausted || dynamic_cast<const Magick::ErrorResourceLimit*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return memoryReason();
    return magickReason(e);
}

// ---- Command line -------------------------------------------------------------------------

enum class Flip { Horizontal, Vertical };

struct Request {
    const OutputFormat* format = nullptr;   // nullptr: keep the source's format
    bool resample = false;
    size_t width = 0, height = 0;
    bool rotateGiven = false;
    int degrees = 0;
    std::vector<Flip> flips;
    std::optional<std::string> source;
    std::optional<std::string> output;
};

[[noreturn]] void usageError(const std::string& message)
{
    fail(ExitUsage, message + " (see sips --help)");
}

Request parseArguments(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        usageError("no source given");

    Request r;
    bool formatGiven = false, sizeGiven = false;
    const auto need = [&](size_t i, size_t count, const char* what) {
        if (i + count >= args.size())
            usageError(what);
    };
    const auto setSource = [&](const std::string& path) {
        if (r.source)
            usageError("more than one source given: " + printable(*r.source) + " and " + printable(path));
        if (path.empty())
            usageError("the source path is empty");
        r.source = path;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            if (!servingJobs())
                std::fputs(usageText, stdout);
            std::fflush(stdout);
            finish(ExitOk, std::string());
        } else if (a == "-s") {
            need(i, 2, "-s needs a property and a value: -s format WORD");
            if (args[i + 1] != "format")
                usageError("unknown property " + printable(args[i + 1]) + " for -s; only format can be set");
            if (formatGiven)
                usageError("-s format given twice");
            r.format = formatForWord(args[i + 2]);
            if (!r.format)
                usageError("unknown format " + printable(args[i + 2])
                           + "; use bmp gif ico jp2 jpeg pict png psd sgi tga or tiff");
            formatGiven = true;
            i += 2;
        } else if (a == "-z") {
            need(i, 2, "-z needs a height and a width");
            if (sizeGiven)
                usageError("-z given twice");
            const auto h = digitsValue(args[i + 1], 4);
            const auto w = digitsValue(args[i + 2], 4);
            if (!h || !w || *h == 0 || *w == 0)
                usageError("-z takes a height and a width of 1 to 4 digits each, not 0; got "
                           + printable(args[i + 1]) + " " + printable(args[i + 2]));
            r.resample = sizeGiven = true;
            r.height = *h;
            r.width = *w;
            i += 2;
        } else if (a == "-r") {
            need(i, 1, "-r needs an angle in degrees");
            if (r.rotateGiven)
                usageError("-r given twice");
            const auto d = digitsValue(args[i + 1], 9);
            if (!d || *d > 359)
                usageError("-r takes an angle of 0 to 359 degrees, digits only; got " + printable(args[i + 1]));
            r.rotateGiven = true;
            r.degrees = int(*d);
            i += 1;
        } else if (a == "--flip") {
            need(i, 1, "--flip needs horizontal or vertical");
            if (args[i + 1] == "horizontal")
                r.flips.push_back(Flip::Horizontal);
            else if (args[i + 1] == "vertical")
                r.flips.push_back(Flip::Vertical);
            else
                usageError("--flip takes horizontal or vertical, not " + printable(args[i + 1]));
            i += 1;
        } else if (a == "--out") {
            need(i, 1, "--out needs the output file's path");
            if (r.output)
                usageError("--out given twice");
            if (args[i + 1].empty())
                usageError("the output path is empty");
            r.output = args[i + 1];
            i += 1;
        } else if (a == "--") {
            need(i, 1, "-- must be followed by the source");
            setSource(args[i + 1]);
            i += 1;
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unknown option " + printable(a));
        } else if (a == "-") {
            usageError("reading from standard input is not supported");
        } else {
            setSource(a);
        }
    }
    if (!r.source)
        usageError("no source given");
    if (!r.output)
        usageError("no output given; add --out OUTPUT");
    return r;
}

// ---- The work -----------------------------------------------------------------------------

// The output's format word: the one asked for, or the source's own ("" for a format our
// words do not name).
std::string outputWord(const Request& r, const std::string& decoder)
{
    if (r.format)
        return r.format->word;
    const OutputFormat kept = formatForSource(decoder);
    return kept.word ? kept.word : "";
}

// Ends the job when a picture of this size is beyond the limits: its sides, or what the
// job would hold at its largest for it against the memory it may use.
void checkSize(size_t width, size_t height, const std::string& source, const Request& r, const std::string& decoder)
{
    if (width > MaxSide || height > MaxSide)
        fail(ExitFailure, fileTag(source) + "too large: " + pixelSize(width, height) + ", sips takes at most "
                              + std::to_string(MaxSide) + " pixels a side");
    namespace memory = platform::memory;
    const memory::Pixels picture{width, height};
    const memory::Pixels made = memory::made(picture, {r.width, r.height}, r.degrees);
    figures() = {width, height, memory::jobBytes(picture, made, outputWord(r, decoder))};
    if (figures().need > allowance())
        fail(ExitFailure, fileTag(source) + memoryReason());
}

// What is written to stderr while an object of this class lives is kept from it: libjpeg,
// within poppler, prints its warnings there (about a JPEG picture cut short, which it
// fills grey), and sips says why it fails in one line of its own.
class StderrCaught {
public:
    StderrCaught() : m_saved(::dup(STDERR_FILENO)), m_caught(::memfd_create("stderr", MFD_CLOEXEC))
    {
        if (m_saved >= 0 && m_caught >= 0)
            ::dup2(m_caught, STDERR_FILENO);
    }
    ~StderrCaught()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        if (m_caught >= 0)
            ::close(m_caught);
    }
    StderrCaught(const StderrCaught&) = delete;
    StderrCaught& operator=(const StderrCaught&) = delete;

    // The first line written since the last call for which `test` holds (within the first
    // few kilobytes); empty when none does.
    std::string lineWhere(bool (*test)(std::string_view))
    {
        const off_t from = m_read;
        struct stat written {};
        if (m_caught < 0 || ::fstat(m_caught, &written) != 0 || written.st_size <= from)
            return {};
        m_read = written.st_size;
        char text[4096];
        const ssize_t n = ::pread(m_caught, text, size_t(std::min<off_t>(sizeof text, m_read - from)), from);
        const std::string_view all(text, size_t(std::max<ssize_t>(n, 0)));
        for (size_t at = 0; at < all.size();) {
            const size_t end = std::min(all.find('\n', at), all.size());
            if (const std::string_view line = all.substr(at, end - at); test(line))
                return std::string(line);
            at = end + 1;
        }
        return {};
    }

private:
    int m_saved;
    int m_caught;
    off_t m_read = 0;
};

// The first page of a PDF document, rendered as the app renders it.
Magick::Image readPdfPage(const std::string& data, const std::string& path, const Request& request)
{
    const QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    const QSize size = platform::firstPdfPageSize(bytes);
    if (!size.isValid())
        fail(ExitFailure, fileTag(path) + "a PDF document without a page sips can read (damaged or locked)");
    checkSize(size_t(size.width()), size_t(size.height()), path, request, "PDF");
    QString damage;
    QImage page;
    {
        StderrCaught warnings;
        // libjpeg's warnings of a picture it could not decode whole: poppler drew the rest
        // grey.
        page = platform::renderFirstPdfPage(bytes, &damage, [&warnings] {
            return QString::fromStdString(warnings.lineWhere(formats::isJpegDamage));
        });
    }
    if (!damage.isEmpty())
        fail(ExitFailure, fileTag(path) + damage.toStdString());
    // Byte order R, G, B, A on every platform, and rows of exactly width * 4 bytes.
    const QImage rgba = page.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        fail(ExitFailure, fileTag(path) + "the PDF document's first page could not be rendered");
    Magick::Image image;
    image.quiet(true);
    image.read(Magick::Blob(rgba.constBits(), size_t(rgba.sizeInBytes())),
               Magick::Geometry(size_t(rgba.width()), size_t(rgba.height())), 8, "RGBA");
    if (!page.hasAlphaChannel())
        image.matte(false);
    image.resolutionUnits(Magick::PixelsPerInchResolution);
    image.density(Magick::Geometry(72, 72));
    return image;
}

const std::string endsEarly = "unreadable picture: the file ends before the picture does";

// The size a picture's header gives, where it is ours to read: a GIF by its largest
// frame, which its decoder allocates whatever the logical screen says.
std::optional<formats::HeaderSize> headerSize(const std::string& data, const std::string& decoder,
                                              const std::string& path)
{
    if (decoder == "PNG")
        return formats::pngHeaderSize(data);
    if (decoder == "GIF") {
        const formats::GifFrames gif = formats::gifFrames(data);
        if (!gif.frame || !gif.complete)
            fail(ExitFailure, fileTag(path) + endsEarly);
        return formats::HeaderSize{gif.width > 0 && gif.height > 0, gif.width, gif.height};
    }
    return formats::fixedHeaderSize(data, decoder);
}

// Whether a PNG states its gamma or colours itself (gAMA, cHRM, sRGB or iCCP before its
// pixels). Other sources state none that ImageMagick reads; what it assumes for them must
// not reach a PNG as a statement.
bool statesGamma(const formats::PngColours& colours)
{
    return colours.srgb || colours.profile || colours.gamma != 0 || colours.primaries;
}

// The profile a PNG's gamma and primaries make, where they describe other colours than
// sRGB's (see formats::PngColours); empty where the pixels are sRGB already.
std::string gammaProfileOf(const formats::PngColours& colours)
{
    if (!colours.gammaApplies())
        return {};
    std::array<double, 8> xy = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};   // sRGB's
    if (colours.primaries) {
        std::array<double, 8> given{};
        bool usable = true;
        for (std::size_t i = 0; i < given.size(); i += 2) {
            given[i] = (*colours.primaries)[i] / 100000.0;
            given[i + 1] = (*colours.primaries)[i + 1] / 100000.0;
            usable = usable && given[i + 1] > 0 && given[i] + given[i + 1] <= 1;
        }
        if (usable)
            xy = given;
    }
    return colour::gammaProfile(100000.0 / colours.gamma, xy);
}

void toSrgb(Magick::Image& image);

// ImageMagick widens a 16-bit BMP's channels by repeating their top byte, which reaches
// full only for 5 and 6 bits: an alpha bit becomes 128, four bits at most 240. Each
// channel of fewer than 8 bits is widened here as other readers (and the app) widen it,
// by repeating its bits. `masks`: red, green, blue, alpha.
void widenBmpLevels(Magick::Image& image, const std::array<std::uint32_t, 4>& masks)
{
    using MagickCore::Quantum;   // QuantumRange names it
    std::array<std::vector<Quantum>, 4> levels;   // by the channel's level
    for (std::size_t c = 0; c < masks.size(); ++c) {
        const std::uint32_t mask = masks[c] >> std::countr_zero(masks[c] | 0x10000u);
        const int bits = std::popcount(mask);
        if (bits == 0 || bits >= 8 || mask != (1u << bits) - 1)   // none, full already, or torn
            continue;
        for (std::uint32_t level = 0; level < 1u << bits; ++level)
            levels[c].push_back(Quantum(formats::widenedLevel(level << (8 - bits), bits) * QuantumRange / 255.0 + 0.5));
    }
    if (!image.matte())
        levels[3].clear();
    if (std::all_of(levels.begin(), levels.end(), [](const auto& l) { return l.empty(); }))
        return;
    // ImageMagick puts a channel's bits at the top of its 16.
    const auto widened = [&levels](std::size_t c, Quantum q) {
        const auto& l = levels[c];
        return l.empty() ? q : l[std::min(l.size() - 1, std::size_t(double(q) / (QuantumRange + 1.0) * double(l.size())))];
    };
    image.classType(Magick::DirectClass);
    image.modifyImage();
    Magick::Pixels view(image);
    const size_t width = image.columns();
    for (size_t y = 0; y < image.rows(); ++y) {
        Magick::PixelPacket* p = view.get(0, ssize_t(y), width, 1);
        for (size_t x = 0; x < width; ++x, ++p) {
            p->red = widened(0, p->red);
            p->green = widened(1, p->green);
            p->blue = widened(2, p->blue);
            p->opacity = Quantum(QuantumRange - widened(3, Quantum(QuantumRange - p->opacity)));
        }
        view.sync();
    }
}

// ---- Pictures ImageMagick reads wrong ------------------------------------------------------

// Pixels as R, G, B, A bytes, rows from the top, as an image; `alpha`: whether it keeps
// them. The raw reader fails with an exception where a direct pixel import would abort.
Magick::Image imageOfRgba(const void* rgba, size_t width, size_t height, bool alpha)
{
    Magick::Image image;
    image.quiet(true);
    image.read(Magick::Blob(rgba, width * height * 4), Magick::Geometry(width, height), 8, "RGBA");
    if (!alpha)
        image.matte(false);
    image.orientation(Magick::TopLeftOrientation);
    return image;
}

// A TGA of grey and alpha samples (image type 3, or 11 run-length coded, 16 bits a pixel),
// which ImageMagick reads as colour noise without its alpha; nothing for other TGA files.
// The alpha is the second byte where the header gives 8 bits of it (as writers do).
std::optional<Magick::Image> readGreyAlphaTga(const std::string& data, const std::string& path)
{
    const auto byte = [&data](size_t at) { return at < data.size() ? size_t(uint8_t(data[at])) : 0; };
    const size_t type = byte(2);
    const size_t width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
    if (data.size() < 18 || (type != 3 && type != 11) || byte(16) != 16 || width == 0 || height == 0)
        return std::nullopt;
    const bool alpha = (byte(17) & 0x0f) == 8, fromRight = byte(17) & 0x10, fromTop = byte(17) & 0x20;
    const size_t mapEntries = byte(1) != 0 ? (byte(5) | byte(6) << 8) : 0;
    size_t at = 18 + byte(0) + mapEntries * ((byte(7) + 7) / 8);
    const size_t count = width * height;
    std::vector<uint8_t> stored(count * 2);   // grey, alpha: as the file orders them
    for (size_t n = 0; n < count;) {
        size_t run = count - n;
        bool repeated = false;
        if (type == 11) {
            if (at >= data.size())
                break;
            repeated = byte(at) & 0x80;
            run = std::min(run, (byte(at) & 0x7f) + 1);
            ++at;
        }
        const size_t bytes = repeated ? 2 : run * 2;
        if (data.size() - std::min(at, data.size()) < bytes)
            break;
        for (size_t i = 0; i < run; ++i)
            std::copy_n(data.data() + at + (repeated ? 0 : 2 * i), 2, stored.begin() + 2 * (n + i));
        at += bytes;
        n += run;
        if (n == count)
            at = data.size() + 1;   // done
    }
    if (at != data.size() + 1)
        fail(ExitFailure, fileTag(path) + endsEarly);
    std::vector<uint8_t> rgba(count * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t from = (fromTop ? y : height - 1 - y) * width + (fromRight ? width - 1 - x : x);
            uint8_t* p = rgba.data() + 4 * (y * width + x);
            p[0] = p[1] = p[2] = stored[2 * from];
            p[3] = alpha ? stored[2 * from + 1] : 255;
        }
    std::vector<uint8_t>().swap(stored);
    Magick::Image image = imageOfRgba(rgba.data(), width, height, alpha);
    image.type(alpha ? Magick::GrayscaleMatteType : Magick::GrayscaleType);
    return image;
}

// Whether ImageMagick reads the first page of this TIFF wrong where libtiff reads it
// right: min-is-white samples of 2 or 4 bits (inverted), strips without RowsPerStrip
// (all black), old-style JPEG (other colours), grey and alpha in separate planes (an
// opaque green ladder) or min-is-white of 2 bits or more (not inverted; of one bit it
// inverts them, where libtiff's RGBA reading refuses them), signed grey or RGB (some planes
// offset, others not; of 32 bits, not offset), min-is-white of 32 bits (not inverted), no
// Photometric (refused), RGB with more than one extra sample in planes (the wrong plane
// taken for alpha).
bool misreadTiff(const std::string& data)
{
    const auto reader = formats::memoryReader(data);
    const auto first = formats::firstTiffDirectory(reader, data.size());
    if (!first)
        return false;
    std::optional<uint64_t> compression, photometric, bits;
    uint64_t extras = 0;
    bool strips = false, rowsPerStrip = false;
    for (const formats::TiffEntry& entry : first->entries) {
        const auto value = [&] { return first->number(entry.field, 0, entry.type == 3 ? 2 : 4); };
        if (entry.tag == 259 && entry.count == 1)
            compression = value();
        else if (entry.tag == 262 && entry.count == 1)
            photometric = value();
        else if (entry.tag == 258 && entry.count == 1)
            bits = value();
        else if (entry.tag == 338)
            extras = entry.count;
        strips = strips || entry.tag == 273;
        rowsPerStrip = rowsPerStrip || entry.tag == 278;
    }
    const formats::TiffSamples samples = formats::tiffSamples(*first, reader, data.size());
    const bool greyAlpha = formats::tiffGreyWithAlpha(*first);
    const bool greyOrRgb = samples.photometric.value_or(1) <= 2;
    return compression == 6u || (photometric == 0u && (bits == 2u || bits == 4u)) || (strips && !rowsPerStrip)
        || (greyAlpha && (samples.planar == 2 || (photometric == 0u && samples.bits != 1))) || !samples.photometric
        || (samples.format == 2 && strips && greyOrRgb && (samples.bits == 8 || samples.bits == 16 || samples.bits == 32))
        || (photometric == 0u && samples.bits == 32 && strips) || (photometric == 2u && samples.planar == 2 && extras > 1);
}

// libtiff's messages go to its handlers of the moment: ours while we read, ImageMagick's
// again afterwards (its TIFF reader relies on them).
class TiffHandlersLent {
public:
    TiffHandlersLent()
        : m_errors(TIFFSetErrorHandler(tiff::catchError)), m_warnings(TIFFSetWarningHandler(nullptr))
    {
        tiff::pendingError().clear();
    }
    ~TiffHandlersLent()
    {
        TIFFSetErrorHandler(m_errors);
        TIFFSetWarningHandler(m_warnings);
    }
    TiffHandlersLent(const TiffHandlersLent&) = delete;
    TiffHandlersLent& operator=(const TiffHandlersLent&) = delete;

private:
    TIFFErrorHandler m_errors;
    TIFFErrorHandler m_warnings;
};

// A page's Photometric, or where it has none, the one libtiff's RGBA reading takes for its
// colour samples: min-is-black for one (libtiff counts the samples past the first as extra
// samples then), RGB for three; 0xffff for any other count.
uint16_t photometricOf(TIFF* t)
{
    uint16_t photometric = 0, samples = 1, extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        return photometric;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const int colours = int(samples) - int(extraCount);
    return colours == 1 ? PHOTOMETRIC_MINISBLACK : colours == 3 ? PHOTOMETRIC_RGB : uint16_t(0xffff);
}

// A page of grey or RGB samples, with or without a sample of alpha, in one plane or one per
// sample, in strips, as libtiff decodes them: 16-bit samples kept at 16 bits; 32-bit ones
// (which libtiff's RGBA reading refuses) brought to 16 as ImageMagick brings them, floats
// from 0..1; 8-bit ones where libtiff's RGBA reading gets them wrong (grey with alpha,
// which it straightens or inverts by its layout, signed samples, RGB with an extra sample
// of no stated kind, which it takes premultiplied, and alpha with more extra samples). Signed
// samples are offset by half their range, so that the lowest is the darkest, as ImageMagick
// reads signed grey. Nothing for other pages: libtiff's RGBA reading gives them at 8 bits.
std::optional<Magick::Image> readTiffSamples(TIFF* t, uint32_t width, uint32_t height, const std::string& path)
{
    using MagickCore::Quantum;   // QuantumRange names it
    uint16_t bits = 0, samples = 0, planar = 0, format = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const uint16_t photometric = photometricOf(t);
    const bool white = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = white || photometric == PHOTOMETRIC_MINISBLACK;
    const uint16_t colours = grey ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
    // Of the extra samples, the first may be alpha; the rest are left out, as libtiff leaves
    // them (it makes extra samples of what a missing Photometric leaves over). A first one of
    // no stated kind (0) beside RGB is alpha, not premultiplied, as ImageMagick and Qt take it.
    const bool unstatedAlpha = colours == 3 && extraCount >= 1 && extra && extra[0] == 0;
    const bool alpha = extraCount >= 1 && extra
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA || unstatedAlpha);
    const bool isSigned = format == SAMPLEFORMAT_INT;
    const bool isFloat = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    if ((bits != 16 && bits != 32
         && !(bits == 8 && (isSigned || (grey && alpha) || unstatedAlpha || (alpha && extraCount > 1))))
        || (format != SAMPLEFORMAT_UINT && !isSigned && !isFloat) || colours == 0 || TIFFIsTiled(t)
        || samples != colours + extraCount)
        return std::nullopt;
    Magick::Image image(Magick::Geometry(width, height), Magick::Color(0, 0, 0));
    image.quiet(true);
    image.depth(bits);
    image.matte(alpha);
    uint16_t orientation = ORIENTATION_TOPLEFT;   // rows as stored: turned as viewers turn them
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    image.orientation(orientation >= 1 && orientation <= 8 ? Magick::OrientationType(orientation)
                                                          : Magick::TopLeftOrientation);
    image.modifyImage();
    Magick::Pixels view(image);
    const bool contig = planar != PLANARCONFIG_SEPARATE;
    const size_t rowBytes = size_t(TIFFScanlineSize64(t));
    std::vector<uint8_t> row(rowBytes + 2);
    // A stored sample as a level: signed ones offset by half the range (their top bit
    // flipped), 8-bit ones widened to 16, 32-bit ones narrowed as ImageMagick narrows them
    // (whole ones cut down, floats scaled in float and rounded, NaN black).
    const uint32_t half = isSigned ? uint32_t(1) << (bits - 1) : 0u;
    const auto levelAt = [&row, bits, half, isFloat](size_t i) {
        if (bits == 8)
            return Quantum((row[i] ^ half) * 257u);
        if (bits == 32) {
            uint32_t v = 0;
            std::memcpy(&v, row.data() + 4 * i, 4);
            if (!isFloat)
                return Quantum((v ^ half) / 65537u);
            float f = 0;
            std::memcpy(&f, &v, 4);
            const float level = f * float(QuantumRange);
            return Quantum(!(level > 0) ? 0 : level >= float(QuantumRange) ? QuantumRange : std::floor(level + 0.5f));
        }
        uint16_t v = 0;
        std::memcpy(&v, row.data() + 2 * i, 2);
        return Quantum(v ^ half);
    };
    // One pass over the rows, or one for each plane kept: the samples past the colours and
    // alpha are never looked at.
    const uint16_t kept = colours + (alpha ? 1 : 0);
    for (uint16_t plane = 0; plane < (contig ? 1 : kept); ++plane) {
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(t, row.data(), y, plane) < 0 || !tiff::pendingError().empty())
                fail(ExitFailure, fileTag(path) + "unreadable picture: " + tiff::withReason("the page cannot be read"));
            Magick::PixelPacket* p = view.get(0, ssize_t(y), width, 1);
            for (uint32_t x = 0; x < width; ++x, ++p)
                for (uint16_t s = contig ? 0 : plane; s < (contig ? kept : plane + 1); ++s) {
                    const Quantum level = levelAt(contig ? size_t(x) * samples + s : x);
                    if (s == colours)
                        p->opacity = Quantum(QuantumRange - level);
                    else if (grey)
                        p->red = p->green = p->blue = white ? Quantum(QuantumRange - level) : level;
                    else
                        (s == 0 ? p->red : s == 1 ? p->green : p->blue) = level;
                }
            view.sync();
        }
    }
    if (alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA) {
        // Colours come premultiplied by their alpha: 16-bit levels times 65535 pass what an
        // int holds, so the sums are in double.
        for (uint32_t y = 0; y < height; ++y) {
            Magick::PixelPacket* p = view.get(0, ssize_t(y), width, 1);
            for (uint32_t x = 0; x < width; ++x, ++p) {
                const double a = double(QuantumRange - p->opacity);
                const auto straight = [a](Quantum c) {
                    return Quantum(a == 0 ? 0
                                          : std::min<double>(QuantumRange, std::floor(double(c) * QuantumRange / a + 0.5)));
                };
                p->red = straight(p->red);
                p->green = straight(p->green);
                p->blue = straight(p->blue);
            }
            view.sync();
        }
    }
    return image;
}

// A page as libtiff reads it for display, with 8 bits a sample and its alpha.
Magick::Image readTiffRgba(TIFF* t, const std::string& path)
{
    tiff::Rgba page;
    std::string why;
    if (!tiff::readRgba(t, uint64_t(MaxSide) * MaxSide, page, why) || !tiff::pendingError().empty())
        fail(ExitFailure, fileTag(path) + "unreadable picture: "
                              + (why.empty() ? "the picture is damaged: " + tiff::pendingError() : why));
    // Each pixel's value becomes its R, G, B, A bytes in place: no second copy.
    bool alpha = false;
    for (uint32_t& p : page.pixels) {
        const unsigned a = TIFFGetA(p);
        // libtiff hands alpha premultiplied.
        const auto straight = [a](unsigned v) { return uint8_t(a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a)); };
        const uint8_t bytes[4] = {straight(TIFFGetR(p)), straight(TIFFGetG(p)), straight(TIFFGetB(p)), uint8_t(a)};
        std::memcpy(&p, bytes, sizeof bytes);
        alpha = alpha || a != 255;
    }
    return imageOfRgba(page.pixels.data(), page.width, page.height, alpha);
}

// The first page of a TIFF read as libtiff reads it for display (as its tiff2rgba and
// Qt's reader do), at 16 bits a sample where it has them (grey and RGB), else at 8, with
// its alpha, profile and resolution; greys stay grey. `data` is taken.
Magick::Image readTiffAsLibtiff(std::string& data, const std::string& path, const Request& request)
{
    const TiffHandlersLent handlers;
    tiff::MemoryFile file{std::move(data)};
    const tiff::Handle t = tiff::openMemory(file, "rm");
    if (!t)
        fail(ExitFailure, fileTag(path) + tiff::withReason("unreadable picture"));
    uint32_t width = 0, height = 0;
    tiff::pageSize(t.get(), width, height);
    checkSize(width, height, path, request, "TIFF");
    std::optional<Magick::Image> wide = readTiffSamples(t.get(), width, height, path);
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &format);
    const uint16_t photometric = photometricOf(t.get());
    const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // libtiff's RGBA reading takes signed grey or RGB samples for unsigned ones: the darkest
    // would come out the lightest. Those of other pages (CMYK, CIELab, SGILog's) it reads
    // as it reads them for display.
    if (!wide && format == SAMPLEFORMAT_INT && (grey || photometric == PHOTOMETRIC_RGB))
        fail(ExitFailure, fileTag(path) + "unreadable picture: signed samples are read only as grey or RGB of 8, "
                                          "16 or 32 bits, in strips");
    Magick::Image image = wide ? *wide : readTiffRgba(t.get(), path);
    wide.reset();
    const bool alpha = image.matte();
    if (grey)
        image.type(alpha ? Magick::GrayscaleMatteType : Magick::GrayscaleType);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
        image.profile("ICC", Magick::Blob(icc, iccSize));
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &x) && TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &y) && x > 0
        && y > 0 && unit != RESUNIT_NONE) {
        image.resolutionUnits(unit == RESUNIT_CENTIMETER ? Magick::PixelsPerCentimeterResolution
                                                         : Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(size_t(x + 0.5f), size_t(y + 0.5f)));
    }
    return image;
}

// An Orientation of 0 on the first page, which libtiff reports and then reads as top-left
// while ImageMagick refuses the file for it, is top-left (1) on every path: set so in the
// bytes in memory.
void orientationZeroAsTopLeft(std::string& data)
{
    const auto first = formats::firstTiffDirectory(formats::memoryReader(data), data.size());
    if (!first)
        return;
    for (const formats::TiffEntry& entry : first->entries)
        if (entry.tag == 274 && entry.type == 3 && entry.count == 1 && first->number(entry.field, 0, 2) == 0
            && entry.fieldAt + 2 <= data.size())
            data[size_t(entry.fieldAt) + (first->little ? 0 : 1)] = 1;
}

// Reads the first picture of `path`; `decoder` gets the ImageMagick decoder it took, or
// "PDF", and `gammaStated` whether the source states its gamma. A picture beyond our
// limits fails by its header's size before it is decoded.
Magick::Image readFirstImage(const std::string& path, const Request& request, std::string& decoder, bool& gammaStated)
{
    std::string data, why;
    if (!readWholeFile(path, data, why))
        fail(ExitFailure, why);
    if (data.empty())
        fail(ExitFailure, fileTag(path) + "empty, not a picture");
    if (formats::isPdf(data)) {
        decoder = "PDF";
        return readPdfPage(data, path, request);
    }
    decoder = decoderFor(data, path);
    if (decoder.empty())
        fail(ExitFailure, fileTag(path) + "not a picture sips can read");
    const formats::PngColours colours =
        decoder == "PNG" ? formats::pngColours(formats::memoryReader(data)) : formats::PngColours();
    gammaStated = statesGamma(colours);
    const auto bmpMasks = decoder == "BMP" ? formats::bmp16BitMasks(data) : std::nullopt;
    // Before its size counts: a cut file whose header promises a huge picture is damaged,
    // not too large. libjpeg cannot be stopped within a scan, and walks the list of the
    // segments it keeps for each new one: a file with more scans or segments than any
    // writer makes is refused before it starts.
    formats::JpegScans jpeg;
    if (decoder == "JPEG") {
        jpeg = formats::jpegScans(data);
        if (const std::string why = formats::jpegBeyondWriters(jpeg); !why.empty())
            fail(ExitFailure, fileTag(path) + "unreadable picture: " + why);
        if (jpeg.endsEarly)
            fail(ExitFailure, fileTag(path) + endsEarly);
    }
    // libpng allocates what a chunk declares before it reads it.
    if (decoder == "PNG" && formats::pngChunkPastEnd(data, true))
        fail(ExitFailure, fileTag(path) + endsEarly);

    size_t width = 0, height = 0;
    // Where the header is ours to read, ImageMagick need not parse the file twice.
    const auto size = headerSize(data, decoder, path);
    if (size && size->valid) {
        width = size->width;
        height = size->height;
        checkSize(width, height, path, request, decoder);
    }
    if (decoder == "TGA")
        if (auto image = readGreyAlphaTga(data, path))
            return *image;
    if (decoder == "TIFF")
        orientationZeroAsTopLeft(data);
    if (decoder == "TIFF" && misreadTiff(data))
        return readTiffAsLibtiff(data, path, request);
    Magick::Blob blob(data.data(), data.size());
    std::string().swap(data);
    if (width == 0) {
        try {
            Magick::Image header;
            header.quiet(true);
            header.subRange(1);
            header.magick(decoder);
            header.ping(blob);
            width = header.columns();
            height = header.rows();
            checkSize(width, height, path, request, decoder);
        } catch (const std::exception&) {
            // The reading below tells what is wrong with the file.
        }
    }
    Magick::Image image;
    try {
        image.subRange(1);        // first image only; PSD: the merged picture
        image.magick(decoder);    // this decoder and no other
        image.read(blob);
    } catch (const Magick::Warning& w) {
        // Warnings (unknown tags, ...) don't stop a read, but libjpeg's of damage mean the
        // picture decoded only in part (libjpeg fills the rest grey). ImageMagick throws
        // its first warning, the later ones nested in it: each is judged in turn (a JPEG's
        // by the walk over the file; libjpeg's within other formats by the marker after
        // extraneous bytes), and the first of damage is named.
        formats::JpegWarningJudge judge(jpeg);
        const auto isDamage = [&](const char* warning) {
            return decoder == "JPEG" ? judge.isDamage(warning) : formats::isJpegDamage(warning);
        };
        const Magick::Exception* damage = &w;
        while (damage && !isDamage(damage->what()))
            damage = damage->nested();
        if (damage && formats::isJpegCutOff(damage->what()))
            fail(ExitFailure, fileTag(path) + endsEarly);
        if (damage)
            fail(ExitFailure, fileTag(path) + "unreadable picture: the picture is damaged: " + magickReason(*damage));
    } catch (const std::exception& e) {
        fail(ExitFailure, fileTag(path) + "unreadable picture: " + magickFailure(e));
    }
    image.quiet(true);   // from here on, warnings don't stop the work
    if (image.columns() == 0 || image.rows() == 0) {
        // Without our own limits (see useOwnPolicy) the system's refuse large pictures
        // without a word.
        const size_t side = Magick::ResourceLimits::width();
        fail(ExitFailure, fileTag(path) + "unreadable picture: no picture in it"
                              + (side < MaxSide ? ", or more than the " + std::to_string(side)
                                         + " pixels a side this system's ImageMagick takes"
                                                : std::string()));
    }
    checkSize(image.columns(), image.rows(), path, request, decoder);
    if (bmpMasks)
        widenBmpLevels(image, *bmpMasks);
    // A gamma other than sRGB's is applied as a viewer applies it, so that every output
    // shows the picture in sRGB (as the app's own decoding does, through this tool).
    if (const std::string icc = gammaProfileOf(colours); !icc.empty()) {
        image.profile("ICC", Magick::Blob(icc.data(), icc.size()));
        toSrgb(image);
        gammaStated = false;
    }
    return image;
}

// A colour profile that does not describe the picture's samples (a print profile beside
// RGB samples, as `cjpeg -icc` leaves it, a grey one beside RGB, one of Lab data) is left
// out: applied, it would show other colours, a negative; the app's own decoding leaves it
// out too. Pictures of Lab or XYZ samples keep a profile of their own data only.
void dropForeignProfile(Magick::Image& image)
{
    const Magick::Blob icc = image.iccColorProfile();
    if (icc.length() == 0)
        return;
    const std::string_view profile(static_cast<const char*>(icc.data()), icc.length());
    const auto space = image.colorSpace();
    const bool grey = space == Magick::GRAYColorspace || space == MagickCore::LinearGRAYColorspace;
    const int samples = space == Magick::CMYKColorspace ? 4 : grey ? 1 : 3;
    const bool own = space == Magick::LabColorspace ? formats::iccDataSpace(profile) == "Lab "
        : space == Magick::XYZColorspace            ? formats::iccDataSpace(profile) == "XYZ "
                                                    : formats::iccDescribes(profile, samples);
    if (!own)
        image.profile("ICC", Magick::Blob());
}

// Whether the output keeps a CMYK picture CMYK.
bool keepsCmyk(const OutputFormat& format)
{
    const std::string word = format.word ? format.word : "";
    return word == "jpeg" || word == "tiff" || word == "psd";
}

// Whether readers of the output apply a colour profile it carries. The others (bmp, gif,
// ico, sgi, tga, and ImageMagick's JPEG 2000 as written) get pixels in sRGB instead.
bool carriesProfile(const OutputFormat& format)
{
    const std::string word = format.word ? format.word : "";
    return word.empty() || word == "jpeg" || word == "tiff" || word == "psd" || word == "png" || word == "pict";
}

// Whether the output keeps a grey picture grey, so that its grey profile still describes
// its pixels (PICT holds RGB only).
bool keepsGrey(const OutputFormat& format)
{
    return std::string_view(format.word ? format.word : "") != "pict";
}

// Converts RGB pixels through `icc` to sRGB with Qt's transform, as the app converts the
// pictures it draws; false where Qt cannot use the profile for them.
bool toSrgbAsQtDoes(Magick::Image& image, const Magick::Blob& icc)
{
    const QColorSpace space =
        QColorSpace::fromIccProfile(QByteArray(static_cast<const char*>(icc.data()), qsizetype(icc.length())));
    const auto kind = image.colorSpace();
    if (!space.isValid() || (kind != Magick::sRGBColorspace && kind != Magick::RGBColorspace))
        return false;
    const size_t width = image.columns(), height = image.rows();
    QImage pixels(int(width), int(height), QImage::Format_RGBA64);
    if (pixels.isNull())
        throw std::bad_alloc();
    // Alpha goes through untouched: "P" leaves the fourth sample of each pixel alone.
    image.write(0, 0, width, height, "RGBP", Magick::ShortPixel, pixels.bits());
    pixels.setColorSpace(space);
    pixels.convertToColorSpace(QColorSpace::SRgb);
    image.modifyImage();
    if (!MagickCore::ImportImagePixels(image.image(), 0, 0, width, height, "RGBP", MagickCore::ShortPixel,
                                       pixels.constBits()))
        throw std::runtime_error("the picture's colours could not be converted");
    return true;
}

// Converts the pixels through their own colour profile to sRGB, as a colour-managed viewer
// shows them, and drops the profile. lcms refuses some profiles Qt reads (a tone curve of
// 32768 points or more): RGB pixels go through Qt's transform then, as the app's own
// drawing takes them. Without a profile either can use, CMYK is turned by ImageMagick's
// formula, other pixels stay as they are.
void toSrgb(Magick::Image& image)
{
    if (const Magick::Blob icc = image.iccColorProfile(); icc.length() > 0) {
        try {
            const std::string& srgb = colour::srgbProfile();
            image.profile("ICC", Magick::Blob(srgb.data(), srgb.size()));
        } catch (const Magick::Warning&) {
            // Done, with a remark on the profile.
        } catch (const std::exception&) {
            toSrgbAsQtDoes(image, icc);
        }
    }
    if (image.colorSpace() == Magick::CMYKColorspace)
        image.colorSpace(Magick::sRGBColorspace);
    image.profile("ICC", Magick::Blob());
}

// Turns the pixels as the picture's orientation says, so that everything after works on
// the picture as a viewer shows it, and brings it into the colour space it is worked in.
void prepare(Magick::Image& image, const OutputFormat& format)
{
    const auto orientation = image.orientation();
    if (orientation != Magick::UndefinedOrientation && orientation != Magick::TopLeftOrientation)
        image.autoOrient();
    image.orientation(Magick::TopLeftOrientation);

    // CMYK stays CMYK only where the output can hold it; otherwise the picture is turned
    // and flattened in sRGB, where a transparent corner is not black ink. A profile the
    // output cannot carry is applied to the pixels before it is left out.
    const auto space = image.colorSpace();
    const bool cmykKept = space == Magick::CMYKColorspace && keepsCmyk(format);
    if (space == Magick::CMYKColorspace && !cmykKept) {
        toSrgb(image);
    } else if (!cmykKept && space != Magick::sRGBColorspace && space != Magick::RGBColorspace
               && space != Magick::GRAYColorspace && space != Magick::TransparentColorspace
               && space != Magick::UndefinedColorspace) {
        image.colorSpace(Magick::sRGBColorspace);
    } else if ((!carriesProfile(format) || (space == Magick::GRAYColorspace && !keepsGrey(format)))
               && image.iccColorProfile().length() > 0) {
        toSrgb(image);
    }
}

void transform(Magick::Image& image, const Request& r)
{
    if (r.resample) {
        Magick::Geometry size(r.width, r.height);
        size.aspect(true);    // exactly this size, whatever the picture's proportions
        image.resize(size);
    }
    if (r.degrees != 0) {
        if (r.degrees % 90 != 0) {
            // The corners the turned picture leaves are transparent (in CMYK too: no ink
            // and no cover); formats without transparency flatten them onto white later.
            image.matte(true);
            image.backgroundColor(Magick::Color("none"));
        }
        image.rotate(double(r.degrees));   // ImageMagick turns clockwise
    }
    for (Flip f : r.flips) {
        if (f == Flip::Horizontal)
            image.flop();
        else
            image.flip();
    }
    image.repage();   // no GIF frame offsets or rotation offsets in the output
}

// Puts the picture on white and drops its transparency. ImageMagick's flattening turns
// the white into the picture's own colour space (no ink, in CMYK) and blends every
// channel, CMYK's black included.
void flattenOnWhite(Magick::Image& image)
{
    image.backgroundColor(Magick::Color("white"));
    std::vector<Magick::Image> layers{image};
    Magick::flattenImages(&image, layers.begin(), layers.end());
    image.matte(false);
}

// The picture as the app's one TGA writer writes it.
Magick::Blob tgaOf(Magick::Image& image)
{
    const bool alpha = image.matte();
    const size_t width = image.columns(), height = image.rows(), step = alpha ? 4 : 3;
    if (width > platform::tga::MaxSide || height > platform::tga::MaxSide)
        throw std::length_error("a tga picture is at most " + std::to_string(platform::tga::MaxSide)
                                + " pixels a side");
    std::vector<uint8_t> pixels(width * height * step);
    image.write(0, 0, width, height, alpha ? "RGBA" : "RGB", Magick::CharPixel, pixels.data());
    const std::string bytes = platform::tga::encode(pixels.data(), width * step, step, uint32_t(width),
                                                    uint32_t(height), alpha);
    return Magick::Blob(bytes.data(), bytes.size());
}

// ImageMagick stores a colour profile in a PICT comment without the pad byte an odd
// length needs, so that every later opcode is off its word boundary and readers (its
// own too) draw the picture black. The comments after the header get their pad byte.
Magick::Blob withPaddedComments(const Magick::Blob& blob)
{
    const auto* bytes = static_cast<const uint8_t*>(blob.data());
    const size_t size = blob.length();
    const auto word = [&](size_t at) { return at + 2 <= size ? unsigned(bytes[at]) << 8 | bytes[at + 1] : 0x10000u; };
    size_t at = 512 + 10;   // the file's header, the picture's size and its frame
    if (word(at) != 0x0011 || word(at + 2) != 0x02ff)
        return blob;
    at += 4;
    if (word(at) == 0x0c00)   // the version 2 header
        at += 2 + 24;
    std::vector<size_t> pads;
    while (word(at) == 0x00a1 && word(at + 4) < 0x10000u) {   // long comments
        at += 6 + word(at + 4);
        if (at > size)
            return blob;
        if (((at + pads.size()) & 1) != 0)   // where it ends in the padded file
            pads.push_back(at);
    }
    if (pads.empty())
        return blob;
    std::string padded;
    padded.reserve(size + pads.size());
    size_t from = 0;
    for (size_t pad : pads) {
        padded.append(reinterpret_cast<const char*>(bytes) + from, pad - from);
        padded += '\0';
        from = pad;
    }
    padded.append(reinterpret_cast<const char*>(bytes) + from, size - from);
    return Magick::Blob(padded.data(), padded.size());
}

// Encodes the picture as it stands.
Magick::Blob encodeOnce(Magick::Image& image, const OutputFormat& format)
{
    const std::string coder = format.coder;
    const std::string word = format.word ? format.word : "";
    Magick::Blob blob;
    if (word == "tga")
        return tgaOf(image);
    if (word == "psd" && image.matte()) {
        // Photoshop keeps the true colours in a layer, and an RGB merged picture matted
        // onto white (readers take the white out again). Readers take nothing out of a
        // CMYK or grey one: it keeps its true colours.
        Magick::Image merged = image;
        const auto space = image.colorSpace();
        if (space != Magick::CMYKColorspace && space != Magick::GRAYColorspace) {
            flattenOnWhite(merged);
            merged.composite(image, 0, 0, Magick::CopyOpacityCompositeOp);
        }
        std::vector<Magick::Image> images{merged, image};
        for (auto& i : images)
            i.magick(coder);
        Magick::writeImages(images.begin(), images.end(), &blob, true);
    } else {
        image.magick(coder);
        image.write(&blob);
    }
    return word == "pict" ? withPaddedComments(blob) : blob;
}

// Whether two pictures of one size show the same pixels, within a level at 8 bits a
// sample: alpha everywhere, colours where opaque (a PSD's merged picture is matted onto
// white). Compared row by row: a large picture needs no copy.
bool samePixels(Magick::Image a, Magick::Image b)   // copies share the pixels
{
    const size_t width = a.columns(), height = a.rows();
    std::vector<uint8_t> pa(width * 4), pb(pa.size());
    const auto row = [width](Magick::Image& image, size_t y, std::vector<uint8_t>& pixels) {
        // Opaque, where it has no alpha.
        if (image.matte()) {
            image.write(0, ssize_t(y), width, 1, "RGBA", Magick::CharPixel, pixels.data());
            return;
        }
        image.write(0, ssize_t(y), width, 1, "RGB", Magick::CharPixel, pixels.data());
        for (size_t x = width; x-- > 0;) {
            std::copy_n(pixels.begin() + ptrdiff_t(3 * x), 3, pixels.begin() + ptrdiff_t(4 * x));
            pixels[4 * x + 3] = 255;
        }
    };
    for (size_t y = 0; y < height; ++y) {
        row(a, y, pa);
        row(b, y, pb);
        for (size_t i = 0; i < pa.size(); i += 4) {
            const auto differs = [&](size_t k) { return std::abs(int(pa[i + k]) - int(pb[i + k])) > 1; };
            if (differs(3) || (pa[i + 3] == 255 && (differs(0) || differs(1) || differs(2))))
                return false;
        }
    }
    return true;
}

// Whether `blob` decodes again, with the same coder, to `image`'s size; `why` gets
// ImageMagick's reason when it does not. The encoders of the everyday formats have never
// written a file their own readers refuse, so for those the headers are read back; the
// rest are decoded whole, and a PICT, or a picture narrower than 8 pixels, is compared
// pixel by pixel too: a PICT whose opcodes went astray reads back black, and ImageMagick
// packs PICT rows of fewer than 8 bytes, which readers take unpacked.
bool readsBack(const Magick::Blob& blob, const std::string& coder, const Magick::Image& image, std::string& why)
{
    static const std::set<std::string> headersSuffice = {"PNG", "JPEG", "BMP3", "GIF", "ICO"};
    const size_t width = image.columns(), height = image.rows();
    try {
        Magick::Image back;
        back.quiet(true);
        back.subRange(1);
        back.magick(coder);
        if (headersSuffice.count(coder))
            back.ping(blob);
        else
            back.read(blob);
        if (back.columns() != width || back.rows() != height)
            why = "it reads back as " + pixelSize(back.columns(), back.rows());
        else if (!headersSuffice.count(coder) && (width < 8 || coder == "PICT") && !samePixels(image, back))
            why = "it reads back in other colours";
        else
            return true;
    } catch (const std::exception& e) {
        why = magickReason(e);
    }
    return false;
}

Magick::Blob encode(Magick::Image& image, const OutputFormat& format, const std::string& output, bool gammaStated)
{
    const std::string coder = format.coder;
    const std::string word = format.word ? format.word : "";

    if (!format.keepsAlpha && image.matte())
        flattenOnWhite(image);
    if (word == "ico" && (image.columns() > 256 || image.rows() > 256))
        fail(ExitFailure, "an ico picture is at most 256 x 256 pixels, this one is "
                              + std::to_string(image.columns()) + " x " + std::to_string(image.rows())
                              + "; resample it with -z");

    // Samples of fewer than 8 bits (a 16-bit TGA's 5, a fax's 1) are written with 8:
    // ImageMagick would write them as they are, in TIFF, PSD and JPEG 2000 files that most
    // readers refuse or misread; and the greys a resampled line leaves need more than one
    // or two bits, or thin lines vanish. Samples of more than 16 bits (a scientific TIFF's
    // 32-bit floats) are written with 16, as integers: ImageMagick would write them as
    // 32-bit integers without saying so, which TIFF readers refuse, and OpenJPEG cannot
    // write them at all.
    if (image.depth() < 8)
        image.depth(8);
    else if (image.depth() > 16)
        image.depth(16);
    // ImageMagick's indexed PSD cannot even be read back. It writes a transparent picture
    // it holds as a palette (a GIF's, unless resampled) as TIFF palette indexes with a
    // sample of alpha, which libtiff's RGBA reading refuses and Qt and GTK show opaque:
    // such a picture is written in direct colour, RGB or (as its writer keeps greys) grey.
    // Its PICT rows of fewer than 8 bytes are packed, where readers take them as they
    // stand: a picture narrower than that is written in direct colour too.
    if (image.classType() != Magick::DirectClass
        && (word == "psd" || (word == "tiff" && image.matte()) || (word == "pict" && image.columns() < 8)))
        image.classType(Magick::DirectClass);
    // Two pixels of RGB are 6 bytes; with an opaque alpha sample they are 8. One pixel's
    // row is short either way, and does not read back.
    if (word == "pict" && image.columns() == 2)
        image.matte(true);

    // Settings of the source's coder (a JPEG's compression, say) must not leak into the
    // output's. PSD is run-length coded, as PSD writers do.
    image.compressType(word == "tiff" ? Magick::LZWCompression
                       : word == "psd" ? Magick::RLECompression : Magick::UndefinedCompression);
    if (word == "jpeg")
        image.quality(90);
    else if (word == "png")
        image.quality(75);   // zlib level 7, adaptive filters: ImageMagick's own default
    else if (word == "jp2")
        image.quality(0);    // lossless
    if (word == "png" && !gammaStated)
        image.defineValue("png", "exclude-chunk", "gAMA,cHRM");
    // A picture its RGB profile describes stays RGB: writers store an all-grey picture as
    // grey, beside an RGB profile no reader applies to grey pixels (PNG's leaves it out).
    const Magick::Blob icc = image.iccColorProfile();
    if (icc.length() >= 20 && std::string_view(static_cast<const char*>(icc.data()) + 16, 4) == "RGB ") {
        if (word == "png")   // the PNG encoder would write the setting below as a text chunk
            image.defineValue("png", "color-type", image.matte() ? "6" : "2");
        else
            image.attribute("colorspace:auto-grayscale", "false");
    }

    const std::string formatName = word.empty() ? coder : word;
    const auto cannotWrite = [&](const std::string& reason) {
        fail(ExitFailure, fileTag(output) + "cannot write it as " + formatName + ": " + reason);
    };
    // What the file goes without, step by step, until it reads back: first metadata the
    // format cannot carry (a colour profile its readers refuse), then the
    // compression of a TIFF whose strips ImageMagick's reader finds too small for their
    // rows (one colour, far wider than high).
    Magick::Image& attempt = image;   // no copy: nothing needs the picture as it was
    std::string firstWhy;
    for (int step = 0; step < 3; ++step) {
        if (step == 1) {
            // A profile left out is applied to the pixels first, or they show other colours.
            if (attempt.iccColorProfile().length() > 0)
                toSrgb(attempt);
            attempt.strip();
        }
        if (step == 2) {
            if (word != "tiff")
                break;
            attempt.compressType(Magick::NoCompression);
        }
        Magick::Blob blob;
        try {
            blob = encodeOnce(attempt, format);
        } catch (const std::exception& e) {
            cannotWrite(magickFailure(e));
        }
        if (blob.length() == 0)
            cannotWrite("the " + coder + " encoder wrote nothing");
        std::string why;
        if (readsBack(blob, coder, attempt, why))
            return blob;
        if (firstWhy.empty())
            firstWhy = why;
    }
    fail(ExitFailure, fileTag(output) + "cannot write it as " + formatName
                          + ": the written file does not read back (" + firstWhy + ")");
}

// The tools' own resource ceilings (magick/policy.xml beside the executable) come before
// the system's policy. Without them the system's limits hold, and a picture beyond them
// fails as too large.
void useOwnPolicy()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    const std::string folder = folderOf(std::string(self, size_t(n))) + "/magick";
    struct stat st {};
    if (::stat((folder + "/policy.xml").c_str(), &st) != 0)
        return;
    const char* others = std::getenv("MAGICK_CONFIGURE_PATH");
    const std::string path = others && *others ? folder + ":" + others : folder;
    ::setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
}

// Our limits: sides and what the job needs are checked by checkSize; the pixels may take
// the memory this job may hold (see allowance()), and never go to a disk cache,
// where a too large picture would crawl instead of fail. Set for every job, so that no
// job's share holds for the next.
void setUpMagick(const char* self)
{
    static bool done = false;
    if (!done) {
        done = true;
        useOwnPolicy();
        Magick::InitializeMagick(self);
        Magick::ResourceLimits::disk(0);
    }
    const size_t memory = size_t(allowance());
    Magick::ResourceLimits::memory(memory);
    Magick::ResourceLimits::map(memory);
    Magick::ResourceLimits::area(memory);
}

// A server loads ImageMagick and the coders of every format it reads or writes once, so
// that no job pays for loading them.
void warmUp(const char* self)
{
    setUpMagick(self);
    for (const char* coder : {"BMP", "GIF", "ICO", "JP2", "JPEG", "PICT", "PNG", "PSD", "SGI", "TGA", "TIFF", "WEBP"}) {
        try {
            Magick::CoderInfo info(coder);
        } catch (const std::exception&) {
            // A coder this installation lacks fails its own jobs with a message.
        }
    }
}

int convertOne(int argc, char** argv)
{
    jobFile().clear();
    figures() = Figures();
    const Request request = parseArguments(argc, argv);
    const std::string& source = *request.source;
    const std::string& output = *request.output;
    jobFile() = source;

    // Everything that can be refused is refused before the picture is decoded.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        fail(ExitFailure, fileTag(source) + "cannot open it: " + errnoText(errno));
    if (S_ISDIR(st.st_mode))
        fail(ExitFailure, fileTag(source) + "a folder, not a picture file");
    std::string target, why;
    if (!checkOutputPath(output, source, target, why))
        fail(ExitFailure, why);

    setUpMagick(argv[0]);

    Magick::Blob blob;
    try {
        std::string decoder;
        bool gammaStated = false;
        Magick::Image image = readFirstImage(source, request, decoder, gammaStated);
        dropForeignProfile(image);

        OutputFormat format;
        if (request.format) {
            format = *request.format;
        } else if (decoder == "PDF") {
            fail(ExitFailure, fileTag(source) + "a PDF document; give the output's format with -s format WORD");
        } else {
            format = formatForSource(decoder);
            if (!format.coder)
                format.coder = decoder.c_str();
        }

        try {
            prepare(image, format);
            transform(image, request);
        } catch (const std::exception& e) {
            fail(ExitFailure, fileTag(source) + "cannot change it: " + magickFailure(e));
        }
        blob = encode(image, format, output, gammaStated);
    } catch (const std::bad_alloc&) {
        fail(ExitFailure, fileTag(source) + memoryReason());
    } catch (const std::exception& e) {
        fail(ExitFailure, fileTag(source) + "cannot convert it: " + magickFailure(e));
    }

    // The source may have been swapped for the output's name while we worked.
    if (!checkOutputPath(output, source, target, why))
        fail(ExitFailure, why);
    if (!writeFileAtomically(target, blob.data(), blob.length(), why))
        fail(ExitFailure, why);
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    toolName() = "sips";
    if (argc == 2 && std::string_view(argv[1]) == "--serve")
        return serve(argv[0], &warmUp, &convertOne);
    installCleanupHandlers();
    return convertOne(argc, argv);
}
