/*
 * Checks how found files become the lists a user edits: the order of the paths, the split of each
 * name into a listed part and a four-character tail, the CR LF texts, and the guess of the
 * conversion direction. The faster ways to collect files are compared with plain ones, so
 * collectFiles with sortNames and splitFileName act as the reference for listFiles,
 * collectListingText and collectListedNames. One test follows a listing through planRenames and
 * executeRenames, where the edited line and the kept tail form the new name.
 */
#include "core/files/listing.h"

#include "core/alphabet/codepage.h"
#include "core/files/collect_files.h"
#include "core/files/rename_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace l2h {
namespace {

namespace fs = std::filesystem;

// Cases are written in UTF-16, the unit the order is defined in, while the path holds the UTF-8
// bytes that go to the file system.
fs::path utf8Path(std::u16string_view text) {
    return fs::path(toUtf8(text));
}

// A template because a listing's paths and fs::path are different types that both offer native().
// Comparing the raw strings is also stricter than comparing paths, which goes by components and
// overlooks doubled slashes.
template <typename Path> std::vector<std::string> natives(const std::vector<Path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        out.push_back(p.native());
    }
    return out;
}

std::vector<std::string> listedNamesOf(const ListedNames& listing) {
    std::vector<std::string> out;
    // One buffer serves all calls, so each name is copied into the result before the next call may
    // overwrite it.
    std::string scratch;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        out.emplace_back(listing.name(i, scratch));
    }
    return out;
}

// The slow but plain way to the listed names: split the text of each path, then turn the listed
// part into UTF-8, also where the file's own bytes are Windows-1253.
std::vector<std::string> splitNamesOf(const std::vector<FilePath>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        out.push_back(toUtf8(splitFileName(path).listed));
    }
    return out;
}

// The first path must sort before the second.
struct OrderCase {
    std::u16string_view first;
    std::u16string_view second;
};

class SortOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SortOrder, WholePathsInCodeUnitOrderWithTheSeparatorAsBackslash) {
    const auto& c = GetParam();
    // Both input orders are tried, so a sort that leaves its input alone cannot pass.
    for (bool reversed : {false, true}) {
        std::vector<fs::path> paths{utf8Path(c.first), utf8Path(c.second)};
        if (reversed) {
            std::swap(paths[0], paths[1]);
        }
        sortNames(paths);
        EXPECT_EQ(natives(paths), (std::vector<std::string>{toUtf8(c.first), toUtf8(c.second)}));
    }
}

// The second case shows the separator's weight: "/" is 2F and would sort before "B" (42), but
// taken as a backslash (5C) it sorts after, so AB.mp3 comes before A/x.mp3. The first shows that
// case is not folded and that files and folders mix: "Z" (5A) is below "a" (61).
INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrder,
    testing::Values(OrderCase{u"D/M/Z.mp3", u"D/M/a/x.mp3"},
                    OrderCase{u"D/M/AB.mp3", u"D/M/A/x.mp3"},
                    OrderCase{u"D/M/Zeta.mp3", u"D/M/alpha.mp3"},
                    OrderCase{u"D/M/9.mp3", u"D/M/A.mp3"}, OrderCase{u"D/M/ab", u"D/M/abc"},
                    OrderCase{u"D/M/zebra.mp3", u"D/M/Αλφα.mp3"},
                    // UTF-16 order, not UTF-8 byte order: a surrogate pair (D83D) sorts
                    // before a full-width character (FF01), whose UTF-8 bytes are smaller.
                    OrderCase{u"D/\U0001F600.mp3", u"D/\uFF01.mp3"}));

TEST(SortNames, TiesBetweenEqualTextsAreBrokenByBytes) {
    // "/" weighs as "\", so these two texts tie; the bytes decide, whatever the input order.
    const fs::path folderFile("D/a/b.mp3");
    // Here the backslash is an ordinary character in a file name, not a separator. By bytes 2F is
    // below 5C, so the file in folder "a" comes first.
    const fs::path backslashName("D/a\\b.mp3");
    for (bool reversed : {false, true}) {
        std::vector<fs::path> paths{folderFile, backslashName};
        if (reversed) {
            std::swap(paths[0], paths[1]);
        }
        sortNames(paths);
        EXPECT_EQ(paths[0], folderFile);
    }
}

// The exchange sort the order is defined by, on the same texts.
std::vector<std::u16string> referenceOrder(std::vector<std::u16string> keys) {
    // After pass i, slot i holds the smallest remaining text. The comparison goes by UTF-16 code
    // units, so no locale plays a part.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[j] < keys[i]) {
                std::swap(keys[i], keys[j]);
            }
        }
    }
    return keys;
}

TEST(SortNames, AgreesWithTheExchangeSortOnMixedNames) {
    const std::u16string alphabet = u"aAzZ09 ._-/αΩάΐ\u00E9\uFF01\U0001F600";
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<fs::path> paths;
    std::vector<std::u16string> keys;
    for (int n = 0; n < 300; ++n) {
        std::u16string text = u"R/";
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            const auto at = random() % alphabet.size();
            // The emoji takes two units of the alphabet. Drawing its first half adds the whole
            // pair, and drawing its second half adds nothing, so no lone surrogate arises that
            // UTF-8 could not hold; the text may then be shorter than length.
            if (at + 1 < alphabet.size() && alphabet[at] >= 0xD800 && alphabet[at] <= 0xDBFF) {
                text += alphabet.substr(at, 2);
            } else if (alphabet[at] < 0xDC00 || alphabet[at] > 0xDFFF) {
                text += alphabet[at];
            }
        }
        std::u16string key = text;
        std::replace(key.begin(), key.end(), u'/', u'\\');
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            continue; // the exchange sort assumes distinct texts
        }
        keys.push_back(key);
        paths.push_back(utf8Path(text));
    }
    sortNames(paths);
    // The sorted paths are turned back into keys with backslashes, so both sides compare the same
    // kind of text.
    std::vector<std::u16string> got;
    for (const auto& p : paths) {
        auto key = pathToText(p);
        std::replace(key.begin(), key.end(), u'/', u'\\');
        got.push_back(key);
    }
    EXPECT_EQ(got, referenceOrder(keys));
}

struct SplitCase {
    std::string path;
    std::u16string_view listed;
    std::u16string_view tail;
};

class SplitFileName : public testing::TestWithParam<SplitCase> {};

// The four characters are counted in UTF-16 units and are not tied to the dot: "x.flac" gives "x."
// and "flac".
TEST_P(SplitFileName, KeepsTheLastFourCharactersAsTheTail) {
    const auto& c = GetParam();
    const auto split = splitFileName(c.path);
    EXPECT_EQ(split.listed, c.listed) << c.path;
    EXPECT_EQ(split.tail, c.tail) << c.path;
}

// "x" and an emoji make three units, so that name is too short for a tail. In "x", emoji, "abc"
// the last four units would begin with the emoji's second half; the tail takes the whole pair and
// grows to five.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFileName,
    testing::Values(SplitCase{"/m/01 agapi.mp3", u"01 agapi", u".mp3"},
                    SplitCase{toUtf8(u"/m/01 Αγάπη.mp3"), u"01 Αγάπη", u".mp3"},
                    SplitCase{"/m/x.flac", u"x.", u"flac"}, SplitCase{"/m/abcde", u"a", u"bcde"},
                    // Four characters are all tail; a shorter name has none and is listed
                    // whole. Neither reaches into the folder's part of the path.
                    SplitCase{"/folder.with.dots/abcd", u"", u"abcd"},
                    SplitCase{"/folder.with.dots/abc", u"abc", u""},
                    SplitCase{"/folder.with.dots/ab", u"ab", u""},
                    SplitCase{"/folder.with.dots/a", u"a", u""}, SplitCase{"ab", u"ab", u""},
                    SplitCase{toUtf8(u"/m/x😀"), u"x😀", u""},
                    // A surrogate pair at the cut goes whole into the tail.
                    SplitCase{toUtf8(u"/m/x\U0001F600abc"), u"x", u"\U0001F600abc"},
                    SplitCase{toUtf8(u"/m/\U0001F600abc"), u"", u"\U0001F600abc"},
                    SplitCase{toUtf8(u"/m/xy.\U0001F600a"), u"xy", u".\U0001F600a"},
                    // A name that is not UTF-8 is read as Windows-1253.
                    SplitCase{"/m/\xE1\xE3\xDC\xF0\xE7.mp3", u"αγάπη", u".mp3"}));

TEST(ShortNames, AreListedWholeAndRenamedToExactlyTheNewName) {
    // By the window's lines and by l2h's entries: both pair through the same split.
    for (const bool byEntries : {false, true}) {
        SCOPED_TRACE(byEntries ? "entries" : "lines");
        test::TempDir dir;
        dir.write("ab");
        dir.write("abcd");
        dir.write("xy.mp3");
        const Listing listing = listFiles(dir.path(), "*.*", false);
        // "ab" is too short for a tail and is listed whole, while "abcd" is all tail and leaves an
        // empty line. The line must stay, since lines and files are paired by position.
        ASSERT_EQ(listing.names, u"ab\r\n\r\nxy\r\n");
        const std::vector<std::u16string_view> entries{u"new", u"", u"xy"};
        const RenamePlan plan =
            byEntries ? planRenames(listing, entries) : planRenames(listing, u"new\r\n\r\nxy\r\n");
        ASSERT_EQ(plan.stop, RenameStop::None);
        const RenameReport report = executeRenames(plan);
        EXPECT_TRUE(report.failures.empty());
        EXPECT_TRUE(fs::exists(dir.path() / "new"));
        // This name would appear if a short name were both listed and kept as a tail. Its tail is
        // empty, so the edited line is the whole new name.
        EXPECT_FALSE(fs::exists(dir.path() / "newab"));
        EXPECT_TRUE(fs::exists(dir.path() / "abcd"));
        EXPECT_TRUE(fs::exists(dir.path() / "xy.mp3"));
        // An empty line would leave a short name nothing: refused, the file stays.
        const Listing again = listFiles(dir.path(), "new", false);
        // For "abcd" an empty line means no change, because the tail supplies the name. "new" has
        // no tail, so the same line would make an empty name.
        const RenamePlan empty = planRenames(again, u"\r\n");
        ASSERT_EQ(empty.pairs.size(), 1U);
        EXPECT_EQ(empty.pairs[0].outcome, PairOutcome::Refused);
    }
}

TEST(BuildListing, SortsAndWritesOneCrLfLinePerFile) {
    // Given out of order on purpose. Line i of names, line i of pathList and paths[i] must belong
    // to the same file, which is how an edited line finds its way back.
    const auto listing = buildListing(
        {fs::path(toUtf8(u"/m/b/02 Ωδή.ogg")), fs::path("/m/ab"), fs::path("/m/01 agapi.mp3")});
    EXPECT_EQ(natives(listing.paths),
              (std::vector<std::string>{"/m/01 agapi.mp3", "/m/ab", toUtf8(u"/m/b/02 Ωδή.ogg")}));
    EXPECT_EQ(listing.names, u"01 agapi\r\nab\r\n02 Ωδή\r\n");
    EXPECT_EQ(listing.pathList, u"/m/01 agapi.mp3\r\n/m/ab\r\n/m/b/02 Ωδή.ogg\r\n");
}

TEST(BuildListing, HasNoLimitOnTheNumberOfFiles) {
    constexpr int kCount = 40000; // past what a 16-bit counter can index
    std::vector<fs::path> paths;
    // Filled from the highest number down, so the sort has real work. Starting at 100000 keeps six
    // digits throughout, and text order agrees with number order up to 139999.
    for (int i = kCount - 1; i >= 0; --i) {
        paths.emplace_back("/m/" + std::to_string(100000 + i) + ".mp3");
    }
    const auto listing = buildListing(std::move(paths));
    ASSERT_EQ(listing.paths.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(listing.paths.back().native(), "/m/" + std::to_string(100000 + kCount - 1) + ".mp3");
    EXPECT_EQ(std::count(listing.names.begin(), listing.names.end(), u'\n'), kCount);
    EXPECT_EQ(listing.names.substr(0, 8), u"100000\r\n");
}

TEST(BuildListing, NothingFoundGivesEmptyTexts) {
    const auto listing = buildListing({});
    EXPECT_TRUE(listing.paths.empty());
    EXPECT_EQ(listing.names, u"");
    EXPECT_EQ(listing.pathList, u"");
}

TEST(CollectListingText, GivesTheTextsOfTheFullListing) {
    test::TempDir dir;
    // Mixes UTF-8 names with names and a folder that are not, so the comparison also covers the
    // reading as Windows-1253.
    for (const auto& name : {std::string("b/02 kardia.mp3"), std::string("ab"),
                             std::string("\xE1\xE3\xDC\xF0\xE7.mp3"), toUtf8(u"Φ/01 Αγάπη.mp3"),
                             std::string("\xD6/x\xE1.ogg"), std::string("A/a.mp3")}) {
        dir.write(name);
    }
    for (const bool sub : {false, true}) {
        const auto full = buildListing(collectFiles(dir.path(), "*.*", sub));
        const auto text = collectListingText(dir.path(), "*.*", sub);
        EXPECT_EQ(text.count, full.paths.size());
        EXPECT_EQ(text.names, full.names);
        EXPECT_EQ(text.pathList, full.pathList);
    }
    // A folder that does not exist gives an empty result here and does not throw.
    EXPECT_EQ(collectListingText(dir.path() / "missing", "*.*", true).count, 0U);
}

// The walk sorts by bytes when they order as the texts do, by texts otherwise: a folder of
// each kind must come out as sortNames orders the same paths, with the same texts.
TEST(ListFiles, SortsAsSortNamesWhetherByBytesOrByTexts) {
    // "a\b.mp3" and "a/b.mp3" are the same text once the separator is a backslash, so the tie
    // break by bytes is tested in each case as well.
    const std::vector<std::string> common{
        "b/02 kardia.mp3", "AB.mp3", "A/x.mp3", "Z.mp3", "a/x.mp3", "a\\b.mp3", "a/b.mp3",
        "zebra.mp3", "9.mp3", toUtf8(u"Φ/01 Αγάπη.mp3"), toUtf8(u"Αλφα.mp3"),
        // Files beside sub-folders whose files sort between theirs.
        "a/b/c.mp3", "a/bz.mp3", "a/a.mp3", "a b.mp3", "a-/x.mp3", "a\\/y.mp3"};
    // U+FF01 is EF BC 81 in UTF-8 and U+1F600 begins with F0, so bytes put the full-width sign
    // first; in UTF-16 the emoji begins with D83D and comes first. A walk that sorted by bytes
    // would fail here.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
        {"bytes", {}},
        // Past U+E000 UTF-8 byte order and UTF-16 order part.
        {"full width and emoji", {toUtf8(u"\uFF01.mp3"), toUtf8(u"\U0001F600.mp3")}},
        {"not UTF-8", {"\xE1\xE3.mp3", "\xD6/x\xE1.ogg"}},
    };
    for (const auto& [what, extra] : cases) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        for (const auto& name : common) {
            dir.write(name);
        }
        for (const auto& name : extra) {
            dir.write(name);
        }
        std::vector<fs::path> expected = collectFiles(dir.path(), "*.*", true);
        sortNames(expected);
        const Listing listing = listFiles(dir.path(), "*.*", true);
        EXPECT_EQ(natives(listing.paths), natives(expected));
        const Listing built = buildListing(expected);
        EXPECT_EQ(listing.names, built.names);
        EXPECT_EQ(listing.pathList, built.pathList);
        // The last argument leaves out the path list; the names must be the same as with it.
        const ListingText text = collectListingText(dir.path(), "*.*", true, false);
        EXPECT_EQ(text.names, built.names);
        EXPECT_TRUE(text.pathList.empty());
        EXPECT_EQ(listedNamesOf(collectListedNames(dir.path(), "*.*", true)),
                  splitNamesOf(listing.paths));
    }
}

// collectListedNames cuts each name's bytes where splitFileName cuts its text, and walks
// sub-folders in several threads without losing or doubling a file.
TEST(CollectListedNames, GivesEachListedNameAsSplitFileNameDoes) {
    test::TempDir dir;
    // Chosen so that byte counts and UTF-16 counts differ. "ab" with an emoji is six bytes but
    // four units, so it is all tail; an emoji with "xyz" is five units, the cut falls inside the
    // pair, and nothing is listed.
    const std::vector<std::string> names{"ab",
                                         "abc",
                                         "abcd",
                                         "abcde",
                                         "x.mp3",
                                         toUtf8(u"Αγάπη.mp3"),
                                         toUtf8(u"ab\U0001F600"),
                                         toUtf8(u"a\U0001F600bc"),
                                         toUtf8(u"ab\U0001F600cd"),
                                         toUtf8(u"\U0001F600xyz"),
                                         toUtf8(u"\U0001F600\U0001F600"),
                                         "cr\r\nlf.mp3",
                                         "\xE1\xE3\xDC\xF0.mp3",
                                         "\xE1\xE3"};
    for (int folder = 0; folder < 12; ++folder) {
        // Folder 0 is the root itself, so the walk without sub-folders has files to find too.
        const std::string at = folder == 0 ? "" : "f" + std::to_string(folder) + "/";
        for (const auto& name : names) {
            dir.write(at + name);
            dir.write(at + "deeper/" + std::to_string(folder) + name);
        }
    }
    for (const bool sub : {false, true}) {
        SCOPED_TRACE(sub);
        const Listing listing = listFiles(dir.path(), "*.*", sub);
        // Twelve folders each hold the names once directly and once under "deeper", so the full
        // walk finds 14 * 24 = 336 files and the flat one 14.
        EXPECT_EQ(listing.paths.size(), sub ? names.size() * 24 : names.size());
        EXPECT_EQ(listedNamesOf(collectListedNames(dir.path(), "*.*", sub)),
                  splitNamesOf(listing.paths));
    }
    const ListedNames missing = collectListedNames(dir.path() / "missing", "*.*", true);
    EXPECT_EQ(missing.size(), 0U);
    // The missing folder is reported as skipped, so an empty result can be told from a folder
    // without files.
    EXPECT_EQ(missing.skippedFolders.size(), 1U);
}

struct GuessCase {
    std::u16string_view names;
    Direction expected;
};

class GuessDirection : public testing::TestWithParam<GuessCase> {};

TEST_P(GuessDirection, ReadsTheFourthCharacterInWindows1253) {
    const auto& c = GetParam();
    // The conversion to std::string narrows each unit to a byte and serves just the failure
    // message, where Greek letters come out garbled.
    EXPECT_EQ(guessDirection(c.names), c.expected) << std::string(c.names.begin(), c.names.end());
}

// The cases close in on the range 193 to 249 from both sides. In "01 Αγάπη" the fourth character
// is "Α", 193, so the answer is Reverse; a text with fewer than four characters gives Forward.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuessDirection,
    testing::Values(GuessCase{u"01 Αγάπη\r\n", Direction::Reverse},
                    GuessCase{u"01 agapi\r\n", Direction::Forward},
                    // Two characters, then CR LF: the fourth is the line feed.
                    GuessCase{u"ab\r\n01 Αγάπη\r\n", Direction::Forward},
                    GuessCase{u"", Direction::Forward}, GuessCase{u"\r\n", Direction::Forward},
                    GuessCase{u"a\r\n", Direction::Forward},
                    GuessCase{u"abcΑ", Direction::Reverse},   // 193, first of the range
                    GuessCase{u"abcω", Direction::Reverse},   // 249, last of the range
                    GuessCase{u"abcϊ", Direction::Forward},   // 250
                    GuessCase{u"abcΆ", Direction::Forward},   // accented capital, 162
                    GuessCase{u"abcЖ", Direction::Forward},   // not in the code page: "?"
                    GuessCase{u"abcά", Direction::Reverse})); // 220

} // namespace
} // namespace l2h
