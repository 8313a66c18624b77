// The Qt-free rules of the spell check: the language list and its lookups, locale and
// language identifiers, the line marker, words and case patterns.
#include "core/alphabet/codepage.h"
#include "core/spell/language_id.h"
#include "core/spell/language_list.h"
#include "core/spell/line_marker.h"
#include "core/spell/word_rules.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace l2h::spell {
namespace {

// Checks the language list and the plain functions around it, mostly with tables of input and
// expected output. This helper copies the list's texts, in order, for the tests that search them.
// The locale tests follow one path: a POSIX locale name becomes an identifier, the identifier a
// language name, and the name an index into the list. The marker and LineTransport tests turn a
// list of lines into one line and back, and the last tests cover how words are found and how a
// suggestion takes on a word's letter case.
std::vector<std::u16string> listTexts() {
    std::vector<std::u16string> texts;
    for (const auto& language : dictionaryLanguages()) {
        texts.emplace_back(language.text);
    }
    return texts;
}

TEST(LanguageList, HoldsTheEntriesInOrderWithTheirValues) {
    const auto languages = dictionaryLanguages();
    // The size and order are fixed on purpose of the index tests below, which expect Greek at 85
    // and Zulu at 204, the last of 205. A new entry moves those numbers.
    ASSERT_EQ(languages.size(), 205u);
    EXPECT_EQ(languages.front().text, u"Afrikaans");
    EXPECT_EQ(languages.front().value, 1078);
    EXPECT_EQ(languages.back().text, u"Zulu");
    EXPECT_EQ(languages.back().value, 1077);

    const auto texts = listTexts();
    for (std::size_t i = 1; i < texts.size(); ++i) {
        // Alphabetical, letter case ignored, and no text twice.
        UErrorCode status = U_ZERO_ERROR;
        // Strictly less than zero covers both rules: two texts that differ in letter case alone
        // compare as 0 and fail. ICU wants a status that holds no earlier error, hence a new one
        // each time round.
        EXPECT_LT(u_strCaseCompare(texts[i - 1].data(), static_cast<int32_t>(texts[i - 1].size()),
                                   texts[i].data(), static_cast<int32_t>(texts[i].size()),
                                   U_FOLD_CASE_DEFAULT, &status),
                  0)
            << toUtf8(texts[i - 1]) << " before " << toUtf8(texts[i]);
        EXPECT_TRUE(U_SUCCESS(status));
    }

    auto valueOf = [&](std::u16string_view text) {
        for (const auto& language : languages) {
            if (language.text == text) {
                return language.value;
            }
        }
        // Not 0, which is the value of LanguageNone.
        return -1;
    };
    EXPECT_EQ(valueOf(u"Greek"), 1032);
    // Two texts may share one value, as here and with Sesotho and Sutu, so a value does not lead
    // back to a single entry.
    EXPECT_EQ(valueOf(u"Kirghiz"), 1088);
    EXPECT_EQ(valueOf(u"Kyrgyz"), 1088);
    EXPECT_EQ(valueOf(u"Sesotho"), 1072);
    EXPECT_EQ(valueOf(u"Sutu"), 1072);
    EXPECT_EQ(valueOf(u"LanguageNone"), 0);
    EXPECT_EQ(valueOf(u"NoProofing"), 1024);
    EXPECT_EQ(valueOf(u"Portuguese"), 2070);
    EXPECT_EQ(valueOf(u"BrazilianPortuguese"), 1046);
    EXPECT_EQ(valueOf(u"SpanishPuertoRico"), 20490);
}

TEST(GetLanguage, NamesTheIdentifiersOfItsTable) {
    struct Case {
        int id;
        std::u16string_view name;
    };
    // Several identifiers give one name: 0x0407, 0x0807 and 0x1407 are all German. The low byte
    // does not decide it alone, though: 0x0C09 + 0x4000 is 0x4C09, which ends in 09 like English
    // and has no name. Names are compared letter for letter, spelling included.
    const Case cases[] = {
        {0x0000, u"Language_Neutral"},
        {0x0400, u"Default Language"},
        {0x0401, u"Araabic"},
        {0x4001, u"Araabic"},
        {0x0402, u"Bulgarian"},
        {0x0404, u"Chinese"},
        {0x1004, u"Chinese"},
        {0x0407, u"German"},
        {0x0807, u"German"},
        {0x1407, u"German"},
        {0x0408, u"Greek"},
        {0x0409, u"English"},
        {0x2C09, u"English"},
        {0x040A, u"Spanish"},
        {0x4C0A, u"Spanish"},
        {0x140C, u"French"},
        {0x0812, u"Korean"},
        {0x0814, u"Norwegian"},
        {0x0416, u"Portuguese"},
        {0x0816, u"Portuguese"},
        {0x081D, u"Swedish"},
        {0x0423, u"Belarusian"},
        {0x0438, u"Faeroese"},
        {0x081A, u"Serbian"},
        {0x0C1A, u"Serbian"},
        // Not in the table.
        {0x0417, u""},
        {0x0C09 + 0x4000, u""},
        {0x0420, u""},
        {0x0809 + 0x3000, u""},
        {0x7FFF, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getLanguage(static_cast<std::int16_t>(c.id)), c.name) << std::hex << c.id;
    }
    EXPECT_EQ(getLanguage(-1), u"");
    // As a signed 16-bit number 0x8408 is -31736. Its low byte is that of Greek, yet it gets no
    // name.
    EXPECT_EQ(getLanguage(static_cast<std::int16_t>(0x8408)), u"");
}

TEST(FindTextInList, MatchesWholeTextsIgnoringCase) {
    const auto texts = listTexts();
    EXPECT_EQ(findTextInList(texts, u"greek"), 85);
    EXPECT_EQ(texts[85], u"Greek");
    EXPECT_EQ(findTextInList(texts, u"GREEK"), 85);
    EXPECT_EQ(findTextInList(texts, u"Gree"), -1);
    EXPECT_EQ(findTextInList(texts, u"Greek "), -1);
    // getLanguage gives an empty name for an identifier it does not know, so this -1 is what
    // leaves such a user without a preselected entry.
    EXPECT_EQ(findTextInList(texts, u""), -1);
    EXPECT_EQ(findTextInList(texts, u"afrikaans"), 0);
    EXPECT_EQ(findTextInList(texts, u"Zulu"), 204);
    EXPECT_EQ(findTextInList({}, u"Greek"), -1);
}

TEST(FindTextInList, LooksAtTheFirstEntryLast) {
    // The search starts at the second entry and comes round to the first. "same" therefore finds
    // "SAME" at 2 although entry 0 matches too, and entry 0 is the answer when nothing later
    // matches, as in the list of one below.
    const std::vector<std::u16string> texts{u"same", u"other", u"SAME"};
    EXPECT_EQ(findTextInList(texts, u"same"), 2);
    const std::vector<std::u16string> single{u"only"};
    EXPECT_EQ(findTextInList(single, u"ONLY"), 0);
}

TEST(LocaleIds, FromPosixLocaleNames) {
    struct Case {
        const char* locale;
        std::uint32_t id;
    };
    // The encoding part does not matter: el_GR and el_GR.UTF-8 both give 0x0408. An identifier of
    // 0 means that the name leads to no locale, whether it is C, POSIX, empty or unknown.
    const Case cases[] = {
        {"el_GR", 0x0408},
        {"el_GR.UTF-8", 0x0408},
        {"de_CH.utf8", 0x0807},
        {"de_CH@euro", 0x0807},
        {"pt_BR.UTF-8", 0x0416},
        {"en_US.UTF-8", 0x0409},
        {"sr_RS@latin", 0x7C1A},
        {"C", 0},
        {"C.UTF-8", 0},
        {"POSIX", 0},
        {"", 0},
        {"xx_YY", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localeIdForLocaleName(c.locale), c.id) << c.locale;
    }
}

TEST(LocaleIds, ToDictionaryTags) {
    // 1032 is 0x0408, so this turns the el_GR of the test above back into its tag.
    EXPECT_EQ(dictionaryTagForLocaleId(1032), "el_GR");
    EXPECT_EQ(dictionaryTagForLocaleId(1033), "en_US");
    EXPECT_EQ(dictionaryTagForLocaleId(2070), "pt_PT");
    EXPECT_EQ(dictionaryTagForLocaleId(1046), "pt_BR");
    // 0 and 1024 are the values of LanguageNone and NoProofing in the list, so picking either
    // entry gives an empty tag, for which the speller opens no dictionary.
    EXPECT_EQ(dictionaryTagForLocaleId(0), "");
    EXPECT_EQ(dictionaryTagForLocaleId(1024), "");
    EXPECT_EQ(dictionaryTagForLocaleId(-5), "");
}

// The load of the language window: locale, language identifier, name, entry.
TEST(Preselection, FollowsTheUsersLocale) {
    struct Case {
        const char* locale;
        std::u16string_view entry; // empty: nothing preselected
    };
    // The name has to equal a list text as a whole, apart from letter case, or nothing is
    // preselected. The region is lost on the way: pt_BR and pt_PT both arrive at Portuguese, whose
    // value is 2070, and not at BrazilianPortuguese.
    const Case cases[] = {
        {"el_GR.UTF-8", u"Greek"},
        {"de_CH.UTF-8", u"German"},
        {"de_AT", u"German"},
        {"pt_BR.UTF-8", u"Portuguese"},
        {"pt_PT", u"Portuguese"},
        {"it_CH", u"Italian"},
        {"fr_CA", u"French"},
        {"en_US.UTF-8", u""},
        {"en_GB", u""},
        {"ar_EG", u""},
        {"zh_TW", u""},
        {"nb_NO", u""},
        {"be_BY", u""},
        {"sr_RS", u""},
        {"rm_CH", u""},
        {"C", u""},
        {"", u""},
    };
    const auto texts = listTexts();
    for (const Case& c : cases) {
        const int index = findTextInList(texts, getLanguage(languageIdForLocaleName(c.locale)));
        // The index is tested before the cast, since -1 as a size_t would be a huge position.
        const std::u16string found =
            index < 0 ? std::u16string() : texts[static_cast<std::size_t>(index)];
        EXPECT_EQ(found, c.entry) << c.locale;
    }
}

TEST(LineMarker, CarriesLinesAsOneLine) {
    // CR LF becomes a space and a backslash, two units for two units, so the text keeps its length
    // (9 here) and each character its offset.
    EXPECT_EQ(toMarkedText(u"a\r\nb\r\nc\r\n"), u"a \\b \\c \\");
    EXPECT_EQ(fromMarkedText(u"a \\b \\c \\"), u"a\r\nb\r\nc\r\n");
    EXPECT_EQ(toMarkedText(u"\r\n\r\n"), u" \\ \\");
    // A lone CR or LF is not a line break of the list.
    EXPECT_EQ(toMarkedText(u"a\rb\nc"), u"a\rb\nc");
    // A backslash without a space before it is ordinary text.
    EXPECT_EQ(fromMarkedText(u"a\\b"), u"a\\b");
    // Left to right, no overlap: CR CR LF LF holds one CR LF, and two spaces before two
    // backslashes hold one marker.
    EXPECT_EQ(toMarkedText(u"\r\r\n\n"), u"\r \\\n");
    EXPECT_EQ(fromMarkedText(u"  \\\\ "), u" \r\n\\ ");
    // Characters beyond the BMP either side of a line end stay whole.
    EXPECT_EQ(toMarkedText(u"\U0001F600\r\n\U0001F600"), u"\U0001F600 \\\U0001F600");
    EXPECT_EQ(fromMarkedText(u"\U0001F600 \\\U0001F600"), u"\U0001F600\r\n\U0001F600");
}

TEST(LineTransport, RoundTripsEveryList) {
    const std::u16string lists[] = {
        u"",
        u"a\r\nb\r\nc\r\n",
        u"\r\n\r\n\r\n",
        u"no line end",
        u"ends with a space \r\n\\starts with a backslash\r\n",
        u"back\\slash\r\n",
        // A name that holds the marker itself stays one name.
        u"one \\name\r\nnext\r\n",
        u" \\ \\\r\n",
    };
    for (const auto& list : lists) {
        const LineTransport transport(list);
        // The marked text has to be a single line, whatever the list holds.
        EXPECT_EQ(transport.marked().find(u"\r\n"), std::u16string::npos);
        // Marked text that nobody edited must give back the very list it came from, its own
        // markers and spaces before line ends included.
        EXPECT_EQ(transport.restore(transport.marked()), list) << toUtf8(list);
    }
}

TEST(LineTransport, ProtectsAMarkerTheListAlreadyHolds) {
    const LineTransport transport(u"one \\name\r\nnext\r\n");
    // The 9 below is the length of "one \name": the name comes through whole, and the first line
    // break follows it.
    const std::u16string& marked = transport.marked();
    // Two line breaks, two markers; the name's own backslash travels as a stand-in.
    EXPECT_EQ(fromMarkedText(marked).find(u"\r\nnext\r\n"), 9u);
    // For the eye alone. The name's own backslash is back, so this text holds three markers for
    // two line breaks and could not be restored; restore needs the marked form.
    EXPECT_EQ(transport.display(marked), u"one \\name \\next \\");
    // A change made during the check comes back in place.
    std::u16string corrected = marked;
    corrected.replace(corrected.find(u"next"), 4, u"last");
    EXPECT_EQ(transport.restore(corrected), u"one \\name\r\nlast\r\n");
    // Without a marker of its own the list travels as the plain replacement.
    EXPECT_EQ(LineTransport(u"a\r\nb\r\n").marked(), u"a \\b \\");
}

std::vector<std::u16string> words(std::u16string_view text) {
    std::vector<std::u16string> found;
    std::size_t from = 0;
    // nextWord gives offsets into the whole text, not from the place it started at, so they go
    // straight to substr. The loop ends because a span is never empty and the next search starts
    // behind it.
    while (const auto span = nextWord(text, from)) {
        found.emplace_back(text.substr(span->start, span->length));
        from = span->start + span->length;
    }
    return found;
}

TEST(Words, AreLettersWithoutDigits) {
    using W = std::vector<std::u16string>;
    struct Case {
        std::u16string_view text;
        W expected;
    };
    // A run that holds a digit is dropped as a whole, so track02, mp3 and 2nd yield no "track",
    // "mp" or "nd". An apostrophe belongs to the word between letters and is left out at its
    // edges: 'quoted' gives quoted, it's' gives it's.
    const Case cases[] = {
        {u"kalimera file", W{u"kalimera", u"file"}},
        {u"καλημέρα \\κόσμε \\", W{u"καλημέρα", u"κόσμε"}},
        {u"01 - track02 - mp3 2nd", W{}},
        {u"don't 'quoted' it's'", W{u"don't", u"quoted", u"it's"}},
        {u"a-b_c.d,e(f)", W{u"a", u"b", u"c", u"d", u"e", u"f"}},
        {u"word\\word", W{u"word", u"word"}},
        // Decomposed accents stay inside their word.
        {u"καλημε\u0301ρα", W{u"καλημε\u0301ρα"}},
        {u"ΚΑΛΗΜΕΡΑ!", W{u"ΚΑΛΗΜΕΡΑ"}},
        {u" \\ \\", W{}},
        {u"", W{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words(c.text), c.expected) << toUtf8(c.text);
    }
    const auto span = nextWord(u"12 ab", 0);
    ASSERT_TRUE(span);
    // Past the digits and the space, counted from the start of the text.
    EXPECT_EQ(span->start, 3u);
    EXPECT_EQ(span->length, 2u);
}

TEST(CasePatterns, AreReadAndApplied) {
    EXPECT_EQ(casePattern(u"καλημέρα"), CasePattern::Lower);
    EXPECT_EQ(casePattern(u"Καλημέρα"), CasePattern::Capitalized);
    // One capital letter alone counts as Capitalized, not Capitals, so a suggestion for it is not
    // put wholly in capitals.
    EXPECT_EQ(casePattern(u"Ο"), CasePattern::Capitalized);
    EXPECT_EQ(casePattern(u"ΚΑΛΗΜΕΡΑ"), CasePattern::Capitals);
    EXPECT_EQ(casePattern(u"HELLO"), CasePattern::Capitals);
    EXPECT_EQ(casePattern(u"McDonald"), CasePattern::Mixed);
    EXPECT_EQ(casePattern(u"kaLimera"), CasePattern::Mixed);

    struct Case {
        std::u16string_view suggestion;
        CasePattern pattern;
        std::u16string_view expected;
    };
    // In capitals Greek loses accents and breathings but keeps the dialytika, so ΐ becomes Ϊ.
    // Lowering ΚΑΛΟΣ ends in ς and not σ, and cannot bring the accent back. Capitalized lowers
    // what follows the first letter, so ΚΑΛΗΜΈΡΑ gives Καλημέρα, and does not start afresh after
    // an apostrophe: He'll. Mixed leaves the suggestion alone.
    const Case cases[] = {
        {u"καλημέρα", CasePattern::Capitals, u"ΚΑΛΗΜΕΡΑ"},
        {u"καλός", CasePattern::Capitals, u"ΚΑΛΟΣ"},
        {u"πρωτεΐνη", CasePattern::Capitals, u"ΠΡΩΤΕΪΝΗ"},
        {u"ἄνθρωπος", CasePattern::Capitals, u"ΑΝΘΡΩΠΟΣ"},
        // Latin capitals keep their accents.
        {u"äpfel", CasePattern::Capitals, u"ÄPFEL"},
        {u"καλημέρα", CasePattern::Capitalized, u"Καλημέρα"},
        {u"ΚΑΛΗΜΈΡΑ", CasePattern::Capitalized, u"Καλημέρα"},
        {u"ΚΑΛΟΣ", CasePattern::Lower, u"καλος"},
        {u"Hello", CasePattern::Lower, u"hello"},
        {u"he'll", CasePattern::Capitalized, u"He'll"},
        {u"Hello", CasePattern::Mixed, u"Hello"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applyCasePattern(c.suggestion, c.pattern), c.expected)
            << static_cast<int>(c.pattern);
    }
}

} // namespace
} // namespace l2h::spell
