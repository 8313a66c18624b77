#include "core/spell/greek_stress.h"

#include "core/spell/greeklish.h"
#include "core/spell/word_rules.h"

#include <vector>

namespace l2h::spell {

namespace {

// Endings of this many letters say where the accent goes, and of one less where those say
// nothing.
constexpr std::size_t kEndingLetters = 3;
// Fewer words of an ending than this say nothing.
constexpr std::uint32_t kLeastWords = 5;

bool isVowel(char16_t letter) {
    return std::u16string_view(u"αεηιουω").find(letter) != std::u16string_view::npos;
}

// The vowels that make one syllable with the vowel before them (αι, ει, οι, υι, ου, αυ, ευ):
// the accent goes on the second.
bool joinsBefore(char16_t before, char16_t letter) {
    return (letter == u'ι' &&
            (before == u'α' || before == u'ε' || before == u'ο' || before == u'υ')) ||
           (letter == u'υ' && (before == u'ο' || before == u'α' || before == u'ε'));
}

// Where each syllable's accent would stand (the index of its accented letter), last first.
std::vector<std::size_t> syllables(std::u16string_view letters) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (!isVowel(letters[i])) {
            continue;
        }
        if (i > 0 && isVowel(letters[i - 1]) && joinsBefore(letters[i - 1], letters[i]) &&
            !places.empty() && places.back() == i - 1) {
            places.back() = i;
        } else {
            places.push_back(i);
        }
    }
    return {places.rbegin(), places.rend()};
}

} // namespace

void GreekStress::learn(std::u16string_view word) {
    std::u16string letters;
    std::size_t accent = std::u16string::npos;
    for (const char16_t unit : word) {
        const char16_t letter = baseGreekLetter(unit);
        if (letter < 2) {
            return; // a combining mark or not Greek
        }
        if (hasTonos(unit)) {
            if (accent != std::u16string::npos) {
                return; // two accents: a form before an enclitic
            }
            accent = letters.size();
        }
        letters.push_back(letter);
    }
    if (accent == std::u16string::npos || letters.size() < kEndingLetters + 1) {
        return;
    }
    const std::vector<std::size_t> places = syllables(letters);
    for (std::size_t from = 0; from < places.size() && from < 3; ++from) {
        if (places[from] == accent) {
            for (std::size_t length = kEndingLetters - 1; length <= kEndingLetters; ++length) {
                ++m_counts[letters.substr(letters.size() - length)][from];
            }
            return;
        }
    }
}

std::u16string GreekStress::accented(std::u16string_view word) const {
    std::u16string letters;
    for (const char16_t unit : word) {
        letters.push_back(unit == u'ς' ? u'σ' : unit);
    }
    const std::vector<std::size_t> places = syllables(letters);
    std::u16string out(word);
    if (places.size() < 2) {
        return out;
    }
    std::size_t from = 1; // the syllable before the last, where nothing says otherwise
    for (std::size_t length = kEndingLetters; length + 1 >= kEndingLetters && length > 0;
         --length) {
        if (letters.size() <= length) {
            continue;
        }
        const auto found = m_counts.find(letters.substr(letters.size() - length));
        if (found == m_counts.end()) {
            continue;
        }
        const auto& counts = found->second;
        const std::uint32_t total = counts[0] + counts[1] + counts[2];
        if (total < kLeastWords) {
            continue;
        }
        from = 0;
        for (std::size_t k = 1; k < 3; ++k) {
            if (counts[k] > counts[from]) {
                from = k;
            }
        }
        break;
    }
    if (from >= places.size()) {
        from = places.size() - 1;
    }
    if (const char16_t accented = withTonos(out[places[from]]); accented != 0) {
        out[places[from]] = accented;
    }
    return out;
}

} // namespace l2h::spell
