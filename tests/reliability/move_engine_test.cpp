// The move engine through the program users run, with the file system's answers changed at
// exact system calls by strace: the no-replace flag refused (as sshfs and FUSE drivers do),
// links refused too (SMB, SFTP servers without links), a second writer making the targets
// while the run waits, a kill between the two steps of a change of letter case, a file size
// limit, and undo asked for while a long run goes on. Each time: the dry run foretold what
// the run did, nothing was ever replaced, and undo gives back exactly the folder there was.
#include "core/files/journal.h"
#include "tests/cli/run_l2h.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/reliability/l2h_under_strace.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::Snapshot;
using test::TempDir;

class MoveEngine : public testing::Test {
protected:
    // l2h with `args`, under strace with `inject` (strace's own arguments) when given.
    RunResult l2h(const std::vector<std::string>& args,
                  const std::vector<std::string>& inject = {}) const {
        return test::runL2hIn(state.path(), args, inject);
    }

    TempDir state;
    TempDir dir;
};

// The ways a file system may refuse the ways of moving: none refused (ext4), the flag refused
// (sshfs, FUSE drivers), the flag and links refused (SMB shares, SFTP without links).
struct Refusals {
    const char* what;
    std::vector<std::string> inject;
};

void PrintTo(const Refusals& refusals, std::ostream* out) {
    *out << refusals.what;
}

class Fallbacks : public MoveEngine, public testing::WithParamInterface<Refusals> {};

TEST_P(Fallbacks, TheDryRunForetellsTheRunNothingIsReplacedAndUndoRestoresAll) {
    REQUIRE_STRACE();
    // a and g move; b's new name is taken by a file of its own (listed, unchanged); "Α.txt"
    // is unlisted but must not be replaced by anything.
    dir.write("a.mp3", "a");
    dir.write("b.mp3", "b");
    dir.write("\xce\x92.mp3", "beta"); // Β.mp3
    dir.write("g.mp3", "g");
    dir.write("sub/d.mp3", "d");
    const Snapshot before = test::snapshotOf(dir.path());
    const std::vector<std::string> args{"rename", "--forward", "-r", dir.path().string()};

    std::vector<std::string> dry = args;
    dry.insert(dry.begin() + 1, "-n");
    const RunResult predicted = l2h(dry, GetParam().inject);
    EXPECT_NE(predicted.out.find("b.mp3 -> " + dir.path().string() + "/\xce\x92.mp3  (fails:"),
              std::string::npos)
        << predicted.out;

    const RunResult run = l2h(args, GetParam().inject);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("4 Files Renamed"), std::string::npos) << run.out; // b unchanged
    Snapshot expected = before;
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"a.mp3", "\xce\x91.mp3"},
                                                          {"g.mp3", "\xce\x93.mp3"},
                                                          {"sub/d.mp3", "sub/\xce\x94.mp3"}}) {
        expected[to] = expected[from];
        expected.erase(from);
    }
    EXPECT_EQ(test::snapshotOf(dir.path()), expected) << GetParam().what;

    const RunResult undo = l2h({"undo"}, GetParam().inject);
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(dir.path()), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Ways, Fallbacks,
                         testing::Values(Refusals{"nothing refused", {"-e", "trace=renameat2"}},
                                         Refusals{"no-replace flag refused",
                                                  {"-e", "inject=renameat2:error=EINVAL"}},
                                         Refusals{"flag and links refused",
                                                  {"-e", "inject=renameat2:error=EINVAL", "-e",
                                                   "inject=linkat:error=EPERM"}}),
                         [](const testing::TestParamInfo<Refusals>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// Neither the flag nor links, and a second writer makes every target while the run waits at
// its first move: each of its files stays as it wrote it, and the run says each failed.
TEST_F(MoveEngine, ASecondWriterIsNeverReplacedWhereTheFileSystemHasNoSafeRename) {
    REQUIRE_STRACE();
    dir.write("a.mp3", "a");
    dir.write("b.mp3", "b");
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(dir.path() / "\xce\x91.mp3") << "theirs a";
        std::ofstream(dir.path() / "\xce\x92.mp3") << "theirs b";
    });
    const RunResult run = l2h({"rename", "--forward", dir.path().string()},
                              {"-e", "inject=renameat2:error=EINVAL:delay_enter=900000", "-e",
                               "inject=linkat:error=EPERM"});
    writer.join();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("0 Files Renamed"), std::string::npos) << run.out;
    const Snapshot after = test::snapshotOf(dir.path());
    EXPECT_EQ(after.at("\xce\x91.mp3"), "theirs a");
    EXPECT_EQ(after.at("\xce\x92.mp3"), "theirs b");
    EXPECT_EQ(after.at("a.mp3"), "a");
    EXPECT_EQ(after.at("b.mp3"), "b");
}

// A file size limit (ulimit -f) too small for the journal: the run stops with its message and
// report instead of dying by SIGXFSZ, and undo takes back what it did.
TEST_F(MoveEngine, AJournalPastTheFileSizeLimitStopsTheRunWithItsReport) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        dir.write("file " + std::to_string(100 + i) + " kalimera.mp3", std::to_string(i));
    }
    const Snapshot before = test::snapshotOf(dir.path());
    RunOptions options;
    options.env = {"XDG_STATE_HOME=" + state.path().string(), "LC_ALL=C.UTF-8"};
    options.program = "/bin/sh";
    const RunResult run = test::runL2h({"-c", "ulimit -f 16; exec \"$0\" rename --forward \"$1\"",
                                        L2H_CLI_PATH, dir.path().string()},
                                       options);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("The undo journal could not be written, so the renaming stopped"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Free some space, then undo"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Files Renamed"), std::string::npos) << run.out;
    EXPECT_NE(test::snapshotOf(dir.path()), before);

    const RunResult undo = l2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(dir.path()), before);
}

// A long run (slowed at each move) while `l2h undo` is asked for and 51 short runs come and
// go: undo refuses the run still going rather than take another in its place, the long run's
// journal outlives the pruning, and once it has ended it is the one undone.
TEST_F(MoveEngine, UndoWaitsForARunStillGoingAndPruningKeepsIt) {
    REQUIRE_STRACE();
    for (int i = 0; i < 20; ++i) {
        dir.write("long " + std::to_string(10 + i) + " agapi.mp3", std::to_string(i));
    }
    const Snapshot before = test::snapshotOf(dir.path());
    std::thread longRun([this] {
        const RunResult run = l2h({"rename", "--forward", dir.path().string()},
                                  {"-e", "inject=renameat2:delay_enter=150000"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    });
    // Until its journal is there.
    const fs::path journal = state.path() / "latin2hellas" / "journal";
    for (int wait = 0; wait < 200 && (!fs::exists(journal) || fs::is_empty(journal)); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const RunResult early = l2h({"undo"});
    EXPECT_NE(early.exitCode, 0);
    EXPECT_NE(early.err.find("still running"), std::string::npos) << early.err;
    const RunResult listed = l2h({"undo", "--list"});
    EXPECT_NE(listed.out.find("  running"), std::string::npos) << listed.out;

    TempDir other;
    other.write("x.mp3", "x");
    for (int i = 0; i < 51; ++i) {
        const char* direction = i % 2 == 0 ? "--forward" : "--reverse";
        const RunResult small = l2h({"rename", direction, "--lower", other.path().string()});
        ASSERT_EQ(small.exitCode, 0) << small.out << small.err;
    }
    longRun.join();
    EXPECT_EQ(l2h({"undo"}).exitCode, 0); // the run that ended last: the long one
    EXPECT_EQ(test::snapshotOf(dir.path()), before);
}

// Where the no-replace flag is refused and a file is linked, then unlinked: a kill between
// the two leaves the file under both names; undo takes the extra name away.
TEST_F(MoveEngine, AKillBetweenLinkAndUnlinkIsUndone) {
    REQUIRE_STRACE();
    dir.write("a.mp3", "a");
    dir.write("b.mp3", "b");
    const Snapshot before = test::snapshotOf(dir.path());
    const RunResult run =
        l2h({"rename", "--forward", dir.path().string()},
            {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=unlinkat:signal=SIGKILL:when=2"});
    EXPECT_EQ(run.exitCode, 128 + SIGKILL) << run.out << run.err;
    EXPECT_EQ(test::snapshotOf(dir.path()).size(), 3U); // one file under two names
    const RunResult dry = l2h({"undo", "-n"});
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    const RunResult undo = l2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(dir.path()), before);
}

// On a folder that ignores case, a kill between the two steps of a case-only change (the
// file under its temporary name): undo brings it back to its name.
TEST_F(MoveEngine, AKillBetweenTheStepsOfACaseChangeIsUndone) {
    REQUIRE_STRACE();
    const test::CaseFoldFolder casefold;
    if (!casefold.ready()) {
        return casefold.failOrSkip();
    }
    const fs::path folder = casefold.path() / "kill-case";
    fs::create_directories(folder);
    std::ofstream(folder / "KALIMERA.mp3") << "song";
    const Snapshot before = test::snapshotOf(folder);
    // The reserved target's plain rename is the move on this file system: the second one is
    // the step from the temporary name.
    const RunResult run =
        l2h({"rename", "--reverse", "--lower", folder.string()},
            {"-e", "trace=renameat", "-e", "inject=renameat:signal=SIGKILL:when=2"});
    EXPECT_EQ(run.exitCode, 128 + SIGKILL) << run.out << run.err;
    EXPECT_NE(test::snapshotOf(folder), before); // under its temporary name
    const RunResult listed = l2h({"undo", "--list"});
    EXPECT_NE(listed.out.find("  rename  1 renamed  unfinished  not undone"), std::string::npos)
        << listed.out;
    const RunResult undo = l2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::snapshotOf(folder), before);
    fs::remove_all(folder);
}

} // namespace
} // namespace l2h
