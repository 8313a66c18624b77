// core/spell: the spell check without its windows. This header: how the check reads the list
// (which runs of text are words, their case pattern, and the Greek reading of words in
// capitals, written without accents, final sigma as Σ). Beside it: the language list and
// language ids, the line marker, the interactive session, and the Enchant speller (its own
// library, so that only what spells links Enchant). Qt-free; never depends on gui/ or cli/.
#pragma once

#include "core/spell/dictionary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace l2h::spell {

struct WordSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The first word at or after `from`: letters (with their combining marks) and apostrophes
// between letters. A run that holds a digit ("mp3", "2nd") is not a word; punctuation, the
// line marker and spaces separate words.
std::optional<WordSpan> nextWord(std::u16string_view text, std::size_t from);

enum class CasePattern {
    Lower,       // καλημέρα
    Capitalized, // Καλημέρα, and a single capital
    Capitals,    // ΚΑΛΗΜΕΡΑ
    Mixed,       // anything else: suggestions are left as the speller gives them
};
CasePattern casePattern(std::u16string_view word);

// Capitals as Greek is written in them: every letter upper-cased, Greek letters without their
// accents and breathings (the dialytika stays: ΠΡΩΤΕΪΝΗ).
std::u16string toGreekCapitals(std::u16string_view word);

// The lower-case vowel with the tonos (ϊ, ϋ with it too); 0 for a letter that takes none.
char16_t withTonos(char16_t vowel);

// A suggestion in the case pattern of the word it replaces.
std::u16string applyCasePattern(std::u16string_view suggestion, CasePattern pattern);

// The speller's dictionary plus our reading of capitals. Remembers its verdicts for the run.
class WordChecker {
public:
    explicit WordChecker(Dictionary& dictionary) : m_dictionary(dictionary) {}

    bool isCorrect(std::u16string_view word);
    // Suggestions in the word's case pattern, best first, without repeats or the word itself.
    std::vector<std::u16string> suggestions(std::u16string_view word);
    void addToDictionary(std::u16string_view word);

private:
    struct Verdict {
        bool correct = false;
        // What the speller suggested for the lower-case form of a Greek word in capitals.
        std::vector<std::u16string> lowerSuggestions;
    };
    const Verdict& judge(std::u16string_view word);

    Dictionary& m_dictionary;
    std::unordered_map<std::u16string, Verdict> m_verdicts;
};

} // namespace l2h::spell
