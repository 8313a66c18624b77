// Case mapping per code point, as ICU maps it (Σ lowers to σ, ς and σ upper to Σ), through
// tables of every BMP code unit built once from ICU, with ASCII and Greek eight units at a
// time.
#pragma once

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

// Maps the case of src[0, n) into dst, which already holds n units and may be src itself
// (dst may come back longer when a mapping changes the number of units). Returns whether
// the result may hold "σ". With `seen` (one flag per code unit), flags the units of the
// result, except those the eight-unit blocks write (see above).
bool applyCase(CaseKind kind, const char16_t* src, std::size_t n, std::u16string& dst,
               std::uint8_t* seen);

} // namespace detail

} // namespace l2h
