// The dictionary languages the spell check offers, and the lookups the language window makes
// over them: the name of a Windows language identifier and the search of a list's texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace l2h::spell {

struct DictionaryLanguage {
    std::u16string_view text;
    // A Windows locale identifier; the language the run checks in.
    std::int32_t value;
};

// The 205 entries of the language list, in their order. Texts are unique; "Kirghiz" and
// "Kyrgyz" share 1088, "Sesotho" and "Sutu" 1072.
std::span<const DictionaryLanguage> dictionaryLanguages();

// The language name the window looks up for a user's language identifier; "" for an
// identifier it does not know (every negative one included).
std::u16string getLanguage(std::int16_t languageId);

// The index of the text that equals `search` as a whole, letter case ignored, or -1. Looks
// at index 1 to the end first and at index 0 last, as the list control does.
int findTextInList(std::span<const std::u16string> texts, std::u16string_view search);

} // namespace l2h::spell
