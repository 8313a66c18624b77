// The Greek words of a dictionary by their Greeklish key (greeklish.h), with how often each
// is used and which follow one another, and the words a Greeklish word may stand for, ranked
// by rankCandidates (greek_ranking.h). Never by chance.
#pragma once

#include "core/spell/greek_ranking.h"
#include "core/spell/greek_stress.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace l2h::spell {

class GreeklishIndex {
public:
    // Adds a word in Greek letters; words are kept in the order they are added (the
    // dictionary's order). A word without a key (not all Greek letters) is ignored; a word
    // added again keeps its first place.
    void add(std::u16string_view word);
    // How often a word is used (from a frequency list), for words of the same evidence. Only
    // a word already added counts; any other is ignored.
    void setFrequency(std::u16string_view word, std::uint32_t count);
    // The same, where the word's count is below `count`.
    void raiseFrequency(std::u16string_view word, std::uint32_t count);
    // How often two words follow one another in running text: between words of the same
    // evidence, the context of a word's neighbours picks (των before εγγραφών, τις before
    // αλλαγές). Pairs of words not added are ignored; a pair given twice keeps the larger
    // count. Replaces the pairs given before.
    struct PairCount {
        std::u16string first;
        std::u16string second;
        std::uint32_t count = 0;
    };
    void setPairCounts(const std::vector<PairCount>& pairs);
    // The count of a pair of words by their numbers (0 when never seen, or for kNoWord).
    std::uint32_t pairCount(std::uint32_t first, std::uint32_t second) const;
    std::size_t pairs() const { return m_pairKeys.size(); }
    static constexpr std::uint32_t kNoWord = 0xFFFFFFFF;

    // Learns from the words in use (call it once their frequencies are set) which of two
    // endings that part words of one key the text prefers (-σης over -σεις), where the words
    // share a stem of four letters or more and part by more than their accents. Between words
    // as closely written and as often used (most often: neither in the text), the one whose
    // endings win over the others' comes first, before the dictionary's order. It also
    // learns the first parts of compounds with a linking ο (χρονο-γραμμή), from the words in
    // use.
    void learnEndings();
    std::size_t endingContrasts() const { return m_endingKeys.size(); }

    // How far the text prefers the ending of `a` over that of `b`: above 0 for a, below for b.
    int endingPreference(std::u16string_view a, std::u16string_view b) const;
    // A word's number, or kNoWord.
    std::uint32_t find(std::u16string_view word) const;

    // Whether some word has the key of `word` (none when it has no key).
    bool hasKeyOf(std::u16string_view word) const;
    // How often the most used word written with the letters of `word` is used, case, accents
    // and the final sigma aside (ΘΑΛΑΣΣΑ finds θάλασσα); nothing when no word has them.
    std::optional<std::uint32_t> usageOfLetters(std::u16string_view word) const;

    std::size_t size() const { return m_offsets.size(); }
    std::u16string_view word(std::size_t index) const;

    struct Choice {
        std::u16string word;                    // the best, as the dictionary spells it
        bool ambiguous = false;                 // the next candidate is about as likely
        std::vector<GreekCandidate> candidates; // every word of the key, best first
    };
    // The word a Greeklish word stands for, ranked alone (rankCandidates); nothing when no word
    // has any of its keys. A word no key finds may be a prefix Greek makes words with and a
    // word of the index (υποπρότυπο): then the compounds, ranked the same way.
    std::optional<Choice> choose(std::u16string_view latinWord) const;

    // The index as flat arrays in this machine's byte order, appended to `out`, for a cache
    // file; read() takes them back with a few bulk copies. read() checks every count, offset
    // and link, so that damaged bytes give nothing rather than an index that reads out of
    // bounds or loops; it does not check that the words are where their keys say.
    void appendTo(std::string& out) const;
    static std::optional<GreeklishIndex> read(std::string_view bytes);
    // Whether `samples` words spread evenly over the index are found under the key greekKey
    // gives them now: an index read back from a program whose keys differed fails it.
    bool keysAgree(std::size_t samples) const;

private:
    std::optional<Choice> chooseCompound(std::u16string_view latinWord) const;
    // The word chat writes `latinWord` short for (tables::kShorthands), among the candidates.
    void addShorthand(std::u16string_view latinWord, std::vector<GreekCandidate>& candidates) const;
    std::uint32_t findKey(std::string_view key) const;
    std::string_view key(std::uint32_t index) const;
    void growSlots();

    std::u16string m_text;                  // the words one after another
    std::vector<std::uint32_t> m_offsets;   // where each word starts in m_text
    std::vector<std::uint32_t> m_next;      // the next word of the same key, or kNone
    std::vector<std::uint32_t> m_frequency; // how often each word is used
    std::string m_keyText;                  // the keys one after another
    std::vector<std::uint32_t> m_keyEnds;   // where each key ends in m_keyText
    std::vector<std::uint32_t> m_keyFirst;  // the first word of each key
    // Open addressing by the key's hash, linear probing, at most half full: a key's number,
    // or kNone for a free slot. The size is a power of two (or 0 while empty).
    std::vector<std::uint32_t> m_slots;
    // The word pairs of running text, by (first word << 32 | second word), ascending, with
    // their counts.
    std::vector<std::uint64_t> m_pairKeys;
    std::vector<std::uint32_t> m_pairCounts;
    // The contrasts of two endings (a hash of the pair, the smaller ending first), ascending,
    // with how many more of the text's pairs of words the first won than lost.
    std::vector<std::uint64_t> m_endingKeys;
    std::vector<std::int32_t> m_endingWins;
    // The first parts of compounds with a linking ο, by key: a word in use, its ending dropped
    // and ο put in its place (χρόνος gives χρονο-), from the most used word of each key. Made
    // from the frequencies, with the endings, and again as the index is read.
    std::unordered_map<std::string, std::pair<std::u16string, std::uint32_t>> m_linkingForms;
    void learnLinkingForms();
    // Where the words in use put their accent, by their endings: learned the first time a word
    // the index lacks asks for it, once for all threads, so that a start that needs none pays
    // nothing. Shared by copies, which hold the same words.
    struct LazyStress {
        std::once_flag learned;
        GreekStress stress;
        GreekStress names; // of the words in use written with a capital
    };
    std::shared_ptr<LazyStress> m_stress = std::make_shared<LazyStress>();

public:
    // Where a word the index lacks most likely takes its accent; `name`: as names do.
    const GreekStress& stress(bool name = false) const;
};

} // namespace l2h::spell
