// The Greeklish key: a Greek word and the usual Latin spellings of it meet on one key.
#include "core/spell/greeklish.h"

#include "core/spell/greek_stress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace l2h::spell {
namespace {

std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool reaches(std::u16string_view latin, std::u16string_view greek) {
    const std::vector<std::string> keys = greeklishKeys(latin);
    return std::find(keys.begin(), keys.end(), greekKey(greek)) != keys.end();
}

TEST(GreeklishKey, EveryUsualSpellingReachesItsWord) {
    const struct {
        const char16_t* greek;
        std::vector<const char16_t*> spellings;
    } cases[] = {
        {u"καλημέρα", {u"kalimera", u"kalhmera", u"KALIMERA", u"KalHmera"}},
        {u"θάλασσα", {u"thalassa", u"8alassa", u"thalasa"}},
        {u"χρόνια", {u"xronia", u"hronia", u"chronia"}},
        {u"πολλά", {u"polla", u"pola"}},
        {u"γιώργος", {u"giorgos", u"giwrgos"}},
        {u"παραγωγή", {u"paragogi", u"paragwgh"}},
        {u"δεδομένων", {u"dedomenon", u"dedomenwn"}},
        {u"ξένος", {u"ksenos", u"xenos", u"3enos"}},
        {u"ψυχή", {u"psyxi", u"psixi", u"psuxh", u"psychi"}},
        {u"αυτός", {u"aftos", u"autos", u"avtos", u"aytos"}},
        {u"ευχαριστώ", {u"efxaristo", u"eyxaristw", u"euxaristo", u"evharisto"}},
        {u"μπάλα", {u"bala", u"mpala"}},
        {u"ντομάτα", {u"ntomata", u"domata"}},
        {u"άγγελος", {u"aggelos", u"angelos", u"agelos"}},
        {u"οικογένεια", {u"oikogeneia", u"ikogenia", u"oikogenia"}},
        {u"φίλε", {u"file", u"phile"}},
        {u"την", {u"thn", u"tin"}},
        {u"ΚΑΛΗΜΈΡΑ", {u"kalimera"}},
        {u"τσάι", {u"tsai"}},
        {u"ρολόι", {u"roloi"}},
        // "oi", "ei", "ai" also read as two letters, the second an η; "nth" as νθ.
        {u"αγνοήθηκε", {u"agnoithike", u"agnohthike"}},
        {u"ακέραιη", {u"akerei", u"akeraih"}},
        {u"άνθρωπος", {u"anthropos", u"an8rwpos"}},
        // Greek has no μπσ, μπχ or γκσ: "mps" is μψ, "mph" μφ (or μπη), "gks" γξ.
        {u"παράκαμψη", {u"parakampsi", u"parakampsh"}},
        {u"εμφανίζω", {u"emfanizo", u"emphanizo"}},
        {u"μπήκε", {u"mphke", u"bike"}},
        {u"έλεγξε", {u"elegxe", u"elegkse", u"eleg3e"}},
        // "kh" is also κ and χ; "au", "eu" also α or ε (αι) and ου.
        {u"εκχώρηση", {u"ekxorisi", u"ekhorisi", u"ekchorisi"}},
        {u"λαού", {u"laou", u"lau"}},
        {u"πηγαίου", {u"pigaiou", u"pigeou", u"pigeu"}},
        // The Greek keyboard's letters: θ on "u", ξ on "j", ψ on "c"; the dialytika of ϋ
        // written as a plain "u"; δ written "dh".
        {u"θα", {u"ua", u"tha"}},
        {u"ξέρω", {u"jero", u"ksero"}},
        {u"ψυχή", {u"cyxh"}},
        {u"προϋπολογισμός", {u"proupologismos", u"proypologismos"}},
        {u"δόση", {u"dhosi", u"dosi"}},
        // ου with its υ written as it looks; θ on "u" after an a or an e.
        {u"όλους", {u"oloys", u"olous"}},
        {u"λάθος", {u"lauos", u"lathos"}},
        {u"μάθημα", {u"mauima"}},
    };
    for (const auto& c : cases) {
        for (const char16_t* spelling : c.spellings) {
            EXPECT_TRUE(reaches(spelling, c.greek))
                << utf8(spelling) << " -> " << utf8(c.greek) << " (" << greekKey(c.greek) << ")";
        }
    }
}

TEST(GreeklishKey, WordsThatSoundAlikeShareAKeyAndOthersDoNot) {
    EXPECT_EQ(greekKey(u"πότε"), greekKey(u"ποτέ"));
    EXPECT_EQ(greekKey(u"γέρος"), greekKey(u"γερός"));
    EXPECT_EQ(greekKey(u"καλημέρα"), greekKey(u"ΚΑΛΗΜΕΡΑ"));
    EXPECT_EQ(greekKey(u"ἀγάπη"), greekKey(u"αγάπη")); // polytonic
    // An accent on the first vowel or a dialytika on the second parts what would be one
    // sound; Greek capitals keep the dialytika.
    EXPECT_EQ(greekKey(u"προϊόν"), greekKey(u"ΠΡΟΪΟΝ"));
    EXPECT_EQ(greekKey(u"προϊόν"), "proion");
    EXPECT_EQ(greekKey(u"γονεϊκός"), "goneikos");
    EXPECT_EQ(greekKey(u"γονεί"), "goni");
    EXPECT_EQ(greekKey(u"τσάι"), "tsai");
    EXPECT_EQ(greekKey(u"τσα\u0301ι"), "tsai");     // a combining accent
    EXPECT_EQ(greekKey(u"προι\u0308ον"), "proion"); // a combining dialytika
    EXPECT_NE(greekKey(u"καλημέρα"), greekKey(u"καλαμάρι"));
    EXPECT_FALSE(reaches(u"kalimera", u"καλαμάρι"));
    // Two vowels in a row are two sounds: one "a" never finds αα.
    EXPECT_NE(greekKey(u"θαανά"), greekKey(u"θανά"));
    EXPECT_FALSE(reaches(u"thana", u"θαανά"));
    EXPECT_EQ(greekKey(u"ζωολογία"), "zoologia");
}

TEST(GreeklishKey, WhatIsNotAWordHasNoKey) {
    for (const char16_t* latin : {u"", u"mp4", u"track1", u"don't", u"café", u"88", u"a-b"}) {
        EXPECT_TRUE(greeklishKeys(latin).empty()) << utf8(latin);
    }
    for (const char16_t* greek : {u"", u"καλη1", u"καλημέραx", u"α β"}) {
        EXPECT_TRUE(greekKey(greek).empty()) << utf8(greek);
    }
}

TEST(GreeklishKey, TheUsualReadingComesFirstAndTheCountIsCapped) {
    // Two lone h's read four ways (a doubled consonant's key letter counts once, two vowels'
    // twice), χ for both first.
    EXPECT_EQ(greeklishKeys(u"hhta", 8), (std::vector<std::string>{"xta", "ixta", "xita", "iita"}));
    EXPECT_EQ(greeklishKeys(u"hhhhhh", 3).size(), 3U);
    EXPECT_EQ(greeklishKeys(u"hhhhhh", 3)[0], "x");
    EXPECT_EQ(greeklishKeys(u"kalimera", 8), std::vector<std::string>{greekKey(u"καλημέρα")});
}

TEST(GreeklishEvidence, MarkedSpellingsCountForTheLetterTheyMarkAndAgainstOthers) {
    const struct {
        const char16_t* latin;
        const char16_t* greek;
        int evidence;
    } cases[] = {
        {u"kalimera", u"καλημέρα", 0},
        {u"kalhmera", u"καλημέρα", 150},
        {u"hronia", u"χρόνια", 60},
        {u"psyxh", u"ψυχή", 300},
        {u"3enos", u"ξένος", 100},
        {u"ksenos", u"ξένος", 100},
        {u"mpala", u"μπάλα", 100},
        {u"mpala", u"Βάλα", -300},
        {u"vala", u"Βάλα", 100},
        {u"vala", u"μπάλα", -300},
        {u"avtos", u"αυτός", 0},
        // After an a or an e, "v" is αυ, ευ as often as αβ, εβ: it marks neither.
        {u"evros", u"εύρος", 0},
        {u"evros", u"Έβρος", 0},
        {u"avra", u"αύρα", 0},
        {u"ovos", u"όβος", 100},
        {u"oikogeneia", u"οικογένεια", 300},
        {u"ikogenia", u"οικογένεια", 0},
        {u"pwlhths", u"πωλητής", 470}, // w, h, and the h of "th" read as τη
        {u"pote", u"πότε", 0},
        {u"pote", u"ποτέ", 0},
        {u"aytos", u"αυτός", 100},
        {u"aytos", u"αητός", -300},
        {u"kalimera", u"θάλασσα", kNoEvidence},
        {u"track1", u"τρακ", kNoEvidence},
        // "th", "ph" mark θ and φ; read as τη, κη ... their h marks the η.
        {u"thalassa", u"θάλασσα", 160}, // and the doubled s
        // A doubled consonant counts for a doubled Greek one; a single one not at all.
        {u"gramma", u"γράμμα", 60},
        {u"gramma", u"γράμα", -150},
        {u"grama", u"γράμμα", 0},
        {u"mixanikh", u"μηχανική", 120},
        // "u" is usually ου; read as υ it tells nothing.
        {u"aftu", u"αυτού", 150},
        {u"aftu", u"αυτή", 0},
        // Read as two letters, "oi" says nothing of the second: only the "th" counts.
        {u"agnoithike", u"αγνοήθηκε", 100},
        // "gks" marks the ξ of γξ; "kh" read as κ and χ marks the χ, not an η.
        {u"elegksi", u"ελέγξει", 100},
        {u"elegksi", u"ελέγχει", -300},
        {u"ekhorisi", u"εκχώρηση", 60},
        // A "dh" read as δη marks its η only a little, as many write δ so.
        {u"dhosi", u"δήωση", 15},
        {u"dhosi", u"δόση", 0},
        {u"dhmos", u"δήμος", 15},
        // Costs outweigh gains: a writer who writes "ai" or "w" means it.
        {u"paidia", u"πεδία", -500},
        {u"kalws", u"καλός", -500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spellingEvidence(c.latin, c.greek), c.evidence)
            << utf8(c.latin) << " -> " << utf8(c.greek);
    }
}

// A word never seen takes its accent where the words in use of its ending put theirs, else on
// the syllable before the last; a digraph takes it on its second letter; one syllable none.
TEST(GreekStress, AWordNeverSeenIsAccentedAsWordsOfItsEnding) {
    GreekStress stress;
    for (const char16_t* word : {u"λέιζερ", u"πόστερ", u"τάνκερ", u"μπλέντερ", u"φίλτερ", u"καφές",
                                 u"μεζές", u"λεκές", u"τενεκές", u"μενεξές"}) {
        stress.learn(word);
    }
    stress.learn(u"θάλασσά"); // two accents: no lesson
    const struct {
        const char16_t* word;
        const char16_t* accented;
    } cases[] = {
        {u"κεσλερ", u"κέσλερ"},         // as πόστερ
        {u"μπαρμπεκες", u"μπαρμπεκές"}, // as καφές
        {u"ρουβας", u"ρούβας"},         // nothing learned of -ας: the one before the last
        {u"μπουζουκι", u"μπουζούκι"},   // ου takes it on its υ
        {u"παιδια", u"παιδία"},         {u"τζαζ", u"τζαζ"}, // one syllable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stress.accented(c.word), std::u16string(c.accented)) << utf8(c.word);
    }
}

} // namespace
} // namespace l2h::spell
