#include "tests/support/fat_image.h"

#include "tests/support/mount_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kMountWait = 10s;
constexpr auto kExitWait = 5s;

// What a program started with `log` said: the FUSE library's own lines ("fuse: ..."), which
// fusefat's report of the volume would bury, else its error output, else its output.
std::string saidIn(const fs::path& log) {
    std::istringstream lines(detail::readText(log.string() + ".err"));
    std::string fuse;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("fuse:")) {
            fuse += fuse.empty() ? line : "; " + line;
        }
    }
    return fuse.empty() ? detail::errorsElseOutput(log) : fuse;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
    std::string why;
    return detail::runChild({.argv = argv, .log = log}, why);
}

// What must be here before a mount is tried; empty when all of it is.
std::string missingPrerequisite() {
    if (std::string why = detail::missingDevFuse(); !why.empty()) {
        return why;
    }
    if (std::string why = detail::missingPrograms({"mkfs.vfat", "fusefat"}); !why.empty()) {
        return why;
    }
    if (detail::findFusermount().empty()) {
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
    m_base = detail::makeFixtureFolder("fat", m_failure);
    if (m_base.empty()) {
        return;
    }
    m_mountPoint = m_base / "mnt";
    const fs::path image = m_base / "fat.img";
    const fs::path log = m_base / "fusefat.log";
    {
        std::ofstream(image, std::ios::binary).close();
        fs::resize_file(image, 16 * 1024 * 1024);
    }
    // No volume label: fusefat would list it as a file.
    if (const int status =
            run({detail::findProgram("mkfs.vfat"), image.string()}, m_base / "mkfs.log");
        status != 0) {
        m_failure =
            "mkfs.vfat failed (" + std::to_string(status) + "): " + saidIn(m_base / "mkfs.log");
        return;
    }
    // In the foreground, as our child, so that it ends with this process. rw+ is fusefat's
    // read-write mode.
    m_daemon = detail::startChild({.argv = {detail::findProgram("fusefat"), "-f", "-o", "rw+",
                                            image.string(), m_mountPoint.string()},
                                   .log = log},
                                  m_failure);
    if (m_daemon < 0) {
        return;
    }
    bool exited = false;
    m_failure = detail::waitForFuseMount(
        m_mountPoint, m_daemon, "fusefat", kMountWait, [&log] { return saidIn(log); }, exited);
    if (exited) {
        m_daemon = -1;
    }
    m_mounted = m_failure.empty();
}

FatMount::~FatMount() {
    unmount();
    if (m_base.empty()) {
        return;
    }
    if (detail::isMountPoint(m_mountPoint)) {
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
    detail::unmountFuse(m_mountPoint, false,
                        [&log](const std::vector<std::string>& argv) { run(argv, log); });
    // Unmounted, fusefat ends by itself; if not, SIGTERM makes it unmount and end.
    detail::stopChild(m_daemon, kExitWait);
    m_mounted = false;
}

std::string FatMount::unavailableReason() {
    static const std::string reason = detail::reasonATrialFails<FatMount>();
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
