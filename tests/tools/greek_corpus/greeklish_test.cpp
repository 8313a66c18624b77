// The Greeklish spellings: each letter and digraph within its allowed spellings, and the same
// spellings for the same seed.
#include "tools/greek_corpus/greeklish.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace l2h::corpus {
namespace {

using Allowed = std::set<std::string>;

// Every spelling a unit may take, whatever the draw; the unit stands alone as a word.
const std::vector<std::pair<std::string, Allowed>> kAllowed = {
    {"α", {"a"}},
    {"ά", {"a"}},
    {"β", {"v", "b"}},
    {"γ", {"g"}},
    {"δ", {"d"}},
    {"ε", {"e"}},
    {"έ", {"e"}},
    {"ζ", {"z"}},
    {"η", {"i", "h"}},
    {"ή", {"i", "h"}},
    {"θ", {"th", "8"}},
    {"ι", {"i"}},
    {"ί", {"i"}},
    {"ϊ", {"i"}},
    {"ΐ", {"i"}},
    {"κ", {"k"}},
    {"λ", {"l"}},
    {"μ", {"m"}},
    {"ν", {"n"}},
    {"ξ", {"ks", "x", "3"}},
    {"ο", {"o"}},
    {"ό", {"o"}},
    {"π", {"p"}},
    {"ρ", {"r"}},
    {"σ", {"s"}},
    {"ς", {"s"}},
    {"τ", {"t"}},
    {"υ", {"i", "y"}},
    {"ύ", {"i", "y"}},
    {"ϋ", {"i", "y"}},
    {"ΰ", {"i", "y"}},
    {"φ", {"f", "ph"}},
    {"χ", {"x", "h", "ch"}},
    {"ψ", {"ps"}},
    {"ω", {"o", "w"}},
    {"ώ", {"o", "w"}},
    {"ει", {"i", "ei"}},
    {"εί", {"i", "ei"}},
    {"οι", {"i", "oi"}},
    {"οί", {"i", "oi"}},
    {"αι", {"e", "ai"}},
    {"αί", {"e", "ai"}},
    {"ου", {"ou", "u"}},
    {"ού", {"ou", "u"}},
    {"αυ", {"av", "af"}},
    {"αύ", {"av", "af"}},
    {"ευ", {"ev", "ef"}},
    {"εύ", {"ev", "ef"}},
    {"μπ", {"b", "mp"}},
    {"ντ", {"d", "nt"}},
    {"γγ", {"g", "ng", "gk"}},
    {"γκ", {"g", "ng", "gk"}},
    // Kept apart by a diaeresis on the second vowel or the accent on the first.
    {"αϊ", {"ai"}},
    {"οϊ", {"oi"}},
    {"άι", {"ai"}},
    {"εϋ", {"ei", "ey"}},
};

TEST(GreeklishGenerator, SpellsEachUnitWithinItsAllowedSpellings) {
    GreeklishGenerator generator(7);
    for (const auto& [unit, allowed] : kAllowed) {
        Allowed seen;
        for (int draw = 0; draw < 400; ++draw) {
            const auto latin = generator.spell(unit);
            EXPECT_TRUE(allowed.count(latin)) << unit << " -> " << latin;
            seen.insert(latin);
        }
        // With 400 draws each spelling (the rarest weighs 8 in 100) turns up.
        EXPECT_EQ(seen, allowed) << unit;
    }
}

TEST(GreeklishGenerator, DropsAccentsAndCopiesWhatIsNotGreek) {
    GreeklishGenerator generator(1);
    for (int draw = 0; draw < 50; ++draw) {
        const auto latin = generator.spell("καλά-2");
        EXPECT_EQ(latin, "kala-2");
    }
}

TEST(GreeklishGenerator, MixesConventionsWithinAWordAndFavoursTheUsualOnes) {
    GreeklishGenerator generator(3);
    std::size_t usual = 0;
    const int words = 1000;
    for (int i = 0; i < words; ++i) {
        // χ, θ and ω in one word: "xoros" style spellings come first.
        const auto latin = generator.spell("θωχ");
        usual += latin == "thox" ? 1 : 0;
    }
    // th (0.86) * o (0.88) * x (0.45) = 0.34 of the words.
    EXPECT_GT(usual, 250u);
    EXPECT_LT(usual, 450u);
}

TEST(GreeklishGenerator, ChoosesTheSoundOfAvAndEvByTheNextLetter) {
    GreeklishGenerator generator(5);
    std::size_t aftos = 0, avrio = 0;
    for (int i = 0; i < 400; ++i) {
        aftos += generator.spell("αυτός").starts_with("af") ? 1 : 0;
        avrio += generator.spell("αύριο").starts_with("av") ? 1 : 0;
    }
    EXPECT_GT(aftos, 250u);
    EXPECT_GT(avrio, 250u);
}

TEST(GreeklishGenerator, IsTheSameForTheSameSeed) {
    const std::vector<std::string> words = {"ξαφνικά", "θάλασσα",  "χειμώνας", "ευχαριστώ",
                                            "μπαμπάς", "ντουλάπα", "αγγελία",  "ψυχή"};
    auto run = [&](std::uint64_t seed) {
        GreeklishGenerator generator(seed);
        std::vector<std::string> out;
        for (int round = 0; round < 20; ++round) {
            for (const auto& word : words) {
                out.push_back(generator.spell(word));
            }
        }
        return out;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
}

} // namespace
} // namespace l2h::corpus
