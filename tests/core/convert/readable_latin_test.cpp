// Readable Latin: the examples of ELOT 743, where ICU's transform needed mending, the text
// around the Greek, the case modes and the line ends; then the choice in the option model.
#include "core/alphabet/codepage.h"
#include "core/convert/option_model.h"
#include "core/convert/readable_latin.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace l2h {
namespace {

std::string utf8(std::u16string_view s) {
    return toUtf8(s);
}

struct Case {
    std::u16string greek;
    std::u16string latin; // in lower case
};

void expectLower(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(toReadableLatin(c.greek, CaseMode::Lower)), utf8(c.latin)) << utf8(c.greek);
    }
}

TEST(ReadableLatin, DiphthongsOfUpsilonAreVBeforeVowelsAndVoicedLettersElseF) {
    expectLower({
        // before a vowel
        {u"αύριο", u"avrio"},
        {u"Εύα", u"eva"},
        {u"ευαγγέλιο", u"evangelio"},
        {u"ηύρα", u"ivra"},
        // before β γ δ ζ λ μ ν ρ
        {u"Εύβοια", u"evvoia"},
        {u"Αυγή", u"avgi"},
        {u"ευδοκία", u"evdokia"},
        {u"εύζωνος", u"evzonos"},
        {u"ευλογία", u"evlogia"},
        {u"ευμενής", u"evmenis"},
        {u"εύνοια", u"evnoia"},
        {u"Ευρώπη", u"evropi"},
        // before θ κ ξ π σ τ φ χ ψ, and at the end
        {u"ευθύνη", u"efthyni"},
        {u"ευκολία", u"efkolia"},
        {u"αυξάνω", u"afxano"},
        {u"Ναύπλιο", u"nafplio"},
        {u"ευσέβεια", u"efseveia"},
        {u"αυτός", u"aftos"},
        {u"ευφορία", u"efforia"},
        {u"ευχαριστώ", u"efcharisto"},
        {u"ευψυχία", u"efpsychia"},
        {u"ταυ", u"taf"},
        // the accent on the first vowel parts the two
        {u"άυλος", u"aylos"},
    });
}

TEST(ReadableLatin, ConsonantPairs) {
    expectLower({
        // μπ: b at the start and the end of a word, mp inside it
        {u"μπαμπάς", u"bampas"},
        {u"Μπάμπης", u"bampis"},
        {u"κάμπος", u"kampos"},
        {u"Όλυμπος", u"olympos"},
        {u"κλαμπ", u"klab"},
        {u"ντομάτα", u"ntomata"},
        {u"Άντρος", u"antros"},
        // γκ is gk everywhere, where ICU alone writes nk
        {u"Αγκίστρι", u"agkistri"},
        {u"Γκόλφω", u"gkolfo"},
        {u"εγκέφαλος", u"egkefalos"},
        {u"άγγελος", u"angelos"},
        {u"Σφίγγα", u"sfinga"},
        {u"σφίγξ", u"sfinx"},
        {u"έλεγχος", u"elenchos"},
        {u"τζατζίκι", u"tzatziki"},
    });
}

TEST(ReadableLatin, VowelsLettersAndTheDiaeresis) {
    expectLower({
        {u"καλημέρα", u"kalimera"},
        {u"Θεσσαλονίκη", u"thessaloniki"},
        {u"ψυχή", u"psychi"},
        {u"ξένος", u"xenos"},
        {u"ουρανός", u"ouranos"},
        {u"ώρα", u"ora"},
        {u"ύπνος", u"ypnos"},
        {u"υιός", u"yios"},
        {u"ειρήνη", u"eirini"},
        {u"οικία", u"oikia"},
        {u"Σωκράτης", u"sokratis"},
        {u"ΣΩΚΡΑΤΗΣ", u"sokratis"},
        // a diaeresis on υ parts it from the vowel before (ICU: Tafgetos, proupologismos)
        {u"Ταΰγετος", u"taygetos"},
        {u"ΤΑΫΓΕΤΟΣ", u"taygetos"},
        {u"προϋπολογισμός", u"proypologismos"},
        {u"εϋφορία", u"eyforia"},
        {u"Μαΐου", u"maiou"},
        {u"αϊτός", u"aitos"},
        // decomposed, as some file systems hand names over
        {u"Ταυ\u0308\u0301γετος", u"taygetos"},
        {u"καλημε\u0301ρα", u"kalimera"},
        // polytonic: breathings and accents dropped
        {u"Ἀθῆναι", u"athinai"},
        {u"ᾠδή", u"odi"},
    });
}

TEST(ReadableLatin, OnlyTheGreekLettersChange) {
    expectLower({
        {u"", u""},
        {u"Café Αθήνα", u"café athina"},
        // a combining accent on a Latin letter is the Latin letter's own
        {u"Cafe\u0301 Αθήνα", u"cafe\u0301 athina"},
        {u"01 - Ευχαριστώ (live).mp3", u"01 - efcharisto (live).mp3"},
        {u"abcαβγ", u"abcavg"},
        {u"Τι\u037E", u"ti\u037E"},
        {u"\U0001F600Αθήνα", u"\U0001F600athina"},
        // a run ends where the Greek does: ευ before a Latin letter or a non-joiner is at its
        // end
        {u"ευb", u"efb"},
        {u"γ\u200Cκ", u"g\u200Ck"},
    });
}

TEST(ReadableLatin, CaseModesAndLineEnds) {
    const std::u16string list = u"Θεσσαλονίκη ΑΥΓΗ\r\nευχαριστώ πολύ.mp3\r\n\r\nΧΑΡΗΣ\r\n";
    const struct {
        CaseMode mode;
        std::u16string expected;
    } cases[] = {
        {CaseMode::Upper, u"THESSALONIKI AVGI\r\nEFCHARISTO POLY.MP3\r\n\r\nCHARIS\r\n"},
        {CaseMode::Lower, u"thessaloniki avgi\r\nefcharisto poly.mp3\r\n\r\ncharis\r\n"},
        {CaseMode::Proper, u"Thessaloniki Avgi\r\nEfcharisto Poly.mp3\r\n\r\nCharis\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(toReadableLatin(list, c.mode)), utf8(c.expected))
            << static_cast<int>(c.mode);
    }
    // No letter is read across a line end: ευ ending a line is "ef" even before β.
    EXPECT_EQ(toReadableLatin(u"ευ\r\nβ\r\n", CaseMode::Lower), u"ef\r\nv\r\n");
}

// Each thread has a transform of its own; one shared would mix up the runs of the others.
TEST(ReadableLatin, ThreadsConvertAtOnce) {
    const std::u16string list = u"Ταΰγετος Αγκίστρι ευχαριστώ Θεσσαλονίκη\r\n";
    const std::u16string expected = toReadableLatin(list, CaseMode::Proper);
    ASSERT_EQ(expected, u"Taygetos Agkistri Efcharisto Thessaloniki\r\n");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            std::u16string out;
            for (int i = 0; i < 300; ++i) {
                toReadableLatin(list, CaseMode::Proper, out);
                wrong[t] += out != expected ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// ---- The choice in the option model ----

TEST(ReadableLatinOption, AppliesToHellas2LatinWithTheBuiltInTableOnly) {
    const std::u16string names = u"Θεσσαλονίκη\r\n";
    AlphabetTable table;
    loadDefaultAlphabet(table);
    OptionModel model(table);
    model.changeDirection(Direction::Reverse);
    model.setCaseMode(CaseMode::Proper);
    const std::u16string greeklish = model.convert(names);
    EXPECT_EQ(greeklish, u"\u0398essalonikh\r\n"); // θ is the th box's
    EXPECT_TRUE(model.readableLatinAvailable());

    model.setReadableLatin(true);
    EXPECT_TRUE(model.readableLatin());
    EXPECT_EQ(model.convert(names), u"Thessaloniki\r\n");
    std::u16string out = u"left over";
    model.convert(names, out);
    EXPECT_EQ(out, u"Thessaloniki\r\n");
    EXPECT_TRUE(model.convertsInBlocks());

    // The table's digraphs and extra pair take no part.
    model.setDigraph(kDigraphFirstSlot, true);
    model.setExtraStrings(u"X", u"\u03B8");
    EXPECT_EQ(model.convert(names), u"Thessaloniki\r\n");
    model.setDigraph(kDigraphFirstSlot, false);
    model.clearExtraSlot();

    // Latin2Hellas has no readable Latin: the table as before, the choice kept but unused.
    model.setDirection(Direction::Forward);
    EXPECT_FALSE(model.readableLatinAvailable());
    EXPECT_EQ(model.convert(u"kalimera\r\n"), u"Καλιμερα\r\n");
    model.setDirection(Direction::Reverse);
    EXPECT_EQ(model.convert(names), u"Thessaloniki\r\n");

    // A user table neither.
    table.setTableName(u"RU");
    EXPECT_FALSE(model.readableLatinAvailable());
    EXPECT_NE(model.convert(names), u"Thessaloniki\r\n");
    table.setTableName(u"gr");

    // The option reset turns it off.
    model.changeDirection(Direction::Reverse);
    EXPECT_FALSE(model.readableLatin());
    model.setCaseMode(CaseMode::Proper);
    EXPECT_EQ(model.convert(names), greeklish);
}

} // namespace
} // namespace l2h
