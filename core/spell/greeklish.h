// The Greeklish key: what a Greek word and the usual ways of writing it in Latin letters
// have in common, so that a word written "kalimera", "kalhmera" or "kalimhra" finds
// "καλημέρα" with a look-up rather than a search.
//
// Both sides are read as sounds, the way Greeklish is written: every i-sound (η, ι, υ, ει,
// οι, υι) is one key letter, ο and ω are one, ε and αι are one, χ and ξ are one (both are
// written "x"), β and μπ are one (both are written "b"), δ and ντ are one, γ, γγ and γκ are
// one, and a doubled letter counts once. Accents, the dialytika and case do not count, but
// for parting two vowels that would otherwise be read as one sound (τσάι, γονεϊκός). The
// key is ASCII; it is a key, not a spelling.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

// The lower-case Greek letter of a code point without its accents and breathings (ς as σ),
// or 0 for anything else. Combining marks are reported as 1, to be skipped.
char16_t baseGreekLetter(char32_t c);
// Whether a monotonic Greek letter carries the tonos (ά, Ά, ΐ ...).
bool hasTonos(char16_t c);

// The key of a word in Greek letters (monotonic or polytonic, any case). Empty when the word
// holds anything but Greek letters and their marks.
std::string greekKey(std::u16string_view word);

// A Greeklish word in lower case: Latin letters and the digits written for letters (8, 3), at
// least one letter; nothing for anything else.
std::optional<std::string> greeklishLetters(std::u16string_view word);

// The keys a word in Latin letters may stand for, the usual reading first, at most `most`
// of them. A few spellings read more than one way: a lone "h" is χ or η, "af"/"ef" are αφ/εφ
// or αυ/ευ, "au"/"eu" are αυ/ευ or α/ε and ου, "kh" is χ, κη or κχ. Digits stand for the letters
// they look like inside a word ("8" θ, "3" ξ). Empty when the word holds anything but Latin letters
// and those digits, or no letter at all.
std::vector<std::string> greeklishKeys(std::u16string_view word, std::size_t most = 8);

// How much the way `latin` is written points at `greek`, a word of the same key: +1 for each
// spelling that marks the letter the word has there (h for η, w for ω, y for υ, ei, oi, ai,
// ks or 3 for ξ, ch or a consonant h for χ, mp for μπ, v for β, nt for ντ, gk, gg), -1 for
// each that marks another letter. kNoEvidence when no reading of `latin` has the word's key.
inline constexpr int kNoEvidence = -1000000;
int spellingEvidence(std::u16string_view latin, std::u16string_view greek);

} // namespace l2h::spell
