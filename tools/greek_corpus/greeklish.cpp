/*
 * Turns lower-case Greek words into Greeklish, Latin letters as people type them, in two ways that
 * share the same decoding. A word's UTF-8 becomes a list of letters with their accents split off,
 * and a walk over that list tries a two-letter sound before a single letter and copies what is not
 * Greek. GreeklishGenerator draws a spelling afresh at each place from the Spelling tables, while
 * GreeklishWriter draws one person's habits from its seed and then mostly keeps to them. Both
 * consume their random engine as they go, so the result for a word depends on the words spelled
 * before it.
 */
#include "tools/greek_corpus/greeklish.h"

#include <array>
#include <optional>
#include <string>

namespace l2h::corpus {
namespace {

// A letter without its accents. The accents are kept as flags because they decide whether two
// vowels make one sound: the base alone would make άι and αϊ look like αι.
struct Letter {
    char32_t base;
    // On the first vowel of a pair it parts the two; on the second it does not, so αί is still one
    // sound.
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
    // Folding ς into σ lets one table entry and one voiceless case serve both forms.
    case U'ς':
        return {U'σ'};
    // Everything else is its own base. That includes capitals, which no table matches: they would
    // reach the output as Greek letters, so words have to come in lower case.
    default:
        return {c};
    }
}

// The lead byte's high bits give the length of each sequence. Continuation bytes are not checked,
// and a stray one is taken as a character with the byte's own value, so the text should be valid
// UTF-8.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80       ? 1
                             : b >> 5 == 6  ? 2
                             : b >> 4 == 14 ? 3
                             : b >> 3 == 30 ? 4
                                            : 1;
        // A sequence cut off by the end of the text is taken one byte at a time, which keeps the
        // loop below from reading past the end.
        if (i + length > text.size()) {
            length = 1;
        }
        // The shift leaves the payload bits of the lead byte: 0x1f, 0x0f and 0x07 for lengths 2, 3
        // and 4. For λ, bytes CE BB, 0xCE & 0x1f is 0x0E, and 0x0E << 6 | 0x3B gives U+03BB.
        char32_t c = length == 1 ? b : b & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        out += c;
        i += length;
    }
    return out;
}

// The inverse of decodeUtf8, for the characters that have no Latin spelling and go through
// unchanged.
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
// Weights count only against the others of the same table, since pick adds them up; they need not
// come to 100, but their sum must not be zero.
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

// The sounds written with two letters. A choice here replaces both letters at once, so ει gives
// "i" or "ei" and never a mix of the tables for ε and ι. The μπ and ντ tables differ by place in
// the word, those for αυ and ευ by the sound that follows.
constexpr Spelling kEi[] = {{"i", 85}, {"ei", 15}};
constexpr Spelling kOi[] = {{"i", 85}, {"oi", 15}};
constexpr Spelling kAi[] = {{"e", 85}, {"ai", 15}};
constexpr Spelling kOu[] = {{"ou", 75}, {"u", 25}};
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

// Expects a base from letterOf. An empty result means "not a Greek letter" to both spell methods
// and to isConsonant, so a letter added to the alphabet here is at once spelled and classed as
// well.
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
    // Callers pass the place after the digraph, which is past the last letter when the word ends
    // in αυ or ευ.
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
    // Vowels and voiced consonants land here: αυγό takes the voiced table for its γ, αυτό the
    // voiceless one for its τ.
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
        if (second.base == U'π') {
            // The start is the start of the string given to spell, and the end is found the same
            // way, so a phrase has to be spelled word by word for these choices to hold.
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

// A writer's kinds: by sound, by the letters' looks, by the Greek keyboard's keys.
constexpr unsigned kKindShares[] = {60, 28, 12};
// In the order of kKindShares and of the rows of SoundSpellings::shares; kind_ indexes all three.
constexpr std::string_view kKindNames[] = {"sound", "looks", "keyboard"};

// The spellings of one sound a writer may settle on, and how many writers of each kind do.
struct SoundSpellings {
    // Greek label that describe prints. A hyphen marks the side on which the rest of the word
    // stands.
    std::string_view name;
    // Unused places at the end have a share of zero in each kind, so draw cannot choose them.
    std::array<std::string_view, 4> latin;
    // One row for each kind, one column for each entry of latin. The rows are weights for draw, so
    // none may be all zero.
    std::array<std::array<unsigned, 4>, 3> shares; // by kind, as latin
};

// By GreeklishWriter::Sound. The shares are rough: chat and file names of people who write by
// sound, most of them, use "h", "w" and "8" now and then; those who write by looks the other
// way round; keyboard writers type the key the Greek letter sits on (θ on U, υ on Y, ξ on J,
// β on B), which gives "oy" and "ay" for ου and αυ.
constexpr SoundSpellings kSounds[GreeklishWriter::kSoundCount] = {
    {"η", {"i", "h"}, {{{90, 10}, {30, 70}, {40, 60}}}},
    {"υ", {"i", "y", "u"}, {{{80, 18, 2}, {25, 65, 10}, {15, 85, 0}}}},
    {"ω", {"o", "w"}, {{{85, 15}, {25, 75}, {50, 50}}}},
    {"θ", {"th", "8", "u"}, {{{80, 20, 0}, {40, 60, 0}, {10, 5, 85}}}},
    {"χ", {"x", "h", "ch"}, {{{50, 30, 20}, {70, 10, 20}, {95, 5, 0}}}},
    {"ξ", {"ks", "x", "3", "j"}, {{{65, 30, 5, 0}, {40, 15, 45, 0}, {40, 5, 15, 40}}}},
    {"β", {"v", "b"}, {{{92, 8}, {75, 25}, {30, 70}}}},
    {"φ", {"f", "ph"}, {{{97, 3}, {85, 15}, {100, 0}}}},
    {"δ", {"d", "dh"}, {{{97, 3}, {90, 10}, {100, 0}}}},
    {"μπ-", {"b", "mp"}, {{{80, 20}, {45, 55}, {40, 60}}}},
    {"-μπ", {"mp", "b"}, {{{60, 40}, {85, 15}, {90, 10}}}},
    {"ντ-", {"d", "nt"}, {{{75, 25}, {40, 60}, {30, 70}}}},
    {"-ντ", {"nt", "d"}, {{{65, 35}, {90, 10}, {90, 10}}}},
    {"γκ", {"g", "gk"}, {{{60, 40}, {30, 70}, {20, 80}}}},
    {"γγ", {"g", "ng", "gg"}, {{{35, 45, 20}, {10, 30, 60}, {0, 20, 80}}}},
    {"ου", {"ou", "u", "oy"}, {{{80, 20, 0}, {90, 10, 0}, {40, 0, 60}}}},
    {"αι", {"e", "ai"}, {{{80, 20}, {20, 80}, {15, 85}}}},
    {"ει", {"i", "ei"}, {{{80, 20}, {20, 80}, {15, 85}}}},
    {"οι", {"i", "oi"}, {{{80, 20}, {20, 80}, {15, 85}}}},
    // The second letter of αυ and ευ, before a voiced sound or a vowel, then before a
    // voiceless one or at the end.
    {"αυ", {"v", "u", "f", "y"}, {{{85, 12, 3, 0}, {30, 70, 0, 0}, {15, 15, 0, 70}}}},
    {"αυ.", {"f", "u", "v", "y"}, {{{70, 10, 20, 0}, {25, 70, 5, 0}, {10, 15, 5, 70}}}},
};

// Picks an index with a chance proportional to its share, by walking down the shares until the
// random number falls inside one. With {60, 28, 12}, 75 passes the first, leaves 15 and falls in
// the second, giving index 1. A zero share is never picked, and the total must not be zero because
// it is the divisor.
unsigned draw(std::mt19937_64& random, std::span<const unsigned> shares) {
    unsigned total = 0;
    for (const unsigned share : shares) {
        total += share;
    }
    // The standard fixes the numbers of mt19937_64 but not those of the library's distributions,
    // so a plain remainder gives the same index for the same seed on each platform.
    auto at = static_cast<unsigned>(random() % total);
    for (unsigned i = 0; i < shares.size(); ++i) {
        if (at < shares[i]) {
            return i;
        }
        at -= shares[i];
    }
    return 0;
}

// A letter counts only if single knows it, so a doubled digit or hyphen is never taken for a
// doubled consonant.
bool isConsonant(char32_t base) {
    return single(base).size() > 0 && base != U'α' && base != U'ε' && base != U'η' &&
           base != U'ι' && base != U'ο' && base != U'υ' && base != U'ω';
}

// The writer's sound for a single letter that has more than one spelling.
std::optional<GreeklishWriter::Sound> soundOf(char32_t base) {
    switch (base) {
    case U'η':
        return GreeklishWriter::kEta;
    case U'υ':
        return GreeklishWriter::kUpsilon;
    case U'ω':
        return GreeklishWriter::kOmega;
    case U'θ':
        return GreeklishWriter::kTheta;
    case U'χ':
        return GreeklishWriter::kChi;
    case U'ξ':
        return GreeklishWriter::kXi;
    case U'β':
        return GreeklishWriter::kBeta;
    case U'φ':
        return GreeklishWriter::kPhi;
    case U'δ':
        return GreeklishWriter::kDelta;
    // The remaining letters have one spelling, which GreeklishWriter::spell takes from single.
    default:
        return std::nullopt;
    }
}

} // namespace

std::string_view GreeklishGenerator::pick(std::span<const Spelling> spellings) {
    // One spelling costs no random number. Giving such a table a second entry therefore shifts the
    // draws of everything after it, and the output of a given seed changes.
    if (spellings.size() == 1) {
        return spellings.front().latin;
    }
    unsigned total = 0;
    for (const auto& spelling : spellings) {
        total += spelling.weight;
    }
    // The same walk as in draw, over weights. For θ with {86, 14}, 90 passes "th", leaves 4 and
    // gives "8".
    auto draw = static_cast<unsigned>(random_() % total);
    for (const auto& spelling : spellings) {
        if (draw < spelling.weight) {
            return spelling.latin;
        }
        draw -= spelling.weight;
    }
    return spellings.back().latin;
}

std::string GreeklishGenerator::spell(std::string_view word) {
    std::vector<Letter> letters;
    for (const char32_t c : decodeUtf8(word)) {
        letters.push_back(letterOf(c));
    }
    std::string out;
    for (std::size_t i = 0; i < letters.size();) {
        // The pair goes first, or ου would be spelled as ο and then υ.
        if (const auto pair = digraph(letters, i); !pair.empty()) {
            out += pick(pair);
            i += 2;
            continue;
        }
        if (const auto one = single(letters[i].base); !one.empty()) {
            // Each letter draws anew, so one word may spell the same sound in two ways.
            out += pick(one);
        } else if (letters[i].base != 0x0301 && letters[i].base != 0x0308) {
            appendUtf8(out, letters[i].base);
        }
        ++i;
    }
    return out;
}

// The seed fixes the whole person. The draws happen in a set order, the kind first because the
// shares of each sound depend on it, so reordering them or adding one gives other writers for the
// same seeds.
GreeklishWriter::GreeklishWriter(std::uint64_t seed) : random_(seed) {
    kind_ = draw(random_, kKindShares);
    // Most keep to their spelling; a careless few switch every fifth sound.
    keep_ = 780 + static_cast<unsigned>(random_() % 200);
    // Kept in thousandths like keep_: either a habit of dropping, at 600 to 949, or a rare slip at
    // 40.
    dropDoubles_ = chance(350) ? 600 + static_cast<unsigned>(random_() % 350) : 40;
    for (unsigned sound = 0; sound < kSoundCount; ++sound) {
        usual_[sound] = static_cast<std::uint8_t>(draw(random_, kSounds[sound].shares[kind_]));
    }
    // A keyboard writer who types θ on its key types υ on its own (Y) too.
    if (kind_ == 2 && usual_[kTheta] == 2) {
        // Index 1 of the row for υ is "y", as index 2 of the row for θ is "u". This has to follow
        // the loop, which would otherwise overwrite it.
        usual_[kUpsilon] = 1;
    }
}

std::string_view GreeklishWriter::spelling(Sound sound) {
    const SoundSpellings& spellings = kSounds[sound];
    // Falling out of habit means a fresh draw by the shares of the kind, which may land on the
    // usual spelling again. With keep_ at 800, a writer by sound whose η is "i" still writes "i"
    // in about 80 + 20 * 0.90 = 98 % of cases.
    const unsigned choice = chance(keep_) ? usual_[sound] : draw(random_, spellings.shares[kind_]);
    return spellings.latin[choice];
}

std::string GreeklishWriter::spell(std::string_view word) {
    std::vector<Letter> letters;
    for (const char32_t c : decodeUtf8(word)) {
        letters.push_back(letterOf(c));
    }
    std::string out;
    for (std::size_t i = 0; i < letters.size();) {
        const Letter& letter = letters[i];
        // Zero after the last letter matches no Greek letter, so no pair can begin there.
        const char32_t next = i + 1 < letters.size() ? letters[i + 1].base : 0;
        const bool vowelPair = i + 1 < letters.size() && !letters[i + 1].diaeresis && !letter.tonos;
        // γγ is left out because it is a sound of its own, handled below. The chance is asked
        // last, so only a real double uses up a random number. When άλλη loses its first λ, the
        // second is spelled in the next round and the word becomes "ali" for a writer with "i" for
        // η.
        if (next == letter.base && letter.base != U'γ' && isConsonant(letter.base) &&
            chance(dropDoubles_)) {
            ++i; // the pair spelled as its second letter alone
            continue;
        }
        // Inside this class, names such as kAi and kGg mean the members of Sound, which hide the
        // spelling tables of the same names above.
        std::optional<Sound> pair;
        switch (letter.base) {
        case U'α':
        case U'ε':
            if (vowelPair && next == U'ι' && letter.base == U'α') {
                pair = kAi;
            } else if (vowelPair && next == U'ι') {
                pair = kEi;
            } else if (vowelPair && next == U'υ') {
                // The first vowel is fixed and only the υ varies, with one habit shared by αυ and
                // ευ. For αυτό, "f" gives "afto" and "u" gives "auto".
                out += letter.base == U'α' ? 'a' : 'e';
                pair = voicelessOrEnd(letters, i + 2) ? kVuVoiceless : kVuVoiced;
            }
            break;
        case U'ο':
            if (vowelPair && next == U'ι') {
                pair = kOi;
            } else if (vowelPair && next == U'υ') {
                pair = kOu;
            }
            break;
        case U'μ':
            if (next == U'π') {
                pair = i == 0 ? kMpStart : kMpInside;
            }
            break;
        case U'ν':
            if (next == U'τ') {
                pair = i == 0 ? kNtStart : kNtInside;
            }
            break;
        case U'γ':
            if (next == U'γ') {
                pair = kGg;
            } else if (next == U'κ') {
                pair = kGk;
            }
            break;
        default:
            break;
        }
        if (pair) {
            out += spelling(*pair);
            i += 2;
            continue;
        }
        if (const auto sound = soundOf(letter.base)) {
            out += spelling(*sound);
        } else if (const auto one = single(letter.base); !one.empty()) {
            // Letters with several spellings were caught by soundOf, so the first entry is the
            // only one here.
            out += one.front().latin;
        } else if (letter.base != 0x0301 && letter.base != 0x0308) {
            appendUtf8(out, letter.base);
        }
        ++i;
    }
    return out;
}

// One line for a person to read: the kind, the usual spelling of each sound in the order of Sound,
// then the habits. It reads the settled choices and draws nothing, so calling it does not change
// later spellings.
std::string GreeklishWriter::describe() const {
    std::string out(kKindNames[kind_]);
    out += ':';
    for (unsigned sound = 0; sound < kSoundCount; ++sound) {
        out += ' ';
        out += kSounds[sound].name;
        out += '=';
        out += kSounds[sound].latin[usual_[sound]];
    }
    // Thousandths become whole percent, rounded down: 979 prints as 97.
    out += " keeps " + std::to_string(keep_ / 10) + " %";
    // Any limit between 40 and 600 tells the two groups set by the constructor apart.
    if (dropDoubles_ > 100) {
        out += ", drops doubles";
    }
    return out;
}

} // namespace l2h::corpus
