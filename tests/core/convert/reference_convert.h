// The obvious sequential conversion, written for clarity rather than speed: lower every code
// point, run the 42 replace-all passes one after another, apply the case, repair "σ" CR LF.
// The fast engine must agree with it on every input.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/convert/convert_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <string>
#include <string_view>

namespace l2h::test {

// True when pos falls between the two halves of a surrogate pair, as pos 1 does in D83D DE00. The
// start and end of the text never split one, and those bounds also keep both reads in range.
inline bool referenceSplitsPair(std::u16string_view text, std::size_t pos) {
    return pos > 0 && pos < text.size() && U16_IS_LEAD(text[pos - 1]) && U16_IS_TRAIL(text[pos]);
}

inline std::u16string referenceReplaceAll(std::u16string_view text, std::u16string_view search,
                                          std::u16string_view insert) {
    // An empty search would match without moving i and loop forever. Emptied table slots reach
    // this, so their pass changes nothing.
    if (search.empty()) {
        return std::u16string(text);
    }
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Near the end substr gives a shorter piece, which simply compares unequal. Inserted text
        // is not searched again within a pass: "aa" to "b" turns "aaa" into "ba".
        if (text.substr(i, search.size()) == search && !referenceSplitsPair(text, i) &&
            !referenceSplitsPair(text, i + search.size())) {
            out += insert;
            i += search.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

enum class ReferenceCase { Lower, Upper, Proper };

inline std::u16string referenceCase(std::u16string_view text, ReferenceCase kind) {
    std::u16string out;
    bool wordStart = true;
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        bool upper = kind == ReferenceCase::Upper;
        if (kind == ReferenceCase::Proper) {
            upper = wordStart;
            // Decided after this character's own case, so a separator affects only the next one. A
            // hyphen is no separator: "a-b c" becomes "A-b C".
            wordStart =
                c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }
        const UChar32 m = upper ? u_toupper(c) : u_tolower(c);
        if (m > 0xFFFF) {
            out += U16_LEAD(m);
            out += U16_TRAIL(m);
        } else {
            out += static_cast<char16_t>(m);
        }
    }
    return out;
}

inline std::u16string referenceConvert(std::u16string_view text, const AlphabetTable& table,
                                       Direction direction, CaseMode caseMode) {
    std::u16string work = referenceCase(text, ReferenceCase::Lower);
    // Slot order matters, since each pass works on the output of the one before.
    for (int slot = 0; slot < kPairSlotCount; ++slot) {
        const AlphabetEntry& e = table[slot];
        const bool forward = direction == Direction::Forward;
        work =
            referenceReplaceAll(work, forward ? e.found : e.replace, forward ? e.replace : e.found);
    }
    switch (caseMode) {
    case CaseMode::Upper:
        work = referenceCase(work, ReferenceCase::Upper);
        break;
    case CaseMode::Lower:
        work = referenceCase(work, ReferenceCase::Lower);
        break;
    case CaseMode::Proper:
        work = referenceCase(work, ReferenceCase::Proper);
        break;
    }
    return referenceReplaceAll(work, u"\u03C3\r\n", u"\u03C2\r\n");
}

} // namespace l2h::test
