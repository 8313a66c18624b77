// Faults from outside while renaming and installing: a folder that cannot be changed, files
// removed, renamed or created by someone else between the listing and the rename (also while
// l2h is renaming), a name too long for the file system, and the context-menu folders that
// cannot be written. Each is reported, and nothing is lost or replaced.
#include "core/alphabet/codepage.h"
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/folder_menu/folder_menu.h"
#include "core/folder_menu/install.h"
#include "tests/cli/run_l2h.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unwritable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::Snapshot;
using test::TempDir;

// These tests inject a fault, run a rename or a context-menu installation, then compare the report
// and a snapshot of the folder with what should be left. A snapshot maps relative path to content,
// and the files are written with telling contents, so it shows where each original file ended up
// and not just which names exist. Some tests run the l2h program itself; others call listing,
// planning and executing one by one, which leaves a gap between the listing and the rename where
// the folder can be changed. The context-menu test calls install and remove directly on folders
// under a temporary home.
const std::string kReportHead = "The following error(s) occur :\n\n";

class Faults : public testing::Test {
protected:
    // Files holding their own names.
    void make(const std::vector<std::string>& names) {
        // With content equal to the original name, a snapshot entry such as {"Θ.mp3",
        // "thalassa.mp3"} proves which file was moved there.
        for (const auto& name : names) {
            dir.write(name, name);
        }
    }
    // Full path as raw bytes, the form in which the expected reports name a file.
    std::string at(const std::string& name) const { return (dir.path() / name).native(); }
    // Takes the arguments by value because the folder is appended as the last one: {"rename"} runs
    // as "rename <folder>".
    test::RunResult l2h(std::vector<std::string> args) {
        args.push_back(dir.path().native());
        return test::runL2h(args);
    }
    Listing listing(const std::string& filter = "*.mp3") const {
        return listFiles(dir.path(), filter, false);
    }

    TempDir dir;
};

TEST_F(Faults, AFolderThatCannotBeChangedReportsEveryFileAndKeepsThem) {
    make({"agapi.mp3", "kalimera.mp3"});
    const Snapshot before = test::snapshotOf(dir.path());
    // Held until the test ends, so the run and the second snapshot both see the locked folder. It
    // goes out of scope before the fixture's folder is destroyed.
    test::Unwritable locked(dir.path());
    if (!locked.active()) {
        GTEST_SKIP() << test::Unwritable::skipReason();
    }
    // The error a locked folder gives is asked of the lock rather than fixed here, so the expected
    // report follows however the lock was made.
    const std::string reason = std::strerror(locked.expectedErrno());
    const auto result = l2h({"rename"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "0 Files Renamed\n\n" + kReportHead + at("agapi.mp3") + " -- " + reason +
                              "\n" + at("kalimera.mp3") + " -- " + reason + "\n");
    EXPECT_EQ(result.err, "l2h: 2 of 2 renames failed\n");
    EXPECT_EQ(test::snapshotOf(dir.path()), before);
}

TEST_F(Faults, FilesRemovedOrRenamedAfterTheListingFailAloneAndLoseNothing) {
    make({"agapi.mp3", "kalimera.mp3", "nikos.mp3", "thalassa.mp3"});
    const Listing listed = listing();
    fs::remove(at("kalimera.mp3"));
    fs::rename(at("nikos.mp3"), at("moved away.txt")); // someone else's rename

    // One line per listed file, in listing order and without the extension. X and Y belong to the
    // two files that are gone; they keep Θ paired with thalassa.mp3.
    const auto plan = planRenames(listed, u"ΑΓΑΠΙ\r\nX\r\nY\r\nΘ\r\n");
    const RenameReport report = executeRenames(plan);
    EXPECT_EQ(report.renamed, 2);
    // ASSERT rather than EXPECT, because the next lines index into the failures.
    ASSERT_EQ(report.failures.size(), 2U);
    EXPECT_EQ(report.failures[0].from, at("kalimera.mp3"));
    EXPECT_EQ(report.failures[1].from, at("nikos.mp3"));
    for (const auto& failure : report.failures) {
        EXPECT_EQ(failure.code, ENOENT);
        EXPECT_EQ(failure.description, std::strerror(ENOENT));
    }
    // The file moved by someone else keeps its new name and its content, and neither X.mp3 nor
    // Y.mp3 appears.
    EXPECT_EQ(test::snapshotOf(dir.path()), (Snapshot{{"ΑΓΑΠΙ.mp3", "agapi.mp3"},
                                                      {"Θ.mp3", "thalassa.mp3"},
                                                      {"moved away.txt", "nikos.mp3"}}));
}

TEST_F(Faults, ATargetCreatedAfterTheListingIsNeverReplaced) {
    make({"agapi.mp3", "kalimera.mp3"});
    const Listing listed = listing();
    // Written after the listing, so the plan is made from a list that does not hold this name.
    dir.write("ΚΑΛΙΜΕΡΑ.mp3", "someone else's file");

    const auto plan = planRenames(listed, u"ΑΓΑΠΙ\r\nΚΑΛΙΜΕΡΑ\r\n");
    const RenameReport report = executeRenames(plan);
    EXPECT_EQ(report.renamed, 1);
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].from, at("kalimera.mp3"));
    // A plain POSIX rename would silently replace an existing target; EEXIST shows that the taken
    // name was refused instead.
    EXPECT_EQ(report.failures[0].code, EEXIST);
    EXPECT_EQ(test::snapshotOf(dir.path()), (Snapshot{{"ΑΓΑΠΙ.mp3", "agapi.mp3"},
                                                      {"kalimera.mp3", "kalimera.mp3"},
                                                      {"ΚΑΛΙΜΕΡΑ.mp3", "someone else's file"}}));
}

TEST_F(Faults, TargetsCreatedWhileL2hRenamesAreNeverReplaced) {
    // Someone else creates the new names while l2h works through the folder, from the end of
    // the list backwards: whoever comes first keeps the name, and l2h reports the others.
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        // Numbers run from 10000 to 12999, all five digits, so the names sort as text in the same
        // order as their numbers.
        dir.write("kalimera " + std::to_string(10000 + i) + ".mp3", "ours " + std::to_string(i));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> created{0};
    std::thread intruder([&] {
        // Runs against the order of the list so that the two sides meet somewhere inside it; the
        // stop flag ends the loop once l2h has finished.
        for (int i = kFiles - 1; i >= 0 && !stop; --i) {
            const fs::path target = dir.path() / ("ΚΑΛΙΜΕΡΑ " + std::to_string(10000 + i) + ".mp3");
            // O_EXCL makes the check and the creation one step: if l2h already holds the name,
            // open fails, and the intruder neither overwrites the file nor counts it.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const std::string text = "theirs " + std::to_string(i);
                EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
                ::close(fd);
                ++created;
            }
        }
    });
    const auto result = l2h({"rename"});
    stop = true;
    intruder.join();

    const Snapshot after = test::snapshotOf(dir.path());
    // A rename adds no entry and each successful intruder file adds one. The counter is final here
    // because the thread has been joined.
    EXPECT_EQ(after.size(), static_cast<std::size_t>(kFiles + created));
    int renamed = 0;
    int reported = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string number = std::to_string(10000 + i);
        const std::string greek = "ΚΑΛΙΜΕΡΑ " + number + ".mp3";
        const std::string latin = "kalimera " + number + ".mp3";
        const std::string ours = "ours " + std::to_string(i);
        // The Latin name still being there decides the case: either the intruder owns the Greek
        // name, or l2h does.
        if (after.count(latin) != 0) {
            // Left in place: the intruder was first, kept its file, and l2h said so.
            EXPECT_EQ(after.at(latin), ours);
            EXPECT_EQ(after.at(greek), "theirs " + std::to_string(i));
            EXPECT_NE(result.out.find(at(latin) + " -- File exists\n"), std::string::npos) << latin;
            ++reported;
        } else {
            EXPECT_EQ(after.at(greek), ours) << greek;
            ++renamed;
        }
    }
    EXPECT_EQ(renamed + reported, kFiles);
    EXPECT_EQ(result.exitCode, reported == 0 ? 0 : 1) << result.err;
    // Names the intruder made before the listing are listed too, unchanged, and count as
    // renamed; so only the failures can be counted exactly.
    std::size_t failureLines = 0;
    // Counts the separator between path and reason, one per failure; stepping by 4 passes the " --
    // " just found. The local variable hides the fixture's at() inside this loop.
    for (std::size_t at = 0; (at = result.out.find(" -- ", at)) != std::string::npos; at += 4) {
        ++failureLines;
    }
    EXPECT_EQ(failureLines, static_cast<std::size_t>(reported));
}

TEST_F(Faults, ANameTooLongForTheFileSystemIsReportedAndTheRestRenamed) {
    // 200 Latin letters fit in a name; as Greek letters they take 400 bytes, beyond 255.
    const std::string longName = std::string(200, 'a') + ".mp3";
    // With its extension the long name grows from 204 to 404 bytes. The second file shows that the
    // failure does not stop the run.
    make({longName, "kalimera.mp3"});
    const auto result = l2h({"rename"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "1 Files Renamed\n\n" + kReportHead + at(longName) + " -- " +
                              std::strerror(ENAMETOOLONG) + "\n");
    EXPECT_EQ(test::snapshotOf(dir.path()),
              (Snapshot{{longName, longName}, {"ΚΑΛΙΜΕΡΑ.mp3", "kalimera.mp3"}}));
}

TEST(ContextMenuFaults, FoldersThatCannotBeWrittenAreReportedAndKeepTheUsersFiles) {
    TempDir home;
    folder_menu::FileManagerDirs dirs;
    dirs.dataHome = home.path() / "share";
    dirs.configHome = home.path() / "config";
    dirs.systemConfigs = {home.path() / "etc-xdg"};
    const std::string usersActions = "<?xml version=\"1.0\"?>\n<actions>\n<action><name>Mine"
                                     "</name></action>\n</actions>\n";
    // An existing Thunar file with the user's own action, which a failed installation must leave
    // byte for byte.
    home.write("config/Thunar/uca.xml", usersActions);
    fs::create_directories(dirs.dataHome);
    const Snapshot before = test::snapshotOf(home.path());
    {
        test::Unwritable lockedData(dirs.dataHome);
        // Locking a folder does not cover what lies inside its subfolders, so Thunar's folder,
        // which already exists, needs a lock besides the one on its parent.
        test::Unwritable lockedThunar(dirs.configHome / "Thunar");
        test::Unwritable lockedConfig(dirs.configHome);
        if (!lockedData.active() || !lockedThunar.active() || !lockedConfig.active()) {
            GTEST_SKIP() << test::Unwritable::skipReason();
        }
        const auto report = folder_menu::installFolderMenu("/opt/l2h/latin2hellas", dirs);
        EXPECT_FALSE(report.ok());
        EXPECT_TRUE(report.written.empty());
        // One error for each of the six entry files that the removal below also goes through.
        EXPECT_EQ(report.errors.size(), 6U) << testing::PrintToString(report.errors);
        for (const auto& error : report.errors) {
            EXPECT_NE(error.find(std::strerror(lockedData.expectedErrno())), std::string::npos)
                << error;
        }
        EXPECT_EQ(test::snapshotOf(home.path()), before);
    }

    // Installed, then the folders are locked: the removal fails, says so and keeps them.
    ASSERT_TRUE(folder_menu::installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    // Taken after a successful installation, which was possible because the locks above ended with
    // their block.
    const Snapshot installed = test::snapshotOf(home.path());
    const auto files = folder_menu::entryFiles(folder_menu::kVerb, dirs);
    // Keeps the locks until the end of the test, past the last snapshot. Declared after home, the
    // vector is destroyed before it.
    std::vector<std::unique_ptr<test::Unwritable>> locks;
    for (const fs::path& file :
         {files.dolphin, files.nautilus, files.caja, files.nemo, files.fileManager, files.thunar}) {
        locks.push_back(std::make_unique<test::Unwritable>(file.parent_path()));
    }
    const auto report = folder_menu::removeFolderMenu(dirs);
    EXPECT_FALSE(report.ok());
    EXPECT_TRUE(report.removed.empty());
    for (const fs::path& file :
         std::vector<fs::path>{files.dolphin, files.nautilus, files.caja, files.nemo,
                               files.fileManager, files.thunar}) {
        bool named = false;
        for (const auto& error : report.errors) {
            // The ": " after the path makes sure the whole path is matched, not the beginning of a
            // longer one.
            named = named || error.find(file.native() + ": ") != std::string::npos;
        }
        EXPECT_TRUE(named) << file << " kept without a word";
    }
    // Contents are compared too, so a file that was emptied or partly edited would fail here even
    // though its name remained.
    EXPECT_EQ(test::snapshotOf(home.path()), installed);
}

} // namespace
} // namespace l2h
