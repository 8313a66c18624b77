/*
 * Holds the built-in Greek transliteration data as constant views and copies it into a caller's
 * table on request. Loading the defaults overwrites the pair slots and then the name, so whatever
 * the options had put in slots 6..8 and 35..41 is gone afterwards. The two pair lookups touch no
 * table: they return a fresh entry for a slot number, which the caller must store itself after a
 * load.
 */
#include "core/alphabet/alphabet_table.h"

#include <stdexcept>
#include <string>

namespace l2h {

namespace {

// Slots 0..41 of the built-in table, in slot order. Empty rows are slots that the options
// fill at run time (0, 6..8, 35..41) and that a reload must clear.
constexpr std::u16string_view kBuiltIn[kPairSlotCount][2] = {
    {u"", u""},                // 0: the user's extra strings
    {u"s-", u"\u03C2-"},       // 1..5: final sigma before punctuation and a space
    {u"s!", u"\u03C2!"},       //
    {u"s,", u"\u03C2,"},       //
    {u"s.", u"\u03C2."},       //
    {u"s ", u"\u03C2 "},       //
    {u"", u""},                // 6..8: digraphs, filled by their check boxes
    {u"", u""},                //
    {u"", u""},                //
    {u"a", u"\u03B1"},         // 9
    {u"b", u"\u03B2"},         // 10
    {u"g", u"\u03B3"},         // 11
    {u"d", u"\u03B4"},         // 12
    {u"e", u"\u03B5"},         // 13
    {u"f", u"\u03C6"},         // 14
    {u"c", u"\u03B3"},         // 15
    {u"h", u"\u03B7"},         // 16
    {u"i", u"\u03B9"},         // 17
    {u"j", u"\u03BE"},         // 18
    {u"k", u"\u03BA"},         // 19
    {u"l", u"\u03BB"},         // 20
    {u"m", u"\u03BC"},         // 21
    {u"n", u"\u03BD"},         // 22
    {u"o", u"\u03BF"},         // 23
    {u"p", u"\u03C0"},         // 24
    {u"s\r\n", u"\u03C2\r\n"}, // 25: final sigma at a line end
    {u"r", u"\u03C1"},         // 26
    {u"s", u"\u03C3"},         // 27
    {u"t", u"\u03C4"},         // 28
    {u"u", u"\u03C5"},         // 29
    {u"v", u"\u03BD"},         // 30
    {u"w", u"\u03C9"},         // 31
    {u"x", u"\u03C7"},         // 32
    {u"y", u"\u03C5"},         // 33
    {u"z", u"\u03B6"},         // 34
    {u"", u""},                // 35..41: accents, filled in the reverse direction
    {u"", u""},                //
    {u"", u""},                //
    {u"", u""},                //
    {u"", u""},                //
    {u"", u""},                //
    {u"", u""},                //
};

// Row 0 belongs to slot 6. These slots come before the single letters, so "th" is matched before
// "t" (28) and "h" (16) can split it.
constexpr std::u16string_view kDigraphs[3][2] = {
    {u"th", u"\u03B8"},
    {u"ks", u"\u03BE"},
    {u"ps", u"\u03C8"},
};

// Row 0 belongs to slot 35; the size works out as 41 - 35 + 1 = 7 rows.
constexpr std::u16string_view kAccents[kAccentLastSlot - kAccentFirstSlot + 1][2] = {
    {u"a", u"\u03AC"}, {u"e", u"\u03AD"}, {u"h", u"\u03AE"}, {u"i", u"\u03AF"},
    {u"o", u"\u03CC"}, {u"u", u"\u03CD"}, {u"w", u"\u03CE"},
};

AlphabetEntry makeEntry(const std::u16string_view (&pair)[2]) {
    return AlphabetEntry{std::u16string(pair[0]), std::u16string(pair[1])};
}

} // namespace

void loadDefaultAlphabet(AlphabetTable& table) {
    for (int slot = 0; slot < kPairSlotCount; ++slot) {
        table[slot].found = kBuiltIn[slot][0];
        table[slot].replace = kBuiltIn[slot][1];
    }
    // The loop stops at slot 41, so the name needs its own step; without it a table that held a
    // user's alphabet would still fail isBuiltIn().
    table.setTableName(std::u16string(kBuiltInTableName));
}

AlphabetEntry digraphPair(int slot) {
    // The array index below is unchecked, so this test must come first. Slot 7 gives row 7 - 6 =
    // 1, the "ks" pair.
    if (slot < kDigraphFirstSlot || slot > kDigraphFirstSlot + 2) {
        throw std::out_of_range("digraphPair: slot " + std::to_string(slot) + " is not 6, 7 or 8");
    }
    return makeEntry(kDigraphs[slot - kDigraphFirstSlot]);
}

AlphabetEntry accentPair(int slot) {
    // Both ends are valid: slot 35 reads row 0 ("a") and slot 41 reads row 6 ("w").
    if (slot < kAccentFirstSlot || slot > kAccentLastSlot) {
        throw std::out_of_range("accentPair: slot " + std::to_string(slot) + " is not in 35..41");
    }
    return makeEntry(kAccents[slot - kAccentFirstSlot]);
}

} // namespace l2h
