// Hostile names end to end through l2h: "/" and dot names made by the extra pair, names
// beyond 255 bytes, control characters, bytes that are not UTF-8, decomposed Greek. Each
// file is either renamed inside its folder to the name the dry run announced, or left as it
// was and named in the report; nothing is lost and nothing lands outside the folder.
#include "core/alphabet/codepage.h"
#include "tests/cli/run_l2h.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::Snapshot;

// A path as l2h prints it: each name decoded (UTF-8, or else Windows-1253), as UTF-8.
std::string shown(const fs::path& path) {
    return toUtf8(pathToText(path));
}

struct HostileCase {
    const char* what;
    std::vector<std::string> files; // raw bytes
    std::vector<std::string> args;  // before the folder
    int renamedAtLeast;             // renames that must go through
};

const HostileCase kCases[] = {
    {"the extra pair makes a \"/\"",
     {"kalimera.mp3", "agapi.mp3"},
     {"--find", "lim", "--replace", "/"},
     1},
    {"the extra pair climbs out",
     {"kalimera.mp3"},
     {"--find", "kalimera", "--replace", "../../x"},
     0},
    {"the extra pair makes \"..\"", {"kalimera.mp3"}, {"--find", "kalimera", "--replace", ".."}, 0},
    {"the extra pair makes \".\"", {"kalimera.mp3"}, {"--find", "kalimera", "--replace", "."}, 0},
    {"the extra pair deletes the whole name",
     {"kalimera.mp3", "nikos.mp3"},
     {"--find", "kalimera", "--replace", ""},
     1},
    {"a name at 255 bytes grows beyond", {std::string(251, 'k') + ".mp3", "nikos.mp3"}, {}, 1},
    {"control characters",
     {"a\tb.mp3",
      "c\x01"
      "d.mp3",
      "e\x1b[31mf.mp3", "g\x7fh.mp3", "i\nj.mp3", "k\rl.mp3"},
     {},
     6},
    {"bytes that are not UTF-8",
     {"\xff\xfe.mp3", "caf\xe9.mp3", "\xc1\xe3\xdc\xf0\xe7.mp3", "x\xaa\xd2.mp3"},
     {"--lower"},
     4},
    {"decomposed Greek, and its composed twin",
     {"\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xb5\xcc\x81\xcf\x81\xce\xb1.mp3",
      "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1.mp3"},
     {"--reverse", "--lower"},
     1},
};

// "old -> new" of each file that a dry run says would change.
std::map<std::string, std::string> dryRunPlan(const std::string& out) {
    std::map<std::string, std::string> plan;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find(" -> ", start)) != std::string::npos;) {
        // Names may hold line breaks, so find each pair by the folder both sides start with.
        const std::size_t next = out.find("\n/", end);
        std::string to =
            out.substr(end + 4, next == std::string::npos ? std::string::npos : next - end - 4);
        if (const auto mark = to.rfind("  ("); mark != std::string::npos) {
            to.resize(mark);
        }
        while (!to.empty() && to.back() == '\n') {
            to.pop_back();
        }
        plan[out.substr(start, end - start)] = to;
        if (next == std::string::npos) {
            break;
        }
        start = next + 1;
    }
    return plan;
}

TEST(HostileNames, RefusedOrRenamedInsideTheFolderAndAlwaysReported) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const fs::path folder = root.path() / "music";
        fs::create_directory(folder);
        for (const auto& name : c.files) {
            root.write("music/" + name, "content of " + name);
        }
        const Snapshot before = test::snapshotOf(folder);
        std::vector<std::string> args = {"rename", "--filter", "*.*"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(folder.native());
        std::vector<std::string> dry = args;
        dry.insert(dry.end() - 1, "--dry-run");
        const auto planned = test::runL2h(dry);
        // 1: the dry run foresees failures, and names them.
        ASSERT_LE(planned.exitCode, 1) << planned.err;
        const auto plan = dryRunPlan(planned.out);

        const auto result = test::runL2h(args);
        EXPECT_LE(result.exitCode, 1) << result.err;
        const Snapshot after = test::snapshotOf(folder);
        EXPECT_EQ(test::namesIn(root.path()), std::set<std::string>{"music"});
        EXPECT_EQ(after.size(), before.size());
        const auto contents = test::byContent(after);
        int renamed = 0;
        for (const auto& [name, content] : before) {
            ASSERT_EQ(contents.count(content), 1U) << name << " lost or duplicated";
            const std::string now = contents.find(content)->second;
            EXPECT_EQ(now.find('/'), std::string::npos) << now << " left its folder";
            if (now != name) {
                ++renamed;
                const auto announced = plan.find(shown(folder / name));
                ASSERT_NE(announced, plan.end()) << name;
                EXPECT_EQ(shown(folder / now), announced->second);
            } else {
                // Left in place: the report names it.
                EXPECT_NE(result.out.find(shown(folder / name) + " -- "), std::string::npos)
                    << name << " unchanged without a word:\n"
                    << result.out;
            }
        }
        EXPECT_GE(renamed, c.renamedAtLeast);
    }
}

TEST(HostileNames, ALineBreakPairInANameIsOneFileAndShiftsNoOtherPair) {
    // CR LF ends a line of the lists; l2h pairs files by entry, so such a name stays one.
    test::TempDir dir;
    dir.write("a\r\nb.mp3", "1");
    dir.write("kalimera.mp3", "2");
    const auto result = test::runL2h({"rename", dir.path().native()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 Files Renamed\n");
    EXPECT_EQ(test::snapshotOf(dir.path()), (Snapshot{{"Α\r\nΒ.mp3", "1"}, {"ΚΑΛΙΜΕΡΑ.mp3", "2"}}));
}

} // namespace
} // namespace l2h
