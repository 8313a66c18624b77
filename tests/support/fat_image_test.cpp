/*
 * Tests the FatMount helper against live mounts, using the kernel's mount table as witness. One
 * test writes and reads a file under several spellings, the second lets a FatMount go out of
 * scope, and the third mounts in a forked child that exits without cleanup. Where no image can be
 * mounted, each test hands the reason to failOrSkipUnmounted and returns.
 */
#include "tests/support/fat_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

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

bool listedAsMounted(const fs::path& folder) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        // The spaces on both sides make the whole field match: /tmp/a/mnt is not found in a line
        // for /tmp/a/mnt2.
        const std::string field = std::string(" ").append(folder.string()).append(" ");
        if (line.find(field) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The mount is what the case-insensitive tests need: one file under every spelling, and the
// per-spelling inode numbers of a FUSE file system, which the rename must not rely on.
TEST(FatMount, EverySpellingOfANameIsTheOneListedFile) {
    const FatMount fat;
    if (!fat.mounted()) {
        return failOrSkipUnmounted(fat.failure());
    }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next line reads them.
    std::ofstream(fat.path() / "KALIMERA.mp3", std::ios::binary) << "first";
    EXPECT_EQ(contentOf(fat.path() / "kalimera.mp3"), "first");
    EXPECT_EQ(contentOf(fat.path() / "Kalimera.MP3"), "first");
    std::ofstream(fat.path() / "kalimera.mp3", std::ios::binary) << "second";
    EXPECT_EQ(contentOf(fat.path() / "KALIMERA.mp3"), "second");

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fat.path())) {
        names.insert(entry.path().filename().string());
    }
    // The second write went through the lower-case spelling, yet the folder still lists one entry,
    // under the name it was created with.
    EXPECT_EQ(names, std::set<std::string>{"KALIMERA.mp3"});

    struct stat upper {};
    struct stat lower {};
    ASSERT_EQ(::lstat((fat.path() / "KALIMERA.mp3").c_str(), &upper), 0);
    ASSERT_EQ(::lstat((fat.path() / "kalimera.mp3").c_str(), &lower), 0);
    EXPECT_EQ(upper.st_dev, lower.st_dev);
    // Device and inode together would call these two files, although both spellings reach the same
    // one.
    EXPECT_NE(upper.st_ino, lower.st_ino)
        << "fusefat now gives both spellings one inode: the case-insensitive tests no longer "
           "cover a file system that numbers inodes per path";
}

TEST(FatMount, LeavesNoMountAndNoFilesBehind) {
    fs::path base;
    {
        const FatMount fat;
        if (!fat.mounted()) {
            return failOrSkipUnmounted(fat.failure());
        }
        // Kept outside the block because fat, and the path it returns by reference, are gone when
        // the checks below run.
        base = fat.path().parent_path();
        std::ofstream(fat.path() / "busy.mp3") << "x";
        ASSERT_TRUE(listedAsMounted(fat.path()));
    }
    EXPECT_FALSE(listedAsMounted(base / "mnt"));
    EXPECT_FALSE(fs::exists(base));
}

// A test that crashes runs no destructor: fusefat, told to end with its parent, unmounts.
TEST(FatMount, AProcessThatDiesLeavesNoMountBehind) {
    // Settled in the parent before forking, so a mount that fails in the child afterwards is a
    // failure and not a reason to skip.
    if (const std::string why = FatMount::unavailableReason(); !why.empty()) {
        return failOrSkipUnmounted(why);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const auto* fat = new FatMount; // never destroyed: the process dies with it mounted
        // The child's only report: the mount point goes through the pipe, an empty string if
        // mounting failed, and the exit status says the same.
        const std::string where = fat->mounted() ? fat->path().string() : std::string();
        (void)!::write(pipeFds[1], where.data(), where.size());
        ::_exit(fat->mounted() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string where;
    char buffer[256];
    // A read may return part of the path, so the pieces are joined until end of file, which cannot
    // come while the parent still holds its own write end open.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        where.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not mount";
    ASSERT_FALSE(where.empty());

    bool gone = false;
    // The unmount happens some time after the child's death, so the table is polled every 10 ms,
    // up to 500 times, about 5 seconds in all.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !listedAsMounted(where);
        if (!gone) {
            ::usleep(10 * 1000);
        }
    }
    EXPECT_TRUE(gone) << where << " is still mounted after its process died";
    std::error_code ec;
    // The child ran no destructor, so its folder is removed here, but only once unmounted:
    // otherwise remove_all would descend into the live mount.
    if (gone) {
        fs::remove_all(fs::path(where).parent_path(), ec);
    }
}

} // namespace
} // namespace l2h::test
