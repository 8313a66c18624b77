// convert/: the conversion engine and the option rules. Qt-free; depends only on app/'s
// table. convertNames is a pure function of the list text, the table, the direction and
// the case; the windows and l2h both call it and keep no copy of its logic.
#pragma once

#include "core/alphabet/alphabet_table.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace l2h {

// 0: search `found`, insert `replace` (Latin to Greek with the built-in table); 1: reverse.
enum class Direction : std::int16_t { Forward = 0, Reverse = 1 };
// The case applied after transliteration.
enum class CaseMode : std::int16_t { Upper = 1, Lower = 2, Proper = 3 };

// Replaces every non-overlapping occurrence of `search`, left to right, exact comparison;
// inserted text is not rescanned. An empty search changes nothing. Matching is by whole
// code points: a match that would split a surrogate pair of the text is not taken.
void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view insert);

// Lower-cases the text, applies slots 0..41 in order, applies the case, then turns "σ" CR LF
// into "ς" CR LF.
std::u16string convertNames(std::u16string_view text, const AlphabetTable& table,
                            Direction direction, CaseMode caseMode);

// Per code point case mapping through ICU (Σ lowers to σ, ς and σ upper to Σ).
void toLowerInPlace(std::u16string& text);
void toUpperInPlace(std::u16string& text);
// First letter of each word upper, the rest lower; words are separated by space, tab,
// LF, VT, FF, CR and NUL only.
void toProperInPlace(std::u16string& text);

} // namespace l2h
