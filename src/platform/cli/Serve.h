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
// Every number is digits only, within its range; a request that is not so is answered with
// the usage error, runs nothing, and ends the server.
#include "platform/JobMemory.h"
#include "platform/cli/CliSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fstream>

#include <malloc.h>
#include <sys/resource.h>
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

// The memory the process's data (heap and private mappings) takes now, in bytes.
inline unsigned long long dataInUse()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmData:") {
            unsigned long long kb = 0;
            status >> kb;
            return kb * 1024;
        }
    return 0;
}

// Holds a served job to the memory the batch reserved for it, whatever library takes it:
// the process's data may grow by that share and some room for the coders' own buffers,
// and no further; an allocation past it fails that job alone. Lifted again after it.
class JobMemoryCeiling {
public:
    JobMemoryCeiling()
    {
        if (jobMemory() == 0 || ::getrlimit(RLIMIT_DATA, &m_saved) != 0)
            return;
        constexpr unsigned long long room = 256ull << 20;
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(dataInUse() + jobMemory() + room);
        if (m_saved.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_saved.rlim_max)
            limit.rlim_cur = m_saved.rlim_max;
        m_set = ::setrlimit(RLIMIT_DATA, &limit) == 0;
    }
    ~JobMemoryCeiling()
    {
        if (m_set)
            ::setrlimit(RLIMIT_DATA, &m_saved);
    }
    JobMemoryCeiling(const JobMemoryCeiling&) = delete;
    JobMemoryCeiling& operator=(const JobMemoryCeiling&) = delete;

private:
    rlimit m_saved {};
    bool m_set = false;
};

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

    // A request that breaks the protocol runs nothing: its answer is the usage error, and
    // the server ends, since what follows can no longer be told apart.
    const auto malformed = [answers](const std::string& what) {
        std::fprintf(answers, "%d %s: %s (see %s --help)\n", int(ExitUsage), toolName().c_str(), what.c_str(),
                     toolName().c_str());
        std::fflush(answers);
        return int(ExitUsage);
    };
    std::string word;
    while (detail::readWord(stdin, word)) {
        jobMemory() = 0;
        if (!word.empty() && word[0] == 'M') {
            // "M" and digits, at most this machine's memory.
            const auto bytes = digitsValue(word.substr(1), 19);
            if (!bytes || *bytes > memory::machineMemory())
                return malformed("a job's memory is M and up to this computer's memory in bytes, digits only");
            if (!detail::readWord(stdin, word))
                return malformed("a job's memory without its arguments");
            jobMemory() = *bytes;
        }
        const auto count = digitsValue(word, 4);
        if (!count || *count > 4096)
            return malformed("a job's argument count is 0 to 4096, digits only");
        std::vector<std::string> arguments{self};
        for (unsigned long i = 0; i < *count; ++i) {
            if (!detail::readWord(stdin, word))
                return malformed("the input ends inside a job's arguments");
            arguments.push_back(word);
        }
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int code = ExitOk;
        std::string line;
        try {
            const JobMemoryCeiling ceiling;
            code = runJob(int(arguments.size()), argv.data());
        } catch (const JobEnded& ended) {
            code = ended.code;
            line = ended.line;
        } catch (const std::bad_alloc&) {
            code = ExitFailure;
            line = toolName() + ": not enough memory now (this file's share is "
                + std::to_string((jobMemory() + (1u << 20) - 1) >> 20) + " MB)";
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
