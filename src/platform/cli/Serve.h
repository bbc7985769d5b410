#pragma once
// Serving a batch from one warm process: `tool --serve` reads jobs on its standard input
// and runs them one after another, so the libraries and coders it loaded once are not
// loaded again per file. A job that crashes ends the server, and with it only that job:
// whoever runs the server starts a new one for the next.
//
// A job is an argument vector: the count of arguments in decimal, then each argument,
// every one ended by a NUL byte. The answer is one line on standard output:
// "<exit status> <the job's one-line message, if any>". End of input ends the server.
// The count may come after a word "M<bytes>": the memory the job may use (jobMemory()).
#include "platform/cli/CliSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace platform::cli {

namespace detail {
// Reads one NUL-ended word; false at the end of input.
inline bool readWord(std::FILE* in, std::string& word)
{
    word.clear();
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF)
            return false;
        if (c == '\0')
            return true;
        word += char(c);
    }
}
} // namespace detail

// Serves jobs until the input ends. `warmUp` runs once, before the first job (load what
// every job needs); `runJob` runs each job with its argument vector (argv[0] is this
// program) and returns its exit status, or ends it with fail().
inline int serve(const char* self, void (*warmUp)(const char* self), int (*runJob)(int argc, char** argv))
{
    installCleanupHandlers();
    // The answers have standard output to themselves: a job writes nothing there.
    std::FILE* answers = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!answers || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return ExitFailure;
    servingJobs() = true;
    warmUp(self);

    std::string word;
    while (detail::readWord(stdin, word)) {
        char* end = nullptr;
        jobMemory() = 0;
        if (!word.empty() && word[0] == 'M') {
            const unsigned long long bytes = std::strtoull(word.c_str() + 1, &end, 10);
            if (word.size() == 1 || *end != '\0' || !detail::readWord(stdin, word))
                return ExitUsage;
            jobMemory() = bytes;
        }
        const long count = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || count < 0 || count > 4096)
            return ExitUsage;
        std::vector<std::string> arguments{self};
        for (long i = 0; i < count; ++i) {
            if (!detail::readWord(stdin, word))
                return ExitUsage;
            arguments.push_back(word);
        }
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int code = ExitOk;
        std::string line;
        try {
            code = runJob(int(arguments.size()), argv.data());
        } catch (const JobEnded& ended) {
            code = ended.code;
            line = ended.line;
        } catch (const std::exception& e) {
            code = ExitFailure;
            line = toolName() + ": " + e.what();
        }
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::fprintf(answers, "%d %s\n", code, line.c_str());
        std::fflush(answers);
        // A large picture's memory goes back to the system before the next job.
        ::malloc_trim(0);
    }
    return ExitOk;
}

} // namespace platform::cli
