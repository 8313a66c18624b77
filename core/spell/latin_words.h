// The words of an English Hunspell dictionary (en_US) written in plain Latin letters, for the
// Greek spelling stage: a word the Greek index has no word for and that is English (remix,
// live, feat) is given back as it was written. Kept with the Greek index in its cache file.
#pragma once

#include "core/spell/hunspell_lexicon.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

class LatinWords {
public:
    // Longer words are not kept (no English word comes near), and are never contained.
    static constexpr std::size_t kLongestWord = 63;

    LatinWords() = default;
    // The forms of `lexicon` made of the ASCII letters a-z and A-Z alone, folded to lower
    // case; others (don't, 1st, café) are left out. A word is a name when the dictionary
    // never writes it all in lower case (Roberto, London, NASA; not Bill, since bill is there).
    explicit LatinWords(const Lexicon& lexicon);

    // Whether `word`, in any case (remix, Remix, REMIX), is one of the words; false for
    // anything that is not ASCII letters alone.
    bool contains(std::u16string_view word) const { return find(word) != 0; }
    // Whether `word`, in any case, is one of the words and a name.
    bool isName(std::u16string_view word) const { return (find(word) & kNameBit) != 0; }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The memory the words take (a cache file's bytes, where they are read as they lie).
    std::size_t memoryBytes() const { return m_text.size_bytes() + m_slots.size_bytes(); }

    // The words as flat arrays in this machine's byte order, each aligned to eight bytes from
    // the start, appended to `out`, for a cache file. view() takes them where they lie, checking
    // every count, offset, letter and padding byte, so that damaged bytes give nothing rather
    // than a table that reads out of bounds or probes for ever; and that a sample of the words
    // is found where the hash puts them, so that a table from a program that hashed otherwise
    // is refused. `bytes` must start on an eight-byte boundary and stay as they are while
    // `owner` is held, which the words keep.
    void appendTo(std::string& out) const;
    static std::optional<LatinWords> view(std::string_view bytes,
                                          std::shared_ptr<const void> owner);
    // The same over a copy of `bytes`, which may then go.
    static std::optional<LatinWords> read(std::string_view bytes);

private:
    // A slot is 0 when free, else a word: its length (1 to kLongestWord) in the low six bits,
    // the name mark above them, and where it starts in m_text above that.
    static constexpr std::uint32_t kLengthMask = 0x3F;
    static constexpr std::uint32_t kNameBit = 0x40;
    static constexpr int kOffsetShift = 7;

    // The slot of `word`, 0 when it is not there.
    std::uint32_t find(std::u16string_view word) const;
    // The index in m_slots where `letters` (lower case) is, or the free slot it would take.
    std::size_t probe(std::string_view letters) const;
    std::string_view letters(std::uint32_t slot) const {
        return std::string_view(m_text.data(), m_text.size())
            .substr(slot >> kOffsetShift, slot & kLengthMask);
    }

    // The words in lower case, one after another, each once.
    std::span<const char> m_text;
    // Open addressing by the word's hash, linear probing, at most half full, so that a probe
    // always meets a free slot. The size is a power of two (or 0 while empty).
    std::span<const std::uint32_t> m_slots;
    std::size_t m_size = 0;
    // What the views are of: the words' own arrays, once built, or a cache file's bytes.
    std::shared_ptr<const void> m_owner;
};

} // namespace l2h::spell
