// The journal as outside input: planted files and folders open to others are refused with a
// warning while the user's own runs beside them stay readable; a run that goes on is told
// from one that stopped; pruning never takes what an undo still needs.
#include "core/files/journal.h"

#include "core/files/journal_format.h"
#include "core/system/file_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The expected warnings spell this number out as "belongs to user 12345", so the two must change
// together.
constexpr uid_t kOtherUser = 12345;

// A journal a run could have written: one file renamed, closed.
std::string convincingJournal() {
    // Built in memory from the format functions, so a test can put it under any name, owner or
    // mode. The records are numbered 0 to 3, and the done record names intent 1; with the content
    // in order, only what surrounds the file can be the reason to refuse it.
    std::string bytes = journalHead();
    appendRecord(bytes, HeaderRecord{0, 1, RunKind::Rename, "/home/victim", "", ""});
    appendRecord(bytes, IntentRecord{1, "", "a", "b", FileIdentity{1, 2, 3, 4}});
    appendRecord(bytes, DoneRecord{2, 1, FileIdentity{1, 2, 3, 4}});
    appendRecord(bytes, EndRecord{3, 2, true});
    return bytes;
}

// The stream is a temporary, so the bytes are flushed and the file closed before chmod. The mode
// is set explicitly because the umask would otherwise shape it. A failed ASSERT leaves only this
// helper, and the caller goes on.
void writeFile(const fs::path& path, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A run id of the time `secondsFromNow` ahead of the clock.
std::string idAt(std::int64_t secondsFromNow) {
    // A negative value gives a time in the past, as idAt(-60) does for one minute ago.
    const std::time_t when = std::time(nullptr) + secondsFromNow;
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char id[64];
    // Only the seconds and up come from the clock; the microseconds and the two numbers after them
    // are fixed text, so two calls within one second give the same id.
    std::strftime(id, sizeof id, "%Y%m%dT%H%M%S.000000Z-1-0", &utc);
    return id;
}

// chown needs root; elsewhere the case cannot be made. Where it must be (as root, or in CI)
// that fails the test, otherwise it is skipped, loudly.
bool giveToAnotherUser(const fs::path& path) {
    // lchown changes a symbolic link itself and not what it points to.
    if (::lchown(path.c_str(), kOtherUser, kOtherUser) == 0) {
        return true;
    }
    const std::string why = "cannot give " + path.string() +
                            " to another user: " + errnoDescription(errno) + " (needs root)";
    // ADD_FAILURE records the failure without leaving the function, so callers get false both here
    // and on a skip and must tell the two apart with HasFailure.
    if (::geteuid() == 0 || std::getenv("CI") != nullptr) {
        ADD_FAILURE() << why;
    } else {
        std::cerr << "SKIPPED: " << why << '\n';
    }
    return false;
}

// Makes a whole, closed run of one rename through the real writer, which also creates the folder
// with the permissions it wants. Returns the id, by which tests find the file again as id +
// ".l2hj".
std::string ownRun(const fs::path& folder) {
    JournalWriter writer(folder, {RunKind::Rename, "/srv/mine", "", {}});
    const auto intent = writer.intent("", "x", "y", FileIdentity{1, 2, 3, 4});
    EXPECT_TRUE(writer.done(intent.sequence, FileIdentity{1, 2, 3, 4}));
    EXPECT_EQ(writer.close(), 0);
    return writer.runId();
}

// True if at least one warning contains the text; which one is not told.
bool mentions(const JournalWarnings& warnings, const std::string& text) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

// Fails the test (the process dies) rather than let a read that blocks hang it.
class HangGuard {
public:
    // Opening a FIFO that has no writer blocks for good; after 30 seconds SIGALRM, which nothing
    // here handles, ends the process.
    HangGuard() { ::alarm(30); }
    // Takes back the pending alarm, so that a slow later case is not killed by it.
    ~HangGuard() { ::alarm(0); }
    // A process has one alarm, so a copy that went out of scope would cancel it for the original.
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Each case gets its own folder with a good run and one planted file. Listing must give the good
// run and a single warning, reading the planted id must throw, and a later run must leave the
// planted file where it is.
TEST(JournalSafety, PlantedFilesAreRefusedAndTheUsersOwnRunsStayReadable) {
    TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* what;
        std::string id;
        std::function<bool(const fs::path&)> plant; // false: the case cannot be made here
        const char* why;                            // in the warning
    };
    // The ids made with idAt(-60) lie a minute in the past, so the rule about times ahead of the
    // clock cannot be what refuses those cases; only the last two are refused for their names.
    const std::vector<Case> cases = {
        {"another user's", idAt(-60),
         [](const fs::path& p) {
             writeFile(p, convincingJournal());
             return giveToAnotherUser(p);
         },
         "belongs to user 12345"},
        {"readable by all", idAt(-60),
         [](const fs::path& p) {
             writeFile(p, convincingJournal(), 0644);
             return true;
         },
         "mode is 0644"},
        {"writable by the group", idAt(-60),
         [](const fs::path& p) {
             writeFile(p, convincingJournal(), 0620);
             return true;
         },
         "mode is 0620"},
        {"a FIFO", idAt(-60), [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "not a regular file"},
        {"a link to a journal elsewhere", idAt(-60),
         [&](const fs::path& p) {
             // The target is a good journal with mode 0600, so the link itself must be the reason
             // for refusing.
             writeFile(elsewhere / "link-target", convincingJournal());
             return ::symlink((elsewhere / "link-target").c_str(), p.c_str()) == 0;
         },
         "symbolic link"},
        {"a hard link to a journal elsewhere", idAt(-60),
         [&](const fs::path& p) {
             // A hard link is a regular file with the right owner and mode; only its link count of
             // 2 gives it away.
             writeFile(elsewhere / "hard-target", convincingJournal());
             return ::link((elsewhere / "hard-target").c_str(), p.c_str()) == 0;
         },
         "2 names"},
        {"100 GB, sparse", idAt(-60),
         [](const fs::path& p) {
             writeFile(p, convincingJournal());
             // Growing a file with truncate leaves a hole, so this takes hardly any disk space.
             // The 64-bit operand matters: 100 << 30 is 107,374,182,400, too large for a 32-bit
             // int.
             return ::truncate(p.c_str(), std::int64_t{100} << 30) == 0;
         },
         "more than a run writes"},
        {"named by a time 11 minutes ahead", idAt(11 * 60),
         [](const fs::path& p) {
             // Together with ClockAFewMinutesAheadIsAllowed, which uses 9 minutes, this places the
             // limit between 9 and 11 minutes.
             writeFile(p, convincingJournal());
             return true;
         },
         "after now"},
        {"named by a time in 2999", "29990101T000000.000000Z-1-0",
         [](const fs::path& p) {
             writeFile(p, convincingJournal());
             return true;
         },
         "after now"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path folder = dir.path() / std::to_string(i);
        // Made before anything is planted, so the folder exists with good permissions and holds a
        // run that must stay readable.
        const std::string mine = ownRun(folder);
        const fs::path planted = folder / (c.id + ".l2hj");
        if (!c.plant(planted)) {
            // False from plant means either a recorded failure, which ends the test here, or a
            // case that cannot be made without root, which is passed over.
            ASSERT_FALSE(HasFailure()) << c.what;
            continue;
        }
        // Lives to the end of this pass of the loop, so it covers the listing, both reads and the
        // pruning.
        HangGuard guard;
        JournalWarnings warnings;
        const auto runs = listRuns(folder, &warnings);
        ASSERT_EQ(runs.size(), 1u) << c.what;
        EXPECT_EQ(runs[0].id, mine) << c.what;
        // Exactly one: the good run beside the planted file must not cause a warning of its own.
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        // The warning has to name the file by its full path as well as give the reason.
        EXPECT_TRUE(mentions(warnings, planted.string())) << c.what << ": " << warnings[0];
        EXPECT_TRUE(mentions(warnings, c.why)) << c.what << ": " << warnings[0];
        EXPECT_EQ(renamesToUndo(readRun(folder, mine)).size(), 1u) << c.what;
        try {
            JournalWarnings readWarnings;
            readRun(folder, c.id, &readWarnings);
            // Reached only if readRun did not throw. Asking for a refused run by its id must fail
            // as firmly as listing does, with the same reason in the text.
            ADD_FAILURE() << c.what << ": read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EACCES) << c.what;
            EXPECT_NE(error.description().find(c.why), std::string::npos) << c.what;
        }
        // A run's pruning leaves what it refuses alone.
        ownRun(folder);
        // lstat, so that for the symbolic link the link itself is looked at and not its target.
        struct stat info {};
        EXPECT_EQ(::lstat(planted.c_str(), &info), 0) << c.what;
    }
}

// The accepted side of the rule about names ahead of the clock. The folder is made by hand here,
// since no writer runs first, and so it needs its mode set to 0700.
TEST(JournalSafety, ClockAFewMinutesAheadIsAllowed) {
    TempDir dir;
    const fs::path folder = dir.path() / "journal";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const std::string id = idAt(9 * 60);
    writeFile(folder / (id + ".l2hj"), convincingJournal());
    JournalWarnings warnings;
    const auto runs = listRuns(folder, &warnings);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, id);
    EXPECT_TRUE(warnings.empty());
}

// Opens up either the journal folder or the one above it, then checks reader and writer apart. The
// reader refuses the whole folder; the writer may repair what it can by chmod on its own folder
// and has to refuse the rest.
TEST(JournalSafety, FolderOthersCanChangeIsNotRead) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<bool(const fs::path& parent, const fs::path& folder)> open;
        const char* why;    // in the warning; nullptr: the folder is read
        bool writerRefuses; // else the writer tightens the folder and goes on
    };
    // The writer can repair only the mode of the journal folder itself. Another owner, or a folder
    // above that others can write to, stays a refusal. Sticky folders are accepted, because there
    // others cannot rename or remove what is not theirs, and 0755 is accepted because it lets
    // others read but not change.
    const std::vector<Case> cases = {
        {"the folder writable by its group",
         [](const fs::path&, const fs::path& f) { return ::chmod(f.c_str(), 0770) == 0; },
         "chmod 700", false},
        {"the folder writable by all",
         [](const fs::path&, const fs::path& f) { return ::chmod(f.c_str(), 0777) == 0; },
         "chmod 700", false},
        {"the folder another user's",
         [](const fs::path&, const fs::path& f) { return giveToAnotherUser(f); },
         "belongs to user 12345", true},
        {"a folder above writable by all, not sticky",
         [](const fs::path& p, const fs::path&) { return ::chmod(p.c_str(), 0777) == 0; },
         "chmod go-w", true},
        {"a folder above writable by its group, not sticky",
         [](const fs::path& p, const fs::path&) { return ::chmod(p.c_str(), 0770) == 0; },
         "chmod go-w", true},
        {"a folder above another user's",
         [](const fs::path& p, const fs::path&) { return giveToAnotherUser(p); },
         "belongs to user 12345", true},
        {"a folder above writable by all and sticky, as /tmp",
         [](const fs::path& p, const fs::path&) { return ::chmod(p.c_str(), 01777) == 0; }, nullptr,
         false},
        {"the folder readable by all",
         [](const fs::path&, const fs::path& f) { return ::chmod(f.c_str(), 0755) == 0; }, nullptr,
         false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A parent for each case, since some cases change its mode or owner and would spoil the
        // next one.
        const fs::path parent = dir.path() / std::to_string(i);
        const fs::path folder = parent / "journal";
        // The run is written while the folders are still in order, so there is something to list
        // before they are opened up.
        const std::string mine = ownRun(folder);
        if (!c.open(parent, folder)) {
            ASSERT_FALSE(HasFailure()) << c.what;
            continue;
        }
        JournalWarnings warnings;
        const auto runs = listRuns(folder, &warnings);
        if (c.why == nullptr) {
            EXPECT_EQ(runs.size(), 1u) << c.what;
            EXPECT_TRUE(warnings.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(runs.empty()) << c.what;
        // One warning for the folder as a whole, not one for each run in it.
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_TRUE(mentions(warnings, folder.string())) << c.what << ": " << warnings[0];
        EXPECT_TRUE(mentions(warnings, c.why)) << c.what << ": " << warnings[0];
        // Reading by id must not be a way round the refusal that listing gives.
        try {
            readRun(folder, mine);
            ADD_FAILURE() << c.what << ": read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EACCES) << c.what;
        }
        try {
            JournalWriter writer(folder, {RunKind::Rename, "/srv/mine", "", {}});
            // Reached only when the constructor did not throw, so the case must be one the writer
            // can repair.
            EXPECT_FALSE(c.writerRefuses) << c.what;
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u) << c.what;
            // With the folder tightened the reader accepts it again: the run from before and the
            // one this writer still has open make two.
            EXPECT_EQ(listRuns(folder).size(), 2u) << c.what;
        } catch (const FileError& error) {
            // The constructor threw, so the case must be one the writer refuses, with the reason
            // the reader gave.
            EXPECT_TRUE(c.writerRefuses) << c.what << ": " << error.description();
            EXPECT_EQ(error.code(), EACCES) << c.what;
            EXPECT_NE(error.description().find(c.why), std::string::npos) << c.what;
        }
        EXPECT_TRUE(fs::exists(folder / (mine + ".l2hj"))) << c.what << ": nothing is removed";
    }
}

// Follows a run through the ways it can stop: closed, dropped without close, and killed in another
// process. In none of them may it still look live afterwards.
TEST(JournalSafety, RunThatGoesOnIsLive) {
    TempDir dir;
    const fs::path folder = dir.path() / "journal";
    fs::path closedPath;
    {
        JournalWriter writer(folder, {RunKind::Rename, "/srv/mine", "", {}});
        closedPath = writer.path();
        EXPECT_TRUE(isRunLive(writer.path()));
        ASSERT_EQ(listRuns(folder).size(), 1u);
        EXPECT_TRUE(listRuns(folder)[0].live);
        ASSERT_EQ(writer.close(), 0);
        // The writer object still exists here; it is close that ends the run, not the destructor.
        EXPECT_FALSE(isRunLive(writer.path()));
        EXPECT_FALSE(listRuns(folder)[0].live);
    }
    fs::path crashedPath;
    {
        // The inner scope destroys the writer without close, which must also stop the run from
        // looking live.
        JournalWriter crashed(folder, {RunKind::Rename, "/srv/mine", "", {}});
        crashedPath = crashed.path();
    }
    EXPECT_FALSE(isRunLive(crashedPath)) << "dropped without close";

    // A writer in another process, killed: its lock goes with it.
    int ready[2];
    // The pipe carries the journal's path to the parent and also sets the order: the parent cannot
    // check the run before the child has made it.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave by _exit on each path, or it would go on running the remaining tests as
    // a second copy of the program.
    if (child == 0) {
        try {
            JournalWriter writer(folder, {RunKind::Rename, "/srv/mine", "", {}});
            const std::string path = writer.path().native();
            if (::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) {
                ::_exit(1);
            }
            ::pause();
        } catch (...) {
        }
        ::_exit(2);
    }
    ::close(ready[1]);
    char path[4096];
    // The parent has closed its write end, so a child that dies early gives 0 here instead of a
    // read that waits for ever.
    const ssize_t got = ::read(ready[0], path, sizeof path);
    ::close(ready[0]);
    ASSERT_GT(got, 0);
    const fs::path childPath(std::string(path, static_cast<std::size_t>(got)));
    EXPECT_TRUE(isRunLive(childPath));
    ::kill(child, SIGKILL);
    int status = 0;
    // The check has to wait until the child is reaped; right after kill it may still be alive and
    // hold its lock.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(isRunLive(childPath));
    EXPECT_FALSE(isRunLive(folder / "20000101T000000.000000Z-1-0.l2hj")) << "no such file";
}

// A long run that began before the others and is still going, runs left unfinished, and
// undo runs, among more runs than are kept.
TEST(JournalSafety, PruningKeepsWhatAnUndoStillNeeds) {
    // The setup makes old runs of several kinds, then one run that stays open, then enough short
    // runs to push the old ones out. What is left shows which runs pruning spares for a reason
    // other than age.
    TempDir dir;
    const fs::path folder = dir.path() / "journal";
    const RunStart rename{RunKind::Rename, "/srv/mine", "", {}};
    // Gives a run one finished move, so that there is something an undo could put back.
    auto renameOne = [](JournalWriter& writer) {
        const auto intent = writer.intent("", "x", "y", FileIdentity{1, 2, 3, 4});
        ASSERT_TRUE(writer.done(intent.sequence, FileIdentity{1, 2, 3, 4}));
    };
    auto unfinished = [&] {
        JournalWriter writer(folder, rename);
        renameOne(writer);
        return writer.runId(); // dropped without close: as if the program died
    };
    // A false complete stands for an undo that was cancelled: it has an end record, but has not
    // looked at every move.
    auto undo = [&](const std::string& id, bool complete) {
        JournalWriter writer(folder, {RunKind::Undo, "/srv/mine", "undo", id});
        EXPECT_EQ(writer.close(complete), 0);
        return writer.runId();
    };
    // These come first so that they are the oldest; by age alone all of them would go.
    const std::string stopped = unfinished();
    const std::string undoneLater = unfinished();
    const std::string undoOfIt = undo(undoneLater, true);
    const std::string halfUndone = unfinished();
    const std::string cancelledUndo = undo(halfUndone, false);
    const std::string endedEarly = [&] {
        JournalWriter writer(folder, rename);
        renameOne(writer);
        EXPECT_EQ(writer.close(), 0);
        return writer.runId();
    }();
    const std::string undoOfEndedEarly = undo(endedEarly, true);

    // Stays open while the short runs come and go, so it began before them but ends after them.
    JournalWriter longRun(folder, rename);
    renameOne(longRun);
    std::vector<std::string> quick;
    // One more than are kept, so the short runs alone are enough to fill the limit.
    for (std::size_t i = 0; i < kJournalRunsKept + 1; ++i) {
        JournalWriter writer(folder, rename);
        quick.push_back(writer.runId());
        ASSERT_EQ(writer.close(), 0);
    }
    auto present = [&](const std::string& id) { return fs::exists(folder / (id + ".l2hj")); };
    EXPECT_TRUE(present(longRun.runId())) << "still going";
    ASSERT_EQ(longRun.close(), 0);
    EXPECT_TRUE(present(longRun.runId())) << "ended last: the newest";

    EXPECT_TRUE(present(stopped)) << "unfinished, never undone";
    EXPECT_TRUE(present(halfUndone)) << "unfinished, its undo cancelled";
    EXPECT_TRUE(present(cancelledUndo)) << "says what became of a run that stays";
    EXPECT_FALSE(present(undoneLater)) << "unfinished but undone, and old";
    EXPECT_FALSE(present(undoOfIt)) << "goes with the run it undid";
    EXPECT_FALSE(present(endedEarly));
    EXPECT_FALSE(present(undoOfEndedEarly));
    // The long run is one of those kept, and the newest quick ones fill the rest.
    const std::size_t quickKept = kJournalRunsKept - 1;
    // With N kept, there are N + 1 quick runs and one place goes to the long run, so N - 1 quick
    // ones stay: indexes 0 and 1 are gone and 2 to N are present. The unfinished runs stay on top
    // of that number.
    for (std::size_t i = 0; i < quick.size(); ++i) {
        EXPECT_EQ(present(quick[i]), i >= quick.size() - quickKept) << i;
    }

    const auto runs = listRuns(folder);
    // Being on the disk is not enough: the long run must still be listed, count as not undone and
    // yield its one move to an undo.
    const auto longSummary = std::find_if(
        runs.begin(), runs.end(), [&](const RunSummary& r) { return r.id == longRun.runId(); });
    ASSERT_NE(longSummary, runs.end());
    EXPECT_FALSE(isUndone(*longSummary, runs));
    EXPECT_EQ(longSummary->done, 1u);
    const auto steps = renamesToUndo(readRun(folder, longRun.runId()));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].outcome, RenameOutcome::Done);
}

} // namespace
} // namespace l2h
