// The rename on a case-insensitive file system: a FAT image through fusefat, or the folder
// that L2H_CASEFOLD_DIR names. On fusefat each spelling of a name has its own inode number,
// so "is the target the same file?" cannot be answered by comparing inodes.
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/support/fat_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

class CaseInsensitiveFat : public testing::Test {
protected:
    void SetUp() override {
        if (!folder.ready()) {
            return folder.failOrSkip();
        }
        // L2H_CASEFOLD_DIR may hold files of its own: work in a folder of ours inside it.
        dir = folder.path() / ("l2h-casefold-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) {
            fs::remove_all(dir, ec);
        }
    }

    // Each file holds its own name.
    Listing load(const std::vector<std::string>& names) const {
        for (const auto& name : names) {
            std::ofstream(dir / name, std::ios::binary) << name;
        }
        return buildListing(collectFiles(dir, "*.*", false));
    }

    RenameReport renameTo(const Listing& listing, std::u16string_view converted) const {
        const auto plan = planRenames(listing, converted);
        EXPECT_EQ(plan.stop, RenameStop::None);
        return executeRenames(plan);
    }

    Names entries() const {
        Names names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.insert(entry.path().filename().native());
        }
        return names;
    }

    std::string contentOf(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::CaseFoldFolder folder;
    fs::path dir;
};

// The same file under another spelling, told from the listing rather than inode numbers:
// renameat2 says EEXIST there and fusefat gives each spelling its own inode.
TEST_F(CaseInsensitiveFat, CaseOnlyRenameOfTheSameFile) {
    const auto listing = load({"KALIMERA.mp3", "Song.mp3"});
    const auto report = renameTo(listing, u"kalimera\r\nsong\r\n");
    EXPECT_EQ(reportMessage(report), u"");
    EXPECT_EQ(report.renamed, 2);
    EXPECT_EQ(entries(), (Names{"kalimera.mp3", "song.mp3"}));
    EXPECT_EQ(contentOf("kalimera.mp3"), "KALIMERA.mp3");
    EXPECT_EQ(contentOf("song.mp3"), "Song.mp3");
}

// A target that differs from another file only in case is that other file here: it must be
// refused and both files kept, whatever the case-only rename does to get through.
TEST_F(CaseInsensitiveFat, ATargetThatIsAnotherFileInOtherCaseIsRefused) {
    const auto listing = load({"A.mp3", "b.mp3"});
    const auto report = renameTo(listing, u"B\r\nb\r\n");
    EXPECT_EQ(report.renamed, 1);
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].from.filename(), "A.mp3");
    EXPECT_EQ(report.failures[0].code, EEXIST);
    EXPECT_EQ(entries(), (Names{"A.mp3", "b.mp3"}));
    EXPECT_EQ(contentOf("A.mp3"), "A.mp3");
    EXPECT_EQ(contentOf("b.mp3"), "b.mp3");
}

} // namespace
} // namespace l2h
