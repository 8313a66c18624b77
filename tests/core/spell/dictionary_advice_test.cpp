// What a user without a dictionary is told: the Debian package for each language the list
// offers, and the messages built from it.
#include "core/spell/dictionary_advice.h"

#include "core/alphabet/codepage.h"
#include "core/spell/language_id.h"
#include "core/spell/language_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace l2h::spell {
namespace {

// An empty package stands for "none". The cases cover the ways a tag reaches its answer: a region
// with a package of its own (de_AT), one that falls back to another region's (de_LU to
// hunspell-de-de), one package for the whole language (fr, fr_FR, fr_CA), and a part after "@"
// that must not get in the way. The script matters only where the package covers one of them: both
// sr tags share hunspell-sr, while uz_Latn_UZ has a package and uz_Cyrl_UZ has none.
TEST(DictionaryPackage, FollowsTheTagToDebiansPackage) {
    const struct {
        const char* tag;
        const char* package;
    } cases[] = {
        {"en_GB", "hunspell-en-gb"},
        {"en_US", "hunspell-en-us"},
        {"en_NZ", "hunspell-en-gb"}, // no package of its own: the speller takes any English
        {"el_GR", "hunspell-el"},
        {"el", "hunspell-el"},
        {"de_DE", "hunspell-de-de"},
        {"de_AT", "hunspell-de-at"},
        {"de_LU", "hunspell-de-de"},
        {"fr", "hunspell-fr"},
        {"fr_FR", "hunspell-fr"},
        {"fr_CA", "hunspell-fr"},
        {"pt_BR", "hunspell-pt-br"},
        {"pt_PT", "hunspell-pt-pt"},
        {"es_ES@collation=traditional", "hunspell-es"},
        {"nb_NO", "hunspell-no"},
        {"nn_NO", "hunspell-no"},
        {"sr_Latn_CS", "hunspell-sr"},
        {"sr_Cyrl_CS", "hunspell-sr"},
        {"uz_Latn_UZ", "hunspell-uz"},
        {"uz_Cyrl_UZ", ""},
        {"et_EE", "myspell-et"},
        {"cy_GB", "aspell-cy"},
        {"en-gb", "hunspell-en-gb"}, // written another way
        {"ja_JP", ""},
        {"zh_Hant_TW", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dictionaryPackage(c.tag), c.package) << c.tag;
    }
}

// Every package named for a language of the list is one Debian has. Asks the system's package
// lists (apt-cache), so it runs where they are: the development machines and CI.
TEST(DictionaryPackage, EveryPackageNamedExistsInDebian) {
    // Several languages can name one package, as fr_FR and fr_CA both do with hunspell-fr. emplace
    // keeps the first language and ignores the rest, so each package is looked up once and a
    // failure still names a language that leads to it.
    std::map<std::string, std::string> packages; // package -> a language that names it
    for (const DictionaryLanguage& language : dictionaryLanguages()) {
        const std::string tag = dictionaryTagForLocaleId(language.value);
        const std::string_view package = dictionaryPackage(tag);
        if (!package.empty()) {
            packages.emplace(package, toUtf8(language.text));
        }
    }
    // Without a lower bound, an empty language list or a look-up that finds nothing would let the
    // comparison below pass with nothing to compare. It stands before the skip, so it is checked
    // on machines without apt-cache too.
    EXPECT_GT(packages.size(), 60u);
    // Only the exit status counts. It is non-zero both when there is no apt-cache and when it
    // knows no hunspell-el, the package used as the probe.
    if (std::system("apt-cache show --no-all-versions hunspell-el >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "NOT CHECKED: apt-cache has no package lists here (run apt-get update); "
                        "the package names were not compared with Debian's";
    }
    // One look-up for all: the names apt-cache knows come back as "Package:" lines.
    std::string command = "apt-cache show --no-all-versions";
    for (const auto& entry : packages) {
        command += " '" + entry.first + "'";
    }
    // A name apt-cache does not know is reported on stderr and gives no "Package:" line. Its
    // absence from the known names is what fails the test, so the command's own exit status is not
    // looked at.
    command += " 2>/dev/null";
    std::set<std::string> known;
    // If the pipe cannot be opened, known stays empty and every package fails below, rather than
    // passing unchecked.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a "starts with" test.
            if (text.rfind("Package: ", 0) == 0) {
                // The name starts at 9, after "Package: ", and its length is the last index - 9 +
                // 1. For "Package: hunspell-el\n" the last character that is no line end is at 19,
                // and 19 - 8 gives the 11 letters of the name.
                known.insert(text.substr(9, text.find_last_not_of("\r\n") - 8));
            }
        }
        ::pclose(pipe);
    }
    for (const auto& [package, language] : packages) {
        EXPECT_TRUE(known.count(package) == 1) << package << " (for " << language << ")";
    }
}

TEST(DictionaryMessages, SayWhichDictionaryIsMissingAndHowToGetIt) {
    EXPECT_EQ(missingDictionaryMessage(u"French", "fr_FR"),
              u"There is no dictionary for French (fr_FR) on this system.\r\n\r\n"
              u"Install it with its package, hunspell-fr:\r\nsudo apt install hunspell-fr\r\n"
              u"then start the spell check again.");
    // The part of the tag after "@" is left out of the text shown, though the full tag is what is
    // passed in.
    EXPECT_EQ(missingDictionaryMessage(u"Spanish", "es_ES@collation=traditional"),
              u"There is no dictionary for Spanish (es_ES) on this system.\r\n\r\n"
              u"Install it with its package, hunspell-es:\r\nsudo apt install hunspell-es\r\n"
              u"then start the spell check again.");
    EXPECT_EQ(missingDictionaryMessage(u"Japanese", "ja_JP"),
              u"There is no dictionary for Japanese (ja_JP) on this system, and Debian has no "
              u"package with one.\r\n\r\nIts Hunspell files, ja_JP.dic and ja_JP.aff, are used "
              u"when put in\r\n/usr/share/hunspell");
    // Nothing chosen, the system's language has an entry of its own.
    EXPECT_EQ(missingDictionaryMessage({}, "en_GB"),
              u"There is no dictionary for en_GB on this system.\r\n\r\n"
              u"Install it with its package, hunspell-en-gb:\r\nsudo apt install hunspell-en-gb\r\n"
              u"then start the spell check again.");
    // An entry with an empty tag is a choice without a language, not a missing dictionary, so no
    // package and no file names are offered.
    for (const char16_t* entry : {u"NoProofing", u"LanguageNone"}) {
        EXPECT_EQ(missingDictionaryMessage(entry, ""),
                  std::u16string(entry) +
                      u" has no dictionary: spell checking is off for this choice.\r\n\r\n"
                      u"Choose a language in the list to check the names.");
    }
    EXPECT_EQ(missingDictionaryMessage({}, ""),
              u"No language is chosen, and the system's language has no dictionary: spell "
              u"checking is off for this choice.\r\n\r\nChoose a language in the list to check "
              u"the names.");
}

// Greek is offered in every case. The user's own package joins it only when there is one and it is
// not the Greek one again: el_GR must not list hunspell-el twice, and "" and ja_JP have nothing to
// add.
TEST(DictionaryMessages, NoDictionaryAtAllOffersGreeksAndTheUsersPackage) {
    const std::u16string head = u"No spelling dictionary is installed on this system.\r\n\r\n"
                                u"Install one for the language of the names, for Greek";
    const std::u16string tail = u"\r\nthen start the spell check again.";
    EXPECT_EQ(noDictionariesMessage("de_DE"),
              head +
                  u" and your own language, with:\r\nsudo apt install hunspell-el hunspell-de-de" +
                  tail);
    EXPECT_EQ(noDictionariesMessage("el_GR"),
              head + u" with:\r\nsudo apt install hunspell-el" + tail);
    EXPECT_EQ(noDictionariesMessage(""), head + u" with:\r\nsudo apt install hunspell-el" + tail);
    EXPECT_EQ(noDictionariesMessage("ja_JP"),
              head + u" with:\r\nsudo apt install hunspell-el" + tail);
}

TEST(DictionaryMessages, TheWarningFollowsTheSelection) {
    const std::u16string head =
        u"Warning! The language that u will select, must be already installed as a "
        u"dictionary...\r\n";
    EXPECT_EQ(dictionaryWarning(u"French", "fr_FR"),
              head + u"If not: sudo apt install hunspell-fr");
    EXPECT_EQ(dictionaryWarning(u"Japanese", "ja_JP"),
              head + u"Debian has none: its Hunspell files go in /usr/share/hunspell");
    // With neither entry nor tag the warning falls back to the Greek package, unlike
    // missingDictionaryMessage, which says for the same input that checking is off.
    EXPECT_EQ(dictionaryWarning({}, {}), head + u"If not, for Greek: sudo apt install hunspell-el");
    EXPECT_EQ(dictionaryWarning(u"NoProofing", ""),
              u"Warning! NoProofing has no dictionary: spell checking is off for this choice.");
}

TEST(DictionaryMessages, TheCheckedLanguageIsNamed) {
    EXPECT_EQ(languageNameForValue(1033), u"EnglishUS");
    // Two entries of the list share the value 1088. The look-up goes by value and stops at the
    // first, so the order of the list decides the name.
    EXPECT_EQ(languageNameForValue(1088), u"Kirghiz"); // the first of two
    EXPECT_EQ(languageNameForValue(4242), u"");
    EXPECT_EQ(checkLanguageCaption(u"French", "fr_FR"), u"French (fr_FR)");
    EXPECT_EQ(checkLanguageCaption(u"Spanish", "es_ES@collation=traditional"), u"Spanish (es_ES)");
    EXPECT_EQ(checkLanguageCaption({}, "en_GB"), u"en_GB");
    EXPECT_EQ(checkLanguageCaption(u"NoProofing", ""), u"NoProofing");
}

} // namespace
} // namespace l2h::spell
