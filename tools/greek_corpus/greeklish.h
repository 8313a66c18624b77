// Writes lower-case Greek words the way people type them in Latin letters: each letter or
// digraph spelled by a weighted draw among its usual spellings, accents always dropped.
// Deterministic for a given seed (std::mt19937_64's sequence is fixed by the standard and the
// draws use nothing else). GreeklishWriter does the same as one person would: with their own
// spelling of each sound most of the time.
#pragma once

#include <array>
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

// One writer's Greeklish. Writers come in three kinds: most spell by sound (i for η, ι, υ,
// ει, οι; o for ω; e for αι), some by the letters' looks (h, y, w, 8, 3, ai, ei, au) and a
// few by the Greek keyboard's keys (u for θ, y for υ, j for ξ). Each settles on one spelling
// of every sound, drawn from how common it is among writers of their kind, and keeps to it
// most of the time; now and then they spell it another way of their kind. Some drop double
// consonants (ala for αλλά). The spellings GreeklishGenerator makes are among theirs, as are
// "u" and "j", "dh" for δ and "gg"; a diaeresis is dropped (ϋ is written as υ is).
class GreeklishWriter {
public:
    explicit GreeklishWriter(std::uint64_t seed);

    // As GreeklishGenerator::spell.
    std::string spell(std::string_view word);

    // The writer's usual spellings, as "kind: η=h θ=8 ...", for reading errors with.
    std::string describe() const;

    // The sounds whose spelling a writer chooses (indices of usual_).
    enum Sound : std::uint8_t {
        kEta,
        kUpsilon,
        kOmega,
        kTheta,
        kChi,
        kXi,
        kBeta,
        kPhi,
        kDelta,
        kMpStart,
        kMpInside,
        kNtStart,
        kNtInside,
        kGk,
        kGg,
        kOu,
        kAi,
        kEi,
        kOi,
        kVuVoiced,
        kVuVoiceless,
        kSoundCount
    };

private:
    std::string_view spelling(Sound sound);
    bool chance(unsigned perMille) { return random_() % 1000 < perMille; }

    std::mt19937_64 random_;
    unsigned kind_ = 0;
    unsigned keep_ = 0;        // per mille of the sounds spelled the usual way
    unsigned dropDoubles_ = 0; // per mille of the double consonants written once
    std::array<std::uint8_t, kSoundCount> usual_{};
};

} // namespace l2h::corpus
