#include "core/spell/latin_words.h"

#include <cstring>

namespace l2h::spell {

namespace {

// The offsets the slots have room for: 32 MiB of letters, some ten times a large English
// dictionary's.
constexpr std::size_t kMostText = std::size_t{1} << (32 - 7);

// Part of the cache's format, since the slots are stored; a change to it is caught by the
// sample read() looks up. Eight letters at a time: most words are one or two steps.
std::uint64_t wordHash(std::string_view letters) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL * (letters.size() + 1);
    std::size_t at = 0;
    for (; at + 8 <= letters.size(); at += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, letters.data() + at, 8);
        hash = (hash ^ chunk) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 31;
    }
    if (at < letters.size()) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, letters.data() + at, letters.size() - at);
        hash = (hash ^ tail) * 0xBF58476D1CE4E5B9ULL;
    }
    hash ^= hash >> 29;
    hash *= 0x94D049BB133111EBULL;
    return hash ^ (hash >> 32);
}

// `word` in lower case into `out` (room for kLongestWord), with its length; 0 when it is
// empty, too long or not ASCII letters alone. Bit 5 is the only difference between an
// ASCII capital and its small letter, and setting it takes no other code unit into a-z.
std::size_t foldLetters(std::u16string_view word, char* out, bool* allLower = nullptr) {
    if (word.empty() || word.size() > LatinWords::kLongestWord) {
        return 0;
    }
    bool lower = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char16_t unit = word[i];
        const auto folded = static_cast<char16_t>(unit | 0x20);
        if (folded < u'a' || folded > u'z') {
            return 0;
        }
        lower = lower && unit == folded;
        out[i] = static_cast<char>(folded);
    }
    if (allLower != nullptr) {
        *allLower = lower;
    }
    return word.size();
}

// The smallest power of two at least twice `words`: at most half full.
std::size_t slotsFor(std::size_t words) {
    std::size_t slots = words == 0 ? 0 : 2;
    while (slots < words * 2) {
        slots *= 2;
    }
    return slots;
}

template <typename T> void appendArray(std::string& out, const T* data, std::size_t count) {
    const std::uint64_t n = count;
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (count > 0) {
        out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    }
}

// Reads what appendArray wrote into `into` (a std::string or a std::vector), at most `most`
// elements; false when the bytes run out first.
template <typename T, typename Container>
bool readArray(std::string_view& bytes, std::uint64_t most, Container& into) {
    std::uint64_t n = 0;
    if (bytes.size() < sizeof n) {
        return false;
    }
    std::memcpy(&n, bytes.data(), sizeof n);
    bytes.remove_prefix(sizeof n);
    if (n > most || n > bytes.size() / sizeof(T)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    into.resize(count);
    if (count > 0) {
        std::memcpy(into.data(), bytes.data(), count * sizeof(T));
    }
    bytes.remove_prefix(count * sizeof(T));
    return true;
}

// Words of a table read back that are looked up again, spread over its slots.
constexpr std::size_t kHashSamples = 1024;

} // namespace

LatinWords::LatinWords(const Lexicon& lexicon) {
    // Room for every form that may be a word, so that the table never grows on the way; made
    // smaller at the end when many forms were one word in other cases.
    char folded[kLongestWord];
    std::size_t candidates = 0;
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        candidates += foldLetters(lexicon[i], folded) != 0 ? 1 : 0;
    }
    m_slots.assign(slotsFor(candidates), 0);
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        bool lower = false;
        const std::size_t length = foldLetters(lexicon[i], folded, &lower);
        if (length == 0) {
            continue;
        }
        const std::string_view word(folded, length);
        std::uint32_t& slot = m_slots[probe(word)];
        if (slot != 0) {
            if (lower) {
                slot &= ~kNameBit; // written in lower case after all: no name
            }
            continue;
        }
        if (m_text.size() + length > kMostText) {
            continue;
        }
        slot = static_cast<std::uint32_t>(m_text.size() << kOffsetShift) | (lower ? 0 : kNameBit) |
               static_cast<std::uint32_t>(length);
        m_text += word;
        ++m_size;
    }
    if (slotsFor(m_size) < m_slots.size()) {
        rehash(slotsFor(m_size));
    }
    m_text.shrink_to_fit();
}

void LatinWords::rehash(std::size_t slotCount) {
    std::vector<std::uint32_t> old(slotCount, 0);
    old.swap(m_slots);
    for (const std::uint32_t slot : old) {
        if (slot != 0) {
            m_slots[probe(letters(slot))] = slot;
        }
    }
}

std::size_t LatinWords::probe(std::string_view word) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = wordHash(word) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = m_slots[at];
        // The length first: most other words in the way differ in it.
        if (slot == 0 || ((slot & kLengthMask) == word.size() && letters(slot) == word)) {
            return at;
        }
    }
}

std::uint32_t LatinWords::find(std::u16string_view word) const {
    char folded[kLongestWord];
    const std::size_t length = foldLetters(word, folded);
    if (length == 0 || m_slots.empty()) {
        return 0;
    }
    return m_slots[probe(std::string_view(folded, length))];
}

void LatinWords::appendTo(std::string& out) const {
    appendArray(out, m_text.data(), m_text.size());
    appendArray(out, m_slots.data(), m_slots.size());
}

std::optional<LatinWords> LatinWords::read(std::string_view bytes) {
    LatinWords words;
    if (!readArray<char>(bytes, kMostText, words.m_text) ||
        !readArray<std::uint32_t>(bytes, std::uint64_t{1} << 31, words.m_slots) || !bytes.empty()) {
        return std::nullopt;
    }
    const std::size_t slots = words.m_slots.size();
    if ((slots & (slots - 1)) != 0 || (slots == 0 && !words.m_text.empty())) {
        return std::nullopt;
    }
    // No branch a letter or a slot (half the slots are free, at random), so that the checks
    // take little more than the copies.
    unsigned bad = 0;
    for (const char letter : words.m_text) {
        bad |= static_cast<unsigned>(static_cast<unsigned char>(letter - 'a') > 'z' - 'a');
    }
    const std::uint64_t textSize = words.m_text.size();
    for (const std::uint32_t slot : words.m_slots) {
        const std::uint32_t length = slot & kLengthMask;
        const std::uint64_t end = std::uint64_t{slot >> kOffsetShift} + length;
        const unsigned used = slot != 0 ? 1U : 0U;
        words.m_size += used;
        bad |= used & (static_cast<unsigned>(length == 0) | static_cast<unsigned>(end > textSize));
    }
    if (bad != 0) {
        return std::nullopt;
    }
    // At least one slot free, so that every probe ends.
    if (words.m_size * 2 > slots) {
        return std::nullopt;
    }
    const std::size_t step = slots > kHashSamples ? slots / kHashSamples : 1;
    for (std::size_t at = 0; at < slots; at += step) {
        const std::uint32_t slot = words.m_slots[at];
        if (slot != 0 && words.probe(words.letters(slot)) != at) {
            return std::nullopt;
        }
    }
    return words;
}

} // namespace l2h::spell
