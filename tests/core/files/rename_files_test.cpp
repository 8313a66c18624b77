#include "core/files/rename_files.h"

#include "core/alphabet/codepage.h"
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Names = std::set<std::string>;

// A file that cannot be opened gives an empty string instead of an exception, so a missing file
// shows up as a content mismatch in the calling test.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A set makes the comparison independent of the order in which the directory returns its entries.
// The names stay raw bytes, so a legacy name and its UTF-8 form count as different.
Names entriesOf(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().native());
    }
    return names;
}

// A folder whose files each hold their own name, listed as a folder load lists them.
class Rename : public testing::Test {
protected:
    // Each file's content is its original name, so after a run the content still tells which file
    // ended up under a new name.
    Listing load(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            dir.write(name, name);
        }
        return listFiles(dir.path(), "*.*", false);
    }

    RenameReport renameTo(const Listing& listing, std::u16string_view converted) {
        const auto plan = planRenames(listing, converted);
        // EXPECT and not ASSERT, because ASSERT can only return from a void function and this one
        // hands back a report.
        EXPECT_EQ(plan.stop, RenameStop::None);
        return executeRenames(plan);
    }

    fs::path at(const std::string& name) const { return dir.path() / name; }

    TempDir dir;
};

TEST_F(Rename, EveryFileKeepsItsFolderAndTail) {
    const auto listing = load({"01 agapi.mp3", "02 kardia.mp3", "ab"});
    // The lines carry no tail: "01 αγάπη" gets its ".mp3" back from the old name. "ab" is too
    // short to have a tail, so its line is the whole name; it stays as it is and still counts,
    // which makes three.
    const auto report = renameTo(listing, u"01 αγάπη\r\n02 καρδιά\r\nab\r\n");
    EXPECT_EQ(report.renamed, 3);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(reportMessage(report), u"");
    EXPECT_EQ(entriesOf(dir.path()),
              (Names{toUtf8(u"01 αγάπη.mp3"), toUtf8(u"02 καρδιά.mp3"), "ab"}));
    EXPECT_EQ(contentOf(at(toUtf8(u"01 αγάπη.mp3"))), "01 agapi.mp3");
}

TEST_F(Rename, ALegacyNameBecomesUtf8) {
    // αγάπη.mp3 and x.αβγ in Windows-1253 bytes.
    const auto listing = load({"\xE1\xE3\xDC\xF0\xE7.mp3", "x.\xE1\xE2\xE3"});
    // "x" comes first although it was written second. Its four-byte tail, the dot and three Greek
    // letters, is left out of the text just as ".mp3" is.
    EXPECT_EQ(listing.names, u"x\r\nαγάπη\r\n");
    // The text is passed back unedited, yet both files are renamed, because the new names are
    // written in UTF-8 while the old ones are single-byte. The tail is converted too.
    const auto report = renameTo(listing, listing.names);
    EXPECT_EQ(report.renamed, 2);
    EXPECT_EQ(entriesOf(dir.path()), (Names{toUtf8(u"αγάπη.mp3"), toUtf8(u"x.αβγ")}));
    EXPECT_EQ(contentOf(at(toUtf8(u"αγάπη.mp3"))), "\xE1\xE3\xDC\xF0\xE7.mp3");
}

TEST_F(Rename, AnUnchangedNameCountsWithoutTouchingTheFile) {
    // The file is gone: a real rename would fail, an untouched one cannot.
    const auto listing = load({"same.mp3", "ab"});
    fs::remove(at("same.mp3"));
    fs::remove(at("ab"));
    // The text follows the list order, "ab" before "same". The plan is also made after the files
    // were removed, so neither planning nor running may fail an unchanged name for its missing
    // file.
    const auto report = renameTo(listing, u"ab\r\nsame\r\n");
    EXPECT_EQ(report.renamed, 2);
    EXPECT_TRUE(report.failures.empty());
}

TEST_F(Rename, ACaseOnlyChangeRenamesTheFile) {
    const auto listing = load({"01 agapi.mp3"});
    const auto report = renameTo(listing, u"01 AGAPI\r\n");
    EXPECT_EQ(report.renamed, 1);
    EXPECT_EQ(entriesOf(dir.path()), (Names{"01 AGAPI.mp3"}));
}

// One folder and one text of new names. The files are given in list order, so the lines in
// converted pair up with them by index; after is the complete content of the folder once the run
// has ended.
struct CollisionCase {
    const char* what;
    std::vector<std::string> files;
    std::u16string_view converted;
    int renamed;
    std::vector<std::string> failed; // old names, in list order
    Names after;
};

class Collisions : public Rename, public testing::WithParamInterface<CollisionCase> {};

TEST_P(Collisions, NeverReplaceAnotherFile) {
    const auto& c = GetParam();
    const auto listing = load(c.files);
    const auto report = renameTo(listing, c.converted);
    EXPECT_EQ(report.renamed, c.renamed) << c.what;
    std::vector<std::string> failed;
    for (const auto& failure : report.failures) {
        failed.push_back(failure.from.filename().native());
        EXPECT_EQ(failure.code, EEXIST) << c.what;
    }
    EXPECT_EQ(failed, c.failed) << c.what;
    EXPECT_EQ(entriesOf(dir.path()), c.after) << c.what;
    // Every file still holds what it held, so nothing was overwritten.
    std::size_t intact = 0;
    for (const auto& name : c.after) {
        const auto content = contentOf(at(name));
        // Adds up how many original names turn up as content among the files left. In the first
        // case b.mp3 holds "b.mp3" and c.mp3 holds "a.mp3", so the sum is 2 for two files; an
        // overwritten file would leave it at 1.
        intact += std::count(c.files.begin(), c.files.end(), content);
    }
    EXPECT_EQ(intact, c.files.size()) << c.what;
}

// Pairs run in list order against the folder as it is at that moment, with no detour through
// temporary names. In the chain, a to b meets b.mp3 still in place and fails, then b to c
// succeeds, leaving a.mp3 and c.mp3. In the swap each file blocks the other, so nothing moves. In
// the second case the single success is keep.mp3, whose name does not change.
INSTANTIATE_TEST_SUITE_P(
    Cases, Collisions,
    testing::Values(CollisionCase{"two files to one name: the first in list order wins",
                                  {"a.mp3", "b.mp3"},
                                  u"c\r\nc\r\n",
                                  1,
                                  {"b.mp3"},
                                  {"b.mp3", "c.mp3"}},
                    CollisionCase{"onto a file that is there and stays",
                                  {"a.mp3", "keep.mp3"},
                                  u"keep\r\nkeep\r\n",
                                  1,
                                  {"a.mp3"},
                                  {"a.mp3", "keep.mp3"}},
                    CollisionCase{"a chain a to b while b to c: b has not moved yet",
                                  {"a.mp3", "b.mp3"},
                                  u"b\r\nc\r\n",
                                  1,
                                  {"a.mp3"},
                                  {"a.mp3", "c.mp3"}},
                    CollisionCase{"a swap fails both ways",
                                  {"a.mp3", "b.mp3"},
                                  u"b\r\na\r\n",
                                  0,
                                  {"a.mp3", "b.mp3"},
                                  {"a.mp3", "b.mp3"}}));

TEST_F(Rename, RefusedNamesTouchNothingAndAreReported) {
    const auto listing = load({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
    // The lines are, in order, a path out of the folder, a path into a sub-folder, the parent
    // folder, an empty name and a name with a NUL inside. Each is refused on its own and gets its
    // own failure.
    const auto report = renameTo(listing, std::u16string(u"../escape\r\nsub/x\r\n..\r\n\r\n"
                                                         u"n\0l\r\n",
                                                         30));
    EXPECT_EQ(report.renamed, 0);
    ASSERT_EQ(report.failures.size(), 5U);
    for (const auto& failure : report.failures) {
        EXPECT_EQ(failure.description, "Invalid file name");
    }
    EXPECT_EQ(entriesOf(dir.path()), (Names{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
}

TEST_F(Rename, ATooLongNameFailsWithTheSystemsReason) {
    const auto listing = load({"a.mp3"});
    // 300 ASCII characters are 300 bytes, and the tail makes it 304, past the 255 bytes that
    // common Linux file systems allow for one name.
    const std::u16string longName(300, u'x');
    const auto report = renameTo(listing, longName + u"\r\n");
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].code, ENAMETOOLONG);
    EXPECT_EQ(report.failures[0].description, std::strerror(ENAMETOOLONG));
    EXPECT_EQ(entriesOf(dir.path()), (Names{"a.mp3"}));
}

TEST_F(Rename, TheReportListsEachFailureAfterTheCount) {
    const auto listing = load({"a.mp3", "b.mp3", "c.mp3", "taken.mp3"});
    // Lines three and four both say "taken". c.mp3 fails because taken.mp3 is there, while
    // taken.mp3 itself is unchanged and counts, so the total is x, y and taken: 3.
    const auto report = renameTo(listing, u"x\r\ny\r\ntaken\r\ntaken\r\n");
    EXPECT_EQ(reportMessage(report),
              u"3 Files Renamed\r\n\r\nThe following error(s) occur :\r\n\r\n" +
                  pathToText(at("c.mp3")) + u" -- File exists\r\n");
}

TEST(ReportMessage, OneLinePerFailureInOrder) {
    RenameReport report;
    report.renamed = 0;
    // The message prints the description as stored and does not derive it from the code: EINVAL
    // appears here with a text of its own. The second path holds a Windows-1253 byte, which the
    // report must show as α.
    report.failures = {{"/m/a.mp3", EEXIST, "File exists"},
                       {"/m/\xE1.mp3", EINVAL, "Invalid file name"}};
    EXPECT_EQ(reportMessage(report),
              u"0 Files Renamed\r\n\r\nThe following error(s) occur :\r\n\r\n"
              u"/m/a.mp3 -- File exists\r\n/m/α.mp3 -- Invalid file name\r\n");
}

TEST(ReportMessage, AStoppedRunSaysWhereAndWhy) {
    RenameReport cancelled;
    cancelled.renamed = 40;
    cancelled.stopped = true;
    // 41 pairs handled are the 40 renamed and the one that failed, so this number differs from the
    // count in the first line.
    cancelled.pairsDone = 41;
    cancelled.failures = {{"/m/a.mp3", EEXIST, "File exists"}};
    EXPECT_EQ(stoppedReportMessage(cancelled, 100),
              u"40 Files Renamed\r\n\r\nThe following error(s) occur :\r\n\r\n"
              u"/m/a.mp3 -- File exists\r\n\r\n"
              u"The renaming was cancelled after 41 of 100 files.\r\n");
    // Without failures the error heading must vanish as well, leaving only the count and the
    // sentence about the stop.
    cancelled.failures.clear();
    EXPECT_EQ(stoppedReportMessage(cancelled, 100),
              u"40 Files Renamed\r\n\r\nThe renaming was cancelled after 41 of 100 files.\r\n");

    RenameReport journalLost;
    journalLost.renamed = 2;
    journalLost.stopped = true;
    journalLost.pairsDone = 2;
    journalLost.stopReason = "The undo journal could not be written, so the renaming stopped: "
                             "/j/r.l2hj: No space left on device";
    // A stop reason takes the place of the cancellation sentence, so the total of 5 appears
    // nowhere in this text.
    EXPECT_EQ(stoppedReportMessage(journalLost, 5),
              u"2 Files Renamed\r\n\r\nThe undo journal could not be written, so the renaming "
              u"stopped: /j/r.l2hj: No space left on device\r\n");
}

// The path list and the number of paths are set separately so that a case can make them disagree.
struct StopCase {
    std::u16string_view pathList;
    std::u16string_view converted;
    std::size_t paths;
    RenameStop stop;
};

class EarlyStops : public testing::TestWithParam<StopCase> {};

TEST_P(EarlyStops, StopBeforeAnyFileIsTouched) {
    const auto& c = GetParam();
    TempDir dir;
    Listing listing;
    for (std::size_t i = 0; i < c.paths; ++i) {
        listing.paths.push_back(dir.write("f" + std::to_string(i) + ".mp3"));
    }
    listing.pathList = c.pathList;
    const auto plan = planRenames(listing, c.converted);
    EXPECT_EQ(plan.stop, c.stop);
    EXPECT_TRUE(plan.pairs.empty());
    // Running a stopped plan has to be harmless: it has no pairs, so it reports no renames and no
    // failures.
    const auto report = executeRenames(plan);
    EXPECT_EQ(report.renamed, 0);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(entriesOf(dir.path()).size(), c.paths);
}

// Blank text on either side means there is nothing to do, even with a path present. The mismatches
// compare lines ended by CR LF: three against two, one against two, and "x" without an ending,
// which does not make the one line needed. In the last case both texts have two lines but there is
// only one path.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyStops,
    testing::Values(StopCase{u"", u"", 0, RenameStop::NothingToDo},
                    StopCase{u"   ", u"x\r\n", 0, RenameStop::NothingToDo},
                    StopCase{u"p\r\n", u"  ", 1, RenameStop::NothingToDo},
                    // A line break pasted in, one deleted, the last CR LF removed.
                    StopCase{u"p\r\nq\r\n", u"x\r\ny\r\nz\r\n", 2, RenameStop::LineCountMismatch},
                    StopCase{u"p\r\nq\r\n", u"xy\r\n", 2, RenameStop::LineCountMismatch},
                    StopCase{u"p\r\n", u"x", 1, RenameStop::LineCountMismatch},
                    // A lone LF is not a line break.
                    StopCase{u"p\r\nq\r\n", u"x\ny\r\n", 2, RenameStop::LineCountMismatch},
                    // The paths given must be the lines of the path list.
                    StopCase{u"p\r\nq\r\n", u"x\r\ny\r\n", 1, RenameStop::LineCountMismatch}));

TEST(PlanRenames, TheNewPathIsFolderNewNameAndTail) {
    Listing listing;
    listing.paths = {toUtf8(u"/m/Φάκελος/01 agapi.mp3"), "/m/ab"};
    listing.pathList = u"x\r\ny\r\n";
    const auto plan = planRenames(listing, u"01 αγάπη\r\nz\r\n");
    ASSERT_EQ(plan.pairs.size(), 2U);
    EXPECT_EQ(plan.pairs[0].to.native(), toUtf8(u"/m/Φάκελος/01 αγάπη.mp3"));
    // The test does not create these paths, so the exact outcome depends on the disk; what must
    // hold is that the name itself was accepted.
    EXPECT_NE(plan.pairs[0].outcome, PairOutcome::Refused);
    EXPECT_EQ(plan.pairs[1].to.native(), "/m/z"); // too short to have a tail
}

} // namespace
} // namespace l2h
