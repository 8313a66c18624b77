/*
 * Checks the captions and the option model by looking at what each option writes into an
 * AlphabetTable. The model works on the caller's table rather than a copy, so a test sets an
 * option and then reads table[slot] directly or runs model.convert. A direction change puts the
 * other options back to their defaults, so tests that need a case mode or extra strings in Reverse
 * set them after it. The built-in table has slots 6..8 and 35..41 filled and emptied by the
 * options, while a user table must keep its own pairs there.
 */
#include "core/convert/option_model.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace l2h {
namespace {

AlphabetTable builtInTable() {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    return table;
}

// A user table whose slots 6..8 and 35..41 hold pairs of its own, one of them equal to the
// "th" digraph so that nothing can tell it from a ticked box by its contents.
AlphabetTable userTable() {
    AlphabetTable table;
    // Slot 0 stays empty because the model writes and clears it; a pair there would be lost on a
    // direction change and break the comparison with the stored copy. The letters wrap: slot 1
    // gets B, slot 25 gets Z, slot 26 gets A.
    for (int slot = 1; slot < kPairSlotCount; ++slot) {
        table[slot] = {std::u16string(1, static_cast<char16_t>(u'A' + slot % 26)), u"x"};
    }
    table[6] = {u"th", u"\u03B8"};
    table[7] = {u"ch", u"\u0447"};
    table[36] = {u"e", u"\u0435"};
    table.setTableName(u"RU");
    return table;
}

TEST(OptionCaptions, DirectionAndDigraphCaptions) {
    const AlphabetTable builtIn = builtInTable();
    EXPECT_EQ(directionCaption(builtIn, Direction::Forward), u"Latin2Hellas");
    EXPECT_EQ(directionCaption(builtIn, Direction::Reverse), u"Hellas2Latin");
    const AlphabetTable user = userTable();
    EXPECT_EQ(directionCaption(user, Direction::Forward), u"English2RU");
    EXPECT_EQ(directionCaption(user, Direction::Reverse), u"RU2English");
    // The pairs are still the built-in ones, so a changed caption can only come from the name.
    AlphabetTable upperGr = builtInTable();
    upperGr.setTableName(u"GR"); // only "gr" exactly is the built-in table
    EXPECT_EQ(directionCaption(upperGr, Direction::Forward), u"English2GR");

    EXPECT_EQ(digraphCaption(6, Direction::Forward), u"th = \u03B8");
    EXPECT_EQ(digraphCaption(7, Direction::Forward), u"ks = \u03BE");
    EXPECT_EQ(digraphCaption(8, Direction::Forward), u"ps = \u03C8");
    EXPECT_EQ(digraphCaption(6, Direction::Reverse), u"\u03B8 = th");
    EXPECT_EQ(digraphCaption(7, Direction::Reverse), u"\u03BE = ks");
    EXPECT_EQ(digraphCaption(8, Direction::Reverse), u"\u03C8 = ps");
}

TEST(OptionModel, StartsForwardUpperWithNothingTicked) {
    AlphabetTable table = builtInTable();
    const OptionModel model(table);
    EXPECT_EQ(model.direction(), Direction::Forward);
    EXPECT_EQ(model.caseMode(), CaseMode::Upper);
    for (int slot = 6; slot <= 8; ++slot) {
        EXPECT_FALSE(model.digraphEnabled(slot));
    }
}

TEST(OptionModel, DirectionFillsAndEmptiesTheAccentSlots) {
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    model.changeDirection(Direction::Reverse);
    EXPECT_EQ(model.direction(), Direction::Reverse);
    for (int slot = kAccentFirstSlot; slot <= kAccentLastSlot; ++slot) {
        EXPECT_EQ(table[slot], accentPair(slot)) << "slot " << slot;
    }
    EXPECT_EQ(model.convert(u"\u03AC\u03AD\u03AE\u03AF\u03CC\u03CD\u03CE\r\n"), u"AEHIOUW\r\n");

    model.changeDirection(Direction::Forward);
    for (int slot = kAccentFirstSlot; slot <= kAccentLastSlot; ++slot) {
        EXPECT_EQ(table[slot], AlphabetEntry{}) << "slot " << slot;
    }
    // the whole table is back to the built-in one
    EXPECT_EQ(table, builtInTable());
}

TEST(OptionModel, DirectionChangeResetsTheOtherOptions) {
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    // Each option is moved off its default first; otherwise the checks after the direction change
    // would pass without any reset.
    model.setCaseMode(CaseMode::Proper);
    for (int slot = 6; slot <= 8; ++slot) {
        model.setDigraph(slot, true);
    }
    model.setExtraStrings(u"my", u"to");
    model.changeDirection(Direction::Reverse);

    EXPECT_EQ(model.caseMode(), CaseMode::Upper);
    EXPECT_EQ(table[0], AlphabetEntry{});
    for (int slot = 6; slot <= 8; ++slot) {
        EXPECT_FALSE(model.digraphEnabled(slot));
        EXPECT_EQ(table[slot], AlphabetEntry{}) << "slot " << slot;
    }
}

TEST(OptionModel, DigraphBoxesWriteAndEmptyTheirSlots) {
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    model.changeDirection(Direction::Reverse);
    // Set after the direction change, which would have put the mode back to Upper and turned the
    // expected "th" into "TH".
    model.setCaseMode(CaseMode::Lower);
    EXPECT_EQ(model.convert(u"\u03B8\r\n"), u"\u03B8\r\n");
    model.setDigraph(6, true);
    EXPECT_TRUE(model.digraphEnabled(6));
    EXPECT_EQ(table[6], digraphPair(6));
    EXPECT_EQ(model.convert(u"\u03B8\r\n"), u"th\r\n");
    model.setDigraph(6, false);
    EXPECT_FALSE(model.digraphEnabled(6));
    EXPECT_EQ(table[6], AlphabetEntry{});
    EXPECT_EQ(model.convert(u"\u03B8\r\n"), u"\u03B8\r\n");
}

TEST(OptionModel, ExtraBoxZeroIsSearchedInBothDirections) {
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    model.setExtraStrings(u"my", u"to");
    EXPECT_EQ(table[0], (AlphabetEntry{u"my", u"to"}));
    model.changeDirection(Direction::Reverse);
    // The direction change emptied slot 0, so the strings are given again. They are stored swapped
    // because Reverse searches the second half of a pair: "my" is still what gets looked for.
    model.setExtraStrings(u"my", u"to");
    EXPECT_EQ(table[0], (AlphabetEntry{u"to", u"my"}));
    model.setCaseMode(CaseMode::Lower);
    EXPECT_EQ(model.convert(u"my \u03BC\u03C5\r\n"), u"to mu\r\n");
    model.clearExtraSlot();
    EXPECT_EQ(table[0], AlphabetEntry{});
}

TEST(OptionModel, UserTableKeepsItsDigraphAndAccentSlots) {
    AlphabetTable table = userTable();
    // A copy by value, so later writes through the model cannot reach it.
    const AlphabetTable stored = table;
    OptionModel model(table);
    model.setExtraStrings(u"a", u"b");
    model.changeDirection(Direction::Reverse);
    EXPECT_EQ(table, stored); // slot 0 emptied again; 6..8 and 35..41 untouched
    model.changeDirection(Direction::Forward);
    EXPECT_EQ(table, stored);
    // Slot 6 holds the "th" pair here, yet no box was ticked. The reset must go by the model's own
    // record of ticks, not by what the slot contains.
    model.resetOptions();
    EXPECT_EQ(table, stored);
}

TEST(OptionModel, UntickOnAUserTableStillEmptiesTheSlot) {
    // The window hides the boxes for a user table; a box ticked before the table changed
    // empties its slot when the option reset unticks it.
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    model.setDigraph(6, true);
    // Assigns into the object the model already refers to, so the tick on slot 6 outlives the old
    // contents. Slot 7 was never ticked and keeps its "ch" pair.
    table = userTable();
    model.resetOptions();
    EXPECT_EQ(table[6], AlphabetEntry{});
    EXPECT_EQ(table[7], (AlphabetEntry{u"ch", u"\u0447"}));
}

TEST(OptionModel, DigraphSlotsOutsideSixToEightAreRejected) {
    AlphabetTable table = builtInTable();
    OptionModel model(table);
    for (const int slot : {5, 9, -1}) {
        EXPECT_THROW(model.setDigraph(slot, true), std::out_of_range);
        EXPECT_THROW((void)model.digraphEnabled(slot), std::out_of_range);
        EXPECT_THROW((void)digraphCaption(slot, Direction::Forward), std::out_of_range);
    }
    // A rejected slot must throw before anything is written.
    EXPECT_EQ(table, builtInTable());
}

} // namespace
} // namespace l2h
