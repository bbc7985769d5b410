#pragma once
// libtiff for our TIFF tools: its messages caught as one line, sources opened without
// surprises, outputs built in memory (then checked and written through a temporary
// file), pages copied exactly as they are stored, and pages read as RGBA pixels.
#include "platform/ImageFormats.h"
#include "platform/cli/CliSupport.h"
#include "platform/cli/Serve.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::cli::tiff {

// ---- libtiff's messages -------------------------------------------------------------------

// The first error libtiff reported since it was last taken; warnings are dropped, and
// nothing reaches standard error.
inline std::string& pendingError()
{
    static std::string error;
    return error;
}

inline void catchError(const char*, const char* format, va_list arguments)
{
    if (!pendingError().empty())
        return;   // the first one says what went wrong; the rest follow from it
    char text[400];
    std::vsnprintf(text, sizeof text, format, arguments);
    pendingError() = text;
}

inline void quietLibrary()
{
    TIFFSetErrorHandler(catchError);
    TIFFSetWarningHandler(nullptr);
}

// `what`, followed by libtiff's own reason when it gave one.
inline std::string withReason(const std::string& what)
{
    std::string line = what;
    if (!pendingError().empty())
        line += ": " + pendingError();
    pendingError().clear();
    return line;
}

// ---- The frame of each tool --------------------------------------------------------------

// -h or --help: the usage text (not while serving jobs), and the run ends well.
[[noreturn]] inline void showUsage(const char* usageText)
{
    if (!servingJobs())
        std::fputs(usageText, stdout);
    std::fflush(stdout);
    finish(ExitOk, std::string());
}

// A server quiets the library once, before its first job.
inline void warmUp(const char*)
{
    quietLibrary();
}

// A tool's main(): one run of `job` on the command line, or `--serve` for many.
inline int runTool(const char* name, int argc, char** argv, int (*job)(int argc, char** argv))
{
    toolName() = name;
    quietLibrary();
    if (argc == 2 && std::string_view(argv[1]) == "--serve")
        return serve(argv[0], &warmUp, job);
    installCleanupHandlers();
    return job(argc, argv);
}

// ---- Handles ------------------------------------------------------------------------------

struct Closer {
    void operator()(TIFF* t) const
    {
        if (t)
            TIFFClose(t);
    }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// No single allocation for a damaged file's claims beyond this.
constexpr tmsize_t kMaxAllocation = tmsize_t(1) << 30;

inline TIFFOpenOptions* openOptions()
{
    static TIFFOpenOptions* options = [] {
        TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(o, kMaxAllocation);
        return o;
    }();
    return options;
}

struct Source {
    std::string path;
    Handle tiff;
    std::uint64_t fileSize = 0;
};

// Opens a TIFF file for reading, or ends with a one-line reason. The file is read
// through its descriptor, not mapped: a file cut short meanwhile gives an error, not a
// crash.
inline Source openSource(const std::string& path)
{
    // O_NONBLOCK: a FIFO must not hang us before we see what it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail(ExitFailure, "cannot open " + printable(path) + ": " + errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(ExitFailure, printable(path) + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file"));
    }
    char head[4] = {};
    if (st.st_size == 0) {
        ::close(fd);
        fail(ExitFailure, printable(path) + " is empty, not a TIFF file");
    }
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)
        || formats::formatFromContent(std::string_view(head, sizeof head)) != "TIFF") {
        ::close(fd);
        fail(ExitFailure, printable(path) + " is not a TIFF file");
    }
    pendingError().clear();
    TIFF* t = TIFFFdOpenExt(fd, path.c_str(), "rm", openOptions());
    if (!t) {
        ::close(fd);
        fail(ExitFailure, withReason("cannot read " + printable(path)));
    }
    return Source{path, Handle(t), std::uint64_t(st.st_size)};
}

// ---- A TIFF file in memory ----------------------------------------------------------------

struct MemoryFile {
    std::string bytes;
    std::uint64_t at = 0;
};

namespace detail {
inline MemoryFile& file(thandle_t h)
{
    return *static_cast<MemoryFile*>(h);
}
inline tmsize_t read(thandle_t h, void* buffer, tmsize_t size)
{
    MemoryFile& f = file(h);
    if (size < 0 || f.at >= f.bytes.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), f.bytes.size() - f.at);
    std::memcpy(buffer, f.bytes.data() + f.at, n);
    f.at += n;
    return tmsize_t(n);
}
inline tmsize_t write(thandle_t h, void* data, tmsize_t size)
{
    MemoryFile& f = file(h);
    if (size < 0)
        return -1;
    try {
        if (f.at + std::uint64_t(size) > f.bytes.size())
            f.bytes.resize(f.at + std::uint64_t(size));
    } catch (const std::exception&) {
        return -1;
    }
    std::memcpy(f.bytes.data() + f.at, data, size_t(size));
    f.at += std::uint64_t(size);
    return size;
}
inline toff_t seek(thandle_t h, toff_t offset, int whence)
{
    MemoryFile& f = file(h);
    const std::uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.bytes.size() : 0;
    f.at = base + offset;   // unsigned: a negative offset wraps back as intended
    return f.at;
}
inline int close(thandle_t)
{
    return 0;
}
inline toff_t size(thandle_t h)
{
    return file(h).bytes.size();
}
inline int map(thandle_t, void**, toff_t*)
{
    return 0;
}
inline void unmap(thandle_t, void*, toff_t) {}
} // namespace detail

inline Handle openMemory(MemoryFile& file, const char* mode)
{
    file.at = 0;
    pendingError().clear();
    return Handle(TIFFClientOpenExt("memory", mode, &file, detail::read, detail::write, detail::seek,
                                    detail::close, detail::size, detail::map, detail::unmap, openOptions()));
}

// ---- Copying a page as it is stored ---------------------------------------------------------

namespace detail {

template <class T>
void copyField(TIFF* in, TIFF* out, uint32_t tag)
{
    T value{};
    if (TIFFGetField(in, tag, &value))
        TIFFSetField(out, tag, value);
}

inline void copyText(TIFF* in, TIFF* out, uint32_t tag)
{
    const char* text = nullptr;
    if (TIFFGetField(in, tag, &text) && text)
        TIFFSetField(out, tag, text);
}

// Tags whose value is a count and a block of bytes.
inline void copyBlock(TIFF* in, TIFF* out, uint32_t tag)
{
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(in, tag, &count, &data) && data && count > 0)
        TIFFSetField(out, tag, count, data);
}

inline void copyFloats(TIFF* in, TIFF* out, uint32_t tag)
{
    float* values = nullptr;
    if (TIFFGetField(in, tag, &values) && values)
        TIFFSetField(out, tag, values);
}

inline bool endPage(TIFF* out, std::string& why)
{
    if (TIFFWriteDirectory(out))
        return true;
    why = withReason("the page cannot be written");
    return false;
}

// The raw page is copied whole, bytes and all; only old-style JPEG, which libtiff cannot
// write, is decoded and written anew (see copyDecoded).
inline bool copyDecoded(TIFF* in, TIFF* out, std::string& why);

} // namespace detail

// Adds the page `in` is on to `out` as a page of its own: its stored strips or tiles
// byte for byte (so its pixels are exactly the source's), with the tags that say how to
// read them and the usual descriptive ones.
inline bool copyPage(const Source& source, TIFF* out, std::string& why)
{
    using namespace detail;
    TIFF* in = source.tiff.get();
    pendingError().clear();
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_OJPEG)
        return copyDecoded(in, out, why);

    copyField<uint32_t>(in, out, TIFFTAG_IMAGEWIDTH);
    copyField<uint32_t>(in, out, TIFFTAG_IMAGELENGTH);
    for (uint32_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_PLANARCONFIG,
                         TIFFTAG_FILLORDER, TIFFTAG_ORIENTATION, TIFFTAG_SAMPLEFORMAT, TIFFTAG_RESOLUTIONUNIT,
                         TIFFTAG_INKSET, TIFFTAG_NUMBEROFINKS, TIFFTAG_THRESHHOLDING, TIFFTAG_MINSAMPLEVALUE,
                         TIFFTAG_MAXSAMPLEVALUE, TIFFTAG_YCBCRPOSITIONING})
        copyField<uint16_t>(in, out, tag);
    // The codec first: the tags below that belong to it exist only once it is set.
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    copyField<uint16_t>(in, out, TIFFTAG_PREDICTOR);
    copyField<uint32_t>(in, out, TIFFTAG_GROUP3OPTIONS);
    copyField<uint32_t>(in, out, TIFFTAG_GROUP4OPTIONS);
    if (compression == COMPRESSION_JPEG) {
        // libtiff reserves room for tables of its own in a new file: the page keeps its
        // own tables, or none.
        TIFFUnsetField(out, TIFFTAG_JPEGTABLES);
        copyBlock(in, out, TIFFTAG_JPEGTABLES);
    }
    for (uint32_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyField<float>(in, out, tag);
    for (uint32_t tag : {TIFFTAG_YCBCRCOEFFICIENTS, TIFFTAG_REFERENCEBLACKWHITE, TIFFTAG_WHITEPOINT,
                         TIFFTAG_PRIMARYCHROMATICITIES})
        copyFloats(in, out, tag);
    uint16_t photometric = 0;
    uint16_t subH = 0, subV = 0;
    if (TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR
        && TIFFGetField(in, TIFFTAG_YCBCRSUBSAMPLING, &subH, &subV))
        TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, subH, subV);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    for (uint32_t tag : {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET})
        copyBlock(in, out, tag);
    for (uint32_t tag : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                         TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER,
                         TIFFTAG_COPYRIGHT, TIFFTAG_PAGENAME})
        copyText(in, out, tag);

    const bool tiled = TIFFIsTiled(in);
    if (tiled) {
        copyField<uint32_t>(in, out, TIFFTAG_TILEWIDTH);
        copyField<uint32_t>(in, out, TIFFTAG_TILELENGTH);
    } else {
        copyField<uint32_t>(in, out, TIFFTAG_ROWSPERSTRIP);
    }
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t* sizes = nullptr;
    if (!TIFFGetField(in, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes) {
        why = withReason("the page's data cannot be found");
        return false;
    }
    std::vector<char> buffer;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t size = sizes[i];
        if (size == 0)
            continue;   // a sparse piece: none in the copy either
        if (size > source.fileSize) {
            why = "the page's data runs past the end of the file";
            return false;
        }
        buffer.resize(size);
        const tmsize_t got = tiled ? TIFFReadRawTile(in, i, buffer.data(), tmsize_t(size))
                                   : TIFFReadRawStrip(in, i, buffer.data(), tmsize_t(size));
        if (got != tmsize_t(size)) {
            why = withReason("the page's data cannot be read");
            return false;
        }
        const tmsize_t put = tiled ? TIFFWriteRawTile(out, i, buffer.data(), got)
                                   : TIFFWriteRawStrip(out, i, buffer.data(), got);
        if (put != got) {
            why = withReason("the page cannot be written");
            return false;
        }
    }
    return endPage(out, why);
}

// ---- Pages as pixels ----------------------------------------------------------------------

// A page as libtiff hands it over for display: one 32-bit value per pixel (TIFFGetR ..
// TIFFGetA), alpha premultiplied, rows from the top.
struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline void pageSize(TIFF* t, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
}

inline bool readRgba(TIFF* t, uint64_t maxPixels, Rgba& page, std::string& why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message)) {
        why = message[0] ? message : "the page cannot be shown as colours";
        pendingError().clear();
        return false;
    }
    pageSize(t, page.width, page.height);
    const uint64_t count = uint64_t(page.width) * page.height;
    if (count == 0 || count > maxPixels) {
        why = "the page is " + std::to_string(page.width) + " x " + std::to_string(page.height) + " pixels, too large";
        return false;
    }
    page.pixels.assign(count, 0);
    pendingError().clear();
    if (!TIFFReadRGBAImageOriented(t, page.width, page.height, page.pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        why = withReason("the page cannot be read");
        return false;
    }
    return true;
}

namespace detail {

inline bool copyDecoded(TIFF* in, TIFF* out, std::string& why)
{
    Rgba page;
    if (!readRgba(in, uint64_t(kMaxAllocation) / 4, page, why))
        return false;
    bool alpha = false;
    for (uint32_t p : page.pixels)
        alpha = alpha || TIFFGetA(p) != 255;
    const uint16_t samples = alpha ? 4 : 3;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(out, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    if (alpha) {
        uint16_t associated = EXTRASAMPLE_ASSOCALPHA;   // libtiff hands alpha premultiplied
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, uint16_t(1), &associated);
    }
    copyField<float>(in, out, TIFFTAG_XRESOLUTION);
    copyField<float>(in, out, TIFFTAG_YRESOLUTION);
    copyField<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    std::vector<uint8_t> row(size_t(page.width) * samples);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint32_t* p = page.pixels.data() + size_t(y) * page.width;
        for (uint32_t x = 0; x < page.width; ++x) {
            uint8_t* o = row.data() + size_t(x) * samples;
            o[0] = uint8_t(TIFFGetR(p[x]));
            o[1] = uint8_t(TIFFGetG(p[x]));
            o[2] = uint8_t(TIFFGetB(p[x]));
            if (alpha)
                o[3] = uint8_t(TIFFGetA(p[x]));
        }
        if (TIFFWriteScanline(out, row.data(), y, 0) < 0) {
            why = withReason("the page cannot be written");
            return false;
        }
    }
    return endPage(out, why);
}

} // namespace detail

// Whether a TIFF file built in memory reads back: exactly `pages` pages, each of whose
// strips or tiles decodes (where this libtiff has the page's codec at all).
inline bool readsBack(MemoryFile& file, tdir_t pages, std::string& why)
{
    const Handle t = openMemory(file, "rm");
    if (!t) {
        why = withReason("the new file does not read back");
        return false;
    }
    tdir_t found = 0;
    std::vector<char> buffer;
    do {
        ++found;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &compression);
        if (!TIFFIsCODECConfigured(compression))
            continue;
        const bool tiled = TIFFIsTiled(t.get());
        const uint32_t pieces = tiled ? TIFFNumberOfTiles(t.get()) : TIFFNumberOfStrips(t.get());
        const tmsize_t size = tiled ? TIFFTileSize(t.get()) : TIFFStripSize(t.get());
        if (size <= 0 || size > kMaxAllocation) {
            why = withReason("page " + std::to_string(found - 1) + " of the new file does not read back");
            return false;
        }
        buffer.resize(size_t(size));
        for (uint32_t i = 0; i < pieces; ++i) {
            const tmsize_t got = tiled ? TIFFReadEncodedTile(t.get(), i, buffer.data(), size)
                                       : TIFFReadEncodedStrip(t.get(), i, buffer.data(), size);
            if (got < 0) {
                why = withReason("page " + std::to_string(found - 1) + " of the new file does not read back");
                return false;
            }
        }
    } while (TIFFReadDirectory(t.get()));
    if (found != pages) {
        why = "the new file reads back with " + std::to_string(found) + " pages, not " + std::to_string(pages);
        return false;
    }
    pendingError().clear();
    return true;
}

} // namespace platform::cli::tiff
