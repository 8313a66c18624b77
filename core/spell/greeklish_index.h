// The Greek words of a dictionary by their Greeklish key (greeklish.h), and the choice of
// the word a Greeklish word most likely stands for: by how closely it is written like each
// word of its key (spellingEvidence), then by how often the word is used, then by the
// dictionary's own order. Never by chance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace l2h::spell {

class GreeklishIndex {
public:
    // Adds a word in Greek letters; words are kept in the order they are added (the
    // dictionary's order). A word without a key (not all Greek letters) is ignored; a word
    // added again keeps its first place.
    void add(std::u16string_view word);
    // How often a word is used (from a frequency list), for words of the same evidence.
    void setFrequency(std::u16string_view word, std::uint32_t count);

    std::size_t size() const { return m_offsets.size(); }
    std::u16string_view word(std::size_t index) const;

    struct Choice {
        std::u16string word;                    // as the dictionary spells it
        bool ambiguous = false;                 // the next candidate was as likely
        std::vector<std::u16string> candidates; // every word of the key, best first
    };
    // The word a Greeklish word stands for; nothing when no word has any of its keys.
    std::optional<Choice> choose(std::u16string_view latinWord) const;

private:
    std::u16string m_text;                // the words one after another
    std::vector<std::uint32_t> m_offsets; // where each word starts in m_text
    std::vector<std::uint32_t> m_next;    // the next word of the same key, or kNone
    std::unordered_map<std::string, std::uint32_t> m_firstOfKey;
    std::unordered_map<std::u16string, std::uint32_t> m_frequency;
};

} // namespace l2h::spell
