// What the spell check tells a user who lacks a dictionary: which one is missing and how to
// get it on this system (Debian's package for it), and that a choice without a dictionary
// ("NoProofing", "LanguageNone") turns the check off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace l2h::spell {

// The tag as the user reads it: without ICU's keywords ("es_ES@collation=traditional" is
// "es_ES"), which the speller drops too.
std::string shownTag(std::string_view tag);

// The Debian package whose dictionary the speller finds for `tag`: "fr_FR" gives
// "hunspell-fr", "en_GB" "hunspell-en-gb", "el_GR" "hunspell-el", "de_DE" "hunspell-de-de".
// A Hunspell (or MySpell) package where Debian has one, else an Aspell one; empty when Debian
// has none for the language.
std::string_view dictionaryPackage(std::string_view tag);

// The name of the language list's first entry with this value ("EnglishUS" for 1033); empty
// when no entry has it.
std::u16string languageNameForValue(std::int32_t value);

// The language a check runs in, for the spelling dialog's title: the entry's name and its tag,
// "French (fr_FR)"; the tag alone when no entry has the value.
std::u16string checkLanguageCaption(std::u16string_view languageName, std::string_view tag);

// The message when the chosen language has no dictionary here. `languageName` is the entry's
// text (empty when nothing was chosen), `tag` the dictionary tag (empty for an entry without
// a language, or a system language ICU does not know).
std::u16string missingDictionaryMessage(std::u16string_view languageName, std::string_view tag);

// The message when the speller has no dictionary at all. `userTag` is the tag of the user's
// own language, offered beside Greek's package.
std::u16string noDictionariesMessage(std::string_view userTag);

// The language window's warning under the list, for the entry selected there (an empty name
// when none is).
std::u16string dictionaryWarning(std::u16string_view languageName, std::string_view tag);

} // namespace l2h::spell
