// The tables of the Greeklish key and of the spelling evidence: how each Greek letter and
// digraph is keyed, how each Latin spelling reads, and how much a spelling says of the letter
// it marks. Data only; greeklish.cpp reads them.
#pragma once

#include <array>
#include <string_view>

namespace l2h::spell::tables {

// The key letter of each Greek letter, by its place from α (ς is keyed as σ before this).
struct LetterKey {
    char16_t letter;
    std::string_view key;
};
inline constexpr LetterKey kLetterKeys[] = {
    {u'α', "a"}, {u'β', "b"}, {u'γ', "g"}, {u'δ', "d"}, {u'ε', "e"},  {u'ζ', "z"},
    {u'η', "i"}, {u'θ', "q"}, {u'ι', "i"}, {u'κ', "k"}, {u'λ', "l"},  {u'μ', "m"},
    {u'ν', "n"}, {u'ξ', "x"}, {u'ο', "o"}, {u'π', "p"}, {u'ρ', "r"},  {u'σ', "s"},
    {u'τ', "t"}, {u'υ', "i"}, {u'φ', "f"}, {u'χ', "x"}, {u'ψ', "ps"}, {u'ω', "o"},
};

// The Latin letters that keep what a Greek letter tells, for reading a converted word back
// into Latin: η as "h", ω as "w", υ as "y", β as "v", ξ as "ks", χ as "ch" (an η after a
// letter that "h" would join is written "i", υ after ο "u": greek_spelling.cpp).
struct LetterReading {
    char16_t letter;
    std::u16string_view latin;
};
inline constexpr LetterReading kLetterReadings[] = {
    {u'α', u"a"}, {u'β', u"v"},  {u'γ', u"g"}, {u'δ', u"d"},  {u'ε', u"e"},  {u'ζ', u"z"},
    {u'η', u"h"}, {u'θ', u"th"}, {u'ι', u"i"}, {u'κ', u"k"},  {u'λ', u"l"},  {u'μ', u"m"},
    {u'ν', u"n"}, {u'ξ', u"ks"}, {u'ο', u"o"}, {u'π', u"p"},  {u'ρ', u"r"},  {u'σ', u"s"},
    {u'τ', u"t"}, {u'υ', u"y"},  {u'φ', u"f"}, {u'χ', u"ch"}, {u'ψ', u"ps"}, {u'ω', u"w"},
};

inline std::u16string_view latinOfGreekLetter(char16_t letter) {
    for (const LetterReading& row : kLetterReadings) {
        if (row.letter == letter) {
            return row.latin;
        }
    }
    return {};
}

// Two Greek letters read as one sound, and the key of that sound. αυ and ευ are keyed with
// the υ as β, so that "av" finds αυ and αβ alike.
struct GreekDigraph {
    char16_t first;
    char16_t second;
    std::string_view key;
};
inline constexpr GreekDigraph kGreekDigraphs[] = {
    {u'ο', u'υ', "u"}, {u'ο', u'ι', "i"},  {u'α', u'ι', "e"}, {u'α', u'υ', "ab"},
    {u'ε', u'ι', "i"}, {u'ε', u'υ', "eb"}, {u'υ', u'ι', "i"}, {u'μ', u'π', "b"},
    {u'ν', u'τ', "d"}, {u'γ', u'γ', "g"},  {u'γ', u'κ', "g"},
};

// What a Latin spelling reads as: up to three keys, the usual first. Spellings of one first
// letter stand longest first; the first that fits is taken. `notBefore`: the spelling is not
// read so when this letter follows it ("nth" is ν and θ, never ντ and an η).
struct LatinSpelling {
    std::string_view latin;
    std::array<std::string_view, 3> keys;
    char notBefore = 0;
};
inline constexpr LatinSpelling kLatinSpellings[] = {
    // No Greek word has μπσ, μπχ or γκσ: "mps" is μψ, "mph" μφ or μπη, "gks" γξ.
    {"mps", {"mps"}},
    {"mph", {"mf", "bi"}},
    {"gks", {"gx"}},
    {"th", {"q", "ti"}}, // θ, or τη
    {"ch", {"x"}},
    {"ck", {"k"}},
    {"kh", {"x", "ki", "kx"}}, // χ, κη, or κ and χ (εκχώρηση written "ekhorisi")
    {"ks", {"x"}},
    {"ph", {"f", "pi"}},
    {"ps", {"ps"}},
    {"dh", {"d", "di"}}, // δ as some write it, or δη
    {"dj", {"tz"}},      // τζ written the English way (Hadjidakis)
    {"ou", {"u", "oi"}}, // ου, or ο and ϋ (προϋπολογισμός written "proupologismos")
    {"oy", {"u", "oi"}},        // ου with the υ as it looks, or ο and υ apart
    {"oi", {"i", "oi"}},        // οι, or ο and η apart (αγνοήθηκε)
    {"ai", {"e", "ai"}},        // αι, or α and η or ϊ apart
    {"au", {"ab", "au", "aq"}}, // αυ, α and ου (λαού written "lau"), or α and θ ("lauos")
    {"af", {"af", "ab"}},       // αφ, or αυ before a voiceless sound
    {"ay", {"ab", "ai"}},
    {"ei", {"i", "ei"}},        // ει, or ε and η apart
    {"eu", {"eb", "eu", "eq"}}, // ευ, ε or αι and ου (πηγαίου written "pigeu"), or ε and θ
    {"ef", {"ef", "eb"}},
    {"ey", {"eb", "ei"}},
    {"mp", {"b"}},
    {"nt", {"d"}, 'h'},
    {"ng", {"g"}},
    {"gg", {"g"}},
    {"gk", {"g"}},
    {"a", {"a"}},
    {"b", {"b"}},
    {"v", {"b"}},
    {"c", {"k", "ps"}}, // κ, or ψ where the Greek keyboard has it
    {"k", {"k"}},
    {"q", {"k"}},
    {"d", {"d"}},
    {"e", {"e"}},
    {"f", {"f"}},
    {"g", {"g"}},
    {"j", {"g", "x"}}, // γ, or ξ where the Greek keyboard has it
    {"h", {"x", "i"}}, // χ, or η
    {"i", {"i"}},
    {"yi", {"gi", "ii"}}, // γι written the English way (Yiannis), or υ and ι
    {"y", {"i"}},
    {"l", {"l"}},
    {"m", {"m"}},
    {"n", {"n"}},
    {"o", {"o"}},
    {"w", {"o"}},
    {"p", {"p"}},
    {"r", {"r"}},
    {"s", {"s"}},
    {"t", {"t"}},
    {"u", {"u", "i", "q"}}, // ου, υ, or θ where the Greek keyboard has it
    {"x", {"x"}},
    {"z", {"z"}},
    {"8", {"q"}},
    {"3", {"x"}},
};

// How much a Latin spelling, read as `key`, says for the Greek sound it marks (`match`, when
// the word has that sound there) and against a word that has another sound there (`against`,
// a cost), in hundredths. A spelling most writers use for several sounds ("i", "o") marks
// none and is not here. `key` empty: however the spelling was read.
struct SpellingMark {
    std::string_view latin;
    std::string_view key;
    std::u16string_view greek;
    int match;
    int against;
};
inline constexpr SpellingMark kSpellingMarks[] = {
    // Read so, these mark one sound but are written for another now and then.
    {"h", "i", u"η", 150, 400},
    {"h", "x", u"χ", 60, 200},
    {"u", "u", u"ου", 150, 60},
    {"th", "ti", u"η", 120, 300},
    {"kh", "ki", u"η", 120, 300},
    {"ph", "pi", u"η", 120, 300},
    {"dh", "di", u"η", 15, 60},
    // The Greek keyboard's letters are a habit of few writers: read so, a word pays for it
    // ("fuego" is no φθέγγω), and only a word in use outweighs that.
    {"u", "q", u"θ", -40, 0},
    {"au", "aq", u"θ", -40, 0},
    {"eu", "eq", u"θ", -40, 0},
    {"oy", "u", u"ου", 60, 60},
    {"j", "x", u"ξ", -30, 0},
    {"c", "ps", u"ψ", -30, 0},
    {"mph", "bi", u"η", 40, 100},
    // Read as two letters, "oi", "ei", "ai" say nothing of the second: ι or η.
    {"oi", "oi", u"", 0, 0},
    {"ei", "ei", u"", 0, 0},
    {"ai", "ai", u"", 0, 0},
    // A writer who writes these means them: written for another letter they cost much.
    {"w", "", u"ω", 200, 500},
    {"y", "", u"υ", 150, 300},
    {"ei", "", u"ει", 150, 500},
    {"oi", "", u"οι", 150, 500},
    {"ai", "", u"αι", 150, 500},
    {"ks", "", u"ξ", 100, 300},
    {"gks", "", u"ξ", 100, 300},
    {"3", "", u"ξ", 100, 300},
    {"ch", "", u"χ", 60, 300},
    {"kh", "", u"χ", 60, 300},
    {"mp", "", u"μπ", 100, 300},
    {"v", "", u"β", 100, 300},
    {"nt", "", u"ντ", 100, 300},
    {"gk", "", u"γκ", 100, 200},
    {"gg", "", u"γγ", 100, 200},
    {"ay", "", u"αυ", 100, 300},
    {"ey", "", u"ευ", 100, 300},
    {"th", "", u"θ", 100, 300},
    {"ph", "", u"φ", 100, 300},
    {"8", "", u"θ", 100, 300},
};

// A doubled consonant written where Greek doubles it (γράμμα, not γράμα) says so; a single
// one tells nothing, as doubles are often dropped.
inline constexpr std::string_view kDoublingConsonants = "klmnprst";
inline constexpr int kDoubledMatch = 60;
inline constexpr int kDoubledAgainst = 150;

// What chat writes short for a few words, one meaning each: the word stands among the
// candidates with this much for its spelling.
struct Shorthand {
    std::string_view latin;
    std::u16string_view greek;
};
inline constexpr Shorthand kShorthands[] = {
    {"k", u"και"}, {"dld", u"δηλαδή"}, {"tpt", u"τίποτα"}, {"kt", u"κάτι"}, {"gt", u"γιατί"},
};
inline constexpr int kShorthandSpelling = 300;

} // namespace l2h::spell::tables
