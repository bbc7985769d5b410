// sips: converts, resamples, rotates and flips one picture file.
//
// It answers the command lines Tessarin's exports form, and is a usable tool on its own
// (see usageText below). The source is read whole into memory and handed to Magick++ as a
// blob with the decoder chosen here from the file's first bytes, so no part of a file
// name is ever read as ImageMagick syntax ("png:x", "x[0]", "@list", "-x", ...).

#include "platform/ImageFormats.h"
#include "platform/cli/CliSupport.h"
#include "platform/cli/Serve.h"

#include <Magick++.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace platform::cli;
namespace formats = platform::formats;

const char* const usageText =
    "Usage: sips [-s format WORD] [-z HEIGHT WIDTH] [-r DEGREES]\n"
    "            [--flip horizontal|vertical]... SOURCE --out OUTPUT\n"
    "       sips --serve\n"
    "       sips --help\n"
    "\n"
    "Reads the first picture of the file SOURCE, changes it as asked and writes the\n"
    "result to the file OUTPUT.\n"
    "\n"
    "  -s format WORD     write OUTPUT in this format; WORD is one of\n"
    "                     bmp gif ico jp2 jpeg pict png psd sgi tga tiff.\n"
    "                     Without it OUTPUT gets the format of SOURCE's content\n"
    "                     (whatever SOURCE's name says).\n"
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
    "                     argument, every one ended by a NUL byte) and answer each\n"
    "                     with one line: its exit status and its message.\n"
    "\n"
    "Options and SOURCE may come in any order; each option once, except --flip.\n"
    "The work is done in this order: resample, rotate, flip, write.\n"
    "\n"
    "Formats: transparency is kept in gif (on or off only), ico, jp2, png, psd, sgi,\n"
    "tga and tiff; bmp, jpeg and pict are flattened onto white. jpeg is written at\n"
    "quality 90, jp2 lossless, tiff with LZW compression, bmp as 24-bit Windows\n"
    "bitmap, ico as one image of at most 256 x 256 pixels. Multi-image sources (GIF,\n"
    "TIFF, ICO, ...) give their first image. PDF documents are not read.\n"
    "Pixels are taken as stored: an EXIF orientation is not applied, and after -r or\n"
    "--flip the output's orientation tag is reset to top-left.\n"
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

// ImageMagick's "Magick: reason (detail) @ error/file.c/Function/123" as a short reason.
std::string magickReason(const std::exception& e)
{
    std::string text = e.what();
    if (text.rfind("Magick: ", 0) == 0)
        text.erase(0, 8);
    const auto at = text.find(" @ ");
    if (at != std::string::npos)
        text.erase(at);
    while (!text.empty() && (text.back() == ' ' || text.back() == '`' || text.back() == '\''))
        text.pop_back();
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text.empty() ? std::string("unknown ImageMagick error") : text;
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

// 1 to `maxDigits` ASCII digits; the value, or nullopt.
std::optional<unsigned long> digitsValue(const std::string& text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    return value;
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

Magick::Image readFirstImage(const std::string& path, std::string& decoder)
{
    std::string data, why;
    if (!readWholeFile(path, data, why))
        fail(ExitFailure, why);
    if (data.empty())
        fail(ExitFailure, printable(path) + " is empty, not a picture");
    if (formats::isPdf(data))
        fail(ExitFailure, printable(path) + " is a PDF document; sips reads pictures only");
    decoder = decoderFor(data, path);
    if (decoder.empty())
        fail(ExitFailure, printable(path) + " is not a picture sips can read");

    Magick::Image image;
    try {
        Magick::Blob blob(data.data(), data.size());
        std::string().swap(data);
        image.quiet(true);        // warnings (unknown tags, ...) don't stop a read
        image.subRange(1);        // first image only; PSD: the merged picture
        image.magick(decoder);    // this decoder and no other
        image.read(blob);
    } catch (const std::exception& e) {
        fail(ExitFailure, "cannot read " + printable(path) + ": " + magickReason(e));
    }
    if (image.columns() == 0 || image.rows() == 0)
        fail(ExitFailure, "cannot read " + printable(path) + ": no picture in it");
    return image;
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
            // The corners the turned picture leaves are transparent; formats without
            // transparency flatten them onto white later.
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
    // The stored pixels were turned: a camera's orientation tag would turn them again.
    if ((r.degrees != 0 || !r.flips.empty()) && image.orientation() != Magick::UndefinedOrientation
        && image.orientation() != Magick::TopLeftOrientation)
        image.orientation(Magick::TopLeftOrientation);
    image.repage();   // no GIF frame offsets or rotation offsets in the output
}

Magick::Blob encode(Magick::Image& image, const OutputFormat& format, const std::string& output)
{
    const std::string coder = format.coder;
    const std::string word = format.word ? format.word : "";

    const auto space = image.colorSpace();
    const bool cmykKept = space == Magick::CMYKColorspace && (word == "jpeg" || word == "tiff" || word == "psd");
    if (!cmykKept && space != Magick::sRGBColorspace && space != Magick::RGBColorspace
        && space != Magick::GRAYColorspace && space != Magick::TransparentColorspace
        && space != Magick::UndefinedColorspace) {
        image.colorSpace(Magick::sRGBColorspace);
        // A CMYK profile would now describe pixels that are no longer CMYK.
        if (space == Magick::CMYKColorspace)
            image.profile("ICC", Magick::Blob());
    }

    if (!format.keepsAlpha && image.matte()) {
        image.backgroundColor(Magick::Color("white"));
        image.alphaChannel(Magick::RemoveAlphaChannel);
        image.matte(false);
    }
    if (word == "ico" && (image.columns() > 256 || image.rows() > 256))
        fail(ExitFailure, "an ico picture is at most 256 x 256 pixels, this one is "
                              + std::to_string(image.columns()) + " x " + std::to_string(image.rows())
                              + "; resample it with -z");

    // ImageMagick's indexed PSD cannot even be read back, and colour-mapped TGA is the
    // variant other readers know least: both get true colour.
    if ((word == "psd" || word == "tga") && image.classType() != Magick::DirectClass)
        image.classType(Magick::DirectClass);

    // Settings of the source's coder (a JPEG's compression, say) must not leak into the
    // output's.
    image.compressType(word == "tiff" ? Magick::LZWCompression : Magick::UndefinedCompression);
    if (word == "jpeg")
        image.quality(90);
    else if (word == "png")
        image.quality(75);   // zlib level 7, adaptive filters: ImageMagick's own default
    else if (word == "jp2")
        image.quality(0);    // lossless

    Magick::Blob blob;
    try {
        if (word == "psd" && image.matte()) {
            // Photoshop keeps the merged picture matted onto white (readers take the white
            // out again) and the true colours in a layer.
            Magick::Image merged = image;
            merged.backgroundColor(Magick::Color("white"));
            merged.alphaChannel(Magick::RemoveAlphaChannel);
            merged.composite(image, 0, 0, Magick::CopyOpacityCompositeOp);
            std::vector<Magick::Image> images{merged, image};
            for (auto& i : images)
                i.magick(coder);
            Magick::writeImages(images.begin(), images.end(), &blob, true);
        } else {
            image.magick(coder);
            image.write(&blob);
        }
    } catch (const std::exception& e) {
        fail(ExitFailure, "cannot write " + printable(output) + " as "
                              + (word.empty() ? coder : word) + ": " + magickReason(e));
    }
    if (blob.length() == 0)
        fail(ExitFailure, "cannot write " + printable(output) + ": the " + coder + " encoder wrote nothing");
    return blob;
}

// The same ceilings as Debian's policy, also where no policy is installed; a picture
// beyond them fails with a message instead of swapping the machine to a halt.
void setUpMagick(const char* self)
{
    Magick::InitializeMagick(self);
    Magick::ResourceLimits::memory(256ull << 20);
    Magick::ResourceLimits::map(512ull << 20);
    Magick::ResourceLimits::disk(1ull << 30);
    Magick::ResourceLimits::area(128ull * 1000 * 1000);
    Magick::ResourceLimits::width(16384);
    Magick::ResourceLimits::height(16384);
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
    const Request request = parseArguments(argc, argv);
    const std::string& source = *request.source;
    const std::string& output = *request.output;

    // Everything that can be refused is refused before the picture is decoded.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        fail(ExitFailure, "cannot open " + printable(source) + ": " + errnoText(errno));
    if (S_ISDIR(st.st_mode))
        fail(ExitFailure, printable(source) + " is a folder, not a picture file");
    std::string target, why;
    if (!checkOutputPath(output, source, target, why))
        fail(ExitFailure, why);

    setUpMagick(argv[0]);

    std::string decoder;
    Magick::Image image = readFirstImage(source, decoder);

    OutputFormat format;
    if (request.format) {
        format = *request.format;
    } else {
        format = formatForSource(decoder);
        if (!format.coder)
            format.coder = decoder.c_str();
    }

    try {
        transform(image, request);
    } catch (const std::exception& e) {
        fail(ExitFailure, "cannot change " + printable(source) + ": " + magickReason(e));
    }
    Magick::Blob blob;
    try {
        blob = encode(image, format, output);
    } catch (const std::exception& e) {
        fail(ExitFailure, "cannot write " + printable(output) + ": " + magickReason(e));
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
