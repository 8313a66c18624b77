// The lists of Greek first names and surnames: each name written as Greek writes it, and once;
// then names in Greeklish through the index the program builds from the installed dictionary
// and the word frequencies, and the everyday words that names written alike must leave alone.
#include "core/alphabet/alphabet_table.h"
#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/spell/greek_first_names.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_spelling.h"
#include "core/spell/greek_surnames.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/latin_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>

namespace l2h::spell {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kCapitals = u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΆΈΉΊΌΎΏ";
constexpr std::u16string_view kSmall = u"αβγδεζηθικλμνξοπρστυφχψωάέήίόύώϊϋΐΰς";
constexpr std::u16string_view kVowels = u"ΑΕΗΙΟΥΩΆΈΉΊΌΎΏαεηιουωάέήίόύώϊϋΐΰ";
constexpr std::u16string_view kAccented = u"ΆΈΉΊΌΎΏάέήίόύώΐΰ";

bool among(char16_t letter, std::u16string_view letters) {
    return letters.find(letter) != std::u16string_view::npos;
}

// Why `name` is not written as a Greek name is; empty when it is: a capital, then small Greek
// letters (a Latin o typed for an ο is caught here), a final ς and no other, one accent where
// there is more than one vowel and none in a name of one syllable.
std::string flaw(std::u16string_view name) {
    if (name.size() < 2 || !among(name[0], kCapitals)) {
        return "no capital first";
    }
    std::size_t vowels = among(name[0], kVowels) ? 1 : 0;
    std::size_t accents = among(name[0], kAccented) ? 1 : 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (!among(name[i], kSmall)) {
            return "a letter that is no small Greek letter";
        }
        if ((name[i] == u'ς') != (i + 1 == name.size() && (name[i] == u'σ' || name[i] == u'ς'))) {
            return "a final sigma out of place";
        }
        vowels += among(name[i], kVowels) ? 1 : 0;
        accents += among(name[i], kAccented) ? 1 : 0;
    }
    if (name.back() == u'σ') {
        return "σ at the end";
    }
    if (accents > 1 || (accents == 0 && vowels > 1)) {
        return "not one accent";
    }
    return {};
}

TEST(GreekNameListsTest, EachNameIsWrittenAsGreekWritesItAndOnce) {
    std::set<std::u16string_view> seen;
    for (const auto& list : {std::span<const std::u16string_view>(kGreekFirstNames),
                             std::span<const std::u16string_view>(kGreekSurnames)}) {
        for (const std::u16string_view name : list) {
            EXPECT_EQ(flaw(name), "") << toUtf8(name);
            EXPECT_TRUE(seen.insert(name).second) << toUtf8(name) << " is listed twice";
        }
    }
    // The checks themselves: each flaw is seen (the second has a Latin o).
    for (const char16_t* bad : {u"παπαδόπουλος", u"Παπαδόπoυλος", u"Παπαδόπουλοσ", u"Παπαδοπουλος",
                                u"Πάπαδόπουλος", u"Παπαςόπουλος"}) {
        EXPECT_NE(flaw(bad), "") << toUtf8(bad);
    }
    EXPECT_EQ(flaw(u"Κωχ"), "");
}

// Fails where the package must be installed (as root, which CI is, or whenever CI is set),
// and otherwise says loudly that it was not checked.
void failOrSkipMissing(const std::string& what) {
    const char* ci = std::getenv("CI");
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        FAIL() << what << " is not installed, and this machine must have it (root or CI)";
    }
    std::fprintf(stderr, "\n*** NOT CHECKED: %s is not installed (debian-packages.txt)\n\n",
                 what.c_str());
    GTEST_SKIP() << "NOT RUN: " << what << " is not installed";
}

// The index as the program builds it, with the build tree's word frequencies, read once for
// the whole program (it takes about a second).
class InstalledGreekNames : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::optional<GreekDictionaryFiles> files = findGreekDictionary();
        s_frequencies = fs::path(L2H_BINARY_DIR) / "data/greek-words.tsv";
        if (!files || !fs::is_regular_file(s_frequencies)) {
            return;
        }
        files->frequencies = s_frequencies;
        s_loaded = loadGreekIndex(*files, {});
    }
    static void TearDownTestSuite() { s_loaded = {}; }

    void SetUp() override {
        if (!findGreekDictionary()) {
            failOrSkipMissing("hunspell-el");
            return;
        }
        ASSERT_TRUE(fs::is_regular_file(s_frequencies))
            << s_frequencies << " is missing: build the target l2h_greek_words";
        ASSERT_TRUE(s_loaded.index);
    }

    // The names through the built-in table, then the stage, as l2h convert --spell-greek does.
    static std::u16string spell(std::u16string_view latin, CaseMode caseMode) {
        AlphabetTable table;
        loadDefaultAlphabet(table);
        const std::u16string line = std::u16string(latin) + u"\r\n";
        const std::u16string converted = convertNames(line, table, Direction::Forward, caseMode);
        SpellingOptions options;
        options.caseMode = caseMode;
        options.latinWords = s_loaded.latin.get();
        std::u16string text = correctGreekSpelling(*s_loaded.index, line, converted, options).text;
        return text.substr(0, text.find(u"\r\n"));
    }

    static fs::path s_frequencies;
    static LoadedGreekIndex s_loaded;
};

fs::path InstalledGreekNames::s_frequencies;
LoadedGreekIndex InstalledGreekNames::s_loaded;

TEST_F(InstalledGreekNames, NamesInGreeklishComeOutAsTheNamesAreWritten) {
    const struct {
        const char16_t* latin;
        CaseMode caseMode;
        const char16_t* spelled;
    } cases[] = {
        // First names and surnames the dictionary lacks, or spells otherwise.
        {u"mikis theodorakis", CaseMode::Proper, u"Μίκης Θεοδωράκης"},
        {u"manos xatzidakis", CaseMode::Proper, u"Μάνος Χατζιδάκις"},
        {u"stamatis kokotas", CaseMode::Proper, u"Σταμάτης Κόκοτας"},
        {u"themis adamantidis", CaseMode::Proper, u"Θέμης Αδαμαντίδης"},
        {u"xronis aidonidis", CaseMode::Proper, u"Χρόνης Αηδονίδης"},
        {u"vasilis karras", CaseMode::Proper, u"Βασίλης Καρράς"},
        {u"dimitris mpasis", CaseMode::Proper, u"Δημήτρης Μπάσης"},
        {u"petros gaitanos", CaseMode::Lower, u"πέτρος γαϊτάνος"},
        // A woman's name: her first name, then her surname's form (γαλανή is a word nobody
        // uses).
        {u"dimitra galani", CaseMode::Proper, u"Δήμητρα Γαλάνη"},
        {u"katerina stanisi", CaseMode::Proper, u"Κατερίνα Στανίση"},
        {u"natasa bofiliou", CaseMode::Proper, u"Νατάσα Μποφίλιου"},
        {u"papadopoulou", CaseMode::Proper, u"Παπαδοπούλου"},
        {u"asimina", CaseMode::Lower, u"ασημίνα"},
        {u"vaggelio", CaseMode::Proper, u"Βαγγελιώ"},
        {u"despo", CaseMode::Proper, u"Δέσπω"},
        // Written with capitals, and in capitals, where the letters show the name.
        {u"Sakis Rouvas", CaseMode::Upper, u"ΣΑΚΗΣ ΡΟΥΒΑΣ"},
        {u"Giorgos Mazonakis", CaseMode::Upper, u"ΓΙΩΡΓΟΣ ΜΑΖΩΝΑΚΗΣ"},
        {u"ELENI FOUREIRA", CaseMode::Proper, u"Ελένη Φουρέιρα"},
        {u"Gogo", CaseMode::Upper, u"ΓΩΓΩ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spell(c.latin, c.caseMode), c.spelled) << toUtf8(c.latin);
    }
}

TEST_F(InstalledGreekNames, WordsInUseStayWordsBesideTheSurnamesWrittenAlike) {
    const struct {
        const char16_t* latin;
        CaseMode caseMode;
        const char16_t* spelled;
    } cases[] = {
        // Καλός, Μαύρος, Ψηλός, Βλάχος, Κοντός, Μακρής, Παππάς, Μπάση, Σταύρου, Κοκκίνου,
        // Κάππου and Κανά are surnames too, and so are Λάμπρου, Κεφαλά, Σολωμός and Ρώτας,
        // beside words the text uses once or twice.
        {u"kalos", CaseMode::Lower, u"καλός"},
        {u"mavros", CaseMode::Lower, u"μαύρος"},
        {u"psilos", CaseMode::Lower, u"ψηλός"},
        {u"vlachos", CaseMode::Lower, u"βλάχος"},
        {u"kontos", CaseMode::Lower, u"κοντός"},
        {u"makris", CaseMode::Lower, u"μακρύς"},
        {u"papas", CaseMode::Lower, u"παπάς"},
        {u"basi", CaseMode::Lower, u"βάση"},
        {u"stavrou", CaseMode::Lower, u"σταυρού"},
        {u"kokkinou", CaseMode::Lower, u"κόκκινου"},
        {u"kana", CaseMode::Lower, u"κάνα"},
        {u"lamprou", CaseMode::Lower, u"λαμπρού"},
        {u"kefala", CaseMode::Lower, u"κεφάλα"},
        {u"solomos", CaseMode::Lower, u"σολομός"},
        {u"rotas", CaseMode::Lower, u"ρωτάς"},
        {u"o kalos kai o kakos", CaseMode::Lower, u"ο καλός και ο κακός"},
        // With the capital of a title: words used far more than a surname counts, and one used
        // once (ρωτάς, beside Ρώτας), which a surname never ties.
        {u"Kapou", CaseMode::Proper, u"Κάπου"},
        {u"Basi", CaseMode::Proper, u"Βάση"},
        {u"Rotas", CaseMode::Proper, u"Ρωτάς"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spell(c.latin, c.caseMode), c.spelled) << toUtf8(c.latin);
    }
}

} // namespace
} // namespace l2h::spell
