#include "core/alphabet/codepage.h"
#include "core/convert/case_mapping.h"
#include "core/convert/convert_names.h"
#include "core/convert/option_model.h"
#include "core/convert/replace_all.h"
#include "tests/core/convert/reference_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace l2h {
namespace {

// Texts as UTF-8, for failure messages and for comparisons that should read as text. A lone
// surrogate shows as U+FFFD, so texts that may hold one are compared as UTF-16.
std::string utf8(std::u16string_view s) {
    return toUtf8(s);
}

AlphabetTable builtInTable() {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    return table;
}

// ---- The built-in table through the options, as a user sets them ----

struct BuiltInCase {
    std::u16string input; // one name; CR LF is appended
    Direction direction;
    CaseMode caseMode;
    std::u16string expected; // CR LF is appended
    bool th = false;
    bool ks = false;
    std::u16string box0 = {};
    std::u16string box1 = {};
};

TEST(ConvertNames, BuiltInTableExamples) {
    const auto F = Direction::Forward;
    const auto R = Direction::Reverse;
    const auto U = CaseMode::Upper;
    const auto L = CaseMode::Lower;
    const auto P = CaseMode::Proper;
    const std::vector<BuiltInCase> cases = {
        {u"kalimera", F, U, u"ΚΑΛΙΜΕΡΑ"},
        {u"KALIMERA", F, U, u"ΚΑΛΙΜΕΡΑ"},
        // slot 25 takes the "s" before CR LF before slot 27 takes the other one
        {u"pasxalis", F, L, u"πασχαλις"},
        {u"theos", F, L, u"τηεος"},
        {u"theos", F, L, u"θεος", true},
        {u"theos", F, U, u"ΘΕΟΣ", true},
        {u"taksi", F, L, u"ταξι", false, true},
        // slot 5 ("s" before a space) runs before the "ks" digraph
        {u"taks x", F, L, u"τακς χ", false, true},
        {u"nikos_01", F, P, u"Νικοσ_01"},
        {u"nikos papas", F, P, u"Νικος Παπας"},
        {u"nikos-papas", F, P, u"Νικος-παπας"},
        {u"o theos!", F, L, u"ο τηεος!"},
        {u"nikos", F, U, u"ΝΙΚΟΣ"},
        {u"ΣΩΚΡΑΤΗΣ", F, L, u"σωκρατης"},
        {u"ΣΩΚΡΑΤΗΣ", F, P, u"Σωκρατης"},
        {u"ΣΩΚΡΑΤΗΣ", F, U, u"ΣΩΚΡΑΤΗΣ"},
        {u"[q] 01 jazz", F, U, u"[Q] 01 ΞΑΖΖ"},
        {u"καλημέρα", R, L, u"kalhmera"},
        {u"ΣΩΚΡΑΤΗΣ", R, L, u"swkraths"},
        {u"γιώργος", R, L, u"giwrgos"},
        {u"ξένος", R, L, u"jenos"},
        {u"ξένος", R, L, u"ksenos", false, true},
        {u"θεός", R, L, u"θeos"},
        {u"θεός", R, L, u"theos", true},
        {u"θεός", R, U, u"THEOS", true},
        {u"άέήίόύώ", R, L, u"aehiouw"},
        // the lower slots win: never "c", "v" or "y"
        {u"γνυ", R, L, u"gnu"},
        // Latin letters have no slot in this direction
        {u"abc q", R, P, u"Abc Q"},
        // the extra pair runs first and its insert is transliterated by the later slots
        {u"my song", F, L, u"το σονγ", false, false, u"my", u"to"},
        // it is compared with the lowered text
        {u"My song", F, L, u"το σονγ", false, false, u"my", u"to"},
        {u"my song", F, L, u"μυ σονγ", false, false, u"My", u"to"},
        // an empty insert deletes, an empty search does nothing
        {u"my song", F, L, u" σονγ", false, false, u"my", u""},
        {u"my song", F, L, u"μυ σονγ", false, false, u"", u"to"},
        // box 0 is searched in the reverse direction too
        {u"αβ γ", R, L, u"ψ g", false, false, u"αβ", u"ψ"},
    };
    for (const BuiltInCase& c : cases) {
        SCOPED_TRACE(utf8(c.input) + " -> " + utf8(c.expected));
        AlphabetTable table = builtInTable();
        OptionModel model(table);
        model.changeDirection(c.direction);
        model.setCaseMode(c.caseMode);
        model.setDigraph(6, c.th);
        model.setDigraph(7, c.ks);
        model.setExtraStrings(c.box0, c.box1);
        EXPECT_EQ(utf8(model.convert(c.input + u"\r\n")), utf8(c.expected + u"\r\n"));
    }
}

TEST(ConvertNames, WorksOnTheWholeListAsOneText) {
    const AlphabetTable table = builtInTable();
    EXPECT_EQ(utf8(convertNames(u"kalimera\r\nnikos papas\r\n01 ΣΟΦΟΣ\r\n", table,
                                Direction::Forward, CaseMode::Proper)),
              utf8(u"Καλιμερα\r\nΝικος Παπας\r\n01 Σοφος\r\n"));
}

TEST(ConvertNames, EmptyListStaysEmpty) {
    const AlphabetTable table = builtInTable();
    for (const CaseMode mode : {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper}) {
        EXPECT_EQ(convertNames(u"", table, Direction::Forward, mode), u"");
        EXPECT_EQ(convertNames(u"", table, Direction::Reverse, mode), u"");
    }
}

TEST(ConvertNames, SigmaRepairNeedsTheFullLineEnd) {
    const AlphabetTable table = builtInTable();
    // "σ" before a lone CR or a lone LF stays; before CR LF it becomes "ς"
    EXPECT_EQ(utf8(convertNames(u"ΟΣ\rΟΣ\nΟΣ\r\n", table, Direction::Forward, CaseMode::Lower)),
              utf8(u"οσ\rοσ\nος\r\n"));
    // a one-letter word is upper-cased in proper case and so not repaired
    EXPECT_EQ(utf8(convertNames(u"ο σ\r\n", table, Direction::Forward, CaseMode::Proper)),
              utf8(u"Ο Σ\r\n"));
}

TEST(ConvertNames, SlotOrderAndInsertedTextChain) {
    // An earlier slot's insert is seen by a later slot; a slot's own insert is not rescanned.
    AlphabetTable table;
    table.setTableName(u"XX");
    table[1] = {u"a", u"b"};
    table[2] = {u"b", u"cc"};
    table[3] = {u"cc", u"c"};
    table[4] = {u"c", u"cd"};
    EXPECT_EQ(convertNames(u"ab\r\n", table, Direction::Forward, CaseMode::Lower), u"cdcd\r\n");
    // the same table read the other way round
    EXPECT_EQ(convertNames(u"cdb\r\n", table, Direction::Reverse, CaseMode::Lower), u"cca\r\n");
}

TEST(ConvertNames, InsertedCapitalsAreCaseConverted) {
    AlphabetTable table;
    table.setTableName(u"XX");
    table[1] = {u"x", u"AB"};
    EXPECT_EQ(convertNames(u"x x\r\n", table, Direction::Forward, CaseMode::Lower), u"ab ab\r\n");
    EXPECT_EQ(convertNames(u"x x\r\n", table, Direction::Forward, CaseMode::Proper), u"Ab Ab\r\n");
}

TEST(ConvertNames, SlotFortyTwoIsNeverApplied) {
    AlphabetTable table;
    table.setTableName(u"ab");
    table[kTableNameSlot].replace = u"zz";
    EXPECT_EQ(convertNames(u"ab zz\r\n", table, Direction::Forward, CaseMode::Lower), u"ab zz\r\n");
    EXPECT_EQ(convertNames(u"ab zz\r\n", table, Direction::Reverse, CaseMode::Lower), u"ab zz\r\n");
}

TEST(ConvertNames, SupplementaryCharactersSurviveWhole) {
    AlphabetTable table = builtInTable();
    // U+10400 DESERET CAPITAL LONG I lowers to U+10428; U+1F600 has no case
    const std::u16string text = u"\U00010400s \U0001F600\r\n";
    EXPECT_EQ(utf8(convertNames(text, table, Direction::Forward, CaseMode::Lower)),
              utf8(u"\U00010428ς \U0001F600\r\n"));
    EXPECT_EQ(utf8(convertNames(text, table, Direction::Forward, CaseMode::Upper)),
              utf8(u"\U00010400Σ \U0001F600\r\n"));
    EXPECT_EQ(utf8(convertNames(u"\U00010428\U00010428 a\r\n", table, Direction::Forward,
                                CaseMode::Proper)),
              utf8(u"\U00010400\U00010428 Α\r\n"));
}

TEST(ConvertNames, PassesSeeAccentedLettersLoweredEightAtATime) {
    // Accented capitals are lowered eight units at a time without being noted one by one;
    // a slot that searches the lowered letter must still run.
    AlphabetTable table;
    table.setTableName(u"XX");
    table[1] = {u"\u03AC", u"a"};       // ά
    table[2] = {u"\u03CE\u03CC", u"o"}; // ώό
    table[3] = {u"\u0390", u"i"};       // ΐ, which has no capital
    const std::u16string text = u"\u0386\u0386\u0386\u0386\u038F\u038C\u0390\u0386 x\r\n";
    EXPECT_EQ(convertNames(text, table, Direction::Forward, CaseMode::Lower), u"aaaaoia x\r\n");
    EXPECT_EQ(convertNames(text, table, Direction::Forward, CaseMode::Lower),
              test::referenceConvert(text, table, Direction::Forward, CaseMode::Lower));
}

TEST(ConvertNames, PassesOnWatchedGreekLettersRunWhereverTheLetterIs) {
    // The case mapping notes the first Greek letters of longer searches (here ς and ώ) even
    // eight units at a time, so that their passes are skipped only when the letter is not
    // there; a third such letter (ά) is taken as always there. Each letter at every place
    // of a block, in a text lowered eight units at a time and in one that is not (the €).
    AlphabetTable table;
    table.setTableName(u"XX");
    table[1] = {u"\u03C2-", u"S-"};      // ς-
    table[2] = {u"\u03CE\u03C2", u"WS"}; // ώς
    table[3] = {u"\u03AC ", u"A "};      // ά
    for (std::size_t at = 0; at < 20; ++at) {
        for (const std::u16string_view piece : {u"\u03C2-", u"\u038F\u03C2", u"\u0386 "}) {
            for (const std::u16string_view tail : {u"", u"\u20AC"}) {
                const std::u16string text = std::u16string(at, u'\u0391') + std::u16string(piece) +
                                            u"\u0392\u0393" + std::u16string(tail) + u"\r\n";
                ASSERT_EQ(convertNames(text, table, Direction::Forward, CaseMode::Lower),
                          test::referenceConvert(text, table, Direction::Forward, CaseMode::Lower))
                    << at << " " << utf8(text);
            }
        }
    }
}

TEST(ConvertNames, BuffersKeptBetweenCallsDoNotLeak) {
    // A long list, a short one and a long one again, in the direction whose digraphs grow
    // the text: nothing of one call may show in the next.
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    model.changeDirection(Direction::Reverse);
    for (int slot = 6; slot <= 8; ++slot) {
        model.setDigraph(slot, true);
    }
    model.setCaseMode(CaseMode::Proper);
    std::u16string longList;
    for (int i = 0; i < 2000; ++i) {
        longList += u'0';
        longList += static_cast<char16_t>(u'0' + i % 10);
        longList += u" θάλασσα ξένος ψυχή - Σωκράτης\r\n";
    }
    const std::u16string shortList = u"ξ\r\n";
    const std::u16string* const order[] = {&longList, &shortList, &longList, &shortList};
    for (const std::u16string* list : order) {
        ASSERT_EQ(model.convert(*list),
                  test::referenceConvert(*list, table, model.direction(), model.caseMode()));
    }
}

// ---- replaceAll ----

TEST(ReplaceAll, Rules) {
    struct Case {
        std::u16string text, search, insert, expected;
    };
    const std::vector<Case> cases = {
        {u"aaa", u"aa", u"b", u"ba"},     // left to right, no overlap
        {u"aaaa", u"aa", u"b", u"bb"},    //
        {u"abab", u"ab", u"ba", u"baba"}, // the insert is not rescanned
        {u"aaa", u"a", u"aa", u"aaaaaa"}, //
        {u"aba", u"a", u"", u"b"},        // an empty insert deletes
        {u"abc", u"", u"x", u"abc"},      // an empty search changes nothing
        {u"", u"a", u"b", u""},           //
        {u"abc", u"abcd", u"x", u"abc"},  // longer than the text
        {u"abc", u"abc", u"", u""},       // the whole text
        {u"Aa", u"a", u"b", u"Ab"},       // case-sensitive
        {std::u16string(u"ab\0ab", 5), std::u16string(u"b\0a", 3), u"-",
         u"a-b"},                         // NUL is a character
        {u"xyxyx", u"xyx", u"Z", u"Zyx"}, //
        {u"σ\r\nσ\r", u"σ\r\n", u"ς\r\n", u"ς\r\nσ\r"},
        // surrogate pairs are whole characters
        {u"a\U0001F600b", u"\U0001F600", u"x", u"axb"},
        {u"\U0001F600", u"\xDE00", u"x", u"\U0001F600"},
        {u"\U0001F600", u"\xD83D", u"x", u"\U0001F600"},
        {u"\U0001F600\xDE00", u"\xDE00", u"x", u"\U0001F600x"},
        {u"\xD83D\xD83D\xDE00", u"\xD83D", u"x", u"x\U0001F600"},
        // a match right behind one written in place is judged by the text before the pass
        {u"\xDE00"
         u"a\xDE00"
         u"a",
         u"\xDE00"
         u"a",
         u"b\xD83D",
         u"b\xD83D"
         u"b\xD83D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text) + " / " + utf8(c.search) + " / " + utf8(c.insert));
        std::u16string text = c.text;
        replaceAll(text, c.search, c.insert);
        EXPECT_EQ(text, c.expected);
    }
}

// ---- case mapping ----

TEST(CaseMapping, PerCodePoint) {
    struct Case {
        std::u16string text, lower, upper, proper;
    };
    const std::vector<Case> cases = {
        // Σ lowers to σ whatever follows it; ς and σ both upper to Σ
        {u"ΣΟΦΟΣ", u"σοφοσ", u"ΣΟΦΟΣ", u"Σοφοσ"},
        {u"σοφος", u"σοφος", u"ΣΟΦΟΣ", u"Σοφος"},
        {u"ΆΈΉ άέή", u"άέή άέή", u"ΆΈΉ ΆΈΉ", u"Άέή Άέή"},
        {u"hELLO wORLD", u"hello world", u"HELLO WORLD", u"Hello World"},
        // only space, HT, LF, VT, FF, CR and NUL separate words
        {std::u16string(u"a b\tc\nd\ve\ff\rg\0h", 15), std::u16string(u"a b\tc\nd\ve\ff\rg\0h", 15),
         std::u16string(u"A B\tC\nD\vE\fF\rG\0H", 15),
         std::u16string(u"A B\tC\nD\vE\fF\rG\0H", 15)},
        {u"a_b-c.d,e(f)g\u00A0h", u"a_b-c.d,e(f)g\u00A0h", u"A_B-C.D,E(F)G\u00A0H",
         u"A_b-c.d,e(f)g\u00A0h"},
        // the first character of a word is upper-cased even when it is no letter
        {u"(nikos) 01ab", u"(nikos) 01ab", u"(NIKOS) 01AB", u"(nikos) 01ab"},
        {u"  two  spaces", u"  two  spaces", u"  TWO  SPACES", u"  Two  Spaces"},
        {u"\U00010400\U00010428", u"\U00010428\U00010428", u"\U00010400\U00010400",
         u"\U00010400\U00010428"},
        // lone surrogates pass unchanged and do not disturb their neighbours
        {u"\xDC00"
         u"a\xD800",
         u"\xDC00"
         u"a\xD800",
         u"\xDC00"
         u"A\xD800",
         u"\xDC00"
         u"a\xD800"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        std::u16string lower = c.text;
        std::u16string upper = c.text;
        std::u16string proper = c.text;
        toLowerInPlace(lower);
        toUpperInPlace(upper);
        toProperInPlace(proper);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(proper, c.proper);
    }
}

TEST(CaseMapping, AgreesWithIcuOnEveryCodePoint) {
    // The lookup tables must be ICU's mapping; compare them code point by code point.
    std::u16string all;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) {
            continue;
        }
        if (c > 0xFFFF) {
            all += U16_LEAD(c);
            all += U16_TRAIL(c);
        } else {
            all += static_cast<char16_t>(c);
        }
    }
    std::u16string lower = all;
    std::u16string upper = all;
    std::u16string proper = all;
    toLowerInPlace(lower);
    toUpperInPlace(upper);
    toProperInPlace(proper);
    EXPECT_EQ(lower, test::referenceCase(all, test::ReferenceCase::Lower));
    EXPECT_EQ(upper, test::referenceCase(all, test::ReferenceCase::Upper));
    EXPECT_EQ(proper, test::referenceCase(all, test::ReferenceCase::Proper));
}

TEST(CaseMapping, LatinAndGreekInAnyMixAgreeWithIcu) {
    // ASCII and Greek are mapped several units at a time; shuffle them (separators, both
    // sigmas, accented and unassigned code points included) so that every kind of block
    // and word start occurs, around a run of ASCII.
    std::u16string units;
    for (char16_t c = 0; c < 0x80; ++c) {
        units += c;
    }
    for (char16_t c = 0x0370; c < 0x0400; ++c) {
        units += c;
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::u16string text = units + units.substr(0x80) + u"          \r\n\r\n";
        std::shuffle(text.begin(), text.end(), rng);
        text.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(rng));
        // and a run of ASCII words, long enough for the thirty-two-unit ASCII blocks, with
        // word starts on either side of their edges
        std::u16string ascii;
        for (std::size_t n = std::uniform_int_distribution<std::size_t>(24, 72)(rng); n > 0; --n) {
            ascii += u"aZ q7Mx-"[std::uniform_int_distribution<int>(0, 7)(rng)];
        }
        text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(rng), ascii);
        std::u16string lower = text;
        std::u16string upper = text;
        std::u16string proper = text;
        toLowerInPlace(lower);
        toUpperInPlace(upper);
        toProperInPlace(proper);
        ASSERT_EQ(lower, test::referenceCase(text, test::ReferenceCase::Lower));
        ASSERT_EQ(upper, test::referenceCase(text, test::ReferenceCase::Upper));
        ASSERT_EQ(proper, test::referenceCase(text, test::ReferenceCase::Proper));
    }
}

// ---- the fast engine against the obvious one ----

class Randomized : public ::testing::Test {
protected:
    std::mt19937 m_rng{20240611};

    // Latin, Greek (with both sigmas and accents), s, CR, LF, separators, punctuation, a
    // cased and an uncased supplementary character, and lone surrogates of both halves.
    const std::vector<std::u16string> m_pieces = {u"a",
                                                  u"b",
                                                  u"s",
                                                  u"t",
                                                  u"h",
                                                  u"k",
                                                  u"x",
                                                  u"A",
                                                  u"S",
                                                  u"Q",
                                                  u"α",
                                                  u"σ",
                                                  u"ς",
                                                  u"Σ",
                                                  u"θ",
                                                  u"ά",
                                                  u"Ώ",
                                                  u"\r",
                                                  u"\n",
                                                  u"\r\n",
                                                  u" ",
                                                  u"\t",
                                                  std::u16string(1, u'\0'),
                                                  u"-",
                                                  u".",
                                                  u"_",
                                                  u"!",
                                                  u"1",
                                                  u"\U00010400",
                                                  u"\U00010428",
                                                  u"\U0001F600",
                                                  u"\xD83D",
                                                  u"\xDE00"};

    std::u16string randomString(std::size_t maxPieces) {
        std::uniform_int_distribution<std::size_t> count(0, maxPieces);
        std::uniform_int_distribution<std::size_t> pick(0, m_pieces.size() - 1);
        std::u16string s;
        for (std::size_t n = count(m_rng); n > 0; --n) {
            s += m_pieces[pick(m_rng)];
        }
        return s;
    }

    // Short search strings so that they match often; half the pairs are one unit each, to
    // drive the engine's fused single-unit passes (chains such as a->b, b->c included).
    AlphabetEntry randomPair() {
        std::uniform_int_distribution<int> kind(0, 9);
        const int k = kind(m_rng);
        if (k < 2) {
            return {};
        }
        if (k < 7) {
            std::uniform_int_distribution<std::size_t> pick(0, 16);
            return {m_pieces[pick(m_rng)], m_pieces[pick(m_rng)]};
        }
        return {randomString(2), randomString(3)};
    }

    AlphabetTable randomTable() {
        AlphabetTable table;
        for (int slot = 0; slot < kPairSlotCount; ++slot) {
            table[slot] = randomPair();
        }
        table.setTableName(u"RT");
        return table;
    }
};

TEST_F(Randomized, ReplaceAllMatchesReference) {
    for (int round = 0; round < 20000; ++round) {
        const std::u16string text = randomString(12);
        const AlphabetEntry pair = randomPair();
        std::u16string fast = text;
        replaceAll(fast, pair.found, pair.replace);
        ASSERT_EQ(fast, test::referenceReplaceAll(text, pair.found, pair.replace))
            << utf8(text) << " / " << utf8(pair.found) << " / " << utf8(pair.replace);
    }
}

TEST_F(Randomized, RandomTablesMatchReference) {
    const CaseMode modes[] = {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper};
    for (int round = 0; round < 4000; ++round) {
        const AlphabetTable table = randomTable();
        const std::u16string text = randomString(40);
        for (const Direction direction : {Direction::Forward, Direction::Reverse}) {
            for (const CaseMode mode : modes) {
                ASSERT_EQ(convertNames(text, table, direction, mode),
                          test::referenceConvert(text, table, direction, mode))
                    << "round " << round << " text " << utf8(text);
            }
        }
    }
}

TEST_F(Randomized, BuiltInTableWithRandomOptionsMatchesReference) {
    std::bernoulli_distribution coin(0.5);
    std::uniform_int_distribution<int> mode(1, 3);
    for (int round = 0; round < 4000; ++round) {
        AlphabetTable table = builtInTable();
        OptionModel model(table);
        model.changeDirection(coin(m_rng) ? Direction::Forward : Direction::Reverse);
        model.setCaseMode(static_cast<CaseMode>(mode(m_rng)));
        for (int slot = 6; slot <= 8; ++slot) {
            model.setDigraph(slot, coin(m_rng));
        }
        model.setExtraStrings(randomString(2), randomString(2));
        const std::u16string text = randomString(60);
        ASSERT_EQ(model.convert(text),
                  test::referenceConvert(text, table, model.direction(), model.caseMode()))
            << "round " << round << " text " << utf8(text);
    }
}

// ---- a list converted a block of whole lines at a time ----

// `text` cut after random line ends (each block one line or more) and converted block by
// block, as l2h converts its standard input.
std::u16string convertedInBlocks(std::u16string_view text, const AlphabetTable& table,
                                 Direction direction, CaseMode mode, std::mt19937& rng) {
    std::bernoulli_distribution cut(0.4);
    std::u16string joined;
    std::u16string block; // reused, as l2h reuses it
    std::size_t start = 0;
    for (std::size_t from = 0, end; (end = text.find(u"\r\n", from)) != text.npos;) {
        from = end + 2;
        if (from == text.size() || cut(rng)) {
            convertNames(text.substr(start, from - start), table, direction, mode, block);
            joined += block;
            start = from;
        }
    }
    return joined;
}

TEST_F(Randomized, BlocksOfWholeLinesConvertAsTheWholeList) {
    const CaseMode modes[] = {CaseMode::Upper, CaseMode::Lower, CaseMode::Proper};
    int inBlocks = 0;
    int whole = 0;
    for (int round = 0; round < 3000; ++round) {
        const AlphabetTable table = randomTable();
        std::u16string text;
        for (std::size_t lines = 1 + round % 6; lines > 0; --lines) {
            text += randomString(8) + u"\r\n";
        }
        for (const Direction direction : {Direction::Forward, Direction::Reverse}) {
            if (!convertsInBlocks(table, direction)) {
                ++whole;
                continue;
            }
            ++inBlocks;
            for (const CaseMode mode : modes) {
                ASSERT_EQ(convertedInBlocks(text, table, direction, mode, m_rng),
                          convertNames(text, table, direction, mode))
                    << "round " << round << " text " << utf8(text);
            }
        }
    }
    // Both kinds of table occur, so the check above tested something.
    EXPECT_GT(inBlocks, 500);
    EXPECT_GT(whole, 500);
}

TEST_F(Randomized, BuiltInTableConvertsInBlocksWithEveryOption) {
    // The final-sigma slot searches "s" CR LF and inserts "ς" CR LF: it keeps the block's end.
    std::bernoulli_distribution coin(0.5);
    std::uniform_int_distribution<int> mode(1, 3);
    const std::vector<std::u16string> words = {u"kalimera", u"nikos", u"papas", u"theos",
                                               u"ksi",      u"psari", u"ΘΕΟΣ",  u"ξένος",
                                               u"ς",        u"s",     u" ",     u"-"};
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        AlphabetTable table = builtInTable();
        OptionModel model(table);
        model.changeDirection(coin(m_rng) ? Direction::Forward : Direction::Reverse);
        model.setCaseMode(static_cast<CaseMode>(mode(m_rng)));
        for (int slot = 6; slot <= 8; ++slot) {
            model.setDigraph(slot, coin(m_rng));
        }
        const std::u16string box0 = randomString(2);
        const std::u16string box1 = randomString(2);
        model.setExtraStrings(box0, box1);
        // Box 0 is searched in either direction.
        const bool lineBreakSearched = box0.find_first_of(u"\r\n") != std::u16string::npos;
        std::u16string text;
        for (int lines = 1 + round % 5; lines > 0; --lines) {
            for (int w = 0; w < 3; ++w) {
                text += words[pick(m_rng)];
            }
            text += u"\r\n";
        }
        if (!model.convertsInBlocks()) {
            // Only an extra search with a line break keeps the built-in table from blocks.
            ASSERT_TRUE(lineBreakSearched) << utf8(box0);
            continue;
        }
        ASSERT_EQ(convertedInBlocks(text, table, model.direction(), model.caseMode(), m_rng),
                  model.convert(text))
            << "round " << round << " text " << utf8(text);
    }
}

TEST(ConvertNames, LineBreaksInASearchDecideWhetherBlocksAreSafe) {
    struct Case {
        std::u16string search, insert;
        bool inBlocks;
    };
    const std::vector<Case> cases = {
        {u"ab", u"\r\n", true},     // an insert may hold anything
        {u"s\r\n", u"x\r\n", true}, // CR LF at the end, kept by the insert
        {u"\r\n", u"-\r\n", true},  //
        {u"s\r\n", u"x", false},    // the block's line end would go
        {u"s\r\n", u"x\n", false},  //
        {u"a\r\nb", u"x", false},   // a match across a line end
        {u"\r", u"", false},        // a CR or LF anywhere else
        {u"\n", u"\n", false},      //
        {u"\r\n\r\n", u"\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.search) + " / " + utf8(c.insert));
        AlphabetTable table;
        table.setTableName(u"XX");
        table[3] = {c.search, c.insert};
        EXPECT_EQ(convertsInBlocks(table, Direction::Forward), c.inBlocks);
    }
    {
        // Read the other way round, a slot searches its other side.
        AlphabetTable table;
        table.setTableName(u"XX");
        table[3] = {u"ab", u"a\r\nb"};
        EXPECT_TRUE(convertsInBlocks(table, Direction::Forward));
        EXPECT_FALSE(convertsInBlocks(table, Direction::Reverse));
    }
    // Why: "a" CR LF "b" joins two lines, which a block boundary between them would miss.
    AlphabetTable table;
    table.setTableName(u"XX");
    table[1] = {u"a\r\nb", u"x"};
    EXPECT_EQ(convertNames(u"a\r\nb\r\n", table, Direction::Forward, CaseMode::Lower), u"x\r\n");
}

} // namespace
} // namespace l2h
