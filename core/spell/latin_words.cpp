#include "core/spell/latin_words.h"

#include <algorithm>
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

// Arrays of the cache's layout: a 64-bit count, the elements, zeros to the next eight bytes
// from the start of the words' bytes.
template <typename T>
void appendArray(std::string& out, std::size_t base, std::span<const T> data) {
    const std::uint64_t n = data.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (!data.empty()) {
        out.append(reinterpret_cast<const char*>(data.data()), data.size_bytes());
    }
    out.append((8 - (out.size() - base) % 8) % 8, '\0');
}

// Takes what appendArray wrote where it lies, at most `most` elements; false when the bytes
// run out first or the padding is not zeros.
template <typename T>
bool takeArray(std::string_view& bytes, std::uint64_t most, std::span<const T>& into) {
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
    into = std::span<const T>(reinterpret_cast<const T*>(bytes.data()), count);
    bytes.remove_prefix(count * sizeof(T));
    const std::size_t padding = (8 - count * sizeof(T) % 8) % 8;
    if (bytes.size() < padding ||
        bytes.substr(0, padding).find_first_not_of('\0') != std::string_view::npos) {
        return false;
    }
    bytes.remove_prefix(padding);
    return true;
}

// The arrays of words built from a lexicon.
struct OwnedWords {
    std::string text;
    std::vector<std::uint32_t> slots;
};

// Words of a table read back that are looked up again, spread over its slots.
constexpr std::size_t kHashSamples = 1024;

} // namespace

LatinWords::LatinWords(const Lexicon& lexicon) {
    // Room for every form that may be a word, so that the table never grows on the way; made
    // smaller at the end when many forms were one word in other cases.
    auto owned = std::make_shared<OwnedWords>();
    std::string& text = owned->text;
    std::vector<std::uint32_t>& slots = owned->slots;
    const auto view = [&] {
        m_text = std::span<const char>(text.data(), text.size());
        m_slots = std::span<const std::uint32_t>(slots.data(), slots.size());
    };
    char folded[kLongestWord];
    std::size_t candidates = 0;
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        candidates += foldLetters(lexicon[i], folded) != 0 ? 1 : 0;
    }
    slots.assign(slotsFor(candidates), 0);
    // Every word's letters are appended before any probe may read them.
    text.reserve(std::min(kMostText, lexicon.units.size()));
    view();
    for (std::size_t i = 0; i < lexicon.size(); ++i) {
        bool lower = false;
        const std::size_t length = foldLetters(lexicon[i], folded, &lower);
        if (length == 0) {
            continue;
        }
        const std::string_view word(folded, length);
        std::uint32_t& slot = slots[probe(word)];
        if (slot != 0) {
            if (lower) {
                slot &= ~kNameBit; // written in lower case after all: no name
            }
            continue;
        }
        if (text.size() + length > kMostText) {
            continue;
        }
        slot = static_cast<std::uint32_t>(text.size() << kOffsetShift) | (lower ? 0 : kNameBit) |
               static_cast<std::uint32_t>(length);
        text += word;
        view();
        ++m_size;
    }
    if (slotsFor(m_size) < slots.size()) {
        std::vector<std::uint32_t> old(slotsFor(m_size), 0);
        old.swap(slots);
        view();
        for (const std::uint32_t slot : old) {
            if (slot != 0) {
                slots[probe(letters(slot))] = slot;
            }
        }
    }
    text.shrink_to_fit();
    view();
    m_owner = std::move(owned);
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
    const std::size_t base = out.size();
    appendArray(out, base, m_text);
    appendArray(out, base, m_slots);
}

std::optional<LatinWords> LatinWords::read(std::string_view bytes) {
    // Eight-byte words, so that the copy starts where view() needs it to.
    auto copy = std::make_shared<std::vector<std::uint64_t>>((bytes.size() + 7) / 8);
    if (!bytes.empty()) {
        std::memcpy(copy->data(), bytes.data(), bytes.size());
    }
    const std::string_view copied(reinterpret_cast<const char*>(copy->data()), bytes.size());
    return view(copied, std::move(copy));
}

std::optional<LatinWords> LatinWords::view(std::string_view bytes,
                                           std::shared_ptr<const void> owner) {
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 != 0) {
        return std::nullopt;
    }
    LatinWords words;
    if (!takeArray(bytes, kMostText, words.m_text) ||
        !takeArray(bytes, std::uint64_t{1} << 31, words.m_slots) || !bytes.empty()) {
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
    words.m_owner = std::move(owner);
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
