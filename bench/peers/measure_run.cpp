// Runs one command and appends what it cost to a file, as compare.sh's figures:
//   measure_run RESULT [-i IN] [-o OUT] -- PROGRAM [ARG...]
// appends "wall user sys peak status" to RESULT: seconds of wall time, of user and of system
// CPU time (the command's and its children's, to the microsecond, where /usr/bin/time gives
// hundredths), the largest resident set in KiB of the command or any child, and its exit
// status (128 + the signal when one ended it). Standard input is IN (default /dev/null),
// standard output OUT (default /dev/null); standard error is left as it is. Exits with the
// command's status, or 125 when it cannot run it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

double now() {
    timespec value{};
    ::clock_gettime(CLOCK_MONOTONIC, &value);
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_nsec) / 1e9;
}

int usage() {
    std::fprintf(stderr, "usage: measure_run RESULT [-i IN] [-o OUT] -- PROGRAM [ARG...]\n");
    return 125;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    const char* result = argv[1];
    const char* in = "/dev/null";
    const char* out = "/dev/null";
    int at = 2;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; at += 2) {
        if (at + 1 >= argc) {
            return usage();
        }
        if (std::strcmp(argv[at], "-i") == 0) {
            in = argv[at + 1];
        } else if (std::strcmp(argv[at], "-o") == 0) {
            out = argv[at + 1];
        } else {
            return usage();
        }
    }
    if (at + 1 >= argc) {
        return usage();
    }
    char** command = argv + at + 1;
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "measure_run: fork: %s\n", std::strerror(errno));
        return 125;
    }
    if (child == 0) {
        const int input = ::open(in, O_RDONLY | O_CLOEXEC);
        const int output = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
            ::dup2(output, STDOUT_FILENO) < 0) {
            std::fprintf(stderr, "measure_run: %s: %s\n", input < 0 ? in : out,
                         std::strerror(errno));
            ::_exit(125);
        }
        ::execvp(command[0], command);
        std::fprintf(stderr, "measure_run: %s: %s\n", command[0], std::strerror(errno));
        ::_exit(125);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "measure_run: wait4: %s\n", std::strerror(errno));
            return 125;
        }
    }
    const double wall = now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* file = std::fopen(result, "a");
    if (file == nullptr) {
        std::fprintf(stderr, "measure_run: %s: %s\n", result, std::strerror(errno));
        return 125;
    }
    std::fprintf(file, "%.6f %.6f %.6f %ld %d\n", wall, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), usage.ru_maxrss, code);
    if (std::fclose(file) != 0) {
        return 125;
    }
    return code;
}
