// `l2h rename` stopped with SIGKILL at random moments, again and again on the same folder:
// after each kill no file is lost or duplicated, each is under its old name or the one the
// run planned for it, nothing lands outside the folder, and a reload lists exactly the files
// that are there. Then `l2h undo` (itself killed once in a while, and run again) brings the
// folder back to exactly what it was at the start, names and contents, so every run starts
// from the same folder; runs alternate between two letter cases.
//
// The suite runs a small count; scripts/kill-test.sh runs the long one through the same test
// with L2H_KILL_FILES, L2H_KILL_COUNT and L2H_KILL_SEED, and prints the figures below.
#include "core/files/journal.h"
#include "tests/cli/run_l2h.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace l2h {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Snapshot;

std::size_t fromEnvironment(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::stoul(value) : fallback;
}

// Starts l2h with its output thrown away; returns its process id.
pid_t spawnL2h(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{L2H_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, L2H_CLI_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The plan of a dry run: old path -> new path, for each file the run would move.
std::map<std::string, std::string> parsePlan(const std::string& dryRun) {
    std::map<std::string, std::string> plan;
    for (std::string line : linesOf(dryRun)) {
        if (const auto mark = line.find("  ("); mark != std::string::npos) {
            line.resize(mark); // "(unchanged)", "(refused: ...)", "(fails: ...)": it stays
        }
        const auto arrow = line.find(" -> ");
        if (arrow != std::string::npos) {
            plan[line.substr(0, arrow)] = line.substr(arrow + 4);
        }
    }
    return plan;
}

struct Figures {
    int kills = 0;
    int undoKills = 0;          // undos killed, then run again
    std::size_t restored = 0;   // files moved back by the undos that ran to their end
    int killedMidRename = 0;    // some planned renames done, not all
    int killedBeforeRename = 0; // none done yet (start-up, listing, conversion)
    int finishedFirst = 0;      // the run ended before the signal came
    std::size_t renamesUnderKill = 0;
    double fullRunMs = 0;
    double fullUndoMs = 0;
};

// Kills `pid` after `delay` and reaps it; whether it had ended by itself first.
bool killAfter(pid_t pid, std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status);
}

// "N Files Restored" of an undo's output, 0 when there is none.
std::size_t restoredIn(const std::string& out) {
    const auto end = out.find(" Files Restored");
    return end == std::string::npos ? 0 : std::stoul(out.substr(0, end));
}

// Names that convert both ways, some pairs that meet on one name, some that never change.
void makeFolder(const fs::path& folder, std::size_t count) {
    const char* words[] = {"kalimera", "agapi mou", "thalassa", "nikos", "mpouzouki", "zeibekiko"};
    fs::create_directory(folder);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        if (i % 97 == 0) {
            name = "NIKOS PAPAS " + std::to_string(i / 97); // meets "nikos papas N" below
        } else if (i % 97 == 1) {
            name = "nikos papas " + std::to_string(i / 97);
        } else if (i % 53 == 0) {
            name = std::to_string(i);
        } else {
            name = std::string(words[i % 6]) + " " + std::to_string(i);
        }
        std::ofstream(folder / (name + ".mp3"), std::ios::binary) << "track " << i;
    }
}

TEST(KillTest, ARenameKilledAtAnyMomentLosesAndDuplicatesNothing) {
    const std::size_t files = fromEnvironment("L2H_KILL_FILES", 2000);
    const std::size_t kills = fromEnvironment("L2H_KILL_COUNT", 10);
    std::mt19937 random(static_cast<std::uint32_t>(fromEnvironment("L2H_KILL_SEED", 1)));

    test::TempDir root;
    const fs::path folder = root.path() / "music";
    makeFolder(folder, files);
    // The runs' journals, apart from the folder (and from the user's own, when run by hand).
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const Snapshot original = test::snapshotOf(folder);
    ASSERT_EQ(original.size(), files);
    const std::string folderText = folder.native();
    // Each "nikos papas N" has a "NIKOS PAPAS N" before it: one of the two always fails to move.
    std::size_t meetings = 0;
    for (std::size_t i = 0; i < files; ++i) {
        meetings += i % 97 == 1 ? 1 : 0;
    }
    const std::vector<std::vector<std::string>> cases = {{"--forward", "--upper"},
                                                         {"--forward", "--capitalize"}};
    Figures figures;

    // One whole run first: how long the kills have to land in.
    {
        const auto start = Clock::now();
        const auto result = test::runL2h({"rename", "--forward", folderText});
        figures.fullRunMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ASSERT_LE(result.exitCode, 1) << result.err;
        ASSERT_NE(test::snapshotOf(folder), original);
        const auto undoStart = Clock::now();
        const auto undo = test::runL2h({"undo"});
        figures.fullUndoMs =
            std::chrono::duration<double, std::milli>(Clock::now() - undoStart).count();
        ASSERT_EQ(undo.exitCode, 0) << undo.err;
        ASSERT_EQ(test::snapshotOf(folder), original) << "the undo left the folder changed";
    }
    double window = figures.fullRunMs * 1.2;

    for (std::size_t k = 0; k < kills && !testing::Test::HasFailure(); ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        std::vector<std::string> args = {"rename"};
        args.insert(args.end(), cases[k % 2].begin(), cases[k % 2].end());
        args.push_back(folderText);

        std::vector<std::string> dry = args;
        dry.insert(dry.end() - 1, "--dry-run");
        const auto dryStart = Clock::now();
        const auto dryRun = test::runL2h(dry);
        // A dry run does all a run does before its first rename.
        const double startupMs =
            std::chrono::duration<double, std::milli>(Clock::now() - dryStart).count();
        // 1: the planned collisions are foreseen.
        ASSERT_LE(dryRun.exitCode, 1) << dryRun.err;
        const auto plan = parsePlan(dryRun.out);
        ASSERT_EQ(plan.size(), files);
        std::size_t planned = 0;
        for (const auto& [from, to] : plan) {
            planned += from != to ? 1 : 0;
        }

        // Anywhere from before the program has started to after it has finished, most often
        // while it renames; the range shrinks each time a run finishes first (later runs are
        // quicker than the first).
        const long from = k % 4 == 0 ? 0 : static_cast<long>(std::min(startupMs, window) * 500);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(
            from, std::max(from, static_cast<long>(window * 1000)))(random));
        const pid_t pid = spawnL2h(args);
        ASSERT_GT(pid, 0);
        const bool finished = killAfter(pid, delay);
        ++figures.kills;

        // Every file once, under its old name or its planned one; nothing else anywhere.
        const Snapshot after = test::snapshotOf(folder);
        EXPECT_EQ(after.size(), files) << "entries appeared or vanished";
        EXPECT_EQ(test::namesIn(root.path()), std::set<std::string>{"music"});
        const auto afterContents = test::byContent(after);
        std::size_t moved = 0;
        for (const auto& [name, content] : original) {
            ASSERT_EQ(afterContents.count(content), 1U) << content << " lost or duplicated";
            const std::string old = (folder / name).native();
            const std::string now = (folder / afterContents.find(content)->second).native();
            const auto to = plan.find(old);
            ASSERT_NE(to, plan.end()) << old << " was not in the plan";
            EXPECT_TRUE(now == old || now == to->second)
                << content << " is at " << now << ", neither " << old << " nor " << to->second;
            moved += now != old ? 1 : 0;
        }

        if (finished) {
            ++figures.finishedFirst;
            window *= 0.85;
            EXPECT_EQ(moved, planned - meetings) << "a finished run left work undone";
        } else if (moved == 0) {
            ++figures.killedBeforeRename;
        } else if (moved < planned) {
            ++figures.killedMidRename;
        }
        figures.renamesUnderKill += moved;

        // A reload lists exactly the files that are there.
        const auto listed = test::runL2h({"list", "--paths", folderText});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::set<std::string> listedPaths;
        for (const auto& line : linesOf(listed.out)) {
            listedPaths.insert(line);
        }
        std::set<std::string> present;
        for (const auto& [name, content] : after) {
            present.insert((folder / name).native());
        }
        EXPECT_EQ(listedPaths, present);

        // Every third time the undo is killed too, somewhere in its run; the next undo goes
        // on from where it stopped.
        if (k % 3 == 2 && moved > 0) {
            const pid_t undoPid = spawnL2h({"undo"});
            ASSERT_GT(undoPid, 0);
            const auto undoDelay = std::chrono::microseconds(std::uniform_int_distribution<long>(
                0, static_cast<long>(figures.fullUndoMs * 1000))(random));
            figures.undoKills += killAfter(undoPid, undoDelay) ? 0 : 1;
        }
        const auto undo = test::runL2h({"undo"});
        // Nothing to undo (2) only when the killed run had renamed nothing, or when the killed
        // undo had finished after all.
        ASSERT_TRUE(undo.exitCode == 0 ||
                    (undo.exitCode == 2 && undo.err.find("nothing to undo") != std::string::npos))
            << undo.exitCode << " " << undo.out << undo.err;
        figures.restored += restoredIn(undo.out);
        const Snapshot undone = test::snapshotOf(folder);
        ASSERT_EQ(undone, original) << "the undo did not bring the folder back as it was";
        EXPECT_EQ(test::namesIn(root.path()), std::set<std::string>{"music"});
    }

    std::printf("kill test: %zu files, %d kills: %d mid-rename, %d before the first rename, "
                "%d after the run had finished; %zu renames done by killed runs; a whole run "
                "%.0f ms; no file lost, duplicated or outside its folder; after each kill an "
                "undo (%d of them killed and run again; the last restored %zu files in all) left "
                "the folder exactly as it was; a whole undo %.0f ms\n",
                files, figures.kills, figures.killedMidRename, figures.killedBeforeRename,
                figures.finishedFirst, figures.renamesUnderKill, figures.fullRunMs,
                figures.undoKills, figures.restored, figures.fullUndoMs);
    testing::Test::RecordProperty("kills", figures.kills);
    testing::Test::RecordProperty("killed_mid_rename", figures.killedMidRename);
}

// Ctrl+C in the middle of a run: l2h stops after the present file, says so, exits 1, and
// its journal ends cleanly, so that an undo gives back exactly the original folder.
TEST(InterruptTest, AnInterruptedRunStopsCleanlyAndUndoesExactly) {
    test::TempDir root;
    const fs::path folder = root.path() / "music";
    makeFolder(folder, fromEnvironment("L2H_INTERRUPT_FILES", 20000));
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const fs::path journals = state.path() / "latin2hellas" / "journal";
    const Snapshot original = test::snapshotOf(folder);

    const pid_t pid = spawnL2h({"rename", "--forward", folder.native()});
    ASSERT_GT(pid, 0);
    // Wait until the renaming has begun: the journal holds its first intents.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool started = false;
    while (!started && Clock::now() < deadline) {
        const auto runs = listRuns(journals);
        started = !runs.empty() && runs.front().intents > 0;
        if (!started) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ::kill(pid, SIGINT);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(started) << "the run never began to rename";
    ASSERT_TRUE(WIFEXITED(status)) << "l2h did not stop by itself on SIGINT";
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const auto runs = listRuns(journals);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_TRUE(runs.front().endedCleanly);
    EXPECT_LT(runs.front().done, original.size()) << "the run was not interrupted";
    EXPECT_NE(test::snapshotOf(folder), original);

    const auto undo = test::runL2h({"undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(test::snapshotOf(folder), original);
}

} // namespace
} // namespace l2h
