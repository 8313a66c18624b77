// A real race against the rename: while it runs, another thread keeps swapping a sub-folder
// of the tree for a link to a folder outside it, and back. The renames go through the
// handles the listing holds, so no file outside the tree may ever be renamed, and no file of
// the tree may be lost, whichever way each swap falls.
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;

std::string nameOf(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "kalimera %05d.mp3", i);
    return name;
}

TEST(RenameRace, AFolderSwappedForALinkWhileRenamingNeverSendsARenameOutside) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    const fs::path sub = tree / "sub";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(sub);
    fs::create_directories(outside);
    for (int i = 0; i < kFiles; ++i) {
        std::ofstream(sub / nameOf(i)) << "inside " << i;
        std::ofstream(outside / nameOf(i)) << "outside " << i;
    }
    const test::Snapshot outsideBefore = test::snapshotOf(outside);

    Listing listing = listFiles(tree, "*.mp3", true);
    ASSERT_EQ(listing.paths.size(), static_cast<std::size_t>(kFiles));
    std::u16string converted;
    for (int i = 0; i < kFiles; ++i) {
        converted += u"ΚΑΛΙΜΕΡΑ " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"-" +
                     std::u16string(fs::path(std::to_string(i)).u16string()) + u"\r\n";
    }
    const RenamePlan plan = planRenames(listing, converted);
    ASSERT_EQ(plan.stop, RenameStop::None);

    // The swapper: sub -> held aside, a link to `outside` in its place, then back.
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    const fs::path aside = tree / "sub.aside";
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::rename(sub.c_str(), aside.c_str()) == 0) {
                ::symlink(outside.c_str(), sub.c_str());
                ::unlink(sub.c_str());
                ::rename(aside.c_str(), sub.c_str());
                swaps.fetch_add(1);
            }
        }
    });
    const RenameReport report = executeRenames(plan);
    stop = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0) << "the race never ran";
    std::printf("race: %d swaps; %d renamed, %zu reported\n", swaps.load(), report.renamed,
                report.failures.size());
    EXPECT_EQ(test::snapshotOf(outside), outsideBefore) << "a file outside the tree was renamed";
    // Every file of the tree is still there once, renamed or reported with its old name.
    const test::Snapshot after = test::snapshotOf(sub);
    EXPECT_EQ(after.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(static_cast<std::size_t>(report.renamed) + report.failures.size(),
              static_cast<std::size_t>(kFiles));
    std::size_t inside = 0;
    for (const auto& [name, content] : after) {
        inside += content.rfind("inside ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(inside, static_cast<std::size_t>(kFiles));
}

} // namespace
} // namespace l2h
