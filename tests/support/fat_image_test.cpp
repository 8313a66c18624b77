#include "tests/support/fat_image.h"

#include "tests/support/mount_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using detail::contentOf;
using detail::isMountPoint;

// The mount is what the case-insensitive tests need: one file under every spelling, and the
// per-spelling inode numbers of a FUSE file system, which the rename must not rely on.
TEST(FatMount, EverySpellingOfANameIsTheOneListedFile) {
    const FatMount fat;
    if (!fat.mounted()) {
        return failOrSkipUnmounted(fat.failure());
    }
    std::ofstream(fat.path() / "KALIMERA.mp3", std::ios::binary) << "first";
    EXPECT_EQ(contentOf(fat.path() / "kalimera.mp3"), "first");
    EXPECT_EQ(contentOf(fat.path() / "Kalimera.MP3"), "first");
    std::ofstream(fat.path() / "kalimera.mp3", std::ios::binary) << "second";
    // The kernel keeps each spelling's size for a moment (each is an inode of its own), so
    // the other spelling may read the old length until its attributes time out.
    EXPECT_TRUE(detail::becomesTrue(
        [&fat] { return contentOf(fat.path() / "KALIMERA.mp3") == "second"; }, 5s))
        << contentOf(fat.path() / "KALIMERA.mp3");

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fat.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{"KALIMERA.mp3"});

    struct stat upper {};
    struct stat lower {};
    ASSERT_EQ(::lstat((fat.path() / "KALIMERA.mp3").c_str(), &upper), 0);
    ASSERT_EQ(::lstat((fat.path() / "kalimera.mp3").c_str(), &lower), 0);
    EXPECT_EQ(upper.st_dev, lower.st_dev);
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
        base = fat.path().parent_path();
        std::ofstream(fat.path() / "busy.mp3") << "x";
        ASSERT_TRUE(isMountPoint(fat.path()));
    }
    EXPECT_FALSE(isMountPoint(base / "mnt"));
    EXPECT_FALSE(fs::exists(base));
}

// A test that crashes runs no destructor: fusefat, told to end with its parent, unmounts.
TEST(FatMount, AProcessThatDiesLeavesNoMountBehind) {
    if (const std::string why = FatMount::unavailableReason(); !why.empty()) {
        return failOrSkipUnmounted(why);
    }
    std::string where;
    ASSERT_NO_FATAL_FAILURE(detail::mountInADyingProcess(
        [] {
            const auto* fat = new FatMount; // never destroyed: the process dies with it mounted
            return fat->mounted() ? fat->path().string() : std::string();
        },
        where));

    const bool gone = detail::becomesTrue([&where] { return !isMountPoint(where); }, 5s);
    EXPECT_TRUE(gone) << where << " is still mounted after its process died";
    std::error_code ec;
    if (gone) {
        fs::remove_all(fs::path(where).parent_path(), ec);
    }
}

} // namespace
} // namespace l2h::test
