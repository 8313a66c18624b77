/*
 * Starts programs as child processes, waits for them with time limits, and mounts and unmounts
 * FUSE file systems through them. startChild forks, waitFor polls and reaps, and stopChild and
 * runChild are built on these two. Whether something is mounted is decided by mountPoints, which
 * reads the kernel's table afresh on each call; waitForFuseMount and unmountFuse go by it rather
 * than by a program's exit status. Errors come back as text, in a `why` argument or as the result,
 * where empty means success. A pid that waitFor has reported as ended is reaped, so it must not be
 * signalled afterwards.
 */
#include "tests/support/mount_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace l2h::test::detail {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The fifth field of a mountinfo line is the mount point: "41 29 0:38 / /tmp/l2h-fat-a1b2c3/mnt
// rw" gives /tmp/l2h-fat-a1b2c3/mnt.
std::vector<std::string> mountPoints() {
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        points.push_back(point);
    }
    return points;
}

// Our environment, with `env` replacing what it names.
std::vector<std::string> environmentWith(const std::vector<std::string>& env) {
    std::vector<std::string> variables = env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // The name keeps its '=', so that a given "HOME=/x" replaces HOME but not a variable such
        // as HOMEPAGE.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const auto& given : env) {
            replaced = replaced || given.starts_with(name);
        }
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    return variables;
}

} // namespace

std::string findProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The system folders come last, so a program found through PATH wins over one of the same name
    // there.
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin:/usr/libexec";
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
        // An empty entry in PATH means the current folder to a shell; here it is passed over.
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string findFusermount() {
    const std::string fusermount = findProgram("fusermount3");
    return fusermount.empty() ? findProgram("fusermount") : fusermount;
}

std::string missingPrograms(const std::vector<std::string>& names) {
    // Only the first missing program is named; the ones after it are not looked for.
    for (const auto& name : names) {
        if (findProgram(name).empty()) {
            return name + " not found (install the packages listed in debian-packages.txt: "
                          "scripts/setup-deps.sh)";
        }
    }
    return {};
}

std::string missingDevFuse() {
    // This asks only whether the device node exists. Whether we may open it is a separate question
    // for the caller.
    if (::access("/dev/fuse", F_OK) != 0) {
        return "no /dev/fuse (the fuse kernel module is not loaded, or the container was "
               "started without the device)";
    }
    return {};
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string readText(const fs::path& path) {
    std::string result = contentOf(path);
    while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) {
        result.pop_back();
    }
    return result;
}

std::string errorsElseOutput(const fs::path& log) {
    // The suffix must match the one startChild gives to the error log.
    const std::string errors = readText(log.string() + ".err");
    return errors.empty() ? readText(log) : errors;
}

fs::path makeFixtureFolder(const std::string& tag, std::string& why) {
    // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable string of
    // our own.
    std::string pattern = fs::temp_directory_path() / ("l2h-" + tag + "-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = "cannot make a temporary folder: " + std::string(std::strerror(errno));
        return {};
    }
    fs::path base = fs::canonical(pattern);
    fs::create_directory(base / "mnt");
    return base;
}

pid_t startChild(const ChildOptions& child, std::string& why) {
    // An empty argv[0] is what findProgram gives for a program it did not find, so callers can
    // pass its result on unchecked.
    if (child.argv.empty() || child.argv[0].empty()) {
        why = "a program to start was not found";
        return -1;
    }
    // The argument and environment arrays are built before the fork, so that the child makes
    // nothing but system calls until execve. Allocating there could hang on a lock that another
    // thread held at the moment of the fork. The pointers refer to strings in `child` and
    // `variables`, which outlive the fork.
    std::vector<char*> args;
    for (const auto& arg : child.argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> variables = environmentWith(child.env);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const std::string errors = child.log.string() + ".err";
    // Appending lets several runs share one log name without erasing what the earlier ones said.
    // O_CLOEXEC keeps these descriptors out of the started program; the copies dup2 makes on 0, 1
    // and 2 stay open.
    const int out = ::open(child.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = ::open(child.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        why = "cannot open the log files in " + child.log.parent_path().string();
        for (const int fd : {out, err, in}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return -1;
    }
    // Taken before the fork for the child to compare with, as it cannot ask later who its first
    // parent was.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, the death signal will never come; the
        // child has then been given a new parent and must leave by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        if (child.ownGroup) {
            ::setpgid(0, 0);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // Saved at once, because the close calls below may change errno.
    const int forkError = errno;
    ::close(out);
    ::close(err);
    ::close(in);
    if (pid < 0) {
        why = "cannot start " + child.argv[0] + ": " + std::strerror(forkError);
    }
    return pid;
}

int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        // The child is asked before the clock, so a limit of 0 ms is a single poll that does not
        // sleep.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child ended by SIGTERM (15) gives 128 + 15 = 143, so every child that has ended
            // gives a value of 0 or more.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Mostly ECHILD, for a pid that was already reaped. Since 127 counts as ended, stopChild
        // sends no signal to such a pid.
        if (done < 0 && errno != EINTR) {
            return 127;
        }
        if (Clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

void stopChild(pid_t& pid, std::chrono::milliseconds grace) {
    // kill() takes 0 and -1 as whole sets of processes, so a pid that was never started must not
    // get that far.
    if (pid <= 0) {
        return;
    }
    constexpr auto kExitWait = 5s;
    if (waitFor(pid, grace) < 0) {
        ::kill(pid, SIGTERM);
        if (waitFor(pid, kExitWait) < 0) {
            ::kill(pid, SIGKILL);
            waitFor(pid, kExitWait);
        }
    }
    pid = -1;
}

int runChild(const ChildOptions& child, std::string& why) {
    pid_t pid = startChild(child, why);
    if (pid < 0) {
        return 127;
    }
    const int status = waitFor(pid, 30s);
    // `why` stays empty here: it tells of a failed start only, and a timeout shows in the 124.
    if (status < 0) {
        stopChild(pid, 0ms);
        return 124;
    }
    return status;
}

bool isMountPoint(const fs::path& folder) {
    for (const auto& point : mountPoints()) {
        // An exact comparison, so `folder` must be spelled as the kernel does: the real path,
        // without a slash at its end.
        if (point == folder.native()) {
            return true;
        }
    }
    return false;
}

bool anythingMountedUnder(const fs::path& base) {
    // With the slash, /tmp/l2h-a does not match a mount under /tmp/l2h-ab, and `base` itself does
    // not count.
    const std::string prefix = base.string() + "/";
    for (const auto& point : mountPoints()) {
        if (point.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::string waitForFuseMount(const fs::path& point, pid_t daemon, const std::string& what,
                             std::chrono::seconds limit, const std::function<std::string()>& said,
                             bool& exited) {
    exited = false;
    const auto end = Clock::now() + limit;
    while (!isMountPoint(point)) {
        if (daemon > 0) {
            // A poll that also reaps: once `exited` is set, `daemon` is no longer a child of ours.
            if (const int status = waitFor(daemon, 0ms); status >= 0) {
                exited = true;
                return what + " exited (" + std::to_string(status) +
                       ") without mounting: " + said();
            }
        }
        if (Clock::now() >= end) {
            return what + " did not mount within " + std::to_string(limit.count()) +
                   " s: " + said();
        }
        std::this_thread::sleep_for(10ms);
    }
    // Listed is not yet serving: this waits for the daemon's first answer.
    struct statfs info {};
    if (::statfs(point.c_str(), &info) != 0 || info.f_type != FUSE_SUPER_MAGIC) {
        return "the mount at " + point.string() + " is not a FUSE file system: " + said();
    }
    return {};
}

void unmountFuse(const fs::path& point, bool kernelFirst,
                 const std::function<void(const std::vector<std::string>&)>& run) {
    if (!isMountPoint(point)) {
        return;
    }
    // The table is read again after a successful umount2, as another mount may lie beneath the one
    // just removed.
    if (kernelFirst && ::umount2(point.c_str(), 0) == 0 && !isMountPoint(point)) {
        return;
    }
    if (const std::string fusermount = findFusermount(); !fusermount.empty()) {
        run({fusermount, "-u", point.string()});
        if (isMountPoint(point)) {
            run({fusermount, "-u", "-z", point.string()});
        }
    }
    // The last resort takes the mount out of the tree even while files on it are open.
    if (isMountPoint(point)) {
        ::umount2(point.c_str(), MNT_DETACH);
    }
}

void mountInADyingProcess(const std::function<std::string()>& mount, std::string& where) {
    int pipeFds[2];
    // The ASSERT macros return from the function they are in, which must therefore be void; the
    // path goes out through `where`.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string path = mount();
        (void)!::write(pipeFds[1], path.data(), path.size());
        ::_exit(path.empty() ? 1 : 0);
    }
    ::close(pipeFds[1]);
    char buffer[256];
    // The read ends only when no process holds the write end any more, which is why ours is closed
    // first.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        where.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not mount";
    ASSERT_FALSE(where.empty());
}

bool becomesTrue(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        // Asked before the clock is looked at, so `done` is called at least once even with a limit
        // of 0.
        if (done()) {
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace l2h::test::detail
