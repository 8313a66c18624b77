// Case mapping per code point, as ICU maps it (Σ lowers to σ, ς and σ upper to Σ), through
// tables of every BMP code unit built once from ICU, with ASCII and Greek eight units at a
// time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace l2h {

void toLowerInPlace(std::u16string& text);
void toUpperInPlace(std::u16string& text);
// First letter of each word upper, the rest lower; words are separated by space, tab,
// LF, VT, FF, CR and NUL only.
void toProperInPlace(std::u16string& text);

namespace detail {

enum class CaseKind { Lower, Upper, Proper };

// The units the eight-unit blocks may write without flagging them: ASCII and
// U+0384..U+03CE.
inline constexpr char16_t kBlockAsciiEnd = 0x80;
inline constexpr char16_t kBlockGreekFirst = 0x0384;
inline constexpr char16_t kBlockGreekLast = 0x03CE;

// Units of U+0384..U+03CE that the eight-unit blocks flag after all, so that a pass whose
// search holds one can be skipped when the text has none (as the final-sigma slots are when
// a list is lowered from capitals). Places not used hold kNoWatchedUnit, which no block
// writes.
inline constexpr char16_t kNoWatchedUnit = 0xFFFF;
using WatchedUnits = std::array<char16_t, 2>;

// Maps the case of src[0, n) into dst, which already holds n units and may be src itself
// (dst may come back longer when a mapping changes the number of units). Returns whether
// the result may hold "σ". With `seen` (one flag per code unit), flags the units of the
// result, except those the eight-unit blocks write (see above) other than `watched`.
bool applyCase(CaseKind kind, const char16_t* src, std::size_t n, std::u16string& dst,
               std::uint8_t* seen, const WatchedUnits& watched = {kNoWatchedUnit, kNoWatchedUnit});

} // namespace detail

} // namespace l2h
