// The choice of the Greek word a Greeklish word stands for.
#include "core/spell/greeklish_index.h"

#include <gtest/gtest.h>

namespace l2h::spell {
namespace {

GreeklishIndex smallIndex() {
    GreeklishIndex index;
    for (const char16_t* word :
         {u"καλήμερα", u"καλημέρα", u"θάλασσα", u"χρονιά", u"χρόνια", u"πότε", u"ποτέ", u"Βάλα",
          u"μπάλα", u"ψύξη", u"ψυχή", u"θάλασσά", u"Πόλα", u"πολλά"}) {
        index.add(word);
    }
    index.setFrequency(u"καλημέρα", 10);
    index.setFrequency(u"χρόνια", 5);
    index.setFrequency(u"χρονιά", 4);
    return index;
}

TEST(GreeklishIndex, ChoosesByEvidenceThenFrequencyThenTheDictionarysOrder) {
    const GreeklishIndex index = smallIndex();
    const struct {
        const char16_t* latin;
        const char16_t* chosen;
        bool ambiguous;
    } cases[] = {
        {u"kalimera", u"καλημέρα", false}, // used more often
        {u"kalhmera", u"καλημέρα", false}, // an h read as η
        {u"8alassa", u"θάλασσα", false},   // one accent before two (an enclitic's form)
        {u"pola", u"πολλά", false},        // the Greeklish word's own case first
        {u"Pola", u"Πόλα", false},
        {u"xronia", u"χρόνια", true}, // more often, but not twice as often
        {u"pote", u"πότε", true},     // neither used nor marked: the dictionary's order
        {u"mpala", u"μπάλα", false},  // "mp" marks μπ
        {u"vala", u"Βάλα", false},    // "v" marks β
    };
    for (const auto& c : cases) {
        const auto choice = index.choose(c.latin);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->word, std::u16string(c.chosen));
        EXPECT_EQ(choice->ambiguous, c.ambiguous);
        EXPECT_EQ(choice->candidates.front(), choice->word);
    }
    const auto both = index.choose(u"pote");
    EXPECT_EQ(both->candidates, (std::vector<std::u16string>{u"πότε", u"ποτέ"}));
}

TEST(GreeklishIndex, NoWordNoChoiceAndAWordAddedAgainKeepsItsPlace) {
    GreeklishIndex index = smallIndex();
    EXPECT_FALSE(index.choose(u"zzzqq").has_value());
    EXPECT_FALSE(index.choose(u"track1").has_value());
    const std::size_t size = index.size();
    index.add(u"πότε");
    index.add(u"not greek");
    EXPECT_EQ(index.size(), size);
    index.add(u"ποτε"); // a third spelling of the key comes after the two
    EXPECT_EQ(index.choose(u"pote")->candidates.back(), std::u16string(u"ποτε"));
}

} // namespace
} // namespace l2h::spell
