// makeicns: builds a .icns icon file from one TIFF picture per size.
//
// The icon builder Tessarin keeps in its resource folder; it answers the command line
// of the Icon512 export and is a usable tool on its own (see usageText below).

#include "platform/cli/CliSupport.h"
#include "platform/cli/IconPages.h"
#include "platform/cli/TiffSupport.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::cli;

// Printed only through showUsage, which prints nothing while serving jobs; the size flags it lists
// are accepted only where icns::kindFor in parseArguments knows the size.
const char* const usageText =
    "Usage: makeicns [-512 FILE] [-256 FILE] [-128 FILE] [-48 FILE] [-32 FILE]\n"
    "                [-16 FILE] -out ICNS\n"
    "       makeicns --serve\n"
    "       makeicns --help\n"
    "\n"
    "Writes the icon file ICNS holding one picture of each size given. FILE is a TIFF\n"
    "file whose first page is a square of exactly that size: -512 takes a 512 x 512\n"
    "picture, -16 a 16 x 16 one. At least one size is given, each at most once.\n"
    "\n"
    "The sizes 16, 32, 48 and 128 are stored as a 24-bit image with an 8-bit mask (the\n"
    "picture's transparency), 256 and 512 as PNG, so that every reader of icon files\n"
    "opens the file.\n"
    "\n"
    "  -out ICNS          the icon file, never a folder; its folder must exist.\n"
    "  -h, --help         show this text.\n"
    "  --serve            build many icon files from one process: read each one's\n"
    "                     arguments on standard input (their count, then each\n"
    "                     argument, every one ended by a NUL byte; before the count,\n"
    "                     \"M\" and digits may give the bytes of memory the job may\n"
    "                     use, which it keeps to) and answer each with one line: its\n"
    "                     exit status and its message.\n"
    "\n"
    "ICNS is written to a temporary file in its folder and renamed into place once it\n"
    "reads back, so an existing ICNS is replaced only by a complete new file. ICNS is\n"
    "never written when it is one of the FILEs (under any name or link); a symbolic\n"
    "link at ICNS is replaced by the new file, never followed.\n"
    "\n"
    "Exit status: 0 when ICNS was written, 1 when a FILE could not be read, is not its\n"
    "size, or ICNS could not be written, 2 for a wrong command line. Errors are one\n"
    "line on standard error.\n";

[[noreturn]] void usageError(const std::string& message)
{
    fail(ExitUsage, message + " (see makeicns --help)");
}

// files is keyed by the numeric size, so count() catches a size given twice and buildOne visits
// the sizes in ascending order, 16 before 512.
struct Request {
    std::map<uint32_t, std::string> files;   // by size
    std::optional<std::string> output;
};

Request parseArguments(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    Request r;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h")
            platform::cli::tiff::showUsage(usageText);
        // The checks short-circuit so stoul only ever sees one to three digits: "-512" passes and
        // kindFor(512) decides; "-0512" fails on the leading zero, "-1024" on its length, "-out"
        // on the digit test.
        const bool isSize = a.size() > 1 && a[0] == '-' && a[1] != '0'
            && a.find_first_not_of("0123456789", 1) == std::string::npos && a.size() <= 4
            && icns::kindFor(uint32_t(std::stoul(a.substr(1))));
        // The next argument is taken as the path whatever it looks like, so "-out -16" names a
        // file called -16.
        if (a == "-out") {
            if (i + 1 >= args.size())
                usageError("-out needs the icon file's path");
            if (r.output)
                usageError("-out given twice");
            r.output = args[++i];
            if (r.output->empty())
                usageError("the output path is empty");
        } else if (isSize) {
            const uint32_t size = uint32_t(std::stoul(a.substr(1)));
            if (i + 1 >= args.size())
                usageError(a + " needs a file");
            if (r.files.count(size))
                usageError(a + " given twice");
            if (args[i + 1].empty())
                usageError("the file for " + a + " is empty");
            // Like -out, the following argument is the file even if it starts with '-'.
            r.files[size] = args[++i];
        } else {
            usageError("unknown argument " + printable(a) + "; sizes are -512 -256 -128 -48 -32 -16");
        }
    }
    // Checked only after the loop, so options may come in any order.
    if (r.files.empty())
        usageError("no picture given");
    if (!r.output)
        usageError("no output given; add -out ICNS");
    return r;
}

int buildOne(int argc, char** argv)
{
    // pendingError keeps only the first libtiff error until taken, so one left by an earlier
    // served job would otherwise be appended to this job's reasons.
    platform::cli::tiff::pendingError().clear();
    const Request request = parseArguments(argc, argv);
    const std::string& output = *request.output;
    std::string target, why;
    std::vector<std::string> sources;
    // Every output check runs before any picture is opened, so a bad or clashing ICNS path fails
    // without reading a single TIFF.
    for (const auto& [size, file] : request.files) {
        if (!checkOutputPath(output, file, target, why))
            fail(ExitFailure, why);
        sources.push_back(file);
    }

    std::vector<icns::Picture> pictures;
    for (const auto& [size, file] : request.files) {
        // openSource ends the job with one line for a missing, non-regular, empty or non-TIFF
        // file; the handle closes at the end of each iteration.
        const platform::cli::tiff::Source source = platform::cli::tiff::openSource(file);
        uint32_t width = 0, height = 0;
        platform::cli::tiff::pageSize(source.tiff.get(), width, height);
        // Only the first page's tags are compared: a 256 x 256 file under -512 fails with "is 256
        // x 256 pixels; -512 takes a 512 x 512 picture".
        if (width != size || height != size)
            fail(ExitFailure, printable(file) + " is " + std::to_string(width) + " x " + std::to_string(height)
                                  + " pixels; -" + std::to_string(size) + " takes a " + std::to_string(size) + " x "
                                  + std::to_string(size) + " picture");
        icns::Picture picture;
        // The pixel limit is exactly the size squared, e.g. 512 * 512 = 262144, so no larger page
        // is decoded.
        if (!icns::readPage(source.tiff.get(), uint64_t(size) * size, picture, why))
            fail(ExitFailure, "cannot read " + printable(file) + ": " + why);
        pictures.push_back(std::move(picture));
    }
    // pictures arrive in ascending size order, taken from the map walk above.
    icns::write(pictures, output, sources);
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // runTool quiets libtiff first, then either serves jobs for "--serve" or runs buildOne once on
    // this command line.
    return platform::cli::tiff::runTool("makeicns", argc, argv, &buildOne);
}
