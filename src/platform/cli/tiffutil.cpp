// tiffutil: joins the pages of TIFF files into one file, or takes one page out of one.
//
// It answers the command lines Tessarin's exports form, and is a usable tool on its own
// (see usageText below). Pages are copied as they are stored, strip by strip or tile by
// tile, so a page keeps its pixels, depth, colours and compression exactly.

#include "platform/cli/CliSupport.h"
#include "platform/PictureData.h"
#include "platform/cli/TiffSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::cli;

// The text that --help and -h print through showUsage, from wherever they stand on the command
// line.
const char* const usageText =
    "Usage: tiffutil -cat FILE... -out OUTPUT\n"
    "       tiffutil -extract N FILE -out OUTPUT\n"
    "       tiffutil --serve\n"
    "       tiffutil --help\n"
    "\n"
    "  -cat FILE...      write every page of the TIFF files given, in the order given,\n"
    "                    into the one TIFF file OUTPUT: all pages of the first file,\n"
    "                    then all pages of the next, and so on.\n"
    "  -extract N FILE   write page N of the TIFF file FILE alone into OUTPUT; the\n"
    "                    first page is 0. N is digits only. When FILE has no page N,\n"
    "                    nothing is written and the exit status is 1.\n"
    "  -out OUTPUT       the output file, never a folder; its folder must exist.\n"
    "  --                the next argument is a FILE even if it starts with '-'.\n"
    "  -h, --help        show this text.\n"
    "  --serve           run many commands from one process: read each one's\n"
    "                    arguments on standard input (their count, then each\n"
    "                    argument, every one ended by a NUL byte; before the count,\n"
    "                    \"M\" and digits may give the bytes of memory the job may\n"
    "                    use, which it keeps to) and answer each with one line: its\n"
    "                    exit status and its message.\n"
    "\n"
    "Pages are copied as they are stored (their strips or tiles byte for byte, with\n"
    "the tags that say how to read them), so each keeps its pixels exactly. Pages in\n"
    "old-style JPEG compression, which cannot be written again as they are, are\n"
    "written decoded, as 8-bit RGB (with alpha when they have any), LZW compressed.\n"
    "\n"
    "OUTPUT is written to a temporary file in its folder and renamed into place, so an\n"
    "existing OUTPUT is replaced only by a complete new file that reads back. OUTPUT\n"
    "is never written when it is one of the FILEs (under any name or link); a symbolic\n"
    "link at OUTPUT is replaced by the new file, never followed.\n"
    "\n"
    "Exit status: 0 when OUTPUT was written, 1 when a FILE could not be read or OUTPUT\n"
    "not written, 2 for a wrong command line. Errors are one line on standard error.\n";

// The parsed command line: join is set by -cat and page by -extract, and parsing ends only when
// exactly one of them is set, files is not empty and output is present.
struct Request {
    bool join = false;
    std::optional<uint32_t> page;   // -extract
    std::vector<std::string> files;
    std::optional<std::string> output;
};

[[noreturn]] void usageError(const std::string& message)
{
    // fail is given ExitUsage, status 2; callers rely on this not returning.
    fail(ExitUsage, message + " (see tiffutil --help)");
}

Request parseArguments(int argc, char** argv)
{
    // argv[0] is skipped, so an empty args means nothing followed the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        usageError("no command given; use -cat or -extract");
    Request r;
    // need(i, ...) ends the run with the given message when args[i] is the last argument, that is,
    // when the option at i has nothing left to take.
    const auto need = [&](size_t i, const char* what) {
        if (i + 1 >= args.size())
            usageError(what);
    };
    // Every file, whether plain or given after "--", passes through here, so an empty path is
    // refused in both cases.
    const auto addFile = [&](const std::string& path) {
        if (path.empty())
            usageError("a file path is empty");
        r.files.push_back(path);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            platform::cli::tiff::showUsage(usageText);
        } else if (a == "-cat") {
            // A second -cat, or -cat after -extract, is refused, so only one command is ever
            // chosen.
            if (r.join || r.page)
                usageError("give one of -cat and -extract, once");
            r.join = true;
        } else if (a == "-extract") {
            // The missing-argument test comes before the conflict test, so a trailing "-extract"
            // reports the missing page number even after -cat.
            need(i, "-extract needs a page number and a file");
            if (r.join || r.page)
                usageError("give one of -cat and -extract, once");
            // Only text that digitsValue accepts becomes the page number; anything else ends the
            // run with the text quoted. The page number's argument is consumed by the ++i below.
            if (const auto page = digitsValue(args[i + 1], 9))
                r.page = uint32_t(*page);
            else
                usageError("-extract takes a page number of digits only; got " + printable(args[i + 1]));
            ++i;
        } else if (a == "-out") {
            need(i, "-out needs the output file's path");
            // -out may come once, with a non-empty path, anywhere among the files.
            if (r.output)
                usageError("-out given twice");
            if (args[i + 1].empty())
                usageError("the output path is empty");
            r.output = args[++i];
        } else if (a == "--") {
            need(i, "-- must be followed by a file");
            addFile(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unknown option " + printable(a));
        } else if (a == "-") {
            usageError("reading from standard input is not supported");
        } else {
            addFile(a);
        }
    }
    // These checks run after the whole scan, so options and files may come in any order; -cat with
    // a single file is allowed.
    if (!r.join && !r.page)
        usageError("no command given; use -cat or -extract");
    if (r.files.empty())
        usageError("no file given");
    if (r.page && r.files.size() != 1)
        usageError("-extract takes exactly one file");
    if (!r.output)
        usageError("no output given; add -out OUTPUT");
    return r;
}

// Every path that may be written is checked before anything is read.
std::string checkedTarget(const Request& r)
{
    // The output is checked against each input in turn, and the first refusal ends the run; target
    // is the one filled in by the last call. files is never empty here, because parsing refuses
    // that.
    std::string target, why;
    for (const std::string& file : r.files)
        if (!checkOutputPath(*r.output, file, target, why))
            fail(ExitFailure, why);
    return target;
}

std::string pageName(uint32_t page, const std::string& file)
{
    // Page numbers in messages count from 0, as -extract does.
    return "page " + std::to_string(page) + " of " + printable(file);
}

// The file the last extraction read, kept open with where its pages start while it is
// the same file (same inode, size and times): a server extracting every page of a file,
// one run a page, then follows the chain of pages once, and libtiff knows each page's
// place, instead of walking the chain again for every page.
struct PagedFile {
    // The open TIFF, kept across runs so that libtiff does not read the page chain again.
    platform::cli::tiff::Source source;
    // The identity of the open descriptor, taken with fstat, compared against a fresh stat of the
    // path on the next run.
    struct stat identity {};
    // Each page's directory offset in chain order, so that offsets[n] is where page n starts.
    std::vector<uint64_t> offsets;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Times are compared to the nanosecond. A write changes st_mtim, and a rename or chmod changes
    // st_ctim, so any of these reopens the file.
    const auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && same(a.st_mtim, b.st_mtim)
        && same(a.st_ctim, b.st_ctim);
}

PagedFile& pagedFile(const std::string& path)
{
    // One cached file for the whole process; it is kept only while the path string is the same and
    // stat finds the same file, so the same file under another name is opened anew.
    static std::optional<PagedFile> last;
    struct stat now {};
    if (last && last->source.path == path && ::stat(path.c_str(), &now) == 0 && sameFile(now, last->identity))
        return *last;
    // The old file is dropped before the new one opens, so at most one cached source is open at a
    // time, and a failure below leaves no cache behind.
    last.reset();
    PagedFile file{platform::cli::tiff::openSource(path), {}, {}};
    const int fd = TIFFFileno(file.source.tiff.get());
    // The identity comes from the opened descriptor rather than from the path, so it describes the
    // file libtiff actually reads.
    if (::fstat(fd, &file.identity) != 0)
        fail(ExitFailure, "cannot read " + printable(path) + ": " + errnoText(errno));
    // pread reads at an absolute offset without moving the descriptor's file position, so
    // libtiff's own reads through the same descriptor are not disturbed; a short read counts as
    // failure.
    const auto readAt = [fd](uint64_t offset, void* buffer, size_t size) {
        return ::pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
    };
    // The chain is walked once here over the raw bytes, given the file's size; later runs on the
    // same unchanged file reuse these offsets.
    file.offsets = platform::formats::tiffPageOffsets(readAt, uint64_t(file.identity.st_size));
    // emplace returns a reference to the stored object, which stays valid until the next call
    // replaces it.
    return last.emplace(std::move(file));
}

int runCommand(int argc, char** argv)
{
    // The process may run many commands in --serve mode, so libtiff error text from an earlier
    // command is cleared first.
    platform::cli::tiff::pendingError().clear();
    const Request request = parseArguments(argc, argv);
    // The result is ignored here; the call only ensures that no input is read when the output
    // would be refused. The target is computed again before writing.
    checkedTarget(request);

    platform::cli::tiff::MemoryFile result;
    // The new TIFF is built in memory, so nothing touches the output path until the whole file
    // exists and reads back.
    platform::cli::tiff::Handle out = platform::cli::tiff::openMemory(result, "w");
    if (!out)
        fail(ExitFailure, platform::cli::tiff::withReason("cannot start a TIFF file"));
    std::string why;
    tdir_t written = 0;
    // With -extract there is exactly one file, so the extract branch runs once and skips the join
    // loop.
    for (const std::string& file : request.files) {
        if (request.page) {
            const PagedFile& paged = pagedFile(file);
            const platform::cli::tiff::Source& source = paged.source;
            const std::vector<uint64_t>& pages = paged.offsets;
            // A three-page file asked for page 3 gives "has no page 3; its pages are 0 to 2"; a
            // file with no pages at all is reported as 0 to 0.
            if (*request.page >= pages.size())
                fail(ExitFailure, printable(file) + " has no page " + std::to_string(*request.page) + "; its pages are 0 to "
                                      + std::to_string(pages.empty() ? 0 : pages.size() - 1));
            // A page that cannot be read is that page's failure alone, with its reason.
            platform::cli::tiff::pendingError().clear();
            // TIFFSetSubDirectory moves straight to the cached offset, so no directories before it
            // are walked.
            if (!TIFFSetSubDirectory(source.tiff.get(), pages[*request.page]))
                fail(ExitFailure, platform::cli::tiff::withReason("cannot read " + pageName(*request.page, file)));
            if (!platform::cli::tiff::copyPage(source, out.get(), why))
                fail(ExitFailure, "cannot copy " + pageName(*request.page, file) + ": " + why);
            // written counts the pages copied; readsBack compares it against the finished file.
            ++written;
            continue;
        }
        const platform::cli::tiff::Source source = platform::cli::tiff::openSource(file);
        // After openSource the first directory is already current, so each pass copies a page
        // before stepping to the next.
        for (uint32_t page = 0;; ++page) {
            if (!platform::cli::tiff::copyPage(source, out.get(), why))
                fail(ExitFailure, "cannot copy " + pageName(page, file) + ": " + why);
            ++written;
            platform::cli::tiff::pendingError().clear();
            // TIFFReadDirectory returns 0 both after the last page and on a read error; the
            // cleared error text tells the two cases apart.
            if (TIFFReadDirectory(source.tiff.get()))
                continue;
            // A chain of pages that breaks off is a damaged file, not a shorter one.
            if (!platform::cli::tiff::pendingError().empty())
                fail(ExitFailure, platform::cli::tiff::withReason("cannot read " + pageName(page + 1, file)));
            break;
        }
    }
    // Anything other than 1 from TIFFFlush means the in-memory file is incomplete.
    if (TIFFFlush(out.get()) != 1)
        fail(ExitFailure, platform::cli::tiff::withReason("cannot finish the TIFF file"));
    // The writing handle is released before the bytes in result are read back.
    out.reset();

    // The finished bytes must read back with as many pages as were copied, or nothing is written.
    if (!platform::cli::tiff::readsBack(result, written, why))
        fail(ExitFailure, why);
    // A source may have been swapped for the output's name while we worked.
    const std::string target = checkedTarget(request);
    // The output is replaced in one step from the verified bytes, at the target the second check
    // returned.
    if (!writeFileAtomically(target, result.bytes.data(), result.bytes.size(), why))
        fail(ExitFailure, why);
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // runTool receives runCommand as the function that carries out one command, from the real
    // command line or from each job in --serve mode.
    return platform::cli::tiff::runTool("tiffutil", argc, argv, &runCommand);
}
