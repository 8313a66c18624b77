// convert/: the conversion engine (case mapping, replace passes and their planning,
// convertNames), the option rules, and the text helpers the whole core shares (the line
// end, trimming, replace-all). It depends on core/alphabet/'s table and on ICU, never on Qt
// or on anything in gui/ or cli/. convertNames is a pure function of the list text, the
// table, the direction and the case; the windows and l2h both call it and keep no copy of
// its logic.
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

// Lower-cases the text, applies slots 0..41 in order, applies the case, then turns "σ" CR LF
// into "ς" CR LF.
std::u16string convertNames(std::u16string_view text, const AlphabetTable& table,
                            Direction direction, CaseMode caseMode);
// convertNames into `out`, whose memory serves again on the next call: for a list converted
// a block at a time.
void convertNames(std::u16string_view text, const AlphabetTable& table, Direction direction,
                  CaseMode caseMode, std::u16string& out);

// Whether a list of lines, each ended by CR LF, may be converted one block of whole lines at
// a time with the same result as in one piece: true unless a slot read in `direction`
// searches a CR or LF other than one CR LF at the very end of its search, with an insert
// that also ends in CR LF (as the built-in final-sigma slot does). Then no match can reach
// across a line end, and every block still ends in its CR LF after each pass, so passes,
// word starts and the final-sigma repair all see the same text on either side of it.
bool convertsInBlocks(const AlphabetTable& table, Direction direction);

} // namespace l2h
