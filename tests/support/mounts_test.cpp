#include "tests/support/mounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool anythingMountedUnder(const fs::path& base) {
    std::ifstream table("/proc/self/mountinfo");
    const std::string prefix = " " + base.string() + "/";
    for (std::string line; std::getline(table, line);) {
        if (line.find(prefix) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The fixture's temporary folder: everything it made is below it.
template <typename Mount> fs::path baseOf(const Mount& mount) {
    fs::path base = mount.mountPoint();
    while (!base.filename().string().starts_with("l2h-")) {
        base = base.parent_path();
    }
    return base;
}

// Destroyed, a fixture leaves no mount and no files behind.
template <typename Mount, typename... Args> void expectCleanEnd(Args... args) {
    fs::path base;
    {
        const Mount mount(args...);
        if (!mount.mounted()) {
            return failOrSkipUnmounted(mount);
        }
        base = baseOf(mount);
        std::ofstream(mount.path() / "busy.mp3") << "x";
        ASSERT_TRUE(anythingMountedUnder(base));
    }
    EXPECT_FALSE(anythingMountedUnder(base));
    EXPECT_FALSE(fs::exists(base));
}

TEST(ExfatMount, KeepsFilesAcrossARemountAndCleansUp) {
    {
        ExfatMount exfat;
        if (!exfat.mounted()) {
            return failOrSkipUnmounted(exfat);
        }
        std::ofstream(exfat.path() / "Kalimera.mp3", std::ios::binary) << "song";
        // Case-insensitive, as a card written by a camera or a car radio is.
        EXPECT_EQ(contentOf(exfat.path() / "KALIMERA.MP3"), "song");
        ASSERT_TRUE(exfat.remount()) << exfat.failure();
        EXPECT_EQ(contentOf(exfat.path() / "Kalimera.mp3"), "song");
    }
    expectCleanEnd<ExfatMount>();
}

TEST(NtfsMount, WindowsNamesRefusesWhatWindowsCannotHold) {
    for (const bool windowsNames : {false, true}) {
        SCOPED_TRACE(windowsNames ? "windows_names" : "default");
        const NtfsMount ntfs(windowsNames);
        if (!ntfs.mounted()) {
            return failOrSkipUnmounted(ntfs);
        }
        std::ofstream(ntfs.path() / "Kalimera.mp3") << "song";
        EXPECT_FALSE(fs::exists(ntfs.path() / "KALIMERA.MP3")) << "NTFS is case-sensitive here";
        const int fd = ::open((ntfs.path() / "a:b.mp3").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (windowsNames) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(errno, EINVAL);
        } else {
            EXPECT_GE(fd, 0);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    expectCleanEnd<NtfsMount>(true);
}

TEST(SshfsMount, AFileWrittenThroughTheMountIsOnTheServer) {
    for (const bool disableHardlink : {false, true}) {
        SCOPED_TRACE(disableHardlink ? "disable_hardlink" : "default");
        const SshfsMount sshfs(disableHardlink);
        if (!sshfs.mounted()) {
            return failOrSkipUnmounted(sshfs);
        }
        std::ofstream(sshfs.path() / "song.mp3") << "song";
        EXPECT_EQ(contentOf(sshfs.serverPath() / "song.mp3"), "song");
        const int linked =
            ::link((sshfs.path() / "song.mp3").c_str(), (sshfs.path() / "link.mp3").c_str());
        EXPECT_EQ(linked == 0, !disableHardlink);
    }
    expectCleanEnd<SshfsMount>(false);
}

TEST(SmbShare, AFileWrittenThroughTheMountIsOnTheServerAndStaysAcrossARemount) {
    {
        SmbShare smb;
        if (!smb.mounted()) {
            return failOrSkipUnmounted(smb);
        }
        std::ofstream(smb.path() / "Kalimera.mp3", std::ios::binary) << "song";
        EXPECT_EQ(contentOf(smb.serverPath() / "Kalimera.mp3"), "song");
        ASSERT_TRUE(smb.remount()) << smb.failure();
        EXPECT_EQ(contentOf(smb.path() / "Kalimera.mp3"), "song");
        // The share is case-blind, while the server's disk is not.
        EXPECT_EQ(contentOf(smb.path() / "KALIMERA.MP3"), "song");
    }
    expectCleanEnd<SmbShare>();
}

TEST(GvfsSmbShare, AFileWrittenThroughTheMountIsOnTheServer) {
    {
        const GvfsSmbShare gvfs;
        if (!gvfs.mounted()) {
            return failOrSkipUnmounted(gvfs);
        }
        std::ofstream(gvfs.path() / "Kalimera.mp3", std::ios::binary) << "song";
        EXPECT_EQ(contentOf(gvfs.serverPath() / "Kalimera.mp3"), "song");
    }
    expectCleanEnd<GvfsSmbShare>();
}

// A test that crashes runs no destructor: the daemons, told to end with their parent,
// unmount, and the loop device and the servers go with them.
template <typename Mount> void expectNothingLeftWhenTheProcessDies(const std::string& medium) {
    SCOPED_TRACE(medium);
    if (const std::string why = Mount::unavailableReason(); !why.empty()) {
        return failOrSkipUnmounted(medium, why);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const auto* mount = new Mount; // never destroyed: the process dies with it mounted
        const std::string where = mount->mounted() ? baseOf(*mount).string() : std::string();
        (void)!::write(pipeFds[1], where.data(), where.size());
        ::_exit(mount->mounted() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string base;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        base.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not mount";
    ASSERT_FALSE(base.empty());

    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = !anythingMountedUnder(base);
        if (!gone) {
            ::usleep(10 * 1000);
        }
    }
    EXPECT_TRUE(gone) << base << " still has a mount after its process died";
    std::error_code ec;
    if (gone) {
        fs::remove_all(base, ec);
    }
}

TEST(MountFixtures, AProcessThatDiesLeavesNoMountBehind) {
    expectNothingLeftWhenTheProcessDies<ExfatMount>("an exFAT image");
    expectNothingLeftWhenTheProcessDies<SshfsMount>("an sshfs folder");
    expectNothingLeftWhenTheProcessDies<SmbShare>("an SMB share through smbnetfs");
}

} // namespace
} // namespace l2h::test
