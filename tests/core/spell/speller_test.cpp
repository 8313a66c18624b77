// The speller with the system's real dictionaries (hunspell-el, en_US), the Greek reading of
// capitals, and the interactive session over a marked list.
#include "core/alphabet/codepage.h"
#include "core/spell/enchant_speller.h"
#include "core/spell/spell_session.h"
#include "core/spell/word_rules.h"
#include "tests/support/enchant_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace l2h::spell {
namespace {

// Runs the speller against the dictionaries installed on the machine. EnchantService opens a
// Dictionary by its tag, WordChecker puts the rules for capitals and letter case on top of it, and
// SpellSession walks a marked list with that checker, stopping at each word it flags until the
// test ignores, changes or adds it. A checker keeps using the dictionary it was given, so the
// dictionary has to outlive it, and a session has to be started before it has a current word. The
// last test puts in a dictionary that throws.
class SpellerTest : public ::testing::Test {
protected:
    std::unique_ptr<Dictionary> open(const std::string& tag) {
        auto dictionary = m_service.open(tag);
        if (!dictionary) {
            // Records the failure without ending the test, and null is still returned, so a caller
            // has to assert on the pointer before using it.
            ADD_FAILURE() << "no " << tag << " dictionary; install hunspell-el and hunspell-en-us";
        }
        return dictionary;
    }
    EnchantService m_service;
};

bool contains(const std::vector<std::u16string>& list, std::u16string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

TEST_F(SpellerTest, TheBackendHasDictionariesButNotForEveryLanguage) {
    EXPECT_TRUE(m_service.available());
    // Asks the service directly, since the fixture's open() would count the expected null as a
    // failure.
    EXPECT_EQ(m_service.open("zu_ZA"), nullptr);
    EXPECT_EQ(m_service.open(""), nullptr);
}

// The tag the speller found the dictionary under: the one asked for, or the language alone
// when it fell back on any dictionary of that language.
TEST_F(SpellerTest, ADictionarySaysWhatItWasFoundUnder) {
    const auto foundUnder = [this](const std::string& tag) {
        const auto dictionary = open(tag);
        return dictionary ? dictionary->tag() : std::string("(none)");
    };
    EXPECT_EQ(foundUnder("el_GR"), "el_GR");
    EXPECT_EQ(foundUnder("en_US"), "en_US");
    // Holds while no en_NZ dictionary is installed; with one, the tag found would be en_NZ itself.
    EXPECT_EQ(foundUnder("en_NZ"), "en");
}

TEST_F(SpellerTest, GreekWithoutItsAccentIsFlagged) {
    auto greek = open("el_GR");
    ASSERT_TRUE(greek);
    WordChecker checker(*greek);
    EXPECT_TRUE(checker.isCorrect(u"καλημέρα"));
    EXPECT_FALSE(checker.isCorrect(u"καλημερα"));
    EXPECT_TRUE(contains(checker.suggestions(u"καλημερα"), u"καλημέρα"));
}

// Greek is written in capitals without accents; a word in capitals is right when a dictionary
// word in capitals is it.
TEST_F(SpellerTest, GreekCapitalsAreReadWithoutAccents) {
    auto greek = open("el_GR");
    ASSERT_TRUE(greek);
    WordChecker checker(*greek);
    // In capitals both spellings pass: with the accent or without it, as in ΚΑΛΗΜΈΡΑ and ΚΑΛΗΜΕΡΑ,
    // and with the dialytika or without it, as in ΠΡΩΤΕΪΝΗ and ΠΡΩΤΕΙΝΗ.
    for (std::u16string_view word :
         {u"ΚΑΛΗΜΕΡΑ", u"ΚΑΛΗΜΈΡΑ", u"ΤΡΑΓΟΥΔΙΑ", u"ΜΟΥΣΙΚΗ", u"ΚΑΙ", u"ΑΓΑΠΗ", u"ΠΡΩΤΕΪΝΗ",
          u"ΠΡΩΤΕΙΝΗ", u"ΤΣΑΪ", u"ΑΘΗΝΑ", u"ΟΥΡΑΝΟΣ"}) {
        EXPECT_TRUE(checker.isCorrect(word)) << toUtf8(word);
    }
    // The final Σ of capitals is ς.
    for (std::u16string_view word : {u"ΚΑΛΟΣ", u"ΑΝΘΡΩΠΟΣ", u"ΚΟΣΜΟΣ"}) {
        EXPECT_TRUE(checker.isCorrect(word)) << toUtf8(word);
    }
    struct Flagged {
        std::u16string_view word;
        std::u16string_view first;
    };
    for (const Flagged& f :
         {Flagged{u"ΚΑΛΙΜΕΡΑ", u"ΚΑΛΗΜΕΡΑ"}, Flagged{u"ΑΝΘΡΟΠΟΣ", u"ΑΝΘΡΩΠΟΣ"}}) {
        EXPECT_FALSE(checker.isCorrect(f.word)) << toUtf8(f.word);
        const auto suggestions = checker.suggestions(f.word);
        ASSERT_FALSE(suggestions.empty()) << toUtf8(f.word);
        EXPECT_EQ(suggestions.front(), f.first) << toUtf8(suggestions.front());
        for (const auto& suggestion : suggestions) {
            // Putting the suggestion in Greek capitals again changes nothing, which shows that it
            // is in capitals already and has no accent left.
            EXPECT_EQ(toGreekCapitals(suggestion), suggestion) << toUtf8(suggestion);
            // Words that differ in their accent alone become one in capitals, as πότε and ποτέ
            // both give ΠΟΤΕ, so repeats have to be removed after the change of case.
            EXPECT_EQ(std::count(suggestions.begin(), suggestions.end(), suggestion), 1);
        }
    }
    // Capitals are not a licence for anything: no accents in lower case.
    EXPECT_FALSE(checker.isCorrect(u"Καλημερα"));
}

TEST_F(SpellerTest, SuggestionsKeepTheCaseOfTheWord) {
    auto greek = open("el_GR");
    auto english = open("en_US");
    ASSERT_TRUE(greek && english);
    WordChecker greekChecker(*greek);
    WordChecker englishChecker(*english);
    struct Case {
        WordChecker* checker;
        std::u16string_view word;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {&greekChecker, u"καλιμερα", u"καλημέρα"}, {&greekChecker, u"Καλιμερα", u"Καλημέρα"},
        {&greekChecker, u"ΚΑΛΙΜΕΡΑ", u"ΚΑΛΗΜΕΡΑ"}, {&englishChecker, u"helo", u"hello"},
        {&englishChecker, u"Helo", u"Hello"},      {&englishChecker, u"HELO", u"HELLO"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.checker->isCorrect(c.word)) << toUtf8(c.word);
        const auto suggestions = c.checker->suggestions(c.word);
        EXPECT_TRUE(contains(suggestions, c.expected)) << toUtf8(c.word);
        for (const auto& suggestion : suggestions) {
            // Holds for each suggestion offered, not just the expected one.
            EXPECT_EQ(casePattern(suggestion), casePattern(c.word)) << toUtf8(suggestion);
        }
    }
}

TEST_F(SpellerTest, AddedWordsAreKeptBetweenRuns) {
    // Made-up words, so the dictionaries do not hold them and the session has to stop at them
    // first.
    const std::pair<std::string, std::u16string> cases[] = {{"el_GR", u"ξυλοφωνακι"},
                                                            {"en_US", u"qwzxlofone"}};
    for (const auto& [tag, word] : cases) {
        {
            auto dictionary = open(tag);
            ASSERT_TRUE(dictionary);
            WordChecker checker(*dictionary);
            // The marker makes the word a list of one line in the form the session expects.
            SpellSession session(checker, word + u" \\");
            session.start();
            ASSERT_FALSE(session.finished()) << tag;
            session.addToDictionary();
            // The added word was the last one, so the session ends, and its text is the same as
            // before.
            EXPECT_TRUE(session.finished());
            EXPECT_FALSE(session.hasChanges());
        }
        auto again = open(tag);
        ASSERT_TRUE(again);
        // Asks the dictionary itself, so the checker's own rules for capitals cannot be what
        // accepts the word.
        EXPECT_TRUE(again->check(word)) << tag;
        // In Enchant's own list, which this run keeps in a temporary folder.
        std::ifstream personal(test::EnchantHome::path() / (tag + ".dic"));
        std::stringstream content;
        content << personal.rdbuf();
        EXPECT_NE(content.str().find(toUtf8(word)), std::string::npos) << tag;
    }
}

class SessionTest : public SpellerTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use m_checker
    // without testing it.
    void SetUp() override {
        m_dictionary = open("en_US");
        ASSERT_TRUE(m_dictionary);
        m_checker = std::make_unique<WordChecker>(*m_dictionary);
    }
    // Returns the session already started: it stands at the first flagged word, or is finished
    // when there is none.
    SpellSession session(std::u16string text) {
        SpellSession result(*m_checker, std::move(text));
        result.start();
        return result;
    }
    // Empty once the session is finished. Asserting on this first makes it safe to follow
    // current() in the lines after it.
    std::u16string currentWord(const SpellSession& s) {
        return s.current() ? s.current()->word : std::u16string();
    }
    std::unique_ptr<Dictionary> m_dictionary;
    // Declared after the dictionary it refers to, so it is destroyed before it; the service, a
    // member of the base class, goes last.
    std::unique_ptr<WordChecker> m_checker;
};

TEST_F(SessionTest, ChangeAllReachesLaterLines) {
    auto s = session(u"teh cat \\teh dog \\my teh \\");
    ASSERT_EQ(currentWord(s), u"teh");
    EXPECT_EQ(s.current()->start, 0u);
    EXPECT_EQ(s.current()->suggestions.front(), u"the");
    // Changes the word the session stands at and the same word on the two later lines. Nothing
    // else is flagged, so the session ends.
    s.changeAll(u"the");
    EXPECT_TRUE(s.finished());
    EXPECT_TRUE(s.hasChanges());
    EXPECT_EQ(s.text(), u"the cat \\the dog \\my the \\");
}

// A language's own order of the suggestions (the Greek spelling's) is what the dialog shows.
TEST_F(SessionTest, TheSuggestionOrderIsAppliedToEachWord) {
    // Built by hand, because the session() helper would call start() before the order is set, and
    // start() already fetches the suggestions for the first word.
    SpellSession s(*m_checker, u"teh \\helo \\");
    std::vector<std::u16string> asked;
    s.setSuggestionOrder([&](std::u16string_view word, std::vector<std::u16string> suggestions) {
        asked.emplace_back(word);
        std::reverse(suggestions.begin(), suggestions.end());
        suggestions.insert(suggestions.begin(), u"first");
        return suggestions;
    });
    s.start();
    ASSERT_EQ(currentWord(s), u"teh");
    // The list without the order applied. The callback reverses it and puts one entry in front,
    // hence one more in size and the old first at the back.
    const auto plain = m_checker->suggestions(u"teh");
    ASSERT_EQ(s.current()->suggestions.size(), plain.size() + 1);
    EXPECT_EQ(s.current()->suggestions.front(), u"first");
    EXPECT_EQ(s.current()->suggestions.back(), plain.front());
    s.ignore();
    ASSERT_EQ(currentWord(s), u"helo");
    // Asked once for each flagged word, at the time the session reaches it.
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"teh", u"helo"}));
}

TEST_F(SessionTest, ChangeAndIgnoreTouchOneOccurrence) {
    auto s = session(u"teh \\teh \\teh \\");
    s.ignore();
    ASSERT_EQ(currentWord(s), u"teh");
    // Each "teh \" is five units long, so the words start at 0, 5 and 10. The third start stays at
    // 10 after the change, since "tea" is as long as "teh".
    EXPECT_EQ(s.current()->start, 5u);
    s.change(u"tea");
    ASSERT_EQ(currentWord(s), u"teh");
    EXPECT_EQ(s.current()->start, 10u);
    s.change(u"the");
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.text(), u"teh \\tea \\the \\");
}

TEST_F(SessionTest, IgnoreAllAndChangeAllApplyToLaterOccurrencesOnly) {
    auto s = session(u"teh helo \\helo teh \\teh helo \\");
    s.ignoreAll();
    ASSERT_EQ(currentWord(s), u"helo");
    s.change(u"hello");
    ASSERT_EQ(currentWord(s), u"helo");
    // The first line is 10 units long, and "hello" made it one longer. The offset is into the
    // changed text, not the original.
    EXPECT_EQ(s.current()->start, 11u);
    s.changeAll(u"halo");
    EXPECT_TRUE(s.finished());
    // The "hello" changed by itself on the first line stays as it is, and the two later "helo"
    // become "halo". Both later "teh" are passed over because of ignoreAll.
    EXPECT_EQ(s.text(), u"teh hello \\halo teh \\teh halo \\");
}

TEST_F(SessionTest, DigitsMarkersAndPunctuationAreNeverWords) {
    // The one word in this list is "live", taken without its brackets and spelled correctly.
    auto s = session(u"01 - 2024 \\track07 (live) \\, . ; \\ \\mp3 \\");
    EXPECT_TRUE(s.finished());
    EXPECT_FALSE(s.hasChanges());
}

TEST_F(SessionTest, AChangeIsNotCheckedAgain) {
    auto s = session(u"teh cat \\");
    // The replacement is no English word either, yet the session goes on behind it and does not
    // stop there.
    s.change(u"xqzt");
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.text(), u"xqzt cat \\");
}

class FailingDictionary : public Dictionary {
public:
    // Throws for whatever word it is asked about, so a test can tell whether the dictionary was
    // consulted at all.
    bool check(std::u16string_view) override { throw SpellError("gone"); }
    std::vector<std::u16string> suggest(std::u16string_view) override { return {}; }
    void addToPersonal(std::u16string_view) override {}
};

TEST(Session, ReportsASpellerThatFails) {
    FailingDictionary dictionary;
    WordChecker checker(dictionary);
    SpellSession session(checker, u"word \\");
    // start() looks for the first flagged word and so makes the first check; the error passes
    // through the checker and the session to the caller.
    EXPECT_THROW(session.start(), SpellError);
    // Nothing to check, nothing to fail.
    SpellSession empty(checker, u" \\ \\");
    // The text holds markers but no word, so the dictionary is not asked and cannot throw.
    EXPECT_NO_THROW(empty.start());
    EXPECT_TRUE(empty.finished());
}

} // namespace
} // namespace l2h::spell
