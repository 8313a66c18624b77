// The Greek words of a dictionary by their Greeklish key (greeklish.h), with how often each
// is used and which follow one another, and the words a Greeklish word may stand for, ranked
// by rankCandidates (greek_ranking.h). Never by chance.
#pragma once

#include "core/spell/greek_ranking.h"
#include "core/spell/greek_stress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace l2h::spell {

class GreeklishIndex {
public:
    // Adds a word in Greek letters; words are kept in the order they are added (the
    // dictionary's order). A word without a key (not all Greek letters) is ignored; a word
    // added again keeps its first place.
    void add(std::u16string_view word);
    // The same with the word's key, greekKey(word), made ahead (on other threads, for a whole
    // dictionary).
    void add(std::u16string_view word, std::string_view key);
    // Room for `words` more words of `units` units in all, so that adding them never moves the
    // index's arrays, nor grows its table of keys.
    void reserve(std::size_t words, std::size_t units);
    // `count` words and their keys, each as add() takes it, with room made for them first.
    void addAll(std::size_t count, const std::function<std::u16string_view(std::size_t)>& wordAt,
                const std::function<std::string_view(std::size_t)>& keyAt);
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
    // The same by the words' numbers (a pair with kNoWord counts for nothing).
    struct NumberedPair {
        std::uint32_t first = kNoWord;
        std::uint32_t second = kNoWord;
        std::uint32_t count = 0;
    };
    void setPairCounts(const std::vector<NumberedPair>& pairs);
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
    // The same with the word's key, greekKey(word), made ahead.
    std::uint32_t find(std::u16string_view word, std::string_view key) const;
    // Whether some word has `key`, made by greekKey.
    bool hasKey(std::string_view key) const;
    // Sets the count of a word by its number (not kNoWord), as setFrequency does.
    void setFrequencyOf(std::uint32_t word, std::uint32_t count);

    // Whether some word has the key of `word` (none when it has no key).
    bool hasKeyOf(std::u16string_view word) const;
    // How often the most used word written with the letters of `word` is used, case, accents
    // and the final sigma aside (ΘΑΛΑΣΣΑ finds θάλασσα); nothing when no word has them.
    std::optional<std::uint32_t> usageOfLetters(std::u16string_view word) const;

    std::size_t size() const { return m_words; }
    // A word by its number, decoded from the index's text.
    std::u16string word(std::size_t index) const;

    struct Choice {
        std::u16string word;                    // the best, as the dictionary spells it
        bool ambiguous = false;                 // the next candidate is about as likely
        std::vector<GreekCandidate> candidates; // every word of the key, best first
    };
    // The word a Greeklish word stands for, ranked alone (rankCandidates); nothing when no word
    // has any of its keys. A word no key finds may be a prefix Greek makes words with and a
    // word of the index (υποπρότυπο): then the compounds, ranked the same way.
    std::optional<Choice> choose(std::u16string_view latinWord) const;

    // The index as flat arrays in this machine's byte order, each aligned to eight bytes from
    // the start, appended to `out`, for a cache file: laid out to be used where it lies. The
    // words are one byte a unit through a table of the units they use, where there are at most
    // 256 of them; the keys are not stored, since each is its first word's.
    void appendTo(std::string& out) const;
    // An index over `bytes` where they lie, without copying them: `bytes` must start on an
    // eight-byte boundary and stay as they are while `owner` is held, which the index (and
    // every copy of it) keeps. view() checks every count, offset, link and padding byte, so
    // that damaged bytes give nothing rather than an index that reads out of bounds or loops;
    // it does not check that the words are where their keys say.
    static std::optional<GreeklishIndex> view(std::string_view bytes,
                                              std::shared_ptr<const void> owner);
    // The same over a copy of `bytes`, which may then go.
    static std::optional<GreeklishIndex> read(std::string_view bytes);
    // Whether `samples` words spread evenly over the index are found under the key greekKey
    // gives them now: an index read back from a program whose keys differed fails it.
    bool keysAgree(std::size_t samples) const;

private:
    std::optional<Choice> chooseCompound(std::u16string_view latinWord) const;
    // The word chat writes `latinWord` short for (tables::kShorthands), among the candidates.
    void addShorthand(std::u16string_view latinWord, std::vector<GreekCandidate>& candidates) const;
    // The first word of the key's words, or kNone.
    std::uint32_t findKey(std::string_view key) const;
    std::uint32_t findKey(std::string_view key, std::uint64_t hash) const;
    void add(std::u16string_view word, std::string_view key, std::uint64_t hash);
    // The key of the words after `head`, the first of them: its own.
    std::string key(std::uint32_t head) const;
    // A word where the text is UTF-16, else decoded into `buffer`; valid until either changes.
    std::u16string_view wordIn(std::size_t index, std::u16string& buffer) const;
    // A coded word's bytes into `out` (room for 255), with their count.
    std::size_t decode(std::size_t index, std::uint8_t* out) const;
    bool wordIs(std::uint32_t index, std::u16string_view wanted) const;
    void growSlots();
    // The first part of a compound with a linking ο for a key, or an empty view.
    std::u16string_view linkingForm(std::string_view key) const;
    // The first parts of compounds with a linking ο the words in use make, by key, ascending.
    std::vector<std::pair<std::string, std::u16string>> linkingForms() const;

    // The arrays of an index that it owns: while it is built, and once a viewed index is
    // changed. The text is UTF-16 here.
    struct Owned {
        std::u16string text;
        std::vector<std::uint32_t> offsets, next, frequency, slots;
        std::vector<std::uint64_t> pairKeys;
        std::vector<std::uint32_t> pairCounts;
        std::vector<std::uint64_t> endingKeys;
        std::vector<std::int32_t> endingWins;
        std::string linkingKeyText;
        std::vector<std::uint32_t> linkingKeyEnds;
        std::u16string linkingFormText;
        std::vector<std::uint32_t> linkingFormEnds;
        // Each key's first word and hash, while the index is built, for the slots to grow by;
        // not stored.
        std::vector<std::uint32_t> heads;
        std::vector<std::uint64_t> keyHashes;
        // The keys as they were added, each ended by a zero, and where a key's first word's
        // starts (kNone for another word): a key is found without making its first word's.
        // Empty once the index was read back.
        std::string keyText;
        std::vector<std::uint32_t> keyAt;
    };
    // The arrays this index may change, copied from what it views when they are not its own
    // alone (copies share them until one changes).
    Owned& owned();
    // Points the views at the owned arrays, after they changed.
    void viewOwned();

    // What the look-ups read: the owned arrays, or a cache file's bytes kept by m_bytes.
    std::shared_ptr<Owned> m_owned;
    std::shared_ptr<const void> m_bytes;
    // The words: UTF-16 one after another, from where m_offsets says (as built, and where the
    // words use more than 256 units); or in blocks of kBlockWords, each word a byte a unit
    // standing for m_units's unit, after the units it shares with the word before in its
    // block (most of a word, in the dictionary's order of a stem's forms), with m_blocks
    // saying where each block starts in m_coded.
    std::size_t m_words = 0;
    std::span<const char16_t> m_wide;
    std::span<const std::uint32_t> m_offsets;
    std::span<const char16_t> m_units; // 256 units for m_coded's bytes, or none
    std::span<const std::uint32_t> m_blocks;
    std::span<const std::uint8_t> m_coded;
    // The next word of the same key (or kNone) and how often each word is used: an element a
    // word as built; where the index lies, as SparseValues, since few words have either.
    std::span<const std::uint32_t> m_next;
    std::span<const std::uint32_t> m_frequency;
    struct SparseValues {
        std::span<const std::uint64_t> bits;  // a bit a word: whether it has a value
        std::span<const std::uint32_t> ranks; // the bits set before each 64 words
        std::span<const std::uint32_t> values;
        std::uint32_t get(std::size_t word, std::uint32_t none) const;
    };
    bool m_sparse = false;
    SparseValues m_sparseNext;
    SparseValues m_sparseFrequency;
    std::uint32_t nextOf(std::size_t word) const {
        return m_sparse ? m_sparseNext.get(word, kNoWord) : m_next[word];
    }
    std::uint32_t frequencyOf(std::size_t word) const {
        return m_sparse ? m_sparseFrequency.get(word, 0) : m_frequency[word];
    }
    // Open addressing by the key's hash, linear probing, at most three quarters full: the first
    // word of a key's words in the low 24 bits and the hash's top eight bits above them, so
    // that most keys in the way are passed without making theirs; kNone for a free slot. The
    // size is a power of two (or 0 while empty).
    std::span<const std::uint32_t> m_slots;
    // The word pairs of running text, by (first word << 32 | second word), ascending, with
    // their counts.
    std::span<const std::uint64_t> m_pairKeys;
    std::span<const std::uint32_t> m_pairCounts;
    // The contrasts of two endings (a hash of the pair, the smaller ending first), ascending,
    // with how many more of the text's pairs of words the first won than lost.
    std::span<const std::uint64_t> m_endingKeys;
    std::span<const std::int32_t> m_endingWins;
    // The first parts of compounds with a linking ο, by key, ascending: a word in use, its
    // ending dropped and ο put in its place (χρόνος gives χρονο-), from the most used word of
    // each key. Learned with the endings and stored with them.
    std::span<const char> m_linkingKeyText;
    std::span<const std::uint32_t> m_linkingKeyEnds;
    std::span<const char16_t> m_linkingFormText;
    std::span<const std::uint32_t> m_linkingFormEnds;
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
