// The ranking of the Greek words a Greeklish word may stand for: one score a candidate, made of
// how likely the Latin is as a writing of the word, how common the word is, and what its
// neighbours say. greek_ranking.cpp has the policy, as worked examples.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

class GreeklishIndex;

struct GreekCandidate {
    static constexpr std::uint32_t kNoWord = 0xFFFFFFFF;

    std::u16string word;            // as the dictionary spells it (a compound: joined)
    std::uint32_t number = kNoWord; // in the index; kNoWord for a compound
    int spelling = 0;               // spellingEvidence of the Greeklish word for it
    std::uint32_t frequency = 0;    // how often the text uses it (a compound: its second part)
    std::uint32_t seen = 0;         // how often the user's own names have it in Greek letters
    bool twoAccents = false;        // θάλασσά: a form written only before an enclitic
    bool name = false;              // begins with a capital
    bool compound = false;          // a prefix and a word (υπο-πρότυπο)
    bool sharesLetter = false;      // a compound whose parts meet on one letter (υπ-οθόνη)
    bool guessed = false;           // no word of the index: the Latin's usual Greek letters
    std::uint32_t prefixLength = 0; // a compound's first part, in units
    long score = 0;                 // rankCandidates's, in hundredths
};

// What the words around a candidate say: the numbers of the chosen words before and after it
// in one phrase (kNoWord where there is none), and the next word as chosen.
struct GreekNeighbours {
    std::uint32_t before = GreekCandidate::kNoWord;
    std::uint32_t after = GreekCandidate::kNoWord;
    std::u16string_view next;     // empty: no next word in the phrase
    std::u16string_view previous; // the word before as chosen; empty: none in the phrase
    bool opensQuestion = false;   // the first word of a sentence that ends with a question mark
};

// Scores `candidates` (a word's, from the index) and sorts them best first; ties keep the
// dictionary's order, after the ending the text prefers. `capital`: the Greeklish word begins
// with a capital. Returns whether the next candidate is about as likely as the best.
bool rankCandidates(std::vector<GreekCandidate>& candidates, const GreeklishIndex& index,
                    bool capital, const GreekNeighbours& neighbours = {});

// Whether `other` is likely enough beside `best` for the window to offer it.
bool worthOffering(const GreekCandidate& best, const GreekCandidate& other);

// The stage leaves a word as the table made it when even the best candidate is written against
// its letters by more than its use makes up for.
bool writtenAgainst(const GreekCandidate& best);

} // namespace l2h::spell
