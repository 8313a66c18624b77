// The stage after the table that spells Greek words right: each word of a converted name that
// the dictionary knows by its Greeklish key (greeklish.h) is replaced by the correctly spelled,
// accented word it most likely stands for (GreeklishIndex's choice), in the list's case; every
// other character stays exactly as the table made it.
#pragma once

#include "core/convert/convert_names.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

class GreeklishIndex;
class LatinWords;

struct SpellingMark {
    enum class Kind : std::uint8_t {
        Changed,   // replaced by the one likely word
        Ambiguous, // replaced by the best of several as likely words (the alternatives)
    };
    std::size_t line = 0;   // in the result, from 0
    std::size_t column = 0; // UTF-16 units into that line
    std::size_t length = 0; // UTF-16 units of the word in the result
    Kind kind = Kind::Changed;
    std::vector<std::u16string> alternatives; // the other likely words, best first, in case
    std::u16string replaced;                  // the word as the table had made it
};

struct SpellingResult {
    std::u16string text;             // the converted lines with the words spelled right
    std::vector<SpellingMark> marks; // by line, then column
    std::size_t changed = 0;         // words replaced (the ambiguous ones included)
    std::size_t ambiguous = 0;       // of those, replaced by the best of several
};

struct SpellingOptions {
    CaseMode caseMode = CaseMode::Lower; // the case the table applied
    // Names carry their extension ("kalimera.mp3", as l2h convert reads them): the part after
    // the last dot is never a word to spell. The window's and rename's names have lost it.
    bool namesHaveExtensions = false;
    // A long list is spelled in parts of whole lines at once, in up to this many threads (0:
    // up to four, as many as the cores the process may run on); the result is the same.
    unsigned threads = 0;
    // Words written in Latin letters that are no Greek: where the index has no word for one
    // that is among these (remix, love, Roberto), it is given back as it was written. None:
    // only the name parts (feat, remix, live, CD1 ...) are.
    const LatinWords* latinWords = nullptr;
};

// `latin` holds the names as the table read them and `converted` what the table made of
// them, each line ended by CR LF (kLineEnd), the same number of lines in both. The Latin
// spelling is the evidence between words of one key; where a line's words cannot be paired
// with the table's, the converted words alone are looked up. A word stays as the table made
// it when the dictionary has no word of its key (nor a prefix and a word of its key, as
// υπο-πρότυπο), when its spelling points away from the best word (negative evidence), or
// when the best word is what the table wrote already; only words that change are marked.
SpellingResult correctGreekSpelling(const GreeklishIndex& index, std::u16string_view latin,
                                    std::u16string_view converted, const SpellingOptions& options);

// The spelling dialog's suggestions for a misspelled Greek word, reordered: the dictionary's
// words of the word's key first, ranked as the stage ranks them (with `latin`, the word as
// the user wrote it, where it is known), then the rest in the speller's order. Nothing is
// dropped; a word of the key the speller did not suggest comes in with its rank.
std::vector<std::u16string> rankGreekSuggestions(const GreeklishIndex& index,
                                                 std::u16string_view misspelled,
                                                 std::span<const std::u16string> suggestions,
                                                 std::u16string_view latin = {});

} // namespace l2h::spell
