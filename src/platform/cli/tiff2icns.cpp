// tiff2icns: turns a multi-page TIFF file of icon-sized squares into a .icns icon file.
//
// It answers the command line Tessarin's Icon128 export forms (after tiffutil -cat has
// joined its copies), and is a usable tool on its own (see usageText below).

#include "platform/cli/CliSupport.h"
#include "platform/cli/IconPages.h"
#include "platform/cli/TiffSupport.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::cli;

// The text that --help and -h print through showUsage; those options show it wherever they appear
// on the command line.
const char* const usageText =
    "Usage: tiff2icns TIFF ICNS\n"
    "       tiff2icns --serve\n"
    "       tiff2icns --help\n"
    "\n"
    "Reads every page of the TIFF file TIFF and writes them all into the icon file\n"
    "ICNS. Each page must be a square of 16, 32, 48, 128, 256 or 512 pixels, and each\n"
    "size may come once; the order of the pages does not matter.\n"
    "\n"
    "The sizes 16, 32, 48 and 128 are stored as a 24-bit image with an 8-bit mask (the\n"
    "page's transparency), 256 and 512 as PNG, so that every reader of icon files\n"
    "opens the file.\n"
    "\n"
    "  --                the next argument is a path even if it starts with '-'.\n"
    "  -h, --help        show this text.\n"
    "  --serve           run many conversions from one process: read each one's\n"
    "                    arguments on standard input (their count, then each\n"
    "                    argument, every one ended by a NUL byte; before the count,\n"
    "                    \"M\" and digits may give the bytes of memory the job may\n"
    "                    use, which it keeps to) and answer each with one line: its\n"
    "                    exit status and its message.\n"
    "\n"
    "ICNS is written to a temporary file in its folder and renamed into place once it\n"
    "reads back, so an existing ICNS is replaced only by a complete new file. ICNS is\n"
    "never written when it is TIFF itself (under any name or link); a symbolic link at\n"
    "ICNS is replaced by the new file, never followed.\n"
    "\n"
    "Exit status: 0 when ICNS was written, 1 when TIFF could not be read or ICNS not\n"
    "written, 2 for a wrong command line. Errors are one line on standard error.\n";

// fail is given ExitUsage, the status 2 of the usage text, and every caller relies on this not
// returning, since none of them checks anything after the call.
[[noreturn]] void usageError(const std::string& message)
{
    fail(ExitUsage, message + " (see tiff2icns --help)");
}

std::vector<std::string> parseArguments(int argc, char** argv)
{
    // argv[0] is skipped, so args holds only what follows the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            platform::cli::tiff::showUsage(usageText);
        } else if (a == "--") {
            if (i + 1 >= args.size())
                usageError("-- must be followed by a path");
            paths.push_back(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unknown option " + printable(a));
        } else {
            paths.push_back(a);
        }
    }
    // Exactly two paths are accepted, in order: the TIFF file first, the icon file second.
    if (paths.size() != 2)
        usageError("give the TIFF file and the icon file, in that order");
    for (const std::string& p : paths)
        if (p.empty() || p == "-")
            usageError("a path is empty or '-'");
    return paths;
}

int convertOne(int argc, char** argv)
{
    // The process can run many conversions (see --serve), so libtiff error text left by an earlier
    // run is dropped before this one starts.
    platform::cli::tiff::pendingError().clear();
    const std::vector<std::string> paths = parseArguments(argc, argv);
    const std::string& input = paths[0];
    const std::string& output = paths[1];
    std::string target, why;
    // The output path is checked against the input before anything is read; on a refusal, why
    // holds the one-line message, and target is not used further here.
    if (!checkOutputPath(output, input, target, why))
        fail(ExitFailure, why);

    const platform::cli::tiff::Source source = platform::cli::tiff::openSource(input);
    std::vector<icns::Picture> pictures;
    std::set<uint32_t> sizes;
    // page counts the directories already passed; the first directory is current once the source
    // is open, so each pass checks, reads and stores one page and then steps to the next.
    for (uint32_t page = 0;; ++page) {
        const std::string name = "page " + std::to_string(page) + " of " + printable(input);
        uint32_t width = 0, height = 0;
        platform::cli::tiff::pageSize(source.tiff.get(), width, height);
        // Width must equal height and be a size kindFor accepts; for example a 64 x 64 or a 32 x
        // 16 page ends the run here with the list of allowed sizes.
        if (width != height || !icns::kindFor(width))
            fail(ExitFailure, name + " is " + std::to_string(width) + " x " + std::to_string(height)
                                  + " pixels; an icon file holds squares of " + icns::sizeList() + " pixels");
        // A set of the sizes seen rejects duplicates whatever their order: pages of 32, 16 and 32
        // pixels fail on page 2.
        if (!sizes.insert(width).second)
            fail(ExitFailure, name + " is a second " + std::to_string(width) + "-pixel picture");
        icns::Picture picture;
        // The pixel count is formed in 64 bits so that the product of two 32-bit sides cannot
        // wrap.
        if (!icns::readPage(source.tiff.get(), uint64_t(width) * height, picture, why))
            fail(ExitFailure, "cannot read " + name + ": " + why);
        pictures.push_back(std::move(picture));
        // TIFFReadDirectory returns 0 both after the last page and on a broken chain, so the error
        // text is cleared first and looked at afterwards to tell the two apart.
        platform::cli::tiff::pendingError().clear();
        if (TIFFReadDirectory(source.tiff.get()))
            continue;
        if (!platform::cli::tiff::pendingError().empty())
            fail(ExitFailure, platform::cli::tiff::withReason("cannot read page " + std::to_string(page + 1) + " of "
                                                              + printable(input)));
        break;
    }
    // The pictures go in page order; the size checks above do not depend on that order.
    icns::write(pictures, output, {input});
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // runTool receives convertOne as the function that carries out one conversion, whether from
    // the real command line or from each job read in --serve mode.
    return platform::cli::tiff::runTool("tiff2icns", argc, argv, &convertOne);
}
