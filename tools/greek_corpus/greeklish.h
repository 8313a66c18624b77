// Writes lower-case Greek words the way people type them in Latin letters: each letter or
// digraph spelled by a weighted draw among its usual spellings, accents always dropped.
// Deterministic for a given seed (std::mt19937_64's sequence is fixed by the standard and the
// draws use nothing else).
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace l2h::corpus {

struct Spelling {
    std::string_view latin;
    unsigned weight;
};

class GreeklishGenerator {
public:
    explicit GreeklishGenerator(std::uint64_t seed) : random_(seed) {}

    // `word` is lower-case Greek (NFC); anything that is not a Greek letter is copied.
    std::string spell(std::string_view word);

    // A uniform draw below `bound` (bound > 0) from the same sequence.
    std::uint64_t below(std::uint64_t bound) { return random_() % bound; }

private:
    std::string_view pick(std::span<const Spelling> spellings);

    std::mt19937_64 random_;
};

} // namespace l2h::corpus
