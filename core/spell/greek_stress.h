// Where Greek puts the accent of a word it has never seen: as the words in use that end in the
// same letters put theirs (κέσλερ as λέιζερ and πόστερ; τζέσι as τάξι), learned from the index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace l2h::spell {

class GreekStress {
public:
    // Counts where a word of one accent puts it, by its last letters (accents aside).
    void learn(std::u16string_view word);
    // `word` (lower case, no accent) with the accent its ending's words take most often, or on
    // the syllable before the last where they say nothing; a word of one syllable as it is.
    std::u16string accented(std::u16string_view word) const;
    std::size_t endings() const { return m_counts.size(); }

private:
    // How many words of an ending put the accent on the last, the second and the third
    // syllable from the end.
    std::unordered_map<std::u16string, std::array<std::uint32_t, 3>> m_counts;
};

} // namespace l2h::spell
