/*
 * Mounts each fixture for real and checks that a file written through the mount can be read back,
 * from the server's own disk where there is one. The tests share a pattern: make the fixture,
 * leave through failOrSkipUnmounted if it did not mount, work in path(), let the scope destroy it,
 * then have expectCleanEnd mount a second one and look for leftovers. The last test instead lets a
 * process die with its fixture still mounted and waits for the mount to vanish.
 */
#include "tests/support/mounts.h"

#include "tests/support/mount_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using detail::anythingMountedUnder;
using detail::contentOf;

// The fixture's temporary folder: everything it made is below it.
template <typename Mount> fs::path baseOf(const Mount& mount) {
    // Climbs from the mount point to the first folder whose name starts with l2h-, so
    // /tmp/l2h-x-AbCdEf/mnt gives /tmp/l2h-x-AbCdEf. The mount point must lie in such a folder:
    // the parent of / is / again, and the loop would not end.
    fs::path base = mount.mountPoint();
    while (!base.filename().string().starts_with("l2h-")) {
        base = base.parent_path();
    }
    return base;
}

// Destroyed, a fixture leaves no mount and no files behind.
template <typename Mount, typename... Args> void expectCleanEnd(Args... args) {
    // Declared outside the block because it is needed after the mount, and its mountPoint(), are
    // gone.
    fs::path base;
    {
        const Mount mount(args...);
        if (!mount.mounted()) {
            return failOrSkipUnmounted(mount);
        }
        base = baseOf(mount);
        // The temporary stream closes at the end of the statement, so no open file keeps the mount
        // busy when the destructor unmounts it.
        std::ofstream(mount.path() / "busy.mp3") << "x";
        // Shows that the check does see a live mount; without this the EXPECT_FALSE below could
        // pass for nothing.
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
            // Leaves the whole test, so neither the other setting nor expectCleanEnd is tried.
            return failOrSkipUnmounted(ntfs);
        }
        std::ofstream(ntfs.path() / "Kalimera.mp3") << "song";
        EXPECT_FALSE(fs::exists(ntfs.path() / "KALIMERA.MP3")) << "NTFS is case-sensitive here";
        const int fd = ::open((ntfs.path() / "a:b.mp3").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (windowsNames) {
            EXPECT_LT(fd, 0);
            // Reads the errno that open() left, so no other system call may come between the two.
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
        // By default link() must return 0 (true == true); with disableHardlink it must fail (false
        // == false).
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
    // Asked here first, because the fixture itself is made in the process that dies.
    if (const std::string why = Mount::unavailableReason(); !why.empty()) {
        return failOrSkipUnmounted(medium, why);
    }
    std::string base;
    ASSERT_NO_FATAL_FAILURE(detail::mountInADyingProcess(
        [] {
            const auto* mount = new Mount; // never destroyed: the process dies with it mounted
            return mount->mounted() ? baseOf(*mount).string() : std::string();
        },
        base));

    // The daemons end on their own time after the process is gone, so the mount table is polled
    // for up to 10 s.
    const bool gone = detail::becomesTrue([&base] { return !anythingMountedUnder(base); }, 10s);
    EXPECT_TRUE(gone) << base << " still has a mount after its process died";
    std::error_code ec;
    // With a mount still there, remove_all would descend into it and delete the files on the
    // mounted file system.
    if (gone) {
        fs::remove_all(base, ec);
    }
}

TEST(MountFixtures, AProcessThatDiesLeavesNoMountBehind) {
    // A medium that is unavailable returns from the helper only, so the next ones still get their
    // turn.
    expectNothingLeftWhenTheProcessDies<ExfatMount>("an exFAT image");
    expectNothingLeftWhenTheProcessDies<SshfsMount>("an sshfs folder");
    expectNothingLeftWhenTheProcessDies<SmbShare>("an SMB share through smbnetfs");
}

} // namespace
} // namespace l2h::test
