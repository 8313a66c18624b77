// Between the user's locale, Windows language identifiers and dictionary tags, through ICU's
// tables of Windows locale identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace l2h::spell {

// The Windows locale identifier of a POSIX locale name ("el_GR.UTF-8", "de_CH@euro"); 0 when
// the name is empty, "C", "POSIX" or unknown to ICU.
std::uint32_t localeIdForLocaleName(std::string_view localeName);

// The user's language identifier as the window stores it: the language part of the locale
// identifier, in a 16-bit signed integer.
std::int16_t languageIdForLocaleName(std::string_view localeName);

// The dictionary tag ("el_GR") of a Windows locale identifier; "" when ICU knows no locale for
// it (0 "LanguageNone" and 1024 "NoProofing" among them).
std::string dictionaryTagForLocaleId(std::int32_t localeId);

} // namespace l2h::spell
