// The choice of the Greek word a Greeklish word stands for.
#include "core/spell/greeklish_index.h"

#include "core/spell/greeklish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace l2h::spell {
namespace {

// Where the count of each of the index's arrays is in its bytes, in the order appendTo writes
// them: each a 64-bit count, its elements, zeros to the next eight bytes.
enum Array {
    kWordCount,
    kUnits,
    kBlocks,
    kCodedText,
    kWideText,
    kOffsets,
    kLinkBits,
    kLinkRanks,
    kLinks,
    kFrequencyBits,
    kFrequencyRanks,
    kFrequencies,
    kSlots,
    kPairKeys,
    kPairCounts,
    kEndingKeys,
    kEndingWins,
    kLinkingKeys,
    kLinkingKeyEnds,
    kLinkingForms,
    kLinkingFormEnds,
};
std::size_t arrayAt(const std::string& bytes, Array array) {
    constexpr std::size_t kElementSizes[] = {8, 2, 4, 1, 2, 4, 8, 4, 4, 8, 4,
                                             4, 4, 8, 4, 8, 4, 1, 4, 2, 4};
    std::size_t at = 0;
    for (int i = 0; i < array; ++i) {
        std::uint64_t count = 0;
        std::memcpy(&count, bytes.data() + at, sizeof count);
        at += 8 + (count * kElementSizes[i] + 7) / 8 * 8;
    }
    return at;
}

// The candidates' words, best first.
std::vector<std::u16string> words(const GreeklishIndex::Choice& choice) {
    std::vector<std::u16string> out;
    for (const GreekCandidate& candidate : choice.candidates) {
        out.push_back(candidate.word);
    }
    return out;
}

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

TEST(GreeklishIndex, RanksBySpellingAndFrequencyThenTheDictionarysOrder) {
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
        {u"Pola", u"Πόλα", true},          // a capital says little: every word of a title has one
        {u"xronia", u"χρόνια", true},      // more often, but not twice as often
        {u"pote", u"πότε", true},          // neither used nor marked: the dictionary's order
        {u"mpala", u"μπάλα", false},       // "mp" marks μπ
        {u"vala", u"Βάλα", false},         // "v" marks β
    };
    for (const auto& c : cases) {
        const auto choice = index.choose(c.latin);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->word, std::u16string(c.chosen));
        EXPECT_EQ(choice->ambiguous, c.ambiguous);
        EXPECT_EQ(choice->candidates.front().word, choice->word);
    }
    const auto both = index.choose(u"pote");
    EXPECT_EQ(words(*both), (std::vector<std::u16string>{u"πότε", u"ποτέ"}));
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
    EXPECT_EQ(index.choose(u"pote")->candidates.back().word, std::u16string(u"ποτε"));
}

// The words every choose() test asks for, and some with no word.
const char16_t* const kAsked[] = {u"kalimera", u"kalhmera", u"8alassa", u"thalassa", u"pola",
                                  u"Pola",     u"xronia",   u"pote",    u"mpala",    u"vala",
                                  u"bala",     u"psyxi",    u"psixh",   u"zzzqq",    u"track1"};

void expectSameChoices(const GreeklishIndex& a, const GreeklishIndex& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a.word(i), b.word(i));
    }
    for (const char16_t* latin : kAsked) {
        const auto x = a.choose(latin);
        const auto y = b.choose(latin);
        ASSERT_EQ(x.has_value(), y.has_value());
        if (x) {
            EXPECT_EQ(x->word, y->word);
            EXPECT_EQ(x->ambiguous, y->ambiguous);
            EXPECT_EQ(words(*x), words(*y));
        }
    }
}

TEST(GreeklishIndex, WordsAddedAllAtOnceAreAsAddedOneByOne) {
    // More words than addAll looks ahead, some of one key, one twice, one with no key.
    std::vector<std::u16string> words;
    for (const char16_t* word :
         {u"καλήμερα", u"καλημέρα", u"θάλασσα",   u"χρονιά", u"χρόνια", u"πότε",
          u"ποτέ",     u"Βάλα",     u"μπάλα",     u"ψύξη",   u"ψυχή",   u"θάλασσά",
          u"Πόλα",     u"πολλά",    u"not greek", u"πότε",   u"γάτα",   u"σκύλος",
          u"σκυλός",   u"βουνό",    u"βουνά",     u"ποτάμι", u"ποταμός"}) {
        words.emplace_back(word);
    }
    std::vector<std::string> keys;
    GreeklishIndex one;
    for (const std::u16string& word : words) {
        keys.push_back(greekKey(word));
        one.add(word);
    }
    GreeklishIndex all;
    all.addAll(
        words.size(), [&](std::size_t i) { return std::u16string_view(words[i]); },
        [&](std::size_t i) { return std::string_view(keys[i]); });
    expectSameChoices(one, all);
    for (const std::u16string& word : words) {
        EXPECT_EQ(all.find(word), one.find(word));
    }
}

TEST(GreeklishIndex, AWordNoKeyFindsMayBeAPrefixAndAWordOfTheIndex) {
    GreeklishIndex index;
    for (const char16_t* word : {u"πρότυπο", u"εντολές", u"νύγμα", u"άνοιγμα", u"αντίγραφο",
                                 u"γράφω", u"Αθήνα", u"ενημέρωση", u"ενημερώσει"}) {
        index.add(word);
    }
    index.setFrequency(u"ενημέρωση", 3);
    const struct {
        const char16_t* latin;
        const char16_t* chosen; // nullptr: no choice
    } cases[] = {
        {u"ypoprotypo", u"υποπρότυπο"},
        {u"ipoentoles", u"υποεντολές"},
        // Before a vowel a prefix's α falls away; "oi" marks the οι of άνοιγμα, not νύγμα.
        {u"epananoigma", u"επανάνοιγμα"},
        {u"ksananoigma", u"ξανάνοιγμα"},
        // Among the words after a prefix, the one used more.
        {u"aftoenimerosi", u"αυτοενημέρωση"},
        // A word the index has is never split.
        {u"antigrafo", u"αντίγραφο"},
        // Too little after the prefix, a name after it, or no prefix at all.
        {u"ipogra", nullptr},
        {u"ipoathina", nullptr},
        {u"xyzprotypo", nullptr},
    };
    for (const auto& c : cases) {
        const auto choice = index.choose(c.latin);
        if (c.chosen == nullptr) {
            EXPECT_FALSE(choice.has_value());
            continue;
        }
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->word, std::u16string(c.chosen));
        EXPECT_EQ(choice->candidates.front().word, choice->word);
    }
    const auto both = index.choose(u"aftoenimerosi");
    EXPECT_EQ(words(*both), (std::vector<std::u16string>{u"αυτοενημέρωση", u"αυτοενημερώσει"}));
    EXPECT_FALSE(both->ambiguous); // used three times, the other never
}

TEST(GreeklishIndex, AFirstPartWithTheLinkingOIsAWordTheTextUses) {
    GreeklishIndex index;
    for (const char16_t* word :
         {u"χρόνος", u"γραμμή", u"πίνακας", u"χώρος", u"γάτα", u"Αθήνα", u"υλικό", u"λογισμικό"}) {
        index.add(word);
    }
    index.setFrequency(u"χρόνος", 3);
    index.setFrequency(u"πίνακας", 2);
    index.setFrequency(u"υλικό", 1);
    index.setFrequency(u"Αθήνα", 5);
    EXPECT_FALSE(index.choose(u"xronogrammi").has_value()) << "nothing learned yet";
    index.learnEndings();
    const struct {
        const char16_t* latin;
        const char16_t* chosen; // nullptr: no choice
    } cases[] = {
        {u"xronogrammi", u"χρονογραμμή"},
        {u"pinakoxoros", u"πινακοχώρος"},
        {u"ylikologismiko", u"υλικολογισμικό"},
        {u"gatoxoros", nullptr},   // γάτα: a word no text uses
        {u"athinoxoros", nullptr}, // a name makes no compounds
        {u"xronoxo", nullptr},     // too little after the first part
    };
    std::string bytes;
    index.appendTo(bytes);
    const auto read = GreeklishIndex::read(bytes);
    ASSERT_TRUE(read.has_value());
    for (const GreeklishIndex* each : {static_cast<const GreeklishIndex*>(&index), &*read}) {
        for (const auto& c : cases) {
            const auto choice = each->choose(c.latin);
            if (c.chosen == nullptr) {
                EXPECT_FALSE(choice.has_value());
            } else {
                ASSERT_TRUE(choice.has_value());
                EXPECT_EQ(choice->word, std::u16string(c.chosen));
            }
        }
    }
}

TEST(GreeklishIndex, WordsNoTextUsesGoByTheEndingsItPrefers) {
    GreeklishIndex index;
    for (const char16_t* word :
         {u"αναλύσεις", u"ανάλυσης", u"ρυθμίσεις", u"ρύθμισης", u"συνδέσεις", u"σύνδεσης"}) {
        index.add(word);
    }
    // The text uses -σης more than -σεις, in words of one key each time.
    index.setFrequency(u"ανάλυσης", 5);
    index.setFrequency(u"αναλύσεις", 1);
    index.setFrequency(u"ρύθμισης", 3);
    EXPECT_EQ(index.choose(u"sindesis")->word, u"συνδέσεις"); // the dictionary's order
    index.learnEndings();
    EXPECT_EQ(index.endingContrasts(), 1U);
    const auto choice = index.choose(u"sindesis");
    EXPECT_EQ(choice->word, u"σύνδεσης");
    EXPECT_TRUE(choice->ambiguous) << "as likely as the other, which stays offered";
    EXPECT_EQ(words(*choice), (std::vector<std::u16string>{u"σύνδεσης", u"συνδέσεις"}));
    // What is written, then what the text uses, still come first.
    EXPECT_EQ(index.choose(u"syndeseis")->word, u"συνδέσεις");
    EXPECT_EQ(index.choose(u"analiseis")->word, u"αναλύσεις");
    // And read back from a cache, the same.
    std::string bytes;
    index.appendTo(bytes);
    const auto read = GreeklishIndex::read(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->endingContrasts(), 1U);
    EXPECT_EQ(read->choose(u"sindesis")->word, u"σύνδεσης");
    // Contrasts out of order are refused.
    GreeklishIndex two = index;
    two.add(u"μεγάλος");
    two.add(u"μεγάλως");
    two.setFrequency(u"μεγάλος", 4);
    // No contrast where words part only by their accents or share a short stem.
    two.add(u"χρόνος");
    two.add(u"χρονός");
    two.setFrequency(u"χρόνος", 4);
    two.add(u"ψάρι");
    two.add(u"ψαρή");
    two.setFrequency(u"ψαρή", 4);
    two.learnEndings();
    ASSERT_EQ(two.endingContrasts(), 2U);
    std::string twoBytes;
    two.appendTo(twoBytes);
    const std::size_t firstKey = arrayAt(twoBytes, kEndingKeys) + 8;
    std::string unordered = twoBytes;
    std::memcpy(unordered.data() + firstKey, twoBytes.data() + firstKey + 8, 8);
    std::memcpy(unordered.data() + firstKey + 8, twoBytes.data() + firstKey, 8);
    EXPECT_TRUE(GreeklishIndex::read(twoBytes).has_value());
    EXPECT_FALSE(GreeklishIndex::read(unordered).has_value());
}

TEST(GreeklishIndex, ReadBackChoosesAsTheBuiltOneAndTakesNewWords) {
    const GreeklishIndex built = smallIndex();
    std::string bytes = "prefix";
    built.appendTo(bytes);
    auto read = GreeklishIndex::read(std::string_view(bytes).substr(6));
    ASSERT_TRUE(read.has_value());
    expectSameChoices(built, *read);
    // Still an index like any other: words and frequencies go on being added.
    GreeklishIndex more = smallIndex();
    for (GreeklishIndex* index : {&more, &*read}) {
        index->add(u"ποτε");
        index->add(u"γάτα");
        index->setFrequency(u"ποτέ", 3);
    }
    expectSameChoices(more, *read);
    EXPECT_EQ(read->choose(u"pote")->word, std::u16string(u"ποτέ"));
    // A copy shares the arrays until one of the two changes: the other stays as it was.
    GreeklishIndex copy = *read;
    copy.add(u"σκύλος");
    copy.setFrequency(u"πότε", 9);
    EXPECT_EQ(copy.size(), read->size() + 1);
    EXPECT_EQ(read->find(u"σκύλος"), GreeklishIndex::kNoWord);
    EXPECT_EQ(read->choose(u"pote")->word, std::u16string(u"ποτέ"));
    EXPECT_EQ(copy.choose(u"pote")->word, std::u16string(u"πότε"));

    std::string empty;
    GreeklishIndex().appendTo(empty);
    const auto none = GreeklishIndex::read(empty);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->size(), 0U);
    EXPECT_FALSE(none->choose(u"pote").has_value());
}

TEST(GreeklishIndex, AWordTooLongToCodeKeepsTheWordsInUtf16) {
    GreeklishIndex index = smallIndex();
    const std::u16string longWord(300, u'α');
    index.add(longWord);
    std::string bytes;
    index.appendTo(bytes);
    std::uint64_t units = 0;
    std::memcpy(&units, bytes.data() + arrayAt(bytes, kWideText), sizeof units);
    EXPECT_GT(units, 300U);
    const auto read = GreeklishIndex::read(bytes);
    ASSERT_TRUE(read.has_value());
    expectSameChoices(index, *read);
    EXPECT_EQ(read->word(read->find(longWord)), longWord);
}

TEST(GreeklishIndex, DamagedBytesReadAsNothing) {
    std::string bytes;
    smallIndex().appendTo(bytes);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(GreeklishIndex::read(std::string_view(bytes).substr(0, length)))
            << "cut at " << length;
    }
    EXPECT_FALSE(GreeklishIndex::read(bytes + "x")) << "bytes after the end";
    // Each array's count too large, and a word's link pointing back (a chain that loops).
    std::string counted = bytes;
    const std::uint64_t huge = ~0ULL;
    std::memcpy(counted.data(), &huge, sizeof huge);
    EXPECT_FALSE(GreeklishIndex::read(counted));
    std::uint64_t links = 0;
    std::memcpy(&links, bytes.data() + arrayAt(bytes, kLinks), sizeof links);
    ASSERT_GT(links, 0U);
    std::string looped = bytes;
    const std::uint32_t back = 0;
    std::memcpy(looped.data() + arrayAt(bytes, kLinks) + 8, &back, sizeof back); // to word 0
    EXPECT_FALSE(GreeklishIndex::read(looped));
    // One word more than there are, the first block not at the text's start, a slot's first
    // word past the words, a padding byte that is not zero, and the text both ways at once.
    const auto damaged = [&](std::size_t at, std::uint32_t value) {
        std::string damage = bytes;
        std::memcpy(damage.data() + at, &value, sizeof value);
        return damage;
    };
    const auto words = static_cast<std::uint32_t>(smallIndex().size());
    EXPECT_TRUE(GreeklishIndex::read(damaged(arrayAt(bytes, kWordCount) + 8, words)));
    EXPECT_FALSE(GreeklishIndex::read(damaged(arrayAt(bytes, kWordCount) + 8, words + 1)));
    EXPECT_FALSE(GreeklishIndex::read(damaged(arrayAt(bytes, kBlocks) + 8, 1)));
    // The counts' ranks not the bits set before them, or a word's bit past the words.
    EXPECT_FALSE(GreeklishIndex::read(damaged(arrayAt(bytes, kFrequencyRanks) + 8, 1)));
    ASSERT_LT(words, 32U);
    std::uint32_t frequencyBits = 0;
    std::memcpy(&frequencyBits, bytes.data() + arrayAt(bytes, kFrequencyBits) + 8, 4);
    EXPECT_FALSE(GreeklishIndex::read(
        damaged(arrayAt(bytes, kFrequencyBits) + 8, frequencyBits | (1U << words))));
    std::uint32_t slot = 0;
    std::size_t slotAt = arrayAt(bytes, kSlots) + 8;
    for (std::memcpy(&slot, bytes.data() + slotAt, 4); slot == GreeklishIndex::kNoWord;
         std::memcpy(&slot, bytes.data() + slotAt, 4)) {
        slotAt += 4;
    }
    EXPECT_FALSE(GreeklishIndex::read(damaged(slotAt, (slot & 0xFF000000U) | 0xFFFFFEU)));
    std::uint64_t blocks = 0;
    std::memcpy(&blocks, bytes.data() + arrayAt(bytes, kBlocks), sizeof blocks);
    ASSERT_EQ(blocks, 1U) << "one block of words, then zeros";
    std::string padding = bytes;
    padding[arrayAt(bytes, kBlocks) + 8 + 4] = 1;
    EXPECT_FALSE(GreeklishIndex::read(padding));
    const std::uint64_t one = 1;
    std::string half = bytes;
    std::memcpy(half.data() + arrayAt(bytes, kWideText), &one, sizeof one);
    EXPECT_FALSE(GreeklishIndex::read(half));

    // The pairs: two pairs, then their two counts. A pair of a word there is not, or pairs
    // out of order, are refused; the pairs read back count as they did.
    GreeklishIndex paired = smallIndex();
    paired.setPairCounts({{u"πότε", u"θάλασσα", 3}, {u"καλημέρα", u"πότε", 2}});
    ASSERT_EQ(paired.pairs(), 2U);
    std::string pairBytes;
    paired.appendTo(pairBytes);
    const auto readBack = GreeklishIndex::read(pairBytes);
    ASSERT_TRUE(readBack.has_value());
    const auto number = [&](const char16_t* latin) {
        return readBack->choose(latin)->candidates[0].number;
    };
    EXPECT_EQ(readBack->pairCount(number(u"pote"), number(u"thalassa")), 3U);
    EXPECT_EQ(readBack->pairCount(number(u"kalimera"), number(u"pote")), 2U);
    const std::size_t firstPair = arrayAt(pairBytes, kPairKeys) + 8;
    std::string outside = pairBytes;
    const std::uint64_t nowhere = std::uint64_t{0xFFFF} << 32;
    std::memcpy(outside.data() + firstPair, &nowhere, sizeof nowhere);
    EXPECT_FALSE(GreeklishIndex::read(outside));
    std::string unordered = pairBytes;
    std::memcpy(unordered.data() + firstPair, pairBytes.data() + firstPair + 8, 8);
    std::memcpy(unordered.data() + firstPair + 8, pairBytes.data() + firstPair, 8);
    EXPECT_FALSE(GreeklishIndex::read(unordered));
}

// A word stored under a key that greekKey no longer gives it (a cache of another build's keys)
// reads back whole, and keysAgree tells.
TEST(GreeklishIndex, KeysOfAnotherBuildAreTold) {
    GreeklishIndex built;
    for (const char16_t* word : {u"καλημέρα", u"θάλασσα", u"χρόνια", u"πολλά"}) {
        built.add(word);
    }
    std::string bytes;
    built.appendTo(bytes);
    const auto same = GreeklishIndex::read(bytes);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->keysAgree(4));
    // θάλασσα becomes πάλασσα in the stored text, its key left as it was.
    const char16_t theta = u'θ';
    const char16_t pi = u'π';
    const std::string_view thetaBytes(reinterpret_cast<const char*>(&theta), sizeof theta);
    const std::size_t at = bytes.find(thetaBytes);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, &pi, sizeof pi);
    const auto other = GreeklishIndex::read(bytes);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->keysAgree(4));
}

} // namespace
} // namespace l2h::spell
