/*
 * Runs writeFileAtomically against real files in a temporary directory, once where the write
 * succeeds and once where it must fail. A result that converts to false means success; otherwise
 * it carries an errno code, the path concerned and whether making a folder was the step that
 * failed. Both tests count directory entries at the end, so a temporary file left behind would
 * show up.
 */
#include "core/system/atomic_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace l2h {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteFileAtomically, MakesTheFoldersAndReplacesTheFileWholeWithItsMode) {
    test::TempDir dir;
    const fs::path target = dir.path() / "a" / "b" / "entry.desktop";
    EXPECT_FALSE(writeFileAtomically(target, "first", 0644));
    EXPECT_EQ(contents(target), "first");
    EXPECT_FALSE(writeFileAtomically(target, "second, longer", 0755));
    EXPECT_EQ(contents(target), "second, longer");
    // The mask keeps the nine rwx bits, which must add up to 0755: the mode of the second call
    // replaces the 0644 of the first.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(entryCount(target.parent_path()), 1U); // no temporary file left beside it
}

TEST(WriteFileAtomically, AFailureNamesThePathAndLeavesNothingBehind) {
    test::TempDir dir;
    const fs::path plain = dir.write("plain", "x");
    // plain is a regular file, so the folder plain/sub cannot be made, and that folder is the path
    // reported, not the target below it.
    const WriteFailure underAFile = writeFileAtomically(plain / "sub" / "f", "data", 0644);
    EXPECT_EQ(underAFile.code, ENOTDIR);
    EXPECT_TRUE(underAFile.makingFolder);
    EXPECT_EQ(underAFile.path, plain / "sub");

    // A folder in the way: the rename fails, the folder and its neighbours stay as they were.
    const fs::path folder = dir.path() / "taken";
    fs::create_directory(folder);
    // Counted once the folder exists, so a temporary file left beside it would raise the number.
    const std::size_t before = entryCount(dir.path());
    const WriteFailure onAFolder = writeFileAtomically(folder, "data", 0644);
    EXPECT_EQ(onAFolder.code, EISDIR);
    EXPECT_FALSE(onAFolder.makingFolder);
    EXPECT_EQ(onAFolder.path, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(entryCount(dir.path()), before);
    EXPECT_EQ(contents(plain), "x");
}

} // namespace
} // namespace l2h
