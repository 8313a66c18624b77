/*
 * Turns a language's name and dictionary tag into the texts a user reads when a dictionary is
 * missing, with the command that installs it. Each text first strips the tag to its shown form,
 * then looks up a package by trying the table's keys from the most specific to the language alone.
 * The lookup has three outcomes that the texts keep apart: no tag, so checking is off; a package,
 * so an apt command; no package, so the folder for Hunspell files. Nothing here asks the speller
 * or the system what is installed, and no state is kept between calls.
 */
#include "core/spell/dictionary_advice.h"

#include "core/spell/language_list.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace l2h::spell {

namespace {

struct PackageRule {
    std::string_view key;     // "lang_Region", "lang_Script" or "lang"
    std::string_view package; // empty: Debian has none
};

// Debian 12's dictionary packages for the languages the list offers, by the tag the speller
// is asked for. The speller tries the whole tag and then the language alone, taking any
// dictionary of that language, so a language-wide package serves every region. The names
// are checked against the package lists by the tests.
constexpr PackageRule kRules[] = {
    // English, German and Portuguese have a package per region.
    {"en_AU", "hunspell-en-au"},
    {"en_CA", "hunspell-en-ca"},
    {"en_GB", "hunspell-en-gb"},
    {"en_US", "hunspell-en-us"},
    {"en_PH", "hunspell-en-us"}, // American spelling
    {"en_ZA", "hunspell-en-za"},
    {"en", "hunspell-en-gb"}, // the other regions spell the British way
    {"de_AT", "hunspell-de-at"},
    {"de_CH", "hunspell-de-ch"},
    {"de_LI", "hunspell-de-ch"}, // Swiss spelling, without ß
    {"de", "hunspell-de-de"},
    {"pt_BR", "hunspell-pt-br"},
    {"pt", "hunspell-pt-pt"},
    // Uzbek's package is in Latin letters only.
    {"uz_Cyrl", ""},
    {"uz", "hunspell-uz"},
    // One package for the language.
    {"af", "hunspell-af"},
    {"ar", "hunspell-ar"},
    {"be", "hunspell-be"},
    {"bg", "hunspell-bg"},
    {"bn", "hunspell-bn"},
    {"bo", "hunspell-bo"},
    {"ca", "hunspell-ca"},
    {"cs", "hunspell-cs"},
    {"da", "hunspell-da"},
    {"el", "hunspell-el"},
    {"es", "hunspell-es"},
    {"eu", "hunspell-eu"},
    {"fr", "hunspell-fr"},
    {"gd", "hunspell-gd"},
    {"gl", "hunspell-gl"},
    {"gu", "hunspell-gu"},
    {"he", "hunspell-he"},
    {"hi", "hunspell-hi"},
    {"hr", "hunspell-hr"},
    {"hu", "hunspell-hu"},
    {"id", "hunspell-id"},
    {"is", "hunspell-is"},
    {"it", "hunspell-it"},
    {"kk", "hunspell-kk"},
    {"ko", "hunspell-ko"},
    {"lo", "hunspell-lo"},
    {"lt", "hunspell-lt"},
    {"lv", "hunspell-lv"},
    {"ml", "hunspell-ml"},
    {"mn", "hunspell-mn"},
    {"nb", "hunspell-no"},
    {"ne", "hunspell-ne"},
    {"nl", "hunspell-nl"},
    {"nn", "hunspell-no"},
    {"pl", "hunspell-pl"},
    {"ro", "hunspell-ro"},
    {"ru", "hunspell-ru"},
    {"si", "hunspell-si"},
    {"sk", "hunspell-sk"},
    {"sl", "hunspell-sl"},
    {"sr", "hunspell-sr"}, // both scripts
    {"sv", "hunspell-sv"},
    {"sw", "hunspell-sw"},
    {"te", "hunspell-te"},
    {"th", "hunspell-th"},
    {"tr", "hunspell-tr"},
    {"uk", "hunspell-uk"},
    {"vi", "hunspell-vi"},
    // Hunspell dictionaries that Debian still names after MySpell.
    {"et", "myspell-et"},
    {"fa", "myspell-fa"},
    {"fo", "myspell-fo"},
    {"ga", "myspell-ga"},
    {"hy", "myspell-hy"},
    {"sq", "myspell-sq"},
    // No Hunspell dictionary in Debian, an Aspell one (the speller uses Aspell as well).
    {"am", "aspell-am"},
    {"cy", "aspell-cy"},
    {"hsb", "aspell-hsb"},
    {"kn", "aspell-kn"},
    {"mr", "aspell-mr"},
    {"or", "aspell-or"},
    {"pa", "aspell-pa"},
    {"ta", "aspell-ta"},
};

// Must stay equal to the table's "el" entry: noDictionariesMessage compares the two to avoid
// naming the Greek package twice.
constexpr std::string_view kGreekPackage = "hunspell-el";

// Copies each byte into one UTF-16 unit, which gives the right character only for ASCII, so it
// suits tags and package names but not language names.
std::u16string widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Exact, case-sensitive match, so callers must bring the key to the table's casing first. Null
// means that no rule exists; a rule with an empty package is a different answer, namely that the
// search is over and there is no package.
const PackageRule* findRule(std::string_view key) {
    for (const PackageRule& rule : kRules) {
        if (rule.key == key) {
            return &rule;
        }
    }
    return nullptr;
}

// True for empty text as well, so callers test the length too. The cast matters because isalpha is
// undefined for negative char values.
bool isLetters(std::string_view text) {
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

bool isDigits(std::string_view text) {
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

const std::u16string_view kLineBreak = u"\r\n";

} // namespace

// Without an '@', find gives npos and substr keeps the whole tag.
std::string shownTag(std::string_view tag) {
    return std::string(tag.substr(0, tag.find('@')));
}

// The result views a string literal in the rule table, so it stays valid after the local strings
// here are gone.
std::string_view dictionaryPackage(std::string_view tag) {
    const std::string bare = shownTag(tag);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is inclusive so that an empty tag still yields one empty part and parts.front()
    // below is valid. For "el_GR", the first part ends at 2, the second starts at 3 and ends at 5,
    // and start becomes 6, which ends the loop.
    while (start <= bare.size()) {
        const std::size_t end = std::min(bare.find_first_of("_-", start), bare.size());
        parts.push_back(bare.substr(start, end - start));
        start = end + 1;
    }
    std::string language = parts.front();
    for (char& c : language) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A tag that starts with a separator or is empty has no language, and without one no key can
    // be formed.
    if (language.empty()) {
        return {};
    }
    std::string region;
    std::string script;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Parts are told apart by shape and not by position: four letters are a script, two
        // letters or three digits a region. Other parts are skipped, and if a shape occurs twice
        // the last one counts. The casing is normalized to the table's, so "SR-latn-rs" is read as
        // sr, Latn and RS.
        if (part.size() == 4 && isLetters(part)) {
            script = part; // as ICU writes it: "Cyrl"
            for (std::size_t k = 0; k < script.size(); ++k) {
                const auto c = static_cast<unsigned char>(script[k]);
                script[k] = static_cast<char>(k == 0 ? std::toupper(c) : std::tolower(c));
            }
        } else if ((part.size() == 2 && isLetters(part)) || (part.size() == 3 && isDigits(part))) {
            region = part;
            for (char& c : region) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
    }
    // Region before script before bare language, and the first rule found decides. "en_NZ" has no
    // rule of its own and falls to "en", giving hunspell-en-gb.
    for (const std::string& key :
         {region.empty() ? std::string() : language + "_" + region,
          script.empty() ? std::string() : language + "_" + script, language}) {
        if (key.empty()) {
            continue;
        }
        if (const PackageRule* rule = findRule(key)) {
            // Returned even when the package is empty. "uz_Cyrl_UZ" misses on "uz_UZ", then stops
            // at "uz_Cyrl" with no package; going on to "uz" would offer the Latin-letter
            // dictionary for Cyrillic text.
            return rule->package;
        }
    }
    return {};
}

std::u16string languageNameForValue(std::int32_t value) {
    for (const DictionaryLanguage& language : dictionaryLanguages()) {
        if (language.value == value) {
            return std::u16string(language.text);
        }
    }
    return {};
}

// Either part may be missing: the brackets appear only when both are there, and the result is
// empty when neither is.
std::u16string checkLanguageCaption(std::u16string_view languageName, std::string_view tag) {
    const std::u16string shown = widen(shownTag(tag));
    if (languageName.empty()) {
        return shown;
    }
    if (shown.empty()) {
        return std::u16string(languageName);
    }
    return std::u16string(languageName) + u" (" + shown + u")";
}

std::u16string missingDictionaryMessage(std::u16string_view languageName, std::string_view tag) {
    // Tests the shown tag, not the raw one, so a tag made only of ICU keywords counts as no
    // language too.
    if (shownTag(tag).empty()) {
        std::u16string text = languageName.empty()
                                  ? std::u16string(u"No language is chosen, and the system's "
                                                   u"language has no dictionary")
                                  : std::u16string(languageName) + u" has no dictionary";
        text += u": spell checking is off for this choice.";
        text += kLineBreak;
        text += kLineBreak;
        text += u"Choose a language in the list to check the names.";
        return text;
    }
    std::u16string text = u"There is no dictionary for " + checkLanguageCaption(languageName, tag) +
                          u" on this system";
    const std::string_view package = dictionaryPackage(tag);
    if (!package.empty()) {
        text += u".";
        text += kLineBreak;
        text += kLineBreak;
        text += u"Install it with its package, " + widen(package) + u":";
        text += kLineBreak;
        text += u"sudo apt install " + widen(package);
        text += kLineBreak;
        text += u"then start the spell check again.";
        return text;
    }
    // The file names use the whole shown tag as it was given, region and script included, not the
    // normalized key of the package lookup.
    const std::u16string file = widen(shownTag(tag));
    text += u", and Debian has no package with one.";
    text += kLineBreak;
    text += kLineBreak;
    text += u"Its Hunspell files, " + file + u".dic and " + file + u".aff, are used when put in";
    text += kLineBreak;
    text += u"/usr/share/hunspell";
    return text;
}

std::u16string noDictionariesMessage(std::string_view userTag) {
    const std::string_view own = dictionaryPackage(userTag);
    // The user's own package is added only when there is one and it differs from the Greek one.
    // "fr_FR" gives "sudo apt install hunspell-el hunspell-fr", while "el_GR" or a language
    // without a package gives the Greek one alone.
    const bool both = !own.empty() && own != kGreekPackage;
    std::u16string text = u"No spelling dictionary is installed on this system.";
    text += kLineBreak;
    text += kLineBreak;
    text += u"Install one for the language of the names, for Greek";
    text += both ? u" and your own language, with:" : u" with:";
    text += kLineBreak;
    text += u"sudo apt install ";
    text += widen(kGreekPackage);
    if (both) {
        text += u' ';
        text += widen(own);
    }
    text += kLineBreak;
    text += u"then start the spell check again.";
    return text;
}

std::u16string dictionaryWarning(std::u16string_view languageName, std::string_view tag) {
    // Has to come before the other cases: an entry with a name but no tag would otherwise reach
    // the package lookup, find nothing and be told where to put Hunspell files for a language that
    // does not exist.
    if (!languageName.empty() && shownTag(tag).empty()) {
        return u"Warning! " + std::u16string(languageName) +
               u" has no dictionary: spell checking is off for this choice.";
    }
    // The way to get it on a line of its own, so that a command is never broken.
    std::u16string text =
        u"Warning! The language that u will select, must be already installed as a dictionary...";
    text += kLineBreak;
    // With nothing selected the tag is ignored and the Greek package serves as the example.
    if (languageName.empty()) {
        return text + u"If not, for Greek: sudo apt install " + widen(kGreekPackage);
    }
    const std::string_view package = dictionaryPackage(tag);
    if (package.empty()) {
        return text + u"Debian has none: its Hunspell files go in /usr/share/hunspell";
    }
    return text + u"If not: sudo apt install " + widen(package);
}

} // namespace l2h::spell
