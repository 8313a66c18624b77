// The text conventions the whole core shares: the line end of the multi-line texts and the
// trimming of typed-in text. The replace-all is in replace_all.h; text is written out as
// UTF-8 by toUtf8 in core/alphabet/codepage.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace l2h {

// Ends each line of the lists and the reports the program holds (a QPlainTextEdit holds LF;
// the windows convert at the boundary).
inline constexpr std::u16string_view kLineEnd = u"\r\n";

// `text` without its leading and trailing spaces: U+0020 only, tabs and line ends stay.
constexpr std::u16string_view trimSpaces(std::u16string_view text) {
    const std::size_t begin = text.find_first_not_of(u' ');
    if (begin == std::u16string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(u' ');
    return text.substr(begin, end - begin + 1);
}

} // namespace l2h
