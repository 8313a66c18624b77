// The stage after the table that spells Greek words right: real names with the installed
// Greek dictionary, then small indexes for the pairing of the words, the look-up of the table's
// words alone, the marks and the line ends.
#include "core/spell/greek_spelling.h"

#include "core/alphabet/alphabet_table.h"
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/hunspell_lexicon.h"
#include "core/spell/latin_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace l2h::spell {
namespace {

// The names through the built-in table, then the stage.
SpellingResult spell(const GreeklishIndex& index, std::u16string_view latin, CaseMode caseMode,
                     bool namesHaveExtensions = false) {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    const std::u16string converted = convertNames(latin, table, Direction::Forward, caseMode);
    SpellingOptions options;
    options.caseMode = caseMode;
    options.namesHaveExtensions = namesHaveExtensions;
    return correctGreekSpelling(index, latin, converted, options);
}

std::u16string line(std::u16string_view text) {
    return std::u16string(text) + u"\r\n";
}

// Every form of el_GR, read once for the whole program (it takes a second or two).
class InstalledGreekSpelling : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::filesystem::path aff = "/usr/share/hunspell/el_GR.aff";
        const std::filesystem::path dic = "/usr/share/hunspell/el_GR.dic";
        if (!std::filesystem::exists(aff) || !std::filesystem::exists(dic)) {
            return;
        }
        const Lexicon lexicon = readHunspellLexicon(aff, dic);
        s_index = std::make_unique<GreeklishIndex>();
        for (std::size_t i = 0; i < lexicon.size(); ++i) {
            s_index->add(lexicon[i]);
        }
        // What a frequency list of everyday Greek says of the words that share a key with
        // others (καλήμερα, χρονιά, λήγω), so that the cases do not hang on the system's
        // message catalogues, which seldom wish anyone good morning.
        for (const auto& [word, count] :
             {std::pair{u"καλημέρα", 40U}, {u"χρόνια", 30U}, {u"πολλά", 30U}, {u"λίγο", 30U}}) {
            s_index->setFrequency(word, count);
        }
    }
    static void TearDownTestSuite() { s_index.reset(); }

    void SetUp() override {
        if (!s_index) {
            std::printf("*** NOT CHECKED: hunspell-el is not installed ***\n");
            GTEST_SKIP();
        }
    }

    static std::unique_ptr<GreeklishIndex> s_index;
};

std::unique_ptr<GreeklishIndex> InstalledGreekSpelling::s_index;

TEST_F(InstalledGreekSpelling, SpellsRealNamesInTheListsCase) {
    const struct {
        const char16_t* latin;
        CaseMode caseMode;
        bool extension;
        const char16_t* spelled;
    } cases[] = {
        {u"kalimera", CaseMode::Lower, false, u"καλημέρα"},
        {u"8alassa", CaseMode::Lower, false, u"θάλασσα"},
        {u"xronia polla", CaseMode::Lower, false, u"χρόνια πολλά"},
        {u"giorgos", CaseMode::Lower, false, u"γιώργος"},
        // The written η and ω tell λήγω from λίγο.
        {u"lhgw", CaseMode::Lower, false, u"λήγω"},
        {u"ligo", CaseMode::Lower, false, u"λίγο"},
        // Greek capitals without accents; the dialytika where Greek keeps it.
        {u"kalimera", CaseMode::Upper, false, u"ΚΑΛΗΜΕΡΑ"},
        {u"proion", CaseMode::Upper, false, u"ΠΡΟΪΟΝ"},
        // Proper keeps the accents, and capitalises after a space only.
        {u"xronia polla", CaseMode::Proper, false, u"Χρόνια Πολλά"},
        {u"xronia-polla", CaseMode::Proper, false, u"Χρόνια-πολλά"},
        {u"giorgos", CaseMode::Proper, false, u"Γιώργος"},
        // A word that begins with a digit still gets its capital.
        {u"8alassa", CaseMode::Proper, false, u"Θάλασσα"},
        {u"to 8alassa", CaseMode::Proper, false, u"Το Θάλασσα"},
        // Digits, dashes and spaces stay; so does the extension.
        {u"01 - kalimera 2024", CaseMode::Lower, false, u"01 - καλημέρα 2024"},
        {u"kalimera.mp3", CaseMode::Lower, true, u"καλημέρα.μπ3"},
        {u"8alassa.kalimera", CaseMode::Lower, true, u"θάλασσα.καλιμερα"},
        {u".kalimera", CaseMode::Lower, true, u".καλημέρα"},
        {u"8alassa.kalimera", CaseMode::Lower, false, u"θάλασσα.καλημέρα"},
        // Not a word the dictionary has: its usual letters, the accent where words of its
        // ending put theirs.
        {u"mplimplompo", CaseMode::Lower, false, u"μπλιμπλόμπο"},
    };
    for (const auto& c : cases) {
        const SpellingResult result = spell(*s_index, line(c.latin), c.caseMode, c.extension);
        EXPECT_EQ(result.text, line(c.spelled)) << toUtf8(c.latin);
    }
}

TEST_F(InstalledGreekSpelling, WordsAsLikelyAsEachOtherAreMarkedWithTheOthers) {
    // πότε and ποτέ: nothing in "pote" tells them apart.
    const SpellingResult lower = spell(*s_index, line(u"pote"), CaseMode::Lower);
    ASSERT_EQ(lower.marks.size(), 1U);
    EXPECT_EQ(lower.marks[0].kind, SpellingMark::Kind::Ambiguous);
    EXPECT_EQ(lower.ambiguous, 1U);
    const std::u16string chosen = lower.text.substr(0, 4);
    ASSERT_TRUE(chosen == u"πότε" || chosen == u"ποτέ") << toUtf8(lower.text);
    const std::u16string other = chosen == u"πότε" ? u"ποτέ" : u"πότε";
    EXPECT_NE(
        std::find(lower.marks[0].alternatives.begin(), lower.marks[0].alternatives.end(), other),
        lower.marks[0].alternatives.end());
    // In capitals both are ΠΟΤΕ, as the table wrote it: nothing to change.
    const SpellingResult upper = spell(*s_index, line(u"pote"), CaseMode::Upper);
    EXPECT_EQ(upper.text, line(u"ΠΟΤΕ"));
    EXPECT_TRUE(upper.marks.empty());
}

// A long list is spelled in parts at once: the same text and the same marks, on the same
// lines, as in one go, whether the Latin list has as many lines, fewer, or more; unpaired
// lines, a last line without its line end and lines of no word included.
TEST_F(InstalledGreekSpelling, ALongListInPartsGivesWhatItGivesInOneGo) {
    const std::vector<std::u16string> names = {
        u"kalimera",      u"8alassa 2024",        u"xronia polla",         u"",
        u"pote kai pote", u"123 - 456",           u"Giorgos Papadopoulos", u"ta paidia paizoun",
        u"psari",         u"oikogeneia sto spiti"};
    std::u16string latin;
    for (std::size_t i = 0; latin.size() < 420'000; ++i) { // three parts
        latin += names[i % names.size()] + u"\r\n";
    }
    AlphabetTable table;
    loadDefaultAlphabet(table);
    std::u16string converted = convertNames(latin, table, Direction::Forward, CaseMode::Proper);
    converted += u"teleftaia"; // without its line end
    // The Latin list whole, cut short, and longer than the converted one.
    const std::u16string longer = latin + u"ekstra\r\n";
    for (const std::u16string_view given :
         {std::u16string_view(latin), std::u16string_view(latin).substr(0, latin.size() / 3),
          std::u16string_view(longer)}) {
        SpellingOptions options;
        options.caseMode = CaseMode::Proper;
        options.threads = 1;
        const SpellingResult whole = correctGreekSpelling(*s_index, given, converted, options);
        options.threads = 4;
        const SpellingResult parts = correctGreekSpelling(*s_index, given, converted, options);
        ASSERT_GT(whole.marks.size(), 1000U);
        EXPECT_TRUE(parts.text == whole.text); // hundreds of kilobytes: no diff printed
        EXPECT_EQ(parts.changed, whole.changed);
        EXPECT_EQ(parts.ambiguous, whole.ambiguous);
        ASSERT_EQ(parts.marks.size(), whole.marks.size());
        for (std::size_t i = 0; i < whole.marks.size(); ++i) {
            const SpellingMark& a = parts.marks[i];
            const SpellingMark& b = whole.marks[i];
            ASSERT_TRUE(a.line == b.line && a.column == b.column && a.length == b.length &&
                        a.kind == b.kind && a.alternatives == b.alternatives &&
                        a.replaced == b.replaced)
                << "mark " << i << " on line " << b.line;
        }
    }
}

// A few words, as the dictionary would give them.
GreeklishIndex smallIndex() {
    GreeklishIndex index;
    for (const char16_t* word : {u"καλημέρα", u"θάλασσα", u"ξύλο", u"πότε", u"ποτέ", u"λίγο",
                                 u"λήγω", u"μπάλα", u"ή", u"η"}) {
        index.add(word);
    }
    index.setFrequency(u"λίγο", 50);
    index.setFrequency(u"λήγω", 5);
    return index;
}

TEST(GreekSpelling, MarksTheReplacedWordsWhereTheyAreInTheResult) {
    const GreeklishIndex index = smallIndex();
    // "ks" is κσ to the table (its digraphs are off): ξύλο is a unit shorter.
    const SpellingResult result =
        spell(index, u"ksilo kalimera\r\n\r\n3 ksilo-8alassa\r\nlast kalimera", CaseMode::Lower);
    EXPECT_EQ(result.text, u"ξύλο καλημέρα\r\n\r\n3 ξύλο-θάλασσα\r\nλαστ καλημέρα");
    const struct {
        std::size_t line, column, length;
        std::u16string_view replaced;
    } expected[] = {{0, 0, 4, u"κσιλο"},
                    {0, 5, 8, u"καλιμερα"},
                    {2, 2, 4, u"κσιλο"},
                    {2, 7, 7, u"8αλασσα"},
                    {3, 5, 8, u"καλιμερα"}};
    ASSERT_EQ(result.marks.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(result.marks[i].line, expected[i].line) << i;
        EXPECT_EQ(result.marks[i].column, expected[i].column) << i;
        EXPECT_EQ(result.marks[i].length, expected[i].length) << i;
        EXPECT_EQ(result.marks[i].replaced, expected[i].replaced) << i;
        EXPECT_EQ(result.marks[i].kind, SpellingMark::Kind::Changed) << i;
        EXPECT_TRUE(result.marks[i].alternatives.empty()) << i;
    }
    EXPECT_EQ(result.changed, 5U);
    EXPECT_EQ(result.ambiguous, 0U);
}

TEST(GreekSpelling, KeepsWhatItCannotMatchConfidently) {
    const GreeklishIndex index = smallIndex();
    // No word of the index is written so (μπάλα, but "v" is written against its μπ): the
    // letters Greeklish means, not the table's look-alikes (v as ν), marked as a change.
    // A name ends as Greek names do, in -ης and -η.
    EXPECT_EQ(spell(index, line(u"Bithikotsis Kaiti"), CaseMode::Upper).text,
              line(u"ΜΠΙΘΙΚΟΤΣΗΣ ΚΑΙΤΗ"));
    EXPECT_EQ(spell(index, line(u"bithikotsis"), CaseMode::Upper).text, line(u"ΜΠΙΘΙΚΟΤΣΙΣ"));
    const SpellingResult usual = spell(index, line(u"vala"), CaseMode::Lower);
    EXPECT_EQ(usual.text, line(u"βάλα"));
    ASSERT_EQ(usual.marks.size(), 1U);
    EXPECT_EQ(usual.marks[0].replaced, u"ναλα");
    EXPECT_EQ(spell(index, line(u"rouvas"), CaseMode::Upper).text, line(u"ΡΟΥΒΑΣ"));
    const struct {
        const char16_t* latin;
        const char16_t* kept;
    } cases[] = {
        {u"qalimera", u"qαλιμερα"}, // a Latin letter the table left
        {u"track01", u"τραγκ01"},   // digits that are not letters
        {u"", u""},
    };
    for (const auto& c : cases) {
        const SpellingResult result = spell(index, line(c.latin), CaseMode::Lower);
        EXPECT_EQ(result.text, line(c.kept)) << toUtf8(c.latin);
        EXPECT_TRUE(result.marks.empty()) << toUtf8(c.latin);
    }
}

TEST(GreekSpelling, LooksTheTablesWordsUpWhereTheLineDoesNotPair) {
    const GreeklishIndex index = smallIndex();
    SpellingOptions options;
    const struct {
        const char16_t* latin;
        const char16_t* converted;
        const char16_t* spelled;
    } cases[] = {
        // A word more, or other separators: the table's letters are read back, η as "h".
        {u"lhgw", u"ληγω λιγο", u"λήγω λίγο"},
        {u"ligo_ligo", u"λιγο ληγω", u"λίγο λήγω"},
        // No Latin line at all.
        {nullptr, u"καλιμερα", u"καλημέρα"},
    };
    for (const auto& c : cases) {
        const std::u16string latin = c.latin ? line(c.latin) : std::u16string();
        const SpellingResult result =
            correctGreekSpelling(index, latin, line(c.converted), options);
        EXPECT_EQ(result.text, line(c.spelled)) << toUtf8(c.converted);
    }
}

TEST(GreekSpelling, AmbiguousWordsCarryTheOthersInTheListsCase) {
    const GreeklishIndex index = smallIndex();
    const SpellingResult lower = spell(index, line(u"pote"), CaseMode::Lower);
    EXPECT_EQ(lower.text, line(u"πότε")); // the dictionary's order
    ASSERT_EQ(lower.marks.size(), 1U);
    EXPECT_EQ(lower.marks[0].kind, SpellingMark::Kind::Ambiguous);
    EXPECT_EQ(lower.marks[0].alternatives, std::vector<std::u16string>{u"ποτέ"});
    EXPECT_EQ(lower.ambiguous, 1U);

    // A word of one letter too: "h" is ή or η.
    const SpellingResult one = spell(index, line(u"h"), CaseMode::Lower);
    EXPECT_EQ(one.text, line(u"ή"));
    ASSERT_EQ(one.marks.size(), 1U);
    EXPECT_EQ(one.marks[0].alternatives, std::vector<std::u16string>{u"η"});

    const SpellingResult proper = spell(index, line(u"pote"), CaseMode::Proper);
    EXPECT_EQ(proper.text, line(u"Πότε"));
    ASSERT_EQ(proper.marks.size(), 1U);
    EXPECT_EQ(proper.marks[0].alternatives, std::vector<std::u16string>{u"Ποτέ"});
}

TEST(GreekSpelling, NeighboursPickAmongWordsAsCloselyWritten) {
    GreeklishIndex index;
    for (const char16_t* word : {u"της", u"τις", u"αλλαγές", u"πόλης", u"τιμές", u"η", u"οι"}) {
        index.add(word);
    }
    index.setFrequency(u"της", 90);
    index.setFrequency(u"τις", 30);
    index.setFrequency(u"η", 90);
    index.setFrequency(u"οι", 40);
    index.setPairCounts({{u"τις", u"αλλαγές", 6}, {u"της", u"πόλης", 9}, {u"οι", u"τιμές", 3}});
    const struct {
        const char16_t* latin;
        const char16_t* spelled;
    } cases[] = {
        {u"tis", u"της"}, // alone: the more used
        {u"tis allages", u"τις αλλαγές"},
        {u"tis_allages", u"τις_αλλαγές"},
        {u"tis polis", u"της πόλης"},
        {u"i times", u"οι τιμές"}, // the word after
        // What is written still comes first: an "h" is η.
        {u"ths allages", u"της αλλαγές"},
        // Words apart are no phrase.
        {u"tis-allages", u"της-αλλαγές"},
        {u"tis 2 allages", u"της 2 αλλαγές"},
    };
    for (const auto& c : cases) {
        const SpellingResult result = spell(index, line(c.latin), CaseMode::Lower);
        EXPECT_EQ(result.text, line(c.spelled)) << toUtf8(c.latin);
    }
    // The word the neighbours picked is marked as changed, as any other.
    const SpellingResult marked = spell(index, line(u"i times"), CaseMode::Lower);
    ASSERT_EQ(marked.marks.size(), 2U);
    EXPECT_EQ(marked.marks[0].replaced, u"ι");
    EXPECT_EQ(marked.marks[0].length, 2U);
    EXPECT_EQ(marked.marks[0].kind, SpellingMark::Kind::Changed);
}

// The ranking's worked examples on a small index: a large frequency gap outweighs a weak
// mark, a strong mark a small gap; an article agrees with the next word's ending without any
// pair counts; the user's own Greek names count; a surname the dictionary lacks is spelled by
// its ending, and never in place of a word the dictionary has.
TEST(GreekSpelling, OneScoreWeighsSpellingFrequencyAndNeighbours) {
    GreeklishIndex index;
    for (const char16_t* word :
         {u"πολλού", u"πολύ",    u"δήωση",  u"δόση",  u"η",    u"οι",     u"ομάδες",  u"ομάδα",
          u"τον",    u"των",     u"αγώνων", u"αγώνα", u"γέρο", u"ξέρω",   u"κάλη",    u"καλή",
          u"πόλη",   u"πολίτης", u"και",    u"κε",    u"θα",   u"φθέγγω", u"Αλέξιου", u"Αλεξίου",
          u"να",     u"φυγή",    u"φύγει",  u"που",   u"πού",  u"είσαι",  u"νεκρή",   u"νεκροί"}) {
        index.add(word);
    }
    index.setFrequency(u"πολύ", 187);
    index.setFrequency(u"δόση", 3);
    index.setFrequency(u"η", 90);
    index.setFrequency(u"οι", 40);
    index.setFrequency(u"τον", 50);
    index.setFrequency(u"των", 40);
    index.setFrequency(u"πόλη", 2);
    index.setFrequency(u"θα", 5000);
    index.setFrequency(u"φυγή", 5);
    index.setFrequency(u"που", 900);
    index.setFrequency(u"πού", 300);
    const struct {
        const char16_t* latin;
        const char16_t* spelled;
    } cases[] = {
        {u"polu", u"πολύ"},   // 187 uses outweigh the "u" of ου
        {u"dhosi", u"δόση"},  // the "h" of δήωση's η counts little beside δόση's use
        {u"dhwsh", u"δήωση"}, // a writer of "h" and "w" means them
        {u"i omades", u"οι ομάδες"},
        {u"i omada", u"η ομάδα"},
        {u"ton agonon", u"των αγώνων"},
        {u"ton agona", u"τον αγώνα"},
        {u"oi nekri", u"οι νεκροί"}, // the word after an article agrees with it
        {u"nekri", u"νεκρή"},
        // A verb's form after να; πού opens a question, που does not.
        {u"figi", u"φυγή"},
        {u"na figi", u"να φύγει"},
        {u"pou eisai?", u"πού είσαι?"},
        {u"eisai pou?", u"είσαι που?"},
        {u"poli", u"πολύ"}, // πόλη is used, but far less
        {u"k", u"και"},     // what chat writes short
        // θ on the Greek keyboard's "u": a rare habit, outweighed by a word in use only.
        {u"ua", u"θα"},
        {u"fuego", u"φουέγο"}, // no φθέγγω: the usual letters
        {u"ke", u"και"},
        // Surnames by their endings, accent and all.
        {u"kazantzakis", u"καζαντζάκης"},
        {u"papadopoulos", u"παπαδόπουλος"},
        {u"papadopoulou", u"παπαδοπούλου"},
        {u"aleksiou", u"αλεξίου"},
        {u"savvidis", u"σαββίδης"},
        {u"vasiloulis", u"βασιλούλης"},             // parted before its "ou", not inside it
        {u"mavrommatis", u"μαυρομμάτης"},           // αυ before a consonant
        {u"papakwnstantinou", u"παπακωνσταντίνου"}, // w for ω; -ίνου
        {u"Aleksiou", u"αλεξίου"}, // of two names alike, the one spelled as surnames are
        // A word of the dictionary stays a word; a short stem is no surname.
        {u"politis", u"πολίτης"},
        {u"akis", u"άκις"},
    };
    for (const auto& c : cases) {
        const SpellingResult result = spell(index, line(c.latin), CaseMode::Lower);
        EXPECT_EQ(result.text, line(c.spelled)) << toUtf8(c.latin);
    }
    // γέρο and ξέρω ("j" is γ, or ξ on the Greek keyboard): the listing's own ξέρω decides.
    const SpellingResult alone = spell(index, line(u"jero"), CaseMode::Lower);
    EXPECT_EQ(alone.text, line(u"γέρο"));
    AlphabetTable table;
    loadDefaultAlphabet(table);
    const std::u16string latin = line(u"jero") + line(u"δεν ξέρω");
    const std::u16string converted =
        convertNames(latin, table, Direction::Forward, CaseMode::Lower);
    SpellingOptions options;
    const SpellingResult seen = correctGreekSpelling(index, latin, converted, options);
    EXPECT_EQ(seen.text.substr(0, 6), line(u"ξέρω"));
}

// Words that are no Greek come back as they were written: a name part always (CD1, feat,
// remix), an English word where the index has no word for it; one that is Greeklish for a
// Greek word (love, bike) is spelled.
// A name the index lacks takes its accent as the names in use of its ending do; any other
// word as the words in use do, else on the syllable before the last.
TEST(GreekSpelling, AWordTheIndexLacksIsAccentedByItsEnding) {
    GreeklishIndex index;
    for (const char16_t* word : {u"Καρράς", u"Μελάς", u"Σκαφιδάς", u"Παπάς", u"Ρουβάς", u"ώρας",
                                 u"μέρας", u"χώρας", u"νύχτας", u"πόρτας", u"σκάλας", u"βάρκας"}) {
        index.add(word);
        index.setFrequency(word, 10);
    }
    EXPECT_EQ(spell(index, line(u"Kolovas"), CaseMode::Lower).text, line(u"κολοβάς"));
    EXPECT_EQ(spell(index, line(u"kolovas"), CaseMode::Lower).text, line(u"κολόβας"));
}

TEST(GreekSpelling, LatinWordsStayLatin) {
    GreeklishIndex index;
    for (const char16_t* word : {u"λοβέ", u"μπήκε", u"καλημέρα", u"το", u"ιτ"}) {
        index.add(word);
    }
    index.setFrequency(u"ιτ", 1);
    index.setFrequency(u"μπήκε", 5);
    index.setFrequency(u"το", 50);
    Lexicon english;
    for (const std::u16string_view word :
         {u"love", u"bike", u"to", u"paradise", u"Roberto", u"shake", u"it"}) {
        english.units.append(word);
        english.ends.push_back(static_cast<std::uint32_t>(english.units.size()));
    }
    const LatinWords latinWords(english);
    const struct {
        const char16_t* latin;
        const char16_t* spelled;
    } cases[] = {
        {u"kalimera love", u"καλημέρα λοβέ"},
        {u"bike to", u"μπήκε το"},                  // both Greek words in use
        {u"paradise Roberto", u"paradise roberto"}, // no Greek word at all
        {u"kalimera CD1 feat Remix", u"καλημέρα cd1 feat remix"},
        // A Greek word hardly used gives way to English beside an English word, not alone.
        {u"Shake It", u"shake it"},
        {u"It", u"ιτ"},
        // A name mostly of English words is English as a whole, its Greek-looking words too.
        {u"Paradise Roberto Bike Love", u"paradise roberto bike love"},
        // A phrase of words no Greek word is written as is in a language of its own, the
        // words it shares with Greek too; the phrase beside it is Greek all the same.
        {u"hasta siempre", u"hasta siempre"},
        {u"kalimera - garota de ipanema to", u"καλημέρα - garota de ipanema to"},
    };
    AlphabetTable table;
    loadDefaultAlphabet(table);
    for (const auto& c : cases) {
        const std::u16string latin = line(c.latin);
        const std::u16string converted =
            convertNames(latin, table, Direction::Forward, CaseMode::Lower);
        SpellingOptions options;
        options.latinWords = &latinWords;
        EXPECT_EQ(correctGreekSpelling(index, latin, converted, options).text, line(c.spelled))
            << toUtf8(c.latin);
    }
    // Without the English words only the name parts stay; in the list's case, but for
    // Capitalize, which keeps them as they were written.
    EXPECT_EQ(spell(index, line(u"paradise CD1"), CaseMode::Lower).text.substr(9), u"cd1\r\n");
    EXPECT_EQ(spell(index, line(u"paradise CD1"), CaseMode::Upper).text.substr(9), u"CD1\r\n");
    EXPECT_EQ(spell(index, line(u"paradise feat"), CaseMode::Upper).text.substr(9), u"FEAT\r\n");
    EXPECT_EQ(spell(index, line(u"paradise CD1"), CaseMode::Proper).text.substr(9), u"CD1\r\n");
}

TEST(GreekSpelling, RanksTheSuggestionsOfTheKeyFirst) {
    const GreeklishIndex index = smallIndex();
    const std::vector<std::u16string> suggestions{u"πόντε", u"ποτέ", u"πότε"};
    EXPECT_EQ(rankGreekSuggestions(index, u"ποτε", suggestions),
              (std::vector<std::u16string>{u"πότε", u"ποτέ", u"πόντε"}));
    // A word of the key the speller left out comes in; the written η points at λήγω.
    EXPECT_EQ(rankGreekSuggestions(index, u"ληγο", std::vector<std::u16string>{u"λόγο"}),
              (std::vector<std::u16string>{u"λήγω", u"λίγο", u"λόγο"}));
    EXPECT_EQ(rankGreekSuggestions(index, u"λιγο", std::vector<std::u16string>{u"λόγο"}, u"lhgw"),
              (std::vector<std::u16string>{u"λήγω", u"λίγο", u"λόγο"}));
    // In the misspelled word's case.
    EXPECT_EQ(rankGreekSuggestions(index, u"ΠΟΤΕ", std::vector<std::u16string>{u"ΠΌΝΤΕ"}),
              (std::vector<std::u16string>{u"ΠΟΤΕ", u"ΠΌΝΤΕ"}));
    // No word of the key: the speller's order, untouched.
    EXPECT_EQ(rankGreekSuggestions(index, u"ζζζ", suggestions), suggestions);
}

} // namespace
} // namespace l2h::spell
