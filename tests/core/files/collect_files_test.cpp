#include "core/files/collect_files.h"

#include "tests/support/deny_access.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct FilterCase {
    const char* name;
    const char* filter;
    bool matches;
};

class MatchesFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(MatchesFilter, MatchesLikeTheShellIgnoringCase) {
    const auto& c = GetParam();
    EXPECT_EQ(matchesFilter(c.name, c.filter), c.matches) << c.name << " / " << c.filter;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesFilter,
    testing::Values(FilterCase{"song.mp3", "*.mp3", true}, FilterCase{"SONG.MP3", "*.mp3", true},
                    FilterCase{"Song.Mp3", "*.MP3", true}, FilterCase{"song.mp3x", "*.mp3", false},
                    FilterCase{"song.wma", "*.mp3", false}, FilterCase{"mp3", "*.mp3", false},
                    FilterCase{"a.b.mp3", "*.mp3", true}, FilterCase{"ab", "*.*", true},
                    FilterCase{"ab", "*.mp3", false}, FilterCase{"x.ogg", "*.*", true},
                    FilterCase{"ΤΡΑΓΟΥΔΙ.MP3", "*.mp3", true},
                    FilterCase{"τραγούδι.ogg", "ΤΡΑΓΟΎΔΙ.*", true},
                    // "?" is one character, not one byte of it.
                    FilterCase{"αβγ.ogg", "???.ogg", true}, FilterCase{"αβ.ogg", "???.ogg", false},
                    // A legacy (Windows-1253) name still matches on its ASCII extension.
                    FilterCase{"\xE1\xE3\xDC.mp3", "*.mp3", true},
                    // Case partners outside ASCII: the Kelvin sign and K, the long s and S.
                    FilterCase{"x.\u212A", "*.k", true}, FilterCase{"\u017Fong", "S*", true},
                    FilterCase{"aXbXc.mp3", "*X*.mp3", true}, FilterCase{"abab", "*b*b", true},
                    FilterCase{"ab", "*b*b", false}, FilterCase{"", "*", true},
                    FilterCase{"", "?", false}));

// Names relative to `root`, in the order collected.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& p : paths) {
        names.push_back(p.native().substr(root.native().size() + 1));
    }
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// A folder with every kind of entry the collector must tell apart.
class CollectFiles : public testing::Test {
protected:
    void SetUp() override {
        dir.write("a.mp3");
        dir.write("SONG.MP3");
        dir.write("b.wma");
        dir.write("ab");
        dir.write(".hidden.mp3");
        dir.write(".hiddendir/x.mp3");
        dir.write("live.mp3/inner.mp3");
        dir.write("d1/d2/d3/deep.mp3");
        fs::create_symlink("a.mp3", dir.path() / "link.mp3");
        fs::create_symlink(dir.path(), dir.path() / "loop");
        fs::create_symlink(dir.path() / "live.mp3", dir.path() / "linkdir.mp3");
        ASSERT_EQ(::mkfifo((dir.path() / "pipe.mp3").c_str(), 0600), 0);
    }

    TempDir dir;
};

TEST_F(CollectFiles, ListsOnlyVisibleRegularFilesThatMatch) {
    EXPECT_EQ(sorted(relative(collectFiles(dir.path(), "*.mp3", false), dir.path())),
              (Names{"SONG.MP3", "a.mp3"}));
    EXPECT_EQ(sorted(relative(collectFiles(dir.path(), "*.*", false), dir.path())),
              (Names{"SONG.MP3", "a.mp3", "ab", "b.wma"}));
    EXPECT_EQ(relative(collectFiles(dir.path(), "*.ogg", false), dir.path()), Names{});
}

TEST_F(CollectFiles, SubFoldersAreWalkedWithoutFollowingLinksOrEnteringHiddenOnes) {
    EXPECT_EQ(sorted(relative(collectFiles(dir.path(), "*.mp3", true), dir.path())),
              (Names{"SONG.MP3", "a.mp3", "d1/d2/d3/deep.mp3", "live.mp3/inner.mp3"}));
}

TEST_F(CollectFiles, ThisFoldersFilesComeBeforeEachSubFoldersDepthFirst) {
    dir.write("d1/one.mp3");
    dir.write("d1/d2/two.mp3");
    dir.write("zz/last.mp3");
    const auto names = relative(collectFiles(dir.path(), "*.mp3", true), dir.path());
    ASSERT_EQ(names.size(), 7U);
    EXPECT_EQ(sorted({names[0], names[1]}), (Names{"SONG.MP3", "a.mp3"}));
    // Everything under d1 is one run, d1's own file first, then d2's, then d3's.
    const auto first = std::find(names.begin(), names.end(), "d1/one.mp3");
    ASSERT_NE(first, names.end());
    ASSERT_LE(first + 3, names.end());
    EXPECT_EQ(*(first + 1), "d1/d2/two.mp3");
    EXPECT_EQ(*(first + 2), "d1/d2/d3/deep.mp3");
}

TEST_F(CollectFiles, EachPathIsTheFolderAsGivenWithOneSeparator) {
    const std::string withSlash = dir.path().native() + "/";
    const std::string expected = withSlash + "d1/d2/d3/deep.mp3";
    for (const auto& folder : {dir.path().native(), withSlash}) {
        const auto paths = collectFiles(folder, "deep.mp3", true);
        ASSERT_EQ(paths.size(), 1U) << folder;
        EXPECT_EQ(paths[0].native(), expected);
    }
    const auto relativeFolder = dir.path().lexically_relative(fs::current_path());
    const auto paths = collectFiles(relativeFolder, "deep.mp3", true);
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_EQ(paths[0].native(), relativeFolder.native() + "/d1/d2/d3/deep.mp3");
}

TEST_F(CollectFiles, AFolderThatCannotBeListedGivesNothing) {
    std::vector<SkippedFolder> skipped;
    EXPECT_TRUE(collectFiles(dir.path() / "missing", "*.*", true, &skipped).empty());
    EXPECT_TRUE(collectFiles(dir.path() / "a.mp3", "*.*", true, &skipped).empty());
    EXPECT_TRUE(collectFiles("", "*.*", true).empty());
    ASSERT_EQ(skipped.size(), 2U);
    EXPECT_EQ(skipped[0].path, (dir.path() / "missing").native());
    EXPECT_EQ(skipped[0].reason, "No such file or directory");
    EXPECT_EQ(skipped[1].reason, "Not a directory");
}

TEST_F(CollectFiles, AnUnreadableSubFolderIsPassedOverAndNamed) {
    dir.write("locked/secret.mp3");
    dir.write("locked/inner/more.mp3");
    const test::DenyAccess denied(dir.path() / "locked");
    std::vector<SkippedFolder> skipped;
    EXPECT_EQ(sorted(relative(collectFiles(dir.path(), "*.mp3", true, &skipped), dir.path())),
              (Names{"SONG.MP3", "a.mp3", "d1/d2/d3/deep.mp3", "live.mp3/inner.mp3"}));
    // Once, with what beneath it went unseen left unnamed; links and hidden folders are no
    // skipped folders.
    ASSERT_EQ(skipped.size(), 1U);
    EXPECT_EQ(skipped[0].path, (dir.path() / "locked").native());
    EXPECT_EQ(skipped[0].reason, "Permission denied");
    EXPECT_FALSE(skipped[0].inPart);

    skipped.clear();
    collectFiles(dir.path(), "*.mp3", false, &skipped);
    EXPECT_TRUE(skipped.empty()) << "not entered without sub-folders";
}

// A tree far deeper than the descriptors the process may open, with folders left to visit at
// every level: the walk closes the descriptors of the folders above and opens them again by
// name when it comes back to them. In a child process, whose limit is set low.
TEST(CollectFilesDepth, ADeepTreeIsWalkedWholeWhateverTheDescriptorLimit) {
    TempDir dir;
    constexpr int kLevels = 150;
    std::string level;
    std::size_t expected = 0;
    // Names differ from level to level, so the folder order (the file system's) does too:
    // at many levels the way down is walked before its side folders.
    for (int i = 0; i < kLevels; ++i) {
        const std::string n = std::to_string(i);
        for (const std::string& side : {"b" + n + "/", "c" + n + "/", std::string()}) {
            dir.write(level + side + "f" + n + ".mp3");
            ++expected;
        }
        level += "a" + n + "/";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Fewer than the walk would like to hold: it gives up ancestors as it goes.
        const struct rlimit limit { 24, 24 };
        std::vector<SkippedFolder> skipped;
        const bool whole = ::setrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                           collectFiles(dir.path(), "*.mp3", true, &skipped).size() == expected &&
                           skipped.empty();
        ::_exit(whole ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "files missing or folders skipped under the limit";
    EXPECT_EQ(collectFiles(dir.path(), "*.mp3", true).size(), expected);
}

TEST(CollectFilesNames, NamesAreKeptAsTheirBytes) {
    TempDir dir;
    const std::string legacy = "\xE1\xE3\xDC\xF0\xE7.mp3"; // αγάπη in Windows-1253
    dir.write(legacy);
    const auto paths = collectFiles(dir.path(), "*.mp3", false);
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_EQ(paths[0].native(), dir.path().native() + "/" + legacy);
}

} // namespace
} // namespace l2h
