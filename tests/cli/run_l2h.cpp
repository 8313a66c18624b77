/*
 * Runs a program to its end with given arguments, environment and input, and returns what it
 * printed and how it ended. runL2h opens one channel per standard stream, spawns the child on the
 * far ends and closes its own copies of those. A single poll loop then writes the input and
 * collects both outputs until both have ended, and only after that is the child reaped. A
 * descriptor of -1 marks a closed end throughout, and the loop relies on it to know what is left
 * to do.
 */
#include "tests/cli/run_l2h.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace l2h::test {

namespace {

// fds[0] is read, fds[1] written: a pipe, or a pseudo-terminal's master and its terminal.
struct Pipe {
    int fds[2] = {-1, -1};
    // Close-on-exec matters for the ends the child does not use: if it inherited the write end of
    // its own stdin, it would never see end of input. The dup2 copies on 0, 1 and 2 do not carry
    // the flag.
    explicit Pipe(bool terminal = false) {
        if (!terminal) {
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
            }
            return;
        }
        fds[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fds[0] < 0 || ::grantpt(fds[0]) != 0 || ::unlockpt(fds[0]) != 0) {
            throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
        }
        const char* name = ::ptsname(fds[0]);
        fds[1] = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Raw mode turns off output processing, so a newline from the child arrives as "\n" and
        // not "\r\n".
        termios mode{};
        if (fds[1] < 0 || ::tcgetattr(fds[1], &mode) != 0) {
            throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
        }
        ::cfmakeraw(&mode);
        ::tcsetattr(fds[1], TCSANOW, &mode);
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    // Safe to repeat: the -1 makes a second call, or the destructor, do nothing.
    void closeEnd(int end) {
        if (fds[end] >= 0) {
            ::close(fds[end]);
            fds[end] = -1;
        }
    }
};

// Inherited entries whose name appears in extra are dropped first, so HOME=/tmp/x replaces the
// inherited HOME instead of standing beside it.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        bool replaced = false;
        for (const auto& override : extra) {
            replaced = replaced || override.substr(0, override.find('=')) == name;
        }
        if (!replaced) {
            env.push_back(item);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn;
// the closing null ends the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

RunResult runL2h(const std::vector<std::string>& args, const RunOptions& options) {
    Pipe in;
    Pipe out(options.stdoutTerminal);
    Pipe err(options.stderrTerminal);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);

    std::vector<std::string> argv{options.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = childEnvironment(options.env);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, options.program.c_str(), &actions, nullptr,
                                      argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + options.program + ": " + std::strerror(spawned));
    }
    // While the parent held the write ends of the outputs, reading them would never report the
    // end.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    // Feed and drain at once, so neither side blocks on a full pipe.
    RunResult result;
    std::size_t fed = 0;
    if (options.input.empty()) {
        in.closeEnd(1);
    } else {
        ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);
    char buffer[1 << 16];
    while (out.fds[0] >= 0 || err.fds[0] >= 0) {
        // Only open ends are packed into the array; an index of -1 means the stream is not polled
        // this round.
        pollfd fds[3];
        int count = 0;
        int outIndex = -1;
        int errIndex = -1;
        int inIndex = -1;
        if (out.fds[0] >= 0) {
            outIndex = count;
            fds[count++] = {out.fds[0], POLLIN, 0};
        }
        if (err.fds[0] >= 0) {
            errIndex = count;
            fds[count++] = {err.fds[0], POLLIN, 0};
        }
        if (in.fds[1] >= 0) {
            inIndex = count;
            fds[count++] = {in.fds[1], POLLOUT, 0};
        }
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        const auto drain = [&](int index, Pipe& pipe, std::string& into) {
            // Any event counts, not just POLLIN, since a hang-up without data must lead to the
            // read that finds the end.
            if (index < 0 || fds[index].revents == 0) {
                return;
            }
            const ssize_t got = ::read(pipe.fds[0], buffer, sizeof buffer);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                pipe.closeEnd(0); // a terminal's master reads EIO once the child is gone
            }
        };
        drain(outIndex, out, result.out);
        drain(errIndex, err, result.err);
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            const ssize_t put =
                ::write(in.fds[1], options.input.data() + fed, options.input.size() - fed);
            if (put > 0) {
                fed += static_cast<std::size_t>(put);
            }
            // A full pipe or an interruption is retried next round; another error, such as EPIPE
            // from a child that stopped reading, ends the feeding. If 65536 of 100000 bytes fit,
            // the next write offers the other 34464.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == options.input.size()) {
                in.closeEnd(1);
            }
        }
    }
    // The child may have closed its outputs yet still be reading; it needs end of input before the
    // wait below can finish.
    in.closeEnd(1);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal maps to 128 plus its number, as shells do: SIGABRT, 6, gives 134.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace l2h::test
