#include "core/files/undo.h"

#include "core/alphabet/codepage.h"
#include "core/files/file_identity.h"
#include "core/files/journal.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/system/file_error.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unwritable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::Snapshot;
using test::snapshotOf;
using test::TempDir;

std::u16string upper(std::u16string name) {
    for (char16_t& c : name) {
        c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return name;
}

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Identity identityOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class Undo : public testing::Test {
protected:
    // Renames every file of the folder and its sub-folders through the pipeline, journaled as
    // l2h rename journals: `rename` turns the listed part of a name into its new one.
    std::string renameRun(const std::function<std::u16string(const std::u16string&)>& rename) {
        const Listing listing = listFiles(m_dir.path(), "*.*", true);
        std::vector<std::u16string> names;
        for (const auto& path : listing.paths) {
            names.push_back(rename(splitFileName(path).listed));
        }
        const std::vector<std::u16string_view> views(names.begin(), names.end());
        const RenamePlan plan = planRenames(listing, views);
        EXPECT_EQ(plan.stop, RenameStop::None);
        JournalWriter journal(m_journal.path(), start(RunKind::Rename));
        ExecuteOptions options;
        options.journal = &journal;
        const RenameReport report = executeRenames(plan, options);
        EXPECT_TRUE(report.failures.empty()) << toUtf8(reportMessage(report));
        EXPECT_EQ(journal.close(), 0);
        return journal.runId();
    }

    RunStart start(RunKind kind, std::string_view undoes = {}) const {
        return RunStart{kind, m_dir.path().native(), "test", undoes};
    }

    UndoReport undo(const std::string& runId, bool dryRun = false) {
        UndoOptions options;
        options.journalFolder = m_journal.path();
        options.dryRun = dryRun;
        options.keepSteps = true;
        return undoRun(runId, options);
    }

    fs::path at(const std::string& relative) const { return m_dir.path() / relative; }

    TempDir m_dir;
    TempDir m_journal;
};

// An undo cancelled part-way leaves its run to undo: the next undo takes the rest, not an
// older run.
TEST_F(Undo, AnUndoCancelledPartWayLeavesTheRestForTheNextUndo) {
    m_dir.write("older.mp3", "older");
    const std::string older = renameRun(upper);
    for (int i = 0; i < 200; ++i) {
        m_dir.write("f" + std::to_string(1000 + i) + ".txt", std::to_string(i));
    }
    const Snapshot before = snapshotOf(m_dir.path());
    const std::string newer = renameRun([](const std::u16string& name) {
        return name.starts_with(u"f") ? u"g" + name.substr(1) : name;
    });
    ASSERT_NE(snapshotOf(m_dir.path()), before);

    UndoOptions options;
    options.journalFolder = m_journal.path();
    options.progress = [](std::size_t done, std::size_t) { return done == 0; };
    const UndoReport cancelled = undoRun(newer, options);
    EXPECT_TRUE(cancelled.stopped);
    // Without keepSteps no step is held, yet the report says how far it got.
    EXPECT_TRUE(cancelled.steps.empty());
    EXPECT_GT(cancelled.looked, 0U);
    EXPECT_LT(cancelled.looked, 200U);
    EXPECT_EQ(static_cast<std::size_t>(cancelled.restored), cancelled.looked);
    EXPECT_EQ(runToUndo(m_journal.path())->id, newer);

    const UndoReport rest = undo(newer);
    EXPECT_FALSE(rest.stopped);
    EXPECT_EQ(rest.looked, 200U);
    EXPECT_EQ(rest.steps.size(), 200U);
    EXPECT_TRUE(rest.failures.empty()) << toUtf8(undoReportMessage(rest));
    EXPECT_EQ(snapshotOf(m_dir.path()), before);
    EXPECT_EQ(runToUndo(m_journal.path())->id, older);
}

// A run killed after a move whose outcome had not reached its journal yet (outcomes go out
// with the next batch of intents): the question at start counts the files on the disk.
TEST_F(Undo, TheQuestionAfterAKillCountsWhatWasRenamedOnTheDisk) {
    m_dir.write("a.mp3", "a");
    m_dir.write("b.mp3", "b");
    {
        RunStart run = start(RunKind::Rename);
        run.moves = 2;
        JournalWriter journal(m_journal.path(), run);
        const auto a = identityOf(at("a.mp3"));
        const auto b = identityOf(at("b.mp3"));
        ASSERT_TRUE(
            journal.holdIntent("", "a.mp3", "A.mp3", FileIdentity{a.device, a.inode, 0, 0}));
        ASSERT_TRUE(
            journal.holdIntent("", "b.mp3", "B.mp3", FileIdentity{b.device, b.inode, 0, 0}));
        ASSERT_EQ(journal.writeHeldRecords(), 0);
        ASSERT_EQ(::rename(at("a.mp3").c_str(), at("A.mp3").c_str()), 0);
        // Killed here: no outcome, no end.
    }
    const std::optional<RunSummary> run = unfinishedRun(m_journal.path());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->done, 0U);
    EXPECT_EQ(toUtf8(unfinishedRunQuestion(*run, m_journal.path())),
              "The last rename did not finish: 1 of 2 files were renamed. Undo them?");
}

TEST_F(Undo, ARunUndoneLeavesEveryNameAndContentAsBefore) {
    m_dir.write("kalimera.mp3", "one");
    m_dir.write("sub/nikos.mp3", "two");
    m_dir.write("sub/deep/thalassa.ogg", "three");
    m_dir.write("ALREADY.mp3", "four"); // unchanged by the run: not in its journal
    const Snapshot before = snapshotOf(m_dir.path());

    const std::string id = renameRun(upper);
    ASSERT_NE(snapshotOf(m_dir.path()), before);
    const auto offered = runToUndo(m_journal.path());
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->id, id);
    EXPECT_EQ(offered->folder, m_dir.path().native());
    EXPECT_EQ(filesToUndo(*offered), 3U);

    const UndoReport report = undo(id);
    EXPECT_EQ(report.restored, 3);
    EXPECT_EQ(report.alreadyBack, 0);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(undoReportMessage(report), u"");
    EXPECT_EQ(snapshotOf(m_dir.path()), before);
    // Newest rename first: the listing sorts sub/deep/ before sub/nikos.mp3.
    ASSERT_EQ(report.steps.size(), 3U);
    EXPECT_EQ(report.steps[0].from, at("sub/NIKOS.mp3"));
    EXPECT_EQ(report.steps[0].to, at("sub/nikos.mp3"));
}

TEST_F(Undo, UndoingTwiceIsHarmlessAndEachUndoIsJournaled) {
    m_dir.write("kalimera.mp3", "one");
    m_dir.write("agapi.mp3", "two");
    const Snapshot before = snapshotOf(m_dir.path());
    const std::string id = renameRun(upper);

    const UndoReport first = undo(id);
    EXPECT_EQ(first.restored, 2);
    // Undone by a cleanly ended undo run: nothing is left to offer.
    EXPECT_FALSE(runToUndo(m_journal.path()));

    // Asked by id again, every file is found back and nothing moves.
    const UndoReport second = undo(id);
    EXPECT_EQ(second.restored, 0);
    EXPECT_EQ(second.alreadyBack, 2);
    EXPECT_TRUE(second.failures.empty());
    EXPECT_EQ(snapshotOf(m_dir.path()), before);

    const auto runs = listRuns(m_journal.path());
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[0].id, second.undoRunId);
    EXPECT_EQ(runs[1].id, first.undoRunId);
    for (const std::size_t undoRun : {0U, 1U}) {
        EXPECT_EQ(runs[undoRun].kind, RunKind::Undo);
        EXPECT_EQ(runs[undoRun].undoes, id);
        EXPECT_EQ(runs[undoRun].folder, m_dir.path().native());
        EXPECT_TRUE(runs[undoRun].endedCleanly);
    }
    EXPECT_EQ(runs[1].intents, 2U);
    EXPECT_EQ(runs[1].done, 2U);
    EXPECT_EQ(runs[0].intents, 0U);
    EXPECT_EQ(runs[2].kind, RunKind::Rename);
    EXPECT_TRUE(wasUndone(runs[2], runs));
}

TEST_F(Undo, TheRunOfferedIsTheNewestThatRenamedSomethingAndIsNotUndone) {
    m_dir.write("kalimera.mp3", "one");
    const std::string older = renameRun(upper);
    // A run that only failed renamed nothing: the older run is still the last rename.
    {
        JournalWriter journal(m_journal.path(), start(RunKind::Rename));
        const auto intent = journal.intent("", "KALIMERA.mp3", "x.mp3", 1, 2);
        journal.failed(intent.sequence, EEXIST);
        ASSERT_EQ(journal.close(), 0);
    }
    EXPECT_EQ(runToUndo(m_journal.path())->id, older);

    // An undo that stopped without its end record has not undone the run.
    { JournalWriter journal(m_journal.path(), start(RunKind::Undo, older)); }
    EXPECT_EQ(runToUndo(m_journal.path())->id, older);
    EXPECT_EQ(undo(older).restored, 1);
    EXPECT_FALSE(runToUndo(m_journal.path()));
}

// Each file of one run met something different since: only the file that is provably the
// one renamed moves back, and nothing is replaced.
TEST_F(Undo, AFileChangedSinceTheRunIsReportedAndLeftAlone) {
    for (const char* name : {"back.mp3", "gone.mp3", "moved.mp3", "replaced.mp3", "taken.mp3",
                             "link.mp3", "plain.mp3"}) {
        m_dir.write(name, name);
    }
    const std::string id = renameRun(upper);

    fs::remove(at("GONE.mp3"));
    fs::rename(at("MOVED.mp3"), at("elsewhere.mp3"));
    // Same name, other file. Made while the renamed one still exists, so that it cannot get
    // its freed inode number back (tmpfs hands it out again at once).
    m_dir.write("replacement", "a new file");
    fs::rename(at("replacement"), at("REPLACED.mp3"));
    // A new file took the old name.
    m_dir.write("taken.mp3", "a newcomer");
    fs::remove(at("LINK.mp3"));
    fs::create_symlink(at("PLAIN.mp3"), at("LINK.mp3"));
    // Put back by hand.
    fs::rename(at("BACK.mp3"), at("back.mp3"));
    const Snapshot tampered = snapshotOf(m_dir.path());

    const UndoReport report = undo(id);
    EXPECT_EQ(report.restored, 1);
    EXPECT_EQ(report.alreadyBack, 1);
    std::map<std::string, std::string> reasons;
    for (const UndoFailure& failure : report.failures) {
        reasons[failure.from.filename().native()] = failure.description;
    }
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                           {"GONE.mp3", "no longer there"},
                           {"LINK.mp3", "not the file that was renamed"},
                           {"MOVED.mp3", "no longer there"},
                           {"REPLACED.mp3", "not the file that was renamed"},
                           {"TAKEN.mp3", "its old name is taken by another file"},
                       }));
    // Only plain.mp3 moved; the newcomer, the replacement and the link are as they were.
    Snapshot expected = tampered;
    expected.erase("PLAIN.mp3");
    expected["plain.mp3"] = "plain.mp3";
    EXPECT_EQ(snapshotOf(m_dir.path()), expected);

    const std::u16string message = undoReportMessage(report);
    EXPECT_TRUE(
        message.starts_with(u"1 Files Restored\r\n\r\nThe following error(s) occur :\r\n\r\n"))
        << toUtf8(message);
    EXPECT_NE(message.find(pathToText(at("GONE.mp3")) + u" -- no longer there\r\n"),
              std::u16string::npos);
}

// A run killed between an intent and its outcome: whether the rename happened is read off
// the disk, both ways; a rename that failed is left as it is.
TEST_F(Undo, ARunStoppedBetweenIntentAndOutcomeIsUndoneFromTheDisk) {
    m_dir.write("made.mp3", "made");
    m_dir.write("never.mp3", "never");
    m_dir.write("failed.mp3", "failed");
    m_dir.write("sub/inner.mp3", "inner");
    const Snapshot before = snapshotOf(m_dir.path());
    std::string id;
    {
        JournalWriter journal(m_journal.path(), start(RunKind::Rename));
        id = journal.runId();
        const Identity failed = identityOf(at("failed.mp3"));
        const auto failing =
            journal.intent("", "failed.mp3", "FAILED.mp3", failed.device, failed.inode);
        journal.failed(failing.sequence, EEXIST);
        const Identity inner = identityOf(at("sub/inner.mp3"));
        const auto done =
            journal.intent("sub", "inner.mp3", "INNER.mp3", inner.device, inner.inode);
        fs::rename(at("sub/inner.mp3"), at("sub/INNER.mp3"));
        journal.done(done.sequence);
        const Identity made = identityOf(at("made.mp3"));
        journal.intent("", "made.mp3", "MADE.mp3", made.device, made.inode);
        fs::rename(at("made.mp3"), at("MADE.mp3"));
        const Identity never = identityOf(at("never.mp3"));
        journal.intent("", "never.mp3", "NEVER.mp3", never.device, never.inode);
        // Killed here: no outcome for the last two, and no end record.
    }
    const auto offered = runToUndo(m_journal.path());
    ASSERT_TRUE(offered);
    EXPECT_FALSE(offered->endedCleanly);
    EXPECT_EQ(filesToUndo(*offered), 3U);

    const UndoReport report = undo(id);
    EXPECT_EQ(report.restored, 2);    // MADE.mp3, sub/INNER.mp3
    EXPECT_EQ(report.alreadyBack, 1); // never.mp3 was never renamed
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(snapshotOf(m_dir.path()), before);
    ASSERT_EQ(report.steps.size(), 4U);
    EXPECT_EQ(report.steps[0].outcome, UndoOutcome::AlreadyBack);
    EXPECT_EQ(report.steps[1].outcome, UndoOutcome::MoveBack);
    EXPECT_EQ(report.steps[2].outcome, UndoOutcome::MoveBack);
    EXPECT_EQ(report.steps[3].outcome, UndoOutcome::NotRenamed);
}

// The journal's folders are outside input: a sub-folder swapped for a link to a folder
// outside the run's, holding the very files renamed, is not followed.
TEST_F(Undo, ASubFolderSwappedForALinkIsNotFollowed) {
    m_dir.write("top.mp3", "top");
    m_dir.write("sub/kalimera.mp3", "inner");
    const std::string id = renameRun(upper);
    TempDir outside;
    fs::rename(at("sub"), outside.path() / "sub");
    fs::create_directory_symlink(outside.path() / "sub", at("sub"));
    const Snapshot outsideBefore = snapshotOf(outside.path());

    const UndoReport report = undo(id);
    EXPECT_EQ(report.restored, 1);
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].from, at("sub/KALIMERA.mp3"));
    EXPECT_EQ(report.failures[0].description, "the folder was moved or replaced since the run");
    EXPECT_EQ(snapshotOf(outside.path()), outsideBefore);
    EXPECT_TRUE(fs::exists(at("top.mp3")));
}

TEST_F(Undo, NamesWithLineBreaksAndLegacyBytesComeBackByteForByte) {
    const std::vector<std::string> names = {"two\r\nlines.mp3", "line\nfeed.mp3",
                                            "\xE1\xE3\xDC\xF0\xE7.mp3", "bad \xFF\xFE utf8.mp3"};
    for (const std::string& name : names) {
        m_dir.write(name, name);
    }
    const Snapshot before = snapshotOf(m_dir.path());
    char16_t counter = u'0';
    const std::string id = renameRun(
        [&counter](const std::u16string&) { return std::u16string(u"plain X") + counter++; });
    ASSERT_EQ(snapshotOf(m_dir.path()).count("plain X0.mp3"), 1U);

    const UndoReport report = undo(id);
    EXPECT_EQ(report.restored, 4);
    EXPECT_EQ(snapshotOf(m_dir.path()), before);
}

// A dry run plays the moves back in order (here a chain: the second file took the first
// one's name), predicts what the undo then does, and writes nothing.
TEST_F(Undo, ADryRunPredictsEachStepAndTouchesNothing) {
    m_dir.write("a.mp3", "first");
    m_dir.write("b.mp3", "second");
    m_dir.write("gone.mp3", "gone");
    std::string id;
    {
        JournalWriter journal(m_journal.path(), start(RunKind::Rename));
        id = journal.runId();
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"b.mp3", "c.mp3"}, {"a.mp3", "b.mp3"}, {"gone.mp3", "GONE.mp3"}}) {
            const Identity file = identityOf(at(from));
            const auto intent = journal.intent("", from, to, file.device, file.inode);
            fs::rename(at(from), at(to));
            journal.done(intent.sequence);
        }
        ASSERT_EQ(journal.close(), 0);
    }
    fs::remove(at("GONE.mp3"));
    const Snapshot before = snapshotOf(m_dir.path());
    const auto runsBefore = listRuns(m_journal.path()).size();

    const UndoReport predicted = undo(id, true);
    EXPECT_EQ(snapshotOf(m_dir.path()), before);
    EXPECT_EQ(listRuns(m_journal.path()).size(), runsBefore);
    EXPECT_TRUE(predicted.undoRunId.empty());
    const std::vector<UndoOutcome> expected = {UndoOutcome::Fails, UndoOutcome::MoveBack,
                                               UndoOutcome::MoveBack};
    std::vector<UndoOutcome> outcomes;
    for (const UndoStepResult& step : predicted.steps) {
        outcomes.push_back(step.outcome);
    }
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(predicted.restored, 2);
    EXPECT_EQ(predicted.steps[1].from, at("b.mp3"));
    EXPECT_EQ(predicted.steps[1].to, at("a.mp3"));

    const UndoReport report = undo(id);
    outcomes.clear();
    for (const UndoStepResult& step : report.steps) {
        outcomes.push_back(step.outcome);
    }
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(snapshotOf(m_dir.path()), (Snapshot{{"a.mp3", "first"}, {"b.mp3", "second"}}));
}

TEST_F(Undo, WhatIsNoRenameRunIsRefused) {
    m_dir.write("kalimera.mp3", "one");
    const std::string id = renameRun(upper);
    const std::string undoId = undo(id).undoRunId;
    const struct {
        std::string id;
        int error;
    } cases[] = {
        {"20200101T000000.000000Z-1-0", ENOENT}, // no such run
        {"../elsewhere", EINVAL},                // no id at all
        {undoId, EINVAL},                        // an undo is not undone
    };
    for (const auto& c : cases) {
        try {
            undo(c.id);
            ADD_FAILURE() << c.id << " was undone";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), c.error) << c.id;
        }
    }
}

TEST_F(Undo, NothingMovesBackWithoutAJournal) {
    m_dir.write("kalimera.mp3", "one");
    const std::string id = renameRun(upper);
    const Snapshot renamed = snapshotOf(m_dir.path());
    const test::Unwritable guard(m_journal.path());
    if (!guard.active()) {
        GTEST_SKIP() << "SKIPPED: " << test::Unwritable::skipReason();
    }
    EXPECT_THROW(undo(id), FileError);
    EXPECT_EQ(snapshotOf(m_dir.path()), renamed);
}

TEST_F(Undo, ProgressEndsWithEveryStepDone) {
    m_dir.write("kalimera.mp3", "one");
    m_dir.write("agapi.mp3", "two");
    const std::string id = renameRun(upper);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    UndoOptions options;
    options.journalFolder = m_journal.path();
    options.progress = [&calls](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
        return true;
    };
    undoRun(id, options);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::pair<std::size_t, std::size_t>{2, 2}));
}

// Where a folder's entries carry each file's own inode number (ext4, tmpfs, ...), a rename
// journals the identity its listing read instead of looking at each file; the folder's first
// file is looked at, to prove that its entries can be taken so. A file put in a listed file's
// place before the run is renamed under its name, and undo, knowing only the listed file,
// leaves it.
TEST_F(Undo, ARenameTakesEachFilesIdentityFromItsListingWhereTheEntriesCarryIt) {
    for (const char* name : {"agapi.mp3", "kalimera.mp3", "nikos.mp3"}) {
        m_dir.write(name, name);
    }
    struct statfs info {};
    ASSERT_EQ(::statfs(m_dir.path().c_str(), &info), 0);
    const bool fromListing = detail::entriesCarryInodes(static_cast<std::uint64_t>(info.f_type));

    const Listing listing = listFiles(m_dir.path(), "*.*", false);
    ASSERT_EQ(listing.inodeOf.size(), 3U);
    for (std::size_t i = 0; i < listing.paths.size(); ++i) {
        EXPECT_EQ(listing.inodeOf[i], identityOf(listing.paths[i].path()).inode) << i;
    }
    // Kept aside rather than removed, so that its inode number is not given to the new file.
    fs::rename(at("kalimera.mp3"), at("kalimera.kept"));
    m_dir.write("kalimera.mp3", "someone else's");
    const std::uint64_t replaced = identityOf(at("kalimera.mp3")).inode;
    ASSERT_NE(replaced, listing.inodeOf[1]);
    const RenamePlan plan = planRenames(listing, u"AGAPI\r\nKALIMERA\r\nNIKOS\r\n");
    JournalWriter journal(m_journal.path(), start(RunKind::Rename));
    ExecuteOptions options;
    options.journal = &journal;
    EXPECT_TRUE(executeRenames(plan, options).failures.empty());
    ASSERT_EQ(journal.close(), 0);

    const std::vector<UndoStep> steps = renamesToUndo(readRun(m_journal.path(), journal.runId()));
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_NE(steps[0].intent.before.mtimeNanos, 0); // the folder's first file, looked at
    EXPECT_EQ(steps[1].intent.before.inode, fromListing ? listing.inodeOf[1] : replaced);
    EXPECT_EQ(steps[1].intent.before.mtimeNanos == 0, fromListing);
    EXPECT_EQ(steps[2].intent.before.inode, listing.inodeOf[2]);

    const UndoReport report = undo(journal.runId());
    EXPECT_EQ(report.restored, fromListing ? 2 : 3);
    if (fromListing) {
        ASSERT_EQ(report.failures.size(), 1U);
        EXPECT_EQ(report.failures[0].from, at("KALIMERA.mp3"));
        EXPECT_EQ(report.failures[0].description, "not the file that was renamed");
        EXPECT_EQ(snapshotOf(m_dir.path()), (Snapshot{{"agapi.mp3", "agapi.mp3"},
                                                      {"KALIMERA.mp3", "someone else's"},
                                                      {"kalimera.kept", "kalimera.mp3"},
                                                      {"nikos.mp3", "nikos.mp3"}}));
    }
}

} // namespace
} // namespace l2h
