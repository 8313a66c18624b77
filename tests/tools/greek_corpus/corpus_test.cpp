// The catalogue reader, the directive stripping, Greek lower case and words, the split.
#include "tests/tools/greek_corpus/mo_writer.h"
#include "tools/greek_corpus/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace l2h::corpus {
namespace {

const std::string kUtf8Header = "Content-Type: text/plain; charset=UTF-8\n";

TEST(ParseMo, ReadsBothByteOrdersWithPluralsAndWithoutTheHeader) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto bytes =
            writeMo({{"", kUtf8Header},
                     {"Open", "Άνοιγμα"},
                     {std::string("file\0files", 10), std::string("αρχείο\0αρχεία", 26)}},
                    bigEndian);
        std::string error;
        const auto catalogue = parseMo(bytes, error);
        ASSERT_TRUE(catalogue) << error;
        EXPECT_EQ(catalogue->charset, "UTF-8");
        EXPECT_EQ(catalogue->texts, (std::vector<std::string>{"Άνοιγμα", "αρχείο", "αρχεία"}));
    }
}

TEST(ParseMo, DecodesTheHeadersCharset) {
    // "Ναι" in ISO-8859-7.
    const auto bytes = writeMo(
        {{"", "Content-Type: text/plain; charset=ISO-8859-7\n"}, {"Yes", "\xcd\xe1\xe9"}}, false);
    std::string error;
    const auto catalogue = parseMo(bytes, error);
    ASSERT_TRUE(catalogue) << error;
    EXPECT_EQ(catalogue->charset, "ISO-8859-7");
    EXPECT_EQ(catalogue->texts, std::vector<std::string>{"Ναι"});
}

TEST(ParseMo, RefusesDamagedFiles) {
    const auto good = writeMo({{"", kUtf8Header}, {"Yes", "Ναι"}}, false);
    std::string badMagic = good;
    badMagic[0] = 'x';
    std::string tableOutside = good;
    tableOutside[16] = '\x7f'; // the translations' table far past the end
    std::string stringOutside = good;
    stringOutside[28 + 8 + 4] = '\x7f'; // the second msgid's offset
    std::string badRevision = good;
    badRevision[6] = 2;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"short", good.substr(0, 20)},
             {"magic", badMagic},
             {"table", tableOutside},
             {"string", stringOutside},
             {"revision", badRevision},
             {"cut", good.substr(0, good.size() - 3)}}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(parseMo(bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(StripDirectives, LeavesOnlyTheWordsAReaderSees) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Άνοιγμα %s αρχείου", "Άνοιγμα   αρχείου"},
        {"%1$d από %2$s", "  από  "},
        {"%-5.2lf%%", "  "},
        {"%(name)s υπάρχει", "  υπάρχει"},
        {"Αρχείο %1 της %L2", "Αρχείο   της  "},
        {"Γεια {0} και {user_name}", "Γεια   και  "},
        {"{ μένει }", "{ μένει }"},
        {"&Αρχείο", "Αρχείο"},
        {"Αρ&χείο", "Αρχείο"},
        {"Α && Β", "Α   Β"},
        {"Α &amp; Β &#160;", "Α   Β  "},
        {"_Αρχείο", "Αρχείο"},
        {"Αρ_χείο", "Αρχείο"},
        {"<b>Προσοχή</b>: <a href=\"x\">εδώ</a>", " Προσοχή :  εδώ "},
        {"α < β", "α < β"},
        {"γραμμή\nδεύτερη\\nτρίτη\tτέλος", "γραμμή δεύτερη τρίτη τέλος"},
        {"100%", "100%"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(stripDirectives(text), expected) << text;
    }
}

TEST(LowerGreek, KeepsTheFinalSigmaAndTheAccents) {
    EXPECT_EQ(lowerGreek("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(lowerGreek("ΟΔΟΣ ΣΟΦΟΣ"), "οδος σοφος");
    EXPECT_EQ(lowerGreek("ΆΝΘΡΩΠΟΣ"), "άνθρωπος");
    EXPECT_EQ(lowerGreek("ΪΑ"), "ϊα");
}

TEST(GreekWords, TakesLowerCasedRunsOfGreekLetters) {
    // A word in capitals has lost its accents: left out. One capital letter is a word
    // that starts a sentence.
    EXPECT_EQ(greekWords("Η ΟΔΟΣ, του Hello-κόσμου 2 Ϊατρός Όχι"),
              (std::vector<std::string>{"η", "του", "κόσμου", "ϊατρός", "όχι"}));
    // A directive cut out parts the words either side of it.
    EXPECT_EQ(messageWords("Λόγος%sάλλος"), (std::vector<std::string>{"λόγος", "άλλος"}));
    // Decomposed accents are composed; the Greek oxia is the tonos.
    EXPECT_EQ(greekWords("καλημε\xcc\x81ρα \xe1\xbd\xb9\xcf\x87\xce\xb9"),
              (std::vector<std::string>{"καλημέρα", "όχι"}));
    EXPECT_TRUE(greekWords("only latin, 123").empty());
}

TEST(LocaleNames, GiveTheLanguagesOwnNamesAndNoCodes) {
    const std::vector<std::string> names = localeNames("el");
    const auto has = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // A language, a script, a month in full and short, a weekday.
    for (const char* name : {"Ελληνικά", "Αραβικό", "Ιανουάριος", "Ιουλ", "Κυριακή"}) {
        EXPECT_TRUE(has(name)) << name;
    }
    // Where ICU has no name of its own it gives the code back: left out.
    EXPECT_FALSE(has("Xsux"));
    EXPECT_FALSE(has("zxx"));
    // A language ICU has no data for gives no Greek word.
    for (const std::string& name : localeNames("qq")) {
        EXPECT_TRUE(greekWords(name).empty()) << name;
    }
}

TEST(MessagePhrases, EndAtDirectivesLatinWordsAndPunctuation) {
    using Phrases = std::vector<std::vector<std::string>>;
    EXPECT_EQ(messagePhrases("Άνοιγμα %s αρχείου"), (Phrases{{"άνοιγμα"}, {"αρχείου"}}));
    EXPECT_EQ(messagePhrases("Το αρχείο file.txt δεν υπάρχει. Δοκιμάστε ξανά"),
              (Phrases{{"το", "αρχείο"}, {"δεν", "υπάρχει"}, {"δοκιμάστε", "ξανά"}}));
    // Markup ends a run, an accelerator does not; the words stay whole.
    EXPECT_EQ(messagePhrases("<b>Νέο</b> _αρχείο"), (Phrases{{"νέο"}, {"αρχείο"}}));
    EXPECT_EQ(messagePhrases("Νέο &αρχείο"), (Phrases{{"νέο", "αρχείο"}}));
    // A word in capitals is left out, and the words either side are not one phrase.
    EXPECT_EQ(messagePhrases("Δώστε ΑΡΧΕΙΟ ή φάκελο"), (Phrases{{"δώστε"}, {"ή", "φάκελο"}}));
}

// A catalogue name of a family of its own for each i: "domain" and i's digits as letters.
std::string familyName(int i, std::string_view suffix) {
    std::string name = "domain";
    for (const char c : std::to_string(i)) {
        name += static_cast<char>('a' + (c - '0'));
    }
    return name + std::string(suffix);
}

TEST(Split, KeepsEachFamilyOnOneSideAndGivesBothHalves) {
    const std::vector<std::pair<std::string, std::string>> families = {
        {"gtk30.mo", "gtk"},       {"gtk20-properties.mo", "gtk"},  {"iso_639-3.mo", "iso"},
        {"iso_639_3.mo", "iso"},   {"pg_dump-15.mo", "pg"},         {"wget-gnulib.mo", "gnulib"},
        {"Linux-PAM.mo", "linux"}, {"gettext-tools.mo", "gettext"}, {"libapt-pkg6.0.mo", "libapt"},
    };
    for (const auto& [name, family] : families) {
        EXPECT_EQ(catalogueFamily(name), family) << name;
    }
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"gtk20.mo", "gtk30-properties.mo"},
             {"iso_3166.mo", "iso_3166-1.mo"},
             {"wget.mo", "wget-gnulib.mo"} /* not one family, but each side decided alone */,
             {"man-db-gnulib.mo", "wdiff-gnulib.mo"}}) {
        if (catalogueFamily(a) == catalogueFamily(b)) {
            EXPECT_EQ(inFrequencyHalf(a), inFrequencyHalf(b)) << a << " " << b;
        }
    }
    std::size_t frequency = 0, evaluation = 0;
    for (int i = 0; i < 200; ++i) {
        const bool half = inFrequencyHalf(familyName(i, ".mo"));
        EXPECT_EQ(half, inFrequencyHalf(familyName(i, "-2.mo")));
        EXPECT_EQ(half, inFrequencyHalf(familyName(i, "_3.mo")));
        ++(half ? frequency : evaluation);
    }
    // Neither half is starved.
    EXPECT_GT(frequency, 60u);
    EXPECT_GT(evaluation, 60u);
}

} // namespace
} // namespace l2h::corpus
