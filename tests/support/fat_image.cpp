#include "tests/support/fat_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kMountWait = 10s;
constexpr auto kExitWait = 5s;

// PATH first, then the system folders a non-root PATH often leaves out (mkfs.vfat is in /sbin).
std::string findProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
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

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) {
        result.pop_back();
    }
    return result;
}

// What a program started with `log` said: the FUSE library's own lines ("fuse: ..."), which
// fusefat's report of the volume would bury, else its error output, else its output.
std::string saidIn(const fs::path& log) {
    const std::string errors = readText(log.string() + ".err");
    std::istringstream lines(errors);
    std::string fuse;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("fuse:")) {
            fuse += fuse.empty() ? line : "; " + line;
        }
    }
    if (!fuse.empty()) {
        return fuse;
    }
    return errors.empty() ? readText(log) : errors;
}

// Starts `argv` with its standard output going to `log` and its errors to `log` + ".err"; the
// child gets SIGTERM when this process ends, however it ends. -1 when it cannot be started.
pid_t start(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const std::string errors = log.string() + ".err";
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    return pid;
}

// Waits up to `limit` for `pid`; its exit status, or -1 if it is still running.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            return 127;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
    const pid_t pid = start(argv, log);
    return pid < 0 ? 127 : waitFor(pid, 30s);
}

// Whether `folder` is a mount point now, by the kernel's own table: reading it never waits on
// a FUSE daemon that has stopped answering.
bool isMountPoint(const fs::path& folder) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == folder.native()) {
            return true;
        }
    }
    return false;
}

// What must be here before a mount is tried; empty when all of it is.
std::string missingPrerequisite() {
    if (::access("/dev/fuse", F_OK) != 0) {
        return "no /dev/fuse (the fuse kernel module is not loaded, or the container was "
               "started without the device)";
    }
    for (const char* program : {"mkfs.vfat", "fusefat"}) {
        if (findProgram(program).empty()) {
            return std::string(program) +
                   " not found (install the packages listed in debian-packages.txt: "
                   "scripts/setup-deps.sh)";
        }
    }
    if (findProgram("fusermount3").empty() && findProgram("fusermount").empty()) {
        return "fusermount not found (package fuse3)";
    }
    return {};
}

} // namespace

FatMount::FatMount() {
    m_failure = missingPrerequisite();
    if (!m_failure.empty()) {
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "l2h-fat-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_failure = "cannot make a temporary folder: " + std::string(std::strerror(errno));
        return;
    }
    // The mount table names the real path, without the links of TMPDIR.
    m_base = fs::canonical(pattern);
    m_mountPoint = m_base / "mnt";
    fs::create_directory(m_mountPoint);
    const fs::path image = m_base / "fat.img";
    const fs::path log = m_base / "fusefat.log";
    {
        std::ofstream(image, std::ios::binary).close();
        fs::resize_file(image, 16 * 1024 * 1024);
    }
    // No volume label: fusefat would list it as a file.
    if (const int status = run({findProgram("mkfs.vfat"), image.string()}, m_base / "mkfs.log");
        status != 0) {
        m_failure =
            "mkfs.vfat failed (" + std::to_string(status) + "): " + saidIn(m_base / "mkfs.log");
        return;
    }
    // In the foreground, as our child, so that it ends with this process. rw+ is fusefat's
    // read-write mode.
    m_daemon = start(
        {findProgram("fusefat"), "-f", "-o", "rw+", image.string(), m_mountPoint.string()}, log);
    if (m_daemon < 0) {
        m_failure = "cannot start fusefat: " + std::string(std::strerror(errno));
        return;
    }
    const auto end = std::chrono::steady_clock::now() + kMountWait;
    while (!isMountPoint(m_mountPoint)) {
        if (const int status = waitFor(m_daemon, 0ms); status >= 0) {
            m_daemon = -1;
            m_failure =
                "fusefat exited (" + std::to_string(status) + ") without mounting: " + saidIn(log);
            return;
        }
        if (std::chrono::steady_clock::now() >= end) {
            m_failure = "fusefat did not mount within 10 s: " + saidIn(log);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Listed is not yet serving: this waits for the daemon's first answer.
    struct statfs info {};
    if (::statfs(m_mountPoint.c_str(), &info) != 0 || info.f_type != FUSE_SUPER_MAGIC) {
        m_failure =
            "the mount at " + m_mountPoint.string() + " is not a FUSE file system: " + saidIn(log);
        return;
    }
    m_mounted = true;
}

FatMount::~FatMount() {
    unmount();
    if (m_base.empty()) {
        return;
    }
    if (isMountPoint(m_mountPoint)) {
        // Removing the folder now would empty the file system still mounted there.
        std::fprintf(stderr, "FatMount: %s is still mounted and is left as it is\n",
                     m_mountPoint.c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(m_base, ec);
}

void FatMount::unmount() {
    if (m_base.empty()) {
        return;
    }
    const fs::path log = m_base / "unmount.log";
    std::string fusermount = findProgram("fusermount3");
    if (fusermount.empty()) {
        fusermount = findProgram("fusermount");
    }
    if (isMountPoint(m_mountPoint) && !fusermount.empty()) {
        run({fusermount, "-u", m_mountPoint.string()}, log);
        if (isMountPoint(m_mountPoint)) {
            run({fusermount, "-u", "-z", m_mountPoint.string()}, log);
        }
    }
    if (isMountPoint(m_mountPoint)) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    if (m_daemon > 0) {
        // Unmounted, fusefat ends by itself; if not, SIGTERM makes it unmount and end.
        if (waitFor(m_daemon, kExitWait) < 0) {
            ::kill(m_daemon, SIGTERM);
            if (waitFor(m_daemon, kExitWait) < 0) {
                ::kill(m_daemon, SIGKILL);
                waitFor(m_daemon, kExitWait);
            }
        }
        m_daemon = -1;
    }
    m_mounted = false;
}

std::string FatMount::unavailableReason() {
    static const std::string reason = [] {
        const FatMount trial;
        return trial.mounted() ? std::string() : trial.failure();
    }();
    return reason;
}

CaseFoldFolder::CaseFoldFolder() {
    if (const char* given = std::getenv("L2H_CASEFOLD_DIR"); given != nullptr && *given != 0) {
        std::error_code ec;
        if (fs::is_directory(given, ec)) {
            m_path = given;
        } else {
            m_failure = "L2H_CASEFOLD_DIR=" + std::string(given) + " is not a folder";
        }
        return;
    }
    m_mount = std::make_unique<FatMount>();
    if (m_mount->mounted()) {
        m_path = m_mount->path();
    } else {
        m_failure = "cannot mount a FAT image with fusefat: " + m_mount->failure();
    }
}

void CaseFoldFolder::failOrSkip() const {
    if (m_mount == nullptr) {
        FAIL() << m_failure;
    }
    failOrSkipUnmounted(m_failure);
}

void failOrSkipUnmounted(const std::string& why) {
    const char* ci = std::getenv("CI");
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        FAIL() << "no case-insensitive folder, and this machine must give one (root or CI): "
               << why;
    }
    std::fprintf(stderr,
                 "\n*** CASE-INSENSITIVE TEST NOT RUN: %s\n"
                 "*** Give this user access to /dev/fuse, or set L2H_CASEFOLD_DIR to a folder "
                 "on a case-insensitive file system.\n\n",
                 why.c_str());
    GTEST_SKIP() << "NOT RUN, no case-insensitive folder: " << why;
}

} // namespace l2h::test
