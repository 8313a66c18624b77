// Replace-all over UTF-16 text, whole code points only: the passes of the conversion and
// every other replace-all of the core.
#pragma once

#include <string>
#include <string_view>

namespace l2h {

// Replaces every non-overlapping occurrence of `search`, left to right, exact comparison;
// inserted text is not rescanned. An empty search changes nothing. Matching is by whole
// code points: a match that would split a surrogate pair of the text is not taken.
void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view insert);

namespace detail {

// replaceAll with the caller's spare buffer: same-length replacements are written in place;
// others build into `scratch`, which is then swapped with `text` (both keep their capacity
// for the next pass). Returns whether anything was replaced.
bool replacePass(std::u16string& text, std::u16string& scratch, std::u16string_view search,
                 std::u16string_view insert);

} // namespace detail

} // namespace l2h
