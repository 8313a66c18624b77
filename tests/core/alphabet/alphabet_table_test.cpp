/*
 * Checks the in-memory alphabet table: what loading the built-in alphabet writes into each slot,
 * how the table's name decides whether it counts as built in, and which optional pairs the digraph
 * and accent lookups return. The tests share one small row type for expected slots. The built-in
 * table leaves slots 6 to 8 and 35 to 41 empty, and those are the slots the two lookups supply
 * pairs for. Loading is tested over a table that already has content, because it must clear old
 * entries as well as write new ones.
 */
#include "core/alphabet/alphabet_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace l2h {
namespace {

// The views point at string literals, so rows can be constexpr and own nothing. The same type
// serves the built-in table and the optional pairs.
struct ExpectedSlot {
    int slot;
    std::u16string_view found;
    std::u16string_view replace;
};

// The built-in table as the user sees it; written with the Greek letters themselves so that
// a wrong code point in the table shows up here.
constexpr ExpectedSlot kBuiltIn[] = {
    {0, u"", u""},     {1, u"s-", u"ς-"},        {2, u"s!", u"ς!"},    {3, u"s,", u"ς,"},
    {4, u"s.", u"ς."}, {5, u"s ", u"ς "},        {6, u"", u""},        {7, u"", u""},
    {8, u"", u""},     {9, u"a", u"α"},          {10, u"b", u"β"},     {11, u"g", u"γ"},
    {12, u"d", u"δ"},  {13, u"e", u"ε"},         {14, u"f", u"φ"},     {15, u"c", u"γ"},
    {16, u"h", u"η"},  {17, u"i", u"ι"},         {18, u"j", u"ξ"},     {19, u"k", u"κ"},
    {20, u"l", u"λ"},  {21, u"m", u"μ"},         {22, u"n", u"ν"},     {23, u"o", u"ο"},
    {24, u"p", u"π"},  {25, u"s\r\n", u"ς\r\n"}, {26, u"r", u"ρ"},     {27, u"s", u"σ"},
    {28, u"t", u"τ"},  {29, u"u", u"υ"},         {30, u"v", u"ν"},     {31, u"w", u"ω"},
    {32, u"x", u"χ"},  {33, u"y", u"υ"},         {34, u"z", u"ζ"},     {35, u"", u""},
    {36, u"", u""},    {37, u"", u""},           {38, u"", u""},       {39, u"", u""},
    {40, u"", u""},    {41, u"", u""},           {42, u"gr", u"kept"},
};

// Gives both sides of every slot the same text, so that a slot the code under test fails to touch
// shows up as a leftover.
AlphabetTable tableFullOf(std::u16string_view text) {
    AlphabetTable table;
    for (auto& slot : table.slots) {
        slot = {std::u16string(text), std::u16string(text)};
    }
    return table;
}

TEST(AlphabetTableTest, BuiltInTableSlotBySlot) {
    // Every slot filled beforehand, as after the options and a user table: the option slots
    // must come back empty and slot 42's replace side must stay as it was.
    AlphabetTable table = tableFullOf(u"old");
    // A value different from the filler, so that the check on slot 42 can only pass if loading
    // left this side alone.
    table[42].replace = u"kept";
    loadDefaultAlphabet(table);

    // Without this, a row missing from the expected list would leave its slot unchecked with no
    // failure.
    ASSERT_EQ(std::size(kBuiltIn), static_cast<std::size_t>(kSlotCount));
    for (const auto& expected : kBuiltIn) {
        SCOPED_TRACE("slot " + std::to_string(expected.slot));
        EXPECT_EQ(table[expected.slot].found, expected.found);
        EXPECT_EQ(table[expected.slot].replace, expected.replace);
    }
    EXPECT_EQ(table.tableName(), u"gr");
    EXPECT_TRUE(table.isBuiltIn());
}

TEST(AlphabetTableTest, SigmaCodePoints) {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    // In these slots the s is followed by a hyphen, punctuation, a space or a line end, so it
    // becomes final sigma. Only the first unit is compared, since the rest is that following text.
    // The escapes keep the two similar-looking sigmas apart.
    for (int slot : {1, 2, 3, 4, 5, 25}) {
        EXPECT_EQ(table[slot].replace[0], u'\u03C2') << "slot " << slot;
    }
    EXPECT_EQ(table[27].replace, u"\u03C3");
}

TEST(AlphabetTableTest, OnlyExactlyLowerCaseGrIsTheBuiltInName) {
    struct Case {
        std::u16string_view name;
        bool builtIn;
    };
    // The comparison is case-sensitive and does no trimming: "gr" with a trailing space is a
    // different name, and so is an empty one.
    for (const Case& c :
         {Case{u"gr", true}, Case{u"GR", false}, Case{u"Gr", false}, Case{u"gR", false},
          Case{u"gr ", false}, Case{u"", false}, Case{u"RU", false}}) {
        AlphabetTable table;
        table.setTableName(std::u16string(c.name));
        EXPECT_EQ(table.isBuiltIn(), c.builtIn) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(AlphabetTableTest, DigraphAndAccentPairs) {
    const ExpectedSlot digraphs[] = {{6, u"th", u"θ"}, {7, u"ks", u"ξ"}, {8, u"ps", u"ψ"}};
    for (const auto& expected : digraphs) {
        EXPECT_EQ(digraphPair(expected.slot),
                  (AlphabetEntry{std::u16string(expected.found), std::u16string(expected.replace)}))
            << "slot " << expected.slot;
    }
    const ExpectedSlot accents[] = {{35, u"a", u"ά"}, {36, u"e", u"έ"}, {37, u"h", u"ή"},
                                    {38, u"i", u"ί"}, {39, u"o", u"ό"}, {40, u"u", u"ύ"},
                                    {41, u"w", u"ώ"}};
    for (const auto& expected : accents) {
        EXPECT_EQ(accentPair(expected.slot),
                  (AlphabetEntry{std::u16string(expected.found), std::u16string(expected.replace)}))
            << "slot " << expected.slot;
    }
    // 5 and 9 lie directly outside the digraph range 6 to 8, so an off-by-one in either bound is
    // caught.
    for (int slot : {5, 9, -1}) {
        EXPECT_THROW(digraphPair(slot), std::out_of_range) << slot;
    }
    // 34 and 42 are likewise the neighbours of the accent range 35 to 41.
    for (int slot : {34, 42, 0}) {
        EXPECT_THROW(accentPair(slot), std::out_of_range) << slot;
    }
}

} // namespace
} // namespace l2h
