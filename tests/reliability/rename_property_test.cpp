// The rename loop over generated folders whose new names collide in every way it can meet:
// two files to one name, onto a file that is there (listed or not), chains and swaps, case-only
// changes, names that become empty, refused names. Each case is checked against the plan's
// own prediction, pair by pair (what a dry run shows is what the run does), against a model of
// the loop (in list order, a rename succeeds exactly when its target does not exist yet) and
// against what must hold whatever the model says: the same files with the same contents,
// each listed file under its old name or its new one, each failure in the report.
#include "core/alphabet/codepage.h"
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace l2h {
namespace {

namespace fs = std::filesystem;
using test::Snapshot;
using test::TempDir;

constexpr int kCases = 300;
constexpr std::size_t kNameMax = 255;

// File name bases that collide once converted or re-cased: Latin and Greek letters in both
// cases, legacy Windows-1253 bytes for α and Α (their UTF-8 twins are in the list too).
const std::vector<std::string> kBases = {
    "a",        "b",        "A",        "B",   "ab", "aB",   "Ab",   "AB", "kalimera", "KALIMERA",
    "\xCE\xB1", "\xCE\x91", "\xCE\xAC", "ab ", "x",  "\xE1", "\xC1", "s",  "\xCF\x83", "\xCF\x82"};
const std::vector<std::string> kTails = {".mp3", ".MP3", ".ogg", ""};

class Random {
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_engine);
    }
    std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::mt19937 m_engine;
};

std::vector<std::u16string> splitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string_view::npos;
         start = end + 2) {
        lines.emplace_back(text.substr(start, end - start));
    }
    return lines;
}

// Upper to lower and lower to upper, for the letters the bases use.
std::u16string flipCase(std::u16string_view text) {
    std::u16string result;
    for (const char16_t c : text) {
        if (c >= u'a' && c <= u'z') {
            result += static_cast<char16_t>(c - u'a' + u'A');
        } else if (c >= u'A' && c <= u'Z') {
            result += static_cast<char16_t>(c - u'A' + u'a');
        } else if (c == u'α') {
            result += u'Α';
        } else if (c == u'Α') {
            result += u'α';
        } else if (c == u'ά') {
            result += u'Ά';
        } else if (c == u'σ' || c == u'ς') {
            result += u'Σ';
        } else {
            result += c;
        }
    }
    return result;
}

std::u16string foldCase(std::u16string_view text) {
    std::u16string result;
    for (const char16_t c : text) {
        const std::u16string flipped = flipCase(std::u16string_view(&c, 1));
        result += (c >= u'A' && c <= u'Z') || c == u'Α' || c == u'Ά' || c == u'Σ' ? flipped[0]
                  : c == u'ς'                                                     ? u'σ'
                                                                                  : c;
    }
    return result;
}

// Names the loop must refuse or that the file system turns down.
const std::vector<std::u16string> kHostileNames = {u"../up",
                                                   u"sub/x",
                                                   u"..",
                                                   u".",
                                                   std::u16string(u"x\0y", 3),
                                                   u"/",
                                                   u".hidden",
                                                   std::u16string(300, u'x'),
                                                   std::u16string(130, u'λ'),
                                                   u"a\tb",
                                                   u"\x01"};

// What the plan promises about a new name: refused when it holds "/" or NUL, is empty while
// the file had more than its kept tail, or is "." or "..".
bool mustBeRefused(std::u16string_view newName, const SplitName& old) {
    std::u16string full(newName);
    full += old.tail;
    return newName.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos ||
           (newName.empty() && !old.listed.empty()) || newName == u"." || newName == u".." ||
           full == u"." || full == u"..";
}

std::string outcomeName(PairOutcome outcome) {
    switch (outcome) {
    case PairOutcome::Rename:
        return "predicted: rename";
    case PairOutcome::Unchanged:
        return "predicted: unchanged";
    case PairOutcome::Refused:
        return "predicted: refused";
    case PairOutcome::TargetExists:
        return "predicted: target exists";
    case PairOutcome::SameTargetAsEarlier:
        return "predicted: same target as earlier";
    case PairOutcome::TargetOfLaterFile:
        return "predicted: target of a later file";
    case PairOutcome::NameTooLong:
        return "predicted: name too long";
    case PairOutcome::FileGone:
        return "predicted: file gone";
    case PairOutcome::NotAFile:
        return "predicted: not a file";
    case PairOutcome::FolderChanged:
        return "predicted: folder changed";
    case PairOutcome::AlreadyThere:
        return "predicted: already there";
    case PairOutcome::NotTheFile:
        return "predicted: not the file";
    }
    return "?";
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

struct Expected {
    int renamed = 0;
    std::vector<std::pair<std::string, int>> failures; // old path, errno
    std::set<std::string> entries;                     // absolute paths afterwards
    std::size_t movedToHidden = 0;
};

// The loop as a model: every entry of the tree (folders too) blocks a target of its name.
Expected model(const RenamePlan& plan, const std::vector<std::u16string>& newNames,
               std::set<std::string> entries) {
    Expected expected;
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        const RenamePair& pair = plan.pairs[i];
        const std::string& from = pair.from.native();
        const std::string& to = pair.to.native();
        const auto fail = [&](int code) { expected.failures.emplace_back(from, code); };
        if (from == to) {
            ++expected.renamed;
        } else if (mustBeRefused(newNames[i], splitFileName(pair.from))) {
            fail(EINVAL);
        } else if (nameOf(to).size() > kNameMax) {
            fail(ENAMETOOLONG);
        } else if (entries.count(to) != 0) {
            fail(EEXIST);
        } else {
            ++expected.renamed;
            entries.erase(from);
            entries.insert(to);
            expected.movedToHidden += nameOf(to)[0] == '.' ? 1 : 0;
        }
    }
    expected.entries = std::move(entries);
    return expected;
}

struct Generated {
    std::string filter;
    bool subFolders = false;
    std::vector<std::string> files; // relative to the folder
};

Generated generate(Random& random, int caseIndex) {
    Generated g;
    g.filter = caseIndex % 2 == 0 ? "*.*" : "*.mp3";
    g.subFolders = caseIndex % 3 == 0;
    const bool big = caseIndex % 50 == 49;
    const std::size_t count = big ? random.between(1000, 3000) : random.between(1, 24);
    std::vector<std::string> folders = {""};
    if (g.subFolders) {
        folders.insert(folders.end(), {"sub/", "Sub/", "sub/deeper/"});
    }
    std::set<std::string> unique;
    for (std::size_t attempt = 0; unique.size() < count && attempt < count * 20; ++attempt) {
        std::string name = random.pick(kBases);
        if (big || random.below(4) == 0) {
            name += std::to_string(random.below(big ? count / 3 : 4));
        }
        name += random.pick(kTails);
        if (g.filter == "*.mp3" && random.below(3) != 0) {
            name += ".mp3";
        }
        unique.insert(random.pick(folders) + name);
    }
    g.files.assign(unique.begin(), unique.end());
    // Entries the listing leaves out but a new name can still land on.
    for (const auto& folder : folders) {
        g.files.push_back(folder + ".a.mp3");
        g.files.push_back(folder + "cover.jpg");
    }
    return g;
}

// The converted list: for each listed name, one of the ways two names can meet.
std::vector<std::u16string> newNamesFor(Random& random, const std::vector<std::u16string>& listed) {
    const std::vector<std::u16string> shared = {listed[random.below(listed.size())], u"same",
                                                u"ΣΑΜΕ"};
    std::vector<std::u16string> names;
    for (const auto& name : listed) {
        switch (random.below(20)) {
        case 0:
        case 1:
        case 2:
            names.push_back(name); // unchanged
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            names.push_back(random.pick(listed)); // onto another file, or a chain
            break;
        case 8:
        case 9:
        case 10:
            names.push_back(random.pick(shared)); // several files to one name
            break;
        case 11:
        case 12:
        case 13:
            names.push_back(flipCase(name)); // letter case only
            break;
        case 14:
        case 15:
            names.push_back(u""); // a name that became empty
            break;
        case 16:
        case 17:
            names.push_back(u"new " +
                            std::u16string(1, static_cast<char16_t>(u'a' + random.below(6))));
            break;
        default:
            names.push_back(random.pick(kHostileNames));
            break;
        }
    }
    // Swaps: i takes j's name while j takes i's.
    for (std::size_t k = 0; k < listed.size() / 8 && listed.size() > 1; ++k) {
        const std::size_t i = random.below(listed.size());
        const std::size_t j = random.below(listed.size());
        names[i] = listed[j];
        names[j] = listed[i];
    }
    return names;
}

std::u16string joinLines(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

std::string describe(const Generated& g, const std::vector<std::u16string>& newNames) {
    std::string text = "filter " + g.filter + (g.subFolders ? ", with sub-folders" : "") + "\n";
    for (std::size_t i = 0; i < g.files.size() && i < 40; ++i) {
        text += "  file " + g.files[i] + "\n";
    }
    for (std::size_t i = 0; i < newNames.size() && i < 40; ++i) {
        text += "  new  " + toUtf8(newNames[i]) + "\n";
    }
    return text;
}

TEST(RenameProperty, GeneratedCollisionsLoseNothingAndReportEveryFailure) {
    // How often each outcome was met, so a generator that stopped making collisions shows.
    std::map<std::string, int> met;
    for (int caseIndex = 0; caseIndex < kCases && !testing::Test::HasFailure(); ++caseIndex) {
        Random random(0x5eed0000u + static_cast<std::uint32_t>(caseIndex));
        TempDir root;
        const fs::path folder = root.path() / "music";
        fs::create_directory(folder);
        const Generated g = generate(random, caseIndex);
        for (const auto& file : g.files) {
            const fs::path path = folder / file;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << "content of " << file;
        }

        const Listing listing = listFiles(folder, g.filter, g.subFolders);
        if (listing.paths.empty()) {
            continue;
        }
        const auto listed = splitLines(listing.names);
        ASSERT_EQ(listed.size(), listing.paths.size());
        const auto newNames = newNamesFor(random, listed);
        SCOPED_TRACE("case " + std::to_string(caseIndex) + "\n" + describe(g, newNames));

        const Snapshot before = test::snapshotOf(folder);
        std::set<std::string> entries;
        for (const auto& [relative, content] : before) {
            entries.insert((folder / relative).native());
        }
        const RenamePlan plan = planRenames(listing, joinLines(newNames));
        ASSERT_EQ(plan.stop, RenameStop::None);
        ASSERT_EQ(plan.pairs.size(), listing.paths.size());
        for (const auto& pair : plan.pairs) {
            if (pair.outcome != PairOutcome::Refused) {
                ASSERT_EQ(folderOf(pair.to.native()), folderOf(pair.from.native()))
                    << "a new name that reaches outside its folder is not refused";
            }
        }
        const Expected expected = model(plan, newNames, entries);

        const RenameReport report = executeRenames(plan);
        for (const auto& pair : plan.pairs) {
            const bool caseOnly = !pair.unchanged() && pair.outcome != PairOutcome::Refused &&
                                  foldCase(pathToText(pair.from.filename())) ==
                                      foldCase(pathToText(pair.to.filename()));
            met[caseOnly ? "case-only change" : pair.unchanged() ? "unchanged" : "changed"]++;
        }
        for (const auto& failure : report.failures) {
            met[failure.description]++;
        }

        // The dry run against the real run: each pair met what the plan predicted.
        std::vector<int> codes(plan.pairs.size(), 0);
        for (const auto& failure : report.failures) {
            codes[failure.pair] = failure.code;
        }
        for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
            const RenamePair& pair = plan.pairs[i];
            met[outcomeName(pair.outcome)]++;
            EXPECT_EQ(codes[i], predictedError(pair))
                << pair.from << " -> " << pair.to << ": predicted " << outcomeName(pair.outcome)
                << " (" << pair.reason << ")";
        }

        // The loop behaves as the model says.
        EXPECT_EQ(report.renamed, expected.renamed);
        std::vector<std::pair<std::string, int>> failures;
        for (const auto& failure : report.failures) {
            failures.emplace_back(failure.from.native(), failure.code);
        }
        EXPECT_EQ(failures, expected.failures);

        // Whatever the model says: the same entries, each content once, nothing elsewhere.
        const Snapshot after = test::snapshotOf(folder);
        std::set<std::string> afterEntries;
        for (const auto& [relative, content] : after) {
            afterEntries.insert((folder / relative).native());
        }
        EXPECT_EQ(afterEntries, expected.entries);
        EXPECT_EQ(after.size(), before.size());
        const auto beforeContents = test::byContent(before);
        const auto afterContents = test::byContent(after);
        EXPECT_EQ(afterContents.size(), beforeContents.size());
        for (const auto& [content, path] : beforeContents) {
            EXPECT_EQ(afterContents.count(content), 1U) << content;
        }
        EXPECT_EQ(test::namesIn(root.path()), std::set<std::string>{"music"});

        // Each listed file is under its old name or its new one, and the report agrees.
        std::set<std::string> failed;
        for (const auto& failure : report.failures) {
            failed.insert(failure.from.native());
        }
        for (const auto& pair : plan.pairs) {
            const std::string content = before.at(pair.from.lexically_relative(folder).native());
            const auto where = afterContents.find(content);
            ASSERT_NE(where, afterContents.end()) << content;
            const std::string now = (folder / where->second).native();
            if (pair.unchanged()) {
                EXPECT_EQ(now, pair.from.native());
            } else if (now == pair.to.native()) {
                EXPECT_EQ(failed.count(pair.from.native()), 0U) << "moved yet reported";
            } else {
                EXPECT_EQ(now, pair.from.native()) << "neither the old name nor the new one";
                EXPECT_EQ(failed.count(pair.from.native()), 1U) << "left in place silently";
            }
        }
        const std::u16string message = reportMessage(report);
        EXPECT_EQ(splitLines(message).size(),
                  report.failures.empty() ? 0 : 4 + report.failures.size());
        for (const auto& failure : report.failures) {
            EXPECT_NE(message.find(u"\r\n" + pathToText(failure.from) + u" -- "),
                      std::u16string::npos);
        }

        // The reload lists the files as they now are; only names made hidden drop out.
        const Listing reload = buildListing(collectFiles(folder, g.filter, g.subFolders));
        EXPECT_EQ(reload.paths.size(), listing.paths.size() - expected.movedToHidden);
        for (const auto& path : reload.paths) {
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
    }
    std::string figures;
    for (const auto& [what, count] : met) {
        figures += what + ": " + std::to_string(count) + "; ";
    }
    testing::Test::RecordProperty("outcomes", figures);
    for (const char* kind :
         {"changed", "unchanged", "case-only change", "File exists", "Invalid file name",
          "File name too long", "predicted: target exists", "predicted: same target as earlier",
          "predicted: target of a later file", "predicted: rename"}) {
        EXPECT_GT(met[kind], 0) << "no case met: " << kind << " (" << figures << ")";
    }
}

} // namespace
} // namespace l2h
