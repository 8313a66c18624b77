// The plan's prediction of each pair, and renames that must stay inside the folders the
// listing saw when the tree changes between listing, plan and run.
#include "core/alphabet/codepage.h"
#include "core/files/folder_table.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Names = std::set<std::string>;

Names entriesOf(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().native());
    }
    return names;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names go in as raw bytes and come out as text, each ended by CR LF, the last one included;
// without that final break the plan would stop on a line count mismatch.
std::u16string joinLines(const std::vector<std::string>& lines) {
    std::u16string text;
    for (const auto& line : lines) {
        text += fileNameToText(line) + u"\r\n";
    }
    return text;
}

// The failing pairs of a plan, as predictFailures gives them.
std::vector<PredictedFailure> failuresOf(const RenamePlan& plan) {
    // The index of a pair is also its line number, since a plan holds its pairs in list order. The
    // result is therefore sorted by line and can be compared directly with what predictFailures
    // returns.
    std::vector<PredictedFailure> failures;
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        if (plan.pairs[i].willFail()) {
            failures.push_back({i, plan.pairs[i].outcome, plan.pairs[i].reason});
        }
    }
    return failures;
}

// Flattens the failures to one line of text each, so a single string comparison covers line,
// outcome and reason, and a mismatch prints readably. The outcome is written as its number.
std::string describe(const std::vector<PredictedFailure>& failures) {
    std::string text;
    for (const auto& f : failures) {
        text += std::to_string(f.line) + " " + std::to_string(static_cast<int>(f.outcome)) + " " +
                f.reason + "\n";
    }
    return text;
}

struct Expect {
    PairOutcome outcome;
    // The check is a substring search, and an empty string is found in any reason, so "" accepts
    // whatever the pair says.
    const char* reasonHolds; // a part of the reason; "" for none
};

// A folder's starting state and what the plan must say about it. The new names and the
// expectations are both matched to the listed files by index, so files has to be given in list
// order.
struct PlanCase {
    const char* what;
    std::vector<std::string> files;    // listed by "*.mp3"
    std::vector<std::string> others;   // not listed: hidden, other extensions, folders ("x/")
    std::vector<std::string> newNames; // one per listed file, in list order
    std::vector<Expect> expected;
};

class Predictions : public testing::TestWithParam<PlanCase> {};

// Checks each prediction twice: first against the expected outcome, then against what the run
// really does with the same plan on the same folder. A prediction that merely sounds right but
// differs from the run fails the second half.
TEST_P(Predictions, EachPairAsTheRunThenGoes) {
    const PlanCase& c = GetParam();
    TempDir dir;
    for (const auto& file : c.files) {
        dir.write(file, file);
    }
    for (const auto& other : c.others) {
        // A trailing slash marks an entry to be created as a folder, which lets a case put a
        // folder in the way of a new name.
        if (other.back() == '/') {
            fs::create_directory(dir.path() / other);
        } else {
            dir.write(other, other);
        }
    }
    const Listing listing = listFiles(dir.path(), "*.mp3", false);
    // Guards the indexing below and also proves that the entries in others were left out of the
    // listing.
    ASSERT_EQ(listing.paths.size(), c.expected.size());
    const RenamePlan plan = planRenames(listing, joinLines(c.newNames));
    ASSERT_EQ(plan.stop, RenameStop::None);
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        EXPECT_EQ(plan.pairs[i].outcome, c.expected[i].outcome) << c.what << ", pair " << i;
        EXPECT_NE(plan.pairs[i].reason.find(c.expected[i].reasonHolds), std::string::npos)
            << c.what << ", pair " << i << ": " << plan.pairs[i].reason;
    }
    const RenameReport report = executeRenames(plan);
    // Zero stands for a pair that went through. Only failures overwrite it, so a pair that was
    // predicted to succeed but fails is caught as well as the reverse.
    std::vector<int> codes(plan.pairs.size(), 0);
    for (const auto& failure : report.failures) {
        // The failure carries the index of its pair, which ties it to the right prediction even
        // when several pairs fail.
        codes[failure.pair] = failure.code;
    }
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        EXPECT_EQ(codes[i], predictedError(plan.pairs[i])) << c.what << ", pair " << i;
    }
}

// 252 letters plus the four bytes of ".mp3" make a name of 256 bytes, one more than the limit.
// Dropping the first letter with substr(1) gives 255, the longest name that is accepted.
const std::string k256(256 - 4, 'n');

// A new name always gets the old tail, so "c.mp3.txt" becomes c.mp3.txt.mp3 and does not meet the
// file c.mp3.txt. With three files to x, both losers name a.mp3, the one that won, and not each
// other. The two chains differ only in order: a to b is blocked by b.mp3 still being there, while
// a to c first frees the name that b then takes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Predictions,
    testing::Values(PlanCase{"onto a hidden file the listing leaves out",
                             {"a.mp3"},
                             {".b.mp3"},
                             {".b"},
                             {{PairOutcome::TargetExists, ".b.mp3 exists already"}}},
                    PlanCase{"onto a folder, and onto a file of another extension",
                             {"a.mp3", "b.mp3"},
                             {"dir.mp3/", "c.mp3.txt"},
                             {"dir", "c.mp3.txt"},
                             {{PairOutcome::TargetExists, "dir.mp3 exists already"},
                              {PairOutcome::Rename, ""}}},
                    PlanCase{"two to one name: the earlier wins, the later names it",
                             {"a.mp3", "b.mp3", "c.mp3"},
                             {},
                             {"x", "x", "x"},
                             {{PairOutcome::Rename, ""},
                              {PairOutcome::SameTargetAsEarlier, "a.mp3"},
                              {PairOutcome::SameTargetAsEarlier, "a.mp3"}}},
                    PlanCase{"a chain: the later file still holds the name",
                             {"a.mp3", "b.mp3"},
                             {},
                             {"b", "c"},
                             {{PairOutcome::TargetOfLaterFile, "b.mp3, later in the list"},
                              {PairOutcome::Rename, ""}}},
                    PlanCase{"the other way round the chain goes through",
                             {"a.mp3", "b.mp3"},
                             {},
                             {"c", "a"},
                             {{PairOutcome::Rename, ""}, {PairOutcome::Rename, ""}}},
                    PlanCase{"onto an earlier file that keeps its name",
                             {"a.mp3", "b.mp3"},
                             {},
                             {"a", "a"},
                             {{PairOutcome::Unchanged, ""},
                              {PairOutcome::TargetExists, "a.mp3 exists"}}},
                    PlanCase{"a name of 256 bytes, and one of 255",
                             {"a.mp3", "b.mp3"},
                             {},
                             {k256, k256.substr(1)},
                             {{PairOutcome::NameTooLong, "too long"}, {PairOutcome::Rename, ""}}},
                    PlanCase{"refused names are never tried",
                             {"a.mp3", "b.mp3"},
                             {},
                             {"..", "x/y"},
                             {{PairOutcome::Refused, "Invalid file name"},
                              {PairOutcome::Refused, "Invalid file name"}}}));

// A folder of the tree swapped for a link to a folder outside it, after the plan and before
// the run, or before the plan: no file outside is renamed, and the pairs are reported.
TEST(FolderSwap, ALinkInPlaceOfAListedFolderIsReportedNotFollowed) {
    // Both moments of the swap must end in the same state on disk and the same report; the plan's
    // outcome is the one thing that differs. The folders are created inside the loop, so the
    // second round starts fresh.
    for (const bool beforePlan : {false, true}) {
        SCOPED_TRACE(beforePlan ? "swapped before the plan" : "swapped between plan and run");
        TempDir root;
        TempDir outside;
        const fs::path tree = root.path() / "music";
        root.write("music/top.mp3", "top");
        root.write("music/sub/song.mp3", "inside");
        outside.write("song.mp3", "outside");

        const Listing listing = listFiles(tree, "*.mp3", true);
        ASSERT_EQ(listing.paths.size(), 2U);
        // The real folder is moved aside and not deleted, so that the test can check afterwards
        // that the listed song was not renamed at its new place either. The link then leads to a
        // folder with a file of the same name, which a rename by path alone would hit.
        const auto swap = [&] {
            fs::rename(tree / "sub", root.path() / "sub.moved");
            fs::create_directory_symlink(outside.path(), tree / "sub");
        };
        if (beforePlan) {
            swap();
        }
        // The file in sub/ is listed before the one beside it, so song2 belongs to song.mp3 and
        // top2 to top.mp3.
        const RenamePlan plan = planRenames(listing, u"song2\r\ntop2\r\n");
        ASSERT_EQ(plan.pairs.size(), 2U);
        ASSERT_EQ(plan.pairs[0].from, tree / "sub/song.mp3");
        // A plan made before the swap cannot know of it and says Rename; the run then has to
        // notice the change by itself.
        EXPECT_EQ(plan.pairs[0].outcome,
                  beforePlan ? PairOutcome::FolderChanged : PairOutcome::Rename);
        if (!beforePlan) {
            swap();
        }
        const RenameReport report = executeRenames(plan);

        EXPECT_EQ(entriesOf(outside.path()), Names{"song.mp3"});
        EXPECT_EQ(contentOf(outside.path() / "song.mp3"), "outside");
        EXPECT_EQ(entriesOf(root.path() / "sub.moved"), Names{"song.mp3"});
        // The swap costs only the pair inside sub/. top.mp3 lies in a folder that is still the
        // listed one, so it is renamed as usual, and "sub" is now the link.
        EXPECT_EQ(entriesOf(tree), (Names{"sub", "top2.mp3"}));
        EXPECT_EQ(report.renamed, 1);
        ASSERT_EQ(report.failures.size(), 1U);
        EXPECT_EQ(report.failures[0].from, tree / "sub/song.mp3");
        // ESTALE marks a folder that is no longer the one that was listed, as distinct from a
        // missing file or a taken name.
        EXPECT_EQ(report.failures[0].code, ESTALE);
        EXPECT_NE(reportMessage(report).find(u"moved or replaced"), std::u16string::npos);
    }
}

TEST(FolderSwap, AFileReplacedByAFolderOrALinkIsReported) {
    TempDir dir;
    dir.write("a.mp3", "a");
    dir.write("b.mp3", "b");
    dir.write("c.mp3", "c");
    const Listing listing = listFiles(dir.path(), "*.mp3", false);
    fs::remove(dir.path() / "a.mp3");
    fs::create_directory(dir.path() / "a.mp3");
    fs::remove(dir.path() / "b.mp3");
    // The link points to a regular file in the same folder, so a check that followed links would
    // take b.mp3 for a file. The outcome has to come from the entry itself.
    fs::create_symlink(dir.path() / "c.mp3", dir.path() / "b.mp3");

    const RenamePlan plan = planRenames(listing, u"x\r\ny\r\nz\r\n");
    EXPECT_EQ(plan.pairs[0].outcome, PairOutcome::NotAFile);
    EXPECT_EQ(plan.pairs[1].outcome, PairOutcome::NotAFile);
    EXPECT_EQ(plan.pairs[2].outcome, PairOutcome::Rename);
    const RenameReport report = executeRenames(plan);
    EXPECT_EQ(report.renamed, 1);
    ASSERT_EQ(report.failures.size(), 2U);
    // Only c.mp3 moved. The folder and the link keep their names, even though the link now points
    // to a name that is gone.
    EXPECT_EQ(entriesOf(dir.path()), (Names{"a.mp3", "b.mp3", "z.mp3"}));
}

// More folders than the open-file limit leaves for held folders: those past it are opened
// again beneath the chosen folder, and every rename still goes through.
TEST(FolderBudget, FoldersPastTheOpenFileLimitAreOpenedAgainBeneathTheRoot) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, so the saved value can be restored
    // later without special rights. 64 descriptors are fewer than the 100 folders created below.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    TempDir dir;
    constexpr int kFolders = 100;
    std::u16string converted;
    for (int i = 0; i < kFolders; ++i) {
        // Counting from 1000 gives each folder a name of the same length, f1000 to f1099. Each
        // folder holds an a.mp3, so every line of the text can be the same "b" without two targets
        // colliding.
        dir.write(std::string("f").append(std::to_string(1000 + i)).append("/a.mp3"),
                  std::to_string(i));
    }
    const Listing listing = listFiles(dir.path(), "*.mp3", true);
    for (std::size_t i = 0; i < listing.paths.size(); ++i) {
        converted += u"b\r\n";
    }
    const RenamePlan plan = planRenames(listing, converted);
    const RenameReport report = executeRenames(plan);
    // The limit is put back before the results are checked, so that neither the checks nor later
    // tests run short of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(listing.paths.size(), static_cast<std::size_t>(kFolders));
    EXPECT_EQ(report.renamed, kFolders);
    EXPECT_TRUE(report.failures.empty()) << toUtf8(reportMessage(report));
    for (int i = 0; i < kFolders; ++i) {
        EXPECT_EQ(entriesOf(dir.path() / std::string("f").append(std::to_string(1000 + i))),
                  Names{"b.mp3"});
    }
}

// The walk shares the root's sub-folders among threads, each filling its own part of the
// folder table: merged, every file must still point at its own folder, held or opened again,
// with the root's files, nested folders and empty ones alongside, and under a low limit.
TEST(FolderBudget, EveryFileOfAThreadedWalkKeepsItsOwnFolder) {
    // 0 means that the process keeps its present limit; 64 runs the same tree with too few
    // descriptors to hold every folder open.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{64}}) {
        SCOPED_TRACE(limit);
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        TempDir dir;
        std::vector<std::string> files{"top.mp3", "zz top.mp3"};
        // Each of the 13 sub-folders gets four files at different depths and one empty folder.
        // With the two files at the top that makes 54 files in 66 folders, the root included,
        // which is more than the lower limit allows to be open at once.
        for (int i = 0; i < 13; ++i) {
            const std::string sub = "s" + std::to_string(i) + "/";
            fs::create_directories(dir.path() / sub / "empty");
            for (const char* inner : {"", "a/", "a/b/", "c/"}) {
                files.push_back(sub + inner + "f" + std::to_string(i) + ".mp3");
            }
        }
        for (const auto& file : files) {
            dir.write(file, file);
        }
        if (limit != 0) {
            // Lowered only after the tree is written, so the limit bears on the listing, the plan
            // and the run.
            struct rlimit low = saved;
            low.rlim_cur = limit;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        }
        const Listing listing = listFiles(dir.path(), "*.mp3", true);
        ASSERT_EQ(listing.paths.size(), files.size());
        ASSERT_EQ(listing.folderOf.size(), files.size());
        std::u16string converted;
        for (std::size_t i = 0; i < listing.paths.size(); ++i) {
            const std::string& path = listing.paths[i].native();
            const std::uint32_t folder = listing.folderOf[i];
            // The table stores a folder with its trailing slash: for a path ending in s0/a/f0.mp3
            // the entry must end in s0/a/. A wrong offset when the threads' parts are merged would
            // show here as the folder of another file.
            EXPECT_EQ(listing.folders->path(folder), path.substr(0, path.rfind('/') + 1));
            EXPECT_EQ(listing.folders->verify(folder), 0) << path;
            const std::string name = path.substr(path.rfind('/') + 1);
            // The four characters of ".mp3" come off because the plan adds the tail again:
            // "f0.mp3" gives the line "R f0" and the file "R f0.mp3".
            converted += fileNameToText("R " + name.substr(0, name.size() - 4)) + u"\r\n";
        }
        const RenameReport report = executeRenames(planRenames(listing, converted));
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(report.renamed, static_cast<int>(files.size()));
        EXPECT_TRUE(report.failures.empty()) << toUtf8(reportMessage(report));
        for (const auto& file : files) {
            const fs::path path = dir.path() / file;
            const fs::path renamed = path.parent_path() / ("R " + path.filename().native());
            // The content is the file's path relative to the root. The same file name occurs in
            // four folders of a sub-tree, so names alone could not show that a file had been
            // renamed in the wrong one.
            EXPECT_EQ(contentOf(renamed), file);
        }
    }
}

// Both ways of opening a folder again stay beneath the base and follow no link.
TEST(OpenFolderBeneath, NoLinkAndNoWayOut) {
    TempDir dir;
    dir.write("a/b/x.mp3");
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
    // This link sits one level down and points inside the tree, so refusing it cannot rest on the
    // target lying outside the base.
    fs::create_directory_symlink(dir.path() / "a/b", dir.path() / "a/inner");
    // The descriptor is the base that each relative path below is resolved against; UniqueFd
    // closes it when the test ends.
    const UniqueFd base(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(base.valid());
    // The empty path opens the base itself. A link is refused both as the last part, as in
    // "a/inner", and on the way, as in "link/b". "a/../.." would end one level above the base, and
    // "a/b/x.mp3" exists but is not a folder.
    const struct {
        const char* relative;
        bool opens;
    } cases[] = {{"", true},           {"a", true},       {"a/b", true}, {"link", false},
                 {"a/inner", false},   {"link/b", false}, {"..", false}, {"a/../..", false},
                 {"a/b/x.mp3", false}, {"missing", false}};
    // The two functions are interchangeable to their callers, so they have to give the same answer
    // for each path in the table.
    for (const auto open : {detail::openFolderBeneath, detail::openFolderByComponents}) {
        for (const auto& c : cases) {
            const UniqueFd fd(open(base.get(), c.relative));
            EXPECT_EQ(fd.valid(), c.opens) << c.relative;
        }
    }
}

// The whole plan and run on a case-insensitive mount: a FAT image through fusefat, or the
// folder L2H_CASEFOLD_DIR names (vfat, or ext4 with casefold).
TEST(CaseInsensitiveFolder, CaseOnlyChangesRenameAndCollisionsAreForeseen) {
    const test::CaseFoldFolder casefold;
    if (!casefold.ready()) {
        return casefold.failOrSkip();
    }
    const fs::path dir = casefold.path() / "l2h-plan";
    // The mount may be a folder that outlives the test, so remains of an interrupted run are
    // cleared first; create_directory would otherwise accept the old folder with its files.
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const char* name : {"KALIMERA.mp3", "b.mp3", "nikos.mp3", "other.mp3"}) {
        std::ofstream(dir / name) << name;
    }
    const Listing listing = listFiles(dir, "*.mp3", false);
    ASSERT_EQ(listing.paths.size(), 4U);
    // KALIMERA -> kalimera (case only), b -> B (case only), nikos -> OTHER (another file in
    // another case), other stays.
    const std::u16string text = u"kalimera\r\nB\r\nOTHER\r\nother\r\n";
    const RenamePlan plan = planRenames(listing, text);
    ASSERT_EQ(plan.pairs.size(), 4U);
    // The prediction must agree with the plan in line, outcome and reason on this kind of file
    // system too, where two spellings can mean one entry.
    EXPECT_EQ(describe(predictFailures(listing, text)), describe(failuresOf(plan)));
    EXPECT_EQ(plan.pairs[0].outcome, PairOutcome::Rename);
    EXPECT_EQ(plan.pairs[1].outcome, PairOutcome::Rename);
    // OTHER.mp3 and other.mp3 are the same name here. The file that holds it comes later in the
    // list, and the outcome names it as such even though it is not going to move.
    EXPECT_EQ(plan.pairs[2].outcome, PairOutcome::TargetOfLaterFile);
    EXPECT_EQ(plan.pairs[3].outcome, PairOutcome::Unchanged);
    const RenameReport report = executeRenames(plan);
    // The three are the two changes of case and other.mp3, which keeps its name and counts as
    // done.
    EXPECT_EQ(report.renamed, 3);
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].pair, 2U);
    EXPECT_EQ(entriesOf(dir), (Names{"B.mp3", "kalimera.mp3", "nikos.mp3", "other.mp3"}));
    // The old spelling as content shows that this is the same file under its new spelling, not a
    // new one.
    EXPECT_EQ(contentOf(dir / "kalimera.mp3"), "KALIMERA.mp3");
    EXPECT_EQ(contentOf(dir / "other.mp3"), "other.mp3");
    fs::remove_all(dir);
}

} // namespace
} // namespace l2h

namespace l2h {
namespace {

TEST(PlanCache, ReplansFromTheFolderAsFirstReadUntilCleared) {
    TempDir dir;
    dir.write("a.mp3");
    dir.write("b.mp3");
    const Listing listing = listFiles(dir.path(), "*.mp3", false);
    PlanCache cache;
    const std::u16string names = u"x\r\ny\r\n";
    // The first call fills the cache with the folder's entries as they are now, before x.mp3
    // exists.
    EXPECT_FALSE(planRenames(listing, names, &cache).pairs[0].willFail());

    // A file that appears later is not seen through the cache, but a run's plan sees it.
    dir.write("x.mp3");
    // The answer is out of date on purpose: the cache still holds the folder as first read. A plan
    // meant to be run is therefore made without the cache, as in the next check, which does see
    // the new file.
    EXPECT_FALSE(planRenames(listing, names, &cache).pairs[0].willFail());
    EXPECT_EQ(planRenames(listing, names).pairs[0].outcome, PairOutcome::TargetExists);
    // Only the folder's entries are kept: the plan itself is made anew from the names.
    EXPECT_EQ(planRenames(listing, u"b\r\ny\r\n", &cache).pairs[0].outcome,
              PairOutcome::TargetOfLaterFile);

    // Clearing makes the next call read the folder again, so the file added in between is found at
    // last.
    cache.clear();
    EXPECT_EQ(planRenames(listing, names, &cache).pairs[0].outcome, PairOutcome::TargetExists);
}

} // namespace
} // namespace l2h

namespace l2h {
namespace {

TEST(LineBreakStandIns, NamesWithLineBreaksStayOnOneLineAndComeBackAtRename) {
    TempDir dir;
    dir.write("a1.mp3");
    dir.write("both\xE2\x90\x8D\r.mp3"); // a real stand-in beside a CR
    dir.write("evil\r\nx.mp3");
    dir.write("odd\xE2\x90\x8D.mp3"); // a real stand-in, no line break
    const std::string both = "both\xE2\x90\x8D\r.mp3";

    // l2h shows the names as they are.
    EXPECT_EQ(listFiles(dir.path(), "*.mp3", false).names,
              u"a1\r\nboth\u240D\r\r\nevil\r\nx\r\nodd\u240D\r\n");
    const Listing listing = listFiles(dir.path(), "*.mp3", false, LineBreaks::StandIns);
    EXPECT_EQ(listing.names, u"a1\r\nboth\u240D\u240D\r\nevil\u240D\u240Ax\r\nodd\u240D\r\n");
    EXPECT_EQ(listing.pathList.find(u'\n'), listing.pathList.find(u"\r\n") + 1);

    struct Case {
        const char* what;
        std::u16string text;
        // The target is checked for the refused pair as well: there the characters stay as they
        // were typed, since the plan cannot tell which of them was a CR.
        std::vector<std::string> expected; // the new names of the plan, in list order
        PairOutcome bothOutcome;
    };
    const Case cases[] = {
        {"each name edited",
         u"b1\r\nboth\u240D\u240D2\r\ngood\u240D\u240Ay\r\nodd\u240D2\r\n",
         {"b1.mp3",
          "both\xE2\x90\x8D\xE2\x90\x8D"
          "2.mp3",
          "good\r\ny.mp3",
          "odd\xE2\x90\x8D"
          "2.mp3"},
         PairOutcome::Refused},
        {"the ambiguous name left as listed",
         u"b1\r\nboth\u240D\u240D\r\nevil\u240D\u240Ax\r\nodd\u240D\r\n",
         {"b1.mp3", both, "evil\r\nx.mp3", "odd\xE2\x90\x8D.mp3"},
         PairOutcome::Unchanged},
    };
    for (const Case& c : cases) {
        const RenamePlan plan = planRenames(listing, c.text);
        ASSERT_EQ(plan.stop, RenameStop::None) << c.what;
        ASSERT_EQ(plan.pairs.size(), 4U) << c.what;
        EXPECT_EQ(plan.pairs[1].outcome, c.bothOutcome) << c.what;
        if (c.bothOutcome == PairOutcome::Refused) {
            EXPECT_NE(plan.pairs[1].reason.find("stand-ins"), std::string::npos) << c.what;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(plan.pairs[i].to.filename().native(), c.expected[i]) << c.what << i;
        }
    }

    // The run renames them so, the refused one aside.
    const RenameReport report = executeRenames(planRenames(listing, cases[0].text));
    EXPECT_EQ(report.renamed, 3);
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].pair, 1U);
    // The refused file keeps its original bytes, the CR included, while "good" has a real CR LF in
    // its name again.
    EXPECT_EQ(entriesOf(dir.path()), (Names{"b1.mp3", both, "good\r\ny.mp3",
                                            "odd\xE2\x90\x8D"
                                            "2.mp3"}));
}

} // namespace
} // namespace l2h

namespace l2h {
namespace {

// predictFailures marks the lines the plan predicts will fail, for the plan's reasons, with
// every kind of failure the plan knows in one folder tree changed after its listing.
TEST(PredictFailures, MarksWhatThePlanPredictsForEveryKindOfFailure) {
    // Builds one tree, lists it, changes it behind the listing's back, and then compares plan and
    // prediction for several texts. Nothing is ever run here, so the tree stays the same and the
    // cases do not affect each other.
    TempDir root;
    TempDir outside;
    const fs::path tree = root.path() / "music";
    // The last two entries are in the tree but not in the listing: .h.mp3 is hidden, and shelf.mp3
    // is a folder whose only file has another extension. They serve as targets that only a look at
    // the folder can reveal, and they are why 21 files give 19 paths.
    for (const char* name : {"a.mp3",         "b.mp3",      "c.mp3",
                             "d.mp3",         "e.mp3",      "f.mp3",
                             "g.mp3",         "h.mp3",      "i.mp3",
                             "j.mp3",         "k.mp3",      "gone.mp3",
                             "dir.mp3",       "link.mp3",   "both\xE2\x90\x8D\r.mp3",
                             "evil\r\nx.mp3", "sub/s1.mp3", "sub/s2.mp3",
                             "t.mp3",         ".h.mp3",     "shelf.mp3/keep.txt"}) {
        root.write(std::string("music/") + name, name);
    }
    outside.write("s1.mp3");
    const Listing listing = listFiles(tree, "*.mp3", true, LineBreaks::StandIns);
    // t.mp3 is listed after sub/'s files but predicted before them, with its folder.
    ASSERT_EQ(listing.paths.size(), 19U);
    // Changed since the listing: a file gone, one a folder now, one a link, and a folder
    // swapped for a link to a folder outside.
    fs::remove(tree / "gone.mp3");
    fs::remove(tree / "dir.mp3");
    fs::create_directory(tree / "dir.mp3");
    fs::remove(tree / "link.mp3");
    fs::create_symlink(tree / "a.mp3", tree / "link.mp3");
    fs::rename(tree / "sub", root.path() / "sub.moved");
    fs::create_directory_symlink(outside.path(), tree / "sub");

    // The lines as listed (the names' stand-ins included), then each case's edits by file.
    std::vector<std::u16string> asListed;
    // Cuts the listed text into lines, relying on each one ending in CR LF. Stepping on by 2 skips
    // the break, so the loop ends exactly at the end of the text.
    for (std::size_t start = 0; start < listing.names.size();) {
        const std::size_t end = listing.names.find(u"\r\n", start);
        asListed.push_back(listing.names.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(asListed.size(), listing.paths.size());
    // Starts from the unedited lines and replaces those of the named files, so a case states only
    // its edits and need not know the list order. A name that matches no path changes nothing.
    const auto textWith = [&](const std::vector<std::pair<std::string, std::u16string>>& edits) {
        std::vector<std::u16string> lines = asListed;
        for (const auto& [file, line] : edits) {
            for (std::size_t i = 0; i < listing.paths.size(); ++i) {
                if (listing.paths[i].native() == (tree / file).native()) {
                    lines[i] = line;
                }
            }
        }
        std::u16string text;
        for (const auto& line : lines) {
            text += line + u"\r\n";
        }
        return text;
    };
    // 252 letters and the tail make 256 bytes, one over the limit.
    const std::u16string tooLong(256 - 4, u'n');

    struct Case {
        const char* what;
        std::u16string text;
        // The files can be named in any order, because the test turns them into line numbers and
        // sorts them. Files left out are expected to go through or to stay unchanged.
        std::vector<std::pair<std::string, PairOutcome>> failing; // by file
    };
    // Some outcomes follow from others. a.mp3 cannot move to b because b.mp3 is still there, so it
    // stays, and g to a then fails on an existing target. c.mp3 wins x, so d.mp3 and t.mp3 both
    // lose to it. s2.mp3 lies in the swapped folder but keeps its name, so it is not a failure.
    // The last two texts stop the plan before it has pairs, which leaves nothing to predict.
    const Case cases[] = {
        {"every kind of failure",
         textWith({{"a.mp3", u"b"},
                   {"c.mp3", u"x"},
                   {"d.mp3", u"x"},
                   {"e.mp3", u".h"},
                   {"f.mp3", u"shelf"},
                   {"g.mp3", u"a"},
                   {"h.mp3", tooLong},
                   {"i.mp3", u"x/y"},
                   {"j.mp3", u".."},
                   {"k.mp3", u""},
                   {"gone.mp3", u"gone2"},
                   {"dir.mp3", u"dir2"},
                   {"link.mp3", u"link2"},
                   {"both\xE2\x90\x8D\r.mp3", u"both\u240D\u240D2"},
                   {"evil\r\nx.mp3", u"good\u240D\u240Ay"},
                   {"sub/s1.mp3", u"s3"},
                   {"t.mp3", u"x"}}),
         {{"a.mp3", PairOutcome::TargetOfLaterFile},
          {"d.mp3", PairOutcome::SameTargetAsEarlier},
          {"e.mp3", PairOutcome::TargetExists},
          {"f.mp3", PairOutcome::TargetExists},
          {"g.mp3", PairOutcome::TargetExists},
          {"h.mp3", PairOutcome::NameTooLong},
          {"i.mp3", PairOutcome::Refused},
          {"j.mp3", PairOutcome::Refused},
          {"k.mp3", PairOutcome::Refused},
          {"gone.mp3", PairOutcome::FileGone},
          {"dir.mp3", PairOutcome::NotAFile},
          {"link.mp3", PairOutcome::NotAFile},
          {"both\xE2\x90\x8D\r.mp3", PairOutcome::Refused},
          {"sub/s1.mp3", PairOutcome::FolderChanged},
          {"t.mp3", PairOutcome::SameTargetAsEarlier}}},
        {"renames that all go through, a chain among them",
         textWith({{"a.mp3", u"z"}, {"b.mp3", u"a"}, {"evil\r\nx.mp3", u"good\u240D\u240Ay"}}),
         {}},
        {"nothing to do", u"   ", {}},
        {"a line too many", textWith({}) + u"extra\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PredictedFailure> expected;
        for (const auto& [file, outcome] : c.failing) {
            for (std::size_t i = 0; i < listing.paths.size(); ++i) {
                if (listing.paths[i].native() == (tree / file).native()) {
                    // The reason is left empty because only line and outcome are compared with
                    // this list; the full reasons are compared between prediction and plan further
                    // down.
                    expected.push_back({i, outcome, {}});
                }
            }
        }
        // The plan's failures come in line order, so the expected ones need the same order to be
        // compared index by index.
        std::sort(expected.begin(), expected.end(),
                  [](const auto& x, const auto& y) { return x.line < y.line; });
        const std::vector<PredictedFailure> planned = failuresOf(planRenames(listing, c.text));
        // Has to stop the test, since the loop below indexes both lists by the same k.
        ASSERT_EQ(planned.size(), expected.size()) << describe(planned);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(planned[k].line, expected[k].line) << describe(planned);
            EXPECT_EQ(planned[k].outcome, expected[k].outcome) << describe(planned);
        }
        PlanCache cache;
        // Three rounds: without a cache, with an empty one that gets filled, and with the filled
        // one. The cast is needed because a bare nullptr has a type of its own, and the list must
        // have a single element type.
        for (PlanCache* through : {static_cast<PlanCache*>(nullptr), &cache, &cache}) {
            const std::vector<PredictedFailure> predicted =
                predictFailures(listing, c.text, through);
            EXPECT_EQ(describe(predicted), describe(planned)) << (through ? "cached" : "");
            // The plan made through the cache must match too, so a cache filled by one function
            // has to be good for the other.
            EXPECT_EQ(describe(failuresOf(planRenames(listing, c.text, through))),
                      describe(planned));
        }
    }
}

// A listing made from paths alone has its folders opened by the prediction, as by the plan.
TEST(PredictFailures, AListingOfPathsAlone) {
    TempDir dir;
    dir.write("a.mp3");
    dir.write("b.mp3");
    Listing listing = buildListing({dir.path() / "a.mp3", dir.path() / "b.mp3"});
    // Without the table and the indexes into it, only the paths and their text remain, so the
    // folders have to be found from the paths.
    listing.folders.reset();
    listing.folderOf.clear();
    const std::u16string text = u"b\r\nc\r\n";
    const auto predicted = predictFailures(listing, text);
    // a to b fails because b.mp3 is still there when its turn comes, while b to c goes through,
    // which leaves a single failure.
    ASSERT_EQ(predicted.size(), 1U);
    EXPECT_EQ(predicted[0].outcome, PairOutcome::TargetOfLaterFile);
    EXPECT_EQ(describe(predicted), describe(failuresOf(planRenames(listing, text))));
}

} // namespace
} // namespace l2h
