#pragma once
// Serving a batch from one warm process: `tool --serve` reads jobs on its standard input
// and runs each in a child forked from itself, so the libraries and coders it loaded once
// are not loaded again per file, while each job still has a process of its own (its
// exit status, its one-line failure, its memory, a crash that costs that job only).
//
// A job is an argument vector: the count of arguments in decimal, then each argument,
// every one ended by a NUL byte. The answer is one line on standard output:
// "<exit status> <first line of the job's standard error>", with "-<signal>" as the
// status of a job that a signal ended. End of input ends the server.
#include "platform/cli/CliSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::cli {

namespace detail {
inline volatile std::sig_atomic_t servedChild = 0;

// The server is asked to end: its job ends first (and removes its temporary file).
inline void endServedChildAndDie(int signal)
{
    if (servedChild > 0) {
        ::kill(pid_t(servedChild), SIGTERM);
        int status = 0;
        while (::waitpid(pid_t(servedChild), &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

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

inline std::string firstLine(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            return line;
        start = end + 1;
    }
    return {};
}
} // namespace detail

// Serves jobs until the input ends. `warmUp` runs once, before the first job (load
// what every job needs); `runJob` runs in the child with the job's argument vector
// (argv[0] is this program) and ends it with its exit status.
inline int serve(const char* self, void (*warmUp)(const char* self), int (*runJob)(int argc, char** argv))
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, detail::endServedChildAndDie);
    std::signal(SIGPIPE, SIG_IGN);
    warmUp(self);

    std::string word;
    while (detail::readWord(stdin, word)) {
        char* end = nullptr;
        const long count = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || count < 0 || count > 4096)
            return ExitUsage;
        std::vector<std::string> arguments{self};
        for (long i = 0; i < count; ++i) {
            if (!detail::readWord(stdin, word))
                return ExitUsage;
            arguments.push_back(word);
        }

        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0)
            return ExitFailure;
        const pid_t child = ::fork();
        if (child < 0)
            return ExitFailure;
        if (child == 0) {
            // A server killed outright still takes its job along (which removes its
            // temporary file on the way).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            installCleanupHandlers();
            ::dup2(errors[1], STDERR_FILENO);
            // The answers go on standard output: a job writes nothing there.
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            // What the job wrote is in place; skip the libraries' clean-up at exit, which
            // costs more than a small job.
            const int status = runJob(int(arguments.size()), argv.data());
            std::fflush(nullptr);
            ::_exit(status);
        }
        detail::servedChild = child;
        ::close(errors[1]);
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (text.size() < 65536)
                text.append(buffer, size_t(n));
        }
        ::close(errors[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        detail::servedChild = 0;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::string line = detail::firstLine(text);
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::printf("%d %s\n", code, line.c_str());
        std::fflush(stdout);
    }
    return ExitOk;
}

} // namespace platform::cli
