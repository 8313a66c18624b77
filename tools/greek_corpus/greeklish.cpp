/*
 * Turns one lower-case Greek word into Latin letters by table lookup and weighted draws. The word
 * is decoded to code points, and each is reduced to a bare letter plus two accent flags. The
 * result is then walked from left to right, with two-letter sounds tried before single letters.
 * Whichever table matches goes to the draw, and a character without a table is written back as
 * UTF-8. The draws share one random sequence held by the generator, so a word's spelling depends
 * on the seed and on every draw made before it.
 */
#include "tools/greek_corpus/greeklish.h"

#include <array>

namespace l2h::corpus {
namespace {

// The flags serve only to decide whether two vowels form a digraph; the output is built from
// `base` alone, which is how the accents vanish.
struct Letter {
    char32_t base;
    bool tonos = false;
    bool diaeresis = false;
};

// Lower-case Greek with its accents taken apart; final sigma spelled as sigma.
Letter letterOf(char32_t c) {
    switch (c) {
    case U'ά':
        return {U'α', true};
    case U'έ':
        return {U'ε', true};
    case U'ή':
        return {U'η', true};
    case U'ί':
        return {U'ι', true};
    case U'ό':
        return {U'ο', true};
    case U'ύ':
        return {U'υ', true};
    case U'ώ':
        return {U'ω', true};
    case U'ϊ':
        return {U'ι', false, true};
    case U'ϋ':
        return {U'υ', false, true};
    case U'ΐ':
        return {U'ι', true, true};
    case U'ΰ':
        return {U'υ', true, true};
    case U'ς':
        return {U'σ'};
    default:
        return {c};
    }
}

// Expects UTF-8. The lead byte gives the length of the sequence, and a byte that is no valid lead
// is taken as a character of its own, so the loop moves on at every step.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80       ? 1
                             : b >> 5 == 6  ? 2
                             : b >> 4 == 14 ? 3
                             : b >> 3 == 30 ? 4
                                            : 1;
        // A sequence cut short by the end of the text is read as a single byte, which keeps text[i
        // + k] within bounds.
        if (i + length > text.size()) {
            length = 1;
        }
        // The mask keeps the payload bits of the lead byte: for α (CE B1) it is 0x7f >> 2 = 0x1f,
        // giving 0x0E, and the next byte makes 0x0E << 6 | 0x31 = 0x3B1.
        char32_t c = length == 1 ? b : b & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        out += c;
        i += length;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The weights are rough shares of how file names and chat messages spell each sound: the
// first spelling is the usual one, the rare ones ("8" for θ, "w" for ω) come now and then.
constexpr Spelling kAlpha[] = {{"a", 1}};
// Weights count only against the others in their own row, and pick() adds them up, so a row need
// not total 100. Here draws 0-84 give "v" and 85-99 give "b".
constexpr Spelling kBeta[] = {{"v", 85}, {"b", 15}};
constexpr Spelling kGamma[] = {{"g", 1}};
constexpr Spelling kDelta[] = {{"d", 1}};
constexpr Spelling kEpsilon[] = {{"e", 1}};
constexpr Spelling kZeta[] = {{"z", 1}};
constexpr Spelling kEta[] = {{"i", 88}, {"h", 12}};
constexpr Spelling kTheta[] = {{"th", 86}, {"8", 14}};
constexpr Spelling kIota[] = {{"i", 1}};
constexpr Spelling kKappa[] = {{"k", 1}};
constexpr Spelling kLambda[] = {{"l", 1}};
constexpr Spelling kMu[] = {{"m", 1}};
constexpr Spelling kNu[] = {{"n", 1}};
constexpr Spelling kXi[] = {{"ks", 60}, {"x", 32}, {"3", 8}};
constexpr Spelling kOmicron[] = {{"o", 1}};
constexpr Spelling kPi[] = {{"p", 1}};
constexpr Spelling kRho[] = {{"r", 1}};
constexpr Spelling kSigma[] = {{"s", 1}};
constexpr Spelling kTau[] = {{"t", 1}};
constexpr Spelling kUpsilon[] = {{"i", 88}, {"y", 12}};
constexpr Spelling kPhi[] = {{"f", 90}, {"ph", 10}};
constexpr Spelling kChi[] = {{"x", 45}, {"h", 30}, {"ch", 25}};
constexpr Spelling kPsi[] = {{"ps", 1}};
constexpr Spelling kOmega[] = {{"o", 88}, {"w", 12}};

constexpr Spelling kEi[] = {{"i", 85}, {"ei", 15}};
constexpr Spelling kOi[] = {{"i", 85}, {"oi", 15}};
constexpr Spelling kAi[] = {{"e", 85}, {"ai", 15}};
constexpr Spelling kOu[] = {{"ou", 75}, {"u", 25}};
// The voiced and voiceless rows hold the same two spellings with the weights swapped;
// voicelessOrEnd() chooses between them.
constexpr Spelling kAvVoiced[] = {{"av", 75}, {"af", 25}};
constexpr Spelling kAvVoiceless[] = {{"af", 75}, {"av", 25}};
constexpr Spelling kEvVoiced[] = {{"ev", 75}, {"ef", 25}};
constexpr Spelling kEvVoiceless[] = {{"ef", 75}, {"ev", 25}};
constexpr Spelling kMpStart[] = {{"b", 65}, {"mp", 35}};
constexpr Spelling kMp[] = {{"mp", 65}, {"b", 35}};
constexpr Spelling kNtStart[] = {{"d", 55}, {"nt", 45}};
constexpr Spelling kNt[] = {{"nt", 70}, {"d", 30}};
constexpr Spelling kGg[] = {{"ng", 50}, {"g", 40}, {"gk", 10}};
constexpr Spelling kGk[] = {{"g", 45}, {"gk", 40}, {"ng", 15}};

// Expects a base from letterOf(), since an accented letter has no case here. The empty span tells
// spell() to copy the character. The spans point at constants of static lifetime, so they stay
// valid after the return.
std::span<const Spelling> single(char32_t base) {
    switch (base) {
    case U'α':
        return kAlpha;
    case U'β':
        return kBeta;
    case U'γ':
        return kGamma;
    case U'δ':
        return kDelta;
    case U'ε':
        return kEpsilon;
    case U'ζ':
        return kZeta;
    case U'η':
        return kEta;
    case U'θ':
        return kTheta;
    case U'ι':
        return kIota;
    case U'κ':
        return kKappa;
    case U'λ':
        return kLambda;
    case U'μ':
        return kMu;
    case U'ν':
        return kNu;
    case U'ξ':
        return kXi;
    case U'ο':
        return kOmicron;
    case U'π':
        return kPi;
    case U'ρ':
        return kRho;
    case U'σ':
        return kSigma;
    case U'τ':
        return kTau;
    case U'υ':
        return kUpsilon;
    case U'φ':
        return kPhi;
    case U'χ':
        return kChi;
    case U'ψ':
        return kPsi;
    case U'ω':
        return kOmega;
    default:
        return {};
    }
}

// αυ and ευ sound as af/ef before a voiceless consonant and at the end of a word.
bool voicelessOrEnd(const std::vector<Letter>& letters, std::size_t at) {
    // Only the end of the vector counts as the end of a word, so spell() must be given one word at
    // a time: a space after ευ would select the voiced row.
    if (at >= letters.size()) {
        return true;
    }
    switch (letters[at].base) {
    case U'θ':
    case U'κ':
    case U'ξ':
    case U'π':
    case U'σ':
    case U'τ':
    case U'φ':
    case U'χ':
    case U'ψ':
        return true;
    default:
        return false;
    }
}

// The spellings of the digraph that starts at `at`, empty when none does.
std::span<const Spelling> digraph(const std::vector<Letter>& letters, std::size_t at) {
    if (at + 1 >= letters.size()) {
        return {};
    }
    const Letter& first = letters[at];
    const Letter& second = letters[at + 1];
    // A diaeresis on the second vowel, or the accent on the first, keeps two vowels apart.
    const bool vowelPair = !second.diaeresis && !first.tonos;
    // In "αυτό" the τ after αυ selects the voiceless row; in "αύριο" the accent is on the second
    // vowel, so the pair holds and ρ selects the voiced one. In "ρολόι" the accent on ό splits the
    // pair, and in "μαϊμού" the diaeresis does. The consonant pairs ignore both flags.
    switch (first.base) {
    case U'ε':
        if (vowelPair && second.base == U'ι') {
            return kEi;
        }
        if (vowelPair && second.base == U'υ') {
            return voicelessOrEnd(letters, at + 2) ? kEvVoiceless : kEvVoiced;
        }
        return {};
    case U'ο':
        if (vowelPair && second.base == U'ι') {
            return kOi;
        }
        if (vowelPair && second.base == U'υ') {
            return kOu;
        }
        return {};
    case U'α':
        if (vowelPair && second.base == U'ι') {
            return kAi;
        }
        if (vowelPair && second.base == U'υ') {
            return voicelessOrEnd(letters, at + 2) ? kAvVoiceless : kAvVoiced;
        }
        return {};
    case U'μ':
        // Position 0 is the start of the word, where "b" outweighs "mp"; further in, the weights
        // are reversed.
        if (second.base == U'π') {
            return at == 0 ? kMpStart : kMp;
        }
        return {};
    case U'ν':
        if (second.base == U'τ') {
            return at == 0 ? kNtStart : kNt;
        }
        return {};
    case U'γ':
        if (second.base == U'γ') {
            return kGg;
        }
        if (second.base == U'κ') {
            return kGk;
        }
        return {};
    default:
        return {};
    }
}

} // namespace

// `spellings` must not be empty and its weights must not sum to zero, as the sum is used as a
// divisor. A single spelling returns without a draw, so such letters leave the random sequence
// where it was.
std::string_view GreeklishGenerator::pick(std::span<const Spelling> spellings) {
    if (spellings.size() == 1) {
        return spellings.front().latin;
    }
    unsigned total = 0;
    for (const auto& spelling : spellings) {
        total += spelling.weight;
    }
    // Each weight is taken off the draw until it falls inside one. For χ (45, 30, 25) a draw of 60
    // passes "x", becomes 15 and lands on "h".
    auto draw = static_cast<unsigned>(random_() % total);
    for (const auto& spelling : spellings) {
        if (draw < spelling.weight) {
            return spelling.latin;
        }
        draw -= spelling.weight;
    }
    // The draw starts below the total, so the loop has already returned by here; this line only
    // gives every path a value.
    return spellings.back().latin;
}

std::string GreeklishGenerator::spell(std::string_view word) {
    std::vector<Letter> letters;
    for (const char32_t c : decodeUtf8(word)) {
        letters.push_back(letterOf(c));
    }
    std::string out;
    for (std::size_t i = 0; i < letters.size();) {
        // Digraphs go first and consume both letters, otherwise αι would come out as two separate
        // vowels: "και" gives "ke" or "kai".
        if (const auto pair = digraph(letters, i); !pair.empty()) {
            out += pick(pair);
            i += 2;
            continue;
        }
        // Combining accents (U+0301, U+0308) are dropped rather than copied. They set no flag on
        // their letter, and one standing between two vowels keeps them from pairing, which is why
        // the word should arrive in NFC.
        if (const auto one = single(letters[i].base); !one.empty()) {
            out += pick(one);
        } else if (letters[i].base != 0x0301 && letters[i].base != 0x0308) {
            appendUtf8(out, letters[i].base);
        }
        ++i;
    }
    return out;
}

} // namespace l2h::corpus
