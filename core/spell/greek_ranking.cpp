// How the words of one Greeklish word's key are ranked. One score a candidate, in hundredths:
//
//   score = spelling + frequency + neighbours + form
//
// - spelling: spellingEvidence, what the way the word is written says (greeklish_tables.h):
//   "h" for η +150, "w" for ω +200, "y" for υ +150, "ei"/"oi"/"ai" +150 for their digraph,
//   "mp", "nt", "v", "ks" +100 for μπ, ντ, β, ξ, "u" for ου +150, a doubled consonant +60; and
//   written for another letter each costs more than it gains (-300 to -500 for "w", "ai",
//   "mp": a writer who writes them means them). "i", "o", "e" mark nothing: most writers use
//   them for every i, o and e sound. The Greek keyboard's "u" for θ costs 40, a rare habit. A
//   word chat writes short ("k" for και, "dld" for δηλαδή) +300.
// - frequency: 60 ln(1 + n), n the word's count in the word list (a word of the user's
//   personal list counts at least 20, a first name at least 10) plus ten for each time the
//   user's own names have it in Greek letters. A word used 187 times scores 314, one never
//   used 0: a gap of that size outweighs a mark, a gap of twice as often (42) does not.
// - neighbours: 80 ln(1 + pairs) for the times the word follows the word before it or comes
//   before the next in running text, and the agreement of an article with the next word's
//   ending (+300: οι before -οι/-ες/-εις, τις before -ες/-εις, των before -ων, της before
//   -ης/-ας, η before -α/-η, τη before -α/-η); a verb's form after να, θα, ας, μη(ν) +150
//   (να φύγει, not φυγή); a word after an article in the form that agrees with it +100
//   (οι νεκροί, not νεκρή); πού and πώς as the first word of a question +300.
// - form: a form with two accents (θάλασσά, only before an enclitic) -150; a name (a capital)
//   where the Greeklish has none -60, a word where it has one -20 (names are written with
//   capitals, and so is every word of a title), a name with a surname's ending as surnames
//   spell it (Αλεξίου, not Αλέξιου) +10; a compound -100, and -20 more where its parts share
//   a letter, +1 a unit of its prefix.
//
// Worked examples (the counts are the word list's, for illustration):
// - "polu": πολλού has the "u" of its ου (+150) but is never used; πολύ (the "u" read as υ,
//   0) is used 187 times (+314): πολύ. "aoratu" is αόρατου: the "u" outweighs the more used
//   αόρατη of a small gap.
// - "kalhmera": καλημέρα has the "h" (+150); καλήμερα too, and is less used: καλημέρα.
// - "dhosi": δόση (the "dh" read as δ) against δήωση, whose "h" marks its η a little (+15):
//   many write δ as "dh", so the more used δόση wins.
// - "vala": μπάλα is written against its μπ (-300) by more than its use makes up for: the
//   stage writes the letters Greeklish means, βαλα. "ua" is θα on the Greek keyboard, a rare
//   habit (-40), but θα is used so often that it wins; "fuego" is no φθέγγω, never used.
// - "i omades": η and οι score alike alone; οι before ομάδες (-ες) gains 300: οι ομάδες.
// - "ton agonon": των before αγώνων (-ων): των αγώνων; "ton agona": τον, the more used.
// - "pote": πότε and ποτέ, as likely: the better used first, marked ambiguous.
//
// The next word is as likely as the best when it scores within 40 (about twice as often
// used, at the same spelling): the window then offers it.
#include "core/spell/greek_ranking.h"

#include "core/spell/greek_names.h"
#include "core/spell/greeklish.h"
#include "core/spell/greeklish_index.h"

#include <algorithm>
#include <cmath>

namespace l2h::spell {

namespace {

constexpr double kFrequencyWeight = 60.0;
constexpr std::uint32_t kSeenWeight = 10;
constexpr double kPairWeight = 80.0;
constexpr long kAgreement = 300;
constexpr long kVerbAfterParticle = 150;
constexpr long kAgreementAfter = 100;
constexpr long kTwoAccents = -150;
constexpr long kNameUnasked = -60;
constexpr long kWordForName = -20;
constexpr long kSurnameSpelling = 10;
constexpr long kCompound = -100;
constexpr long kSharedLetter = -20;
constexpr long kAsLikely = 40;
constexpr long kOffered = 250;

// An article and the endings of the words it goes with, by their letters without accents
// (ς as σ): the article gains kAgreement where the next word ends so.
struct Agreement {
    std::u16string_view article;
    std::u16string_view endings[3];
};
constexpr Agreement kAgreements[] = {
    {u"οι", {u"οι", u"εσ", u"εισ"}},
    {u"τισ", {u"εσ", u"εισ"}},
    {u"στισ", {u"εσ", u"εισ"}},
    {u"των", {u"ων"}},
    {u"στων", {u"ων"}},
    {u"τησ", {u"ησ", u"ασ"}},
    {u"στησ", {u"ησ", u"ασ"}},
    {u"η", {u"α", u"η"}},
    {u"τη", {u"α", u"η"}},
    {u"στη", {u"α", u"η"}},
};

// A word's letters without accents, ς as σ.
std::u16string bareLetters(std::u16string_view word) {
    std::u16string letters;
    letters.reserve(word.size());
    for (const char16_t unit : word) {
        const char16_t letter = baseGreekLetter(unit);
        if (letter > 1) {
            letters.push_back(letter);
        }
    }
    return letters;
}

long agreement(std::u16string_view candidate, std::u16string_view next) {
    if (next.empty() || candidate.size() > 4) {
        return 0;
    }
    const std::u16string article = bareLetters(candidate);
    for (const Agreement& row : kAgreements) {
        if (row.article != article) {
            continue;
        }
        const std::u16string following = bareLetters(next);
        // The next word must be more than its ending: "οι οι" agrees with nothing.
        for (const std::u16string_view ending : row.endings) {
            if (!ending.empty() && following.size() > ending.size() + 1 &&
                following.ends_with(ending)) {
                return kAgreement;
            }
        }
        return 0;
    }
    return 0;
}

// The particles a verb follows (να, θα, ας, μη(ν)), and the endings of the verb forms after
// them: among the words of one spelling, a verb's form gains there (na figi: να φύγει, not
// φυγή; tha pi: θα πει, not πι).
constexpr std::u16string_view kVerbParticles[] = {u"να", u"θα", u"ασ", u"μη", u"μην"};
constexpr std::u16string_view kVerbEndings[] = {u"ει",  u"εισ", u"ω",    u"ουμε",
                                                u"ετε", u"ουν", u"ουνε", u"εται"};

long afterParticle(std::u16string_view candidate, std::u16string_view previous) {
    if (previous.empty() || previous.size() > 3) {
        return 0;
    }
    const std::u16string particle = bareLetters(previous);
    if (std::find(std::begin(kVerbParticles), std::end(kVerbParticles), particle) ==
        std::end(kVerbParticles)) {
        return 0;
    }
    const std::u16string letters = bareLetters(candidate);
    for (const std::u16string_view ending : kVerbEndings) {
        if (letters.size() > ending.size() && letters.ends_with(ending)) {
            return kVerbAfterParticle;
        }
    }
    return 0;
}

// A word after an article, in the form that agrees with it (οι νεκροί, not οι νεκρή): the
// article's endings (kAgreements) the other way round, for less, since the article itself
// may be the one to change.
long agreesWithArticle(std::u16string_view candidate, std::u16string_view previous) {
    if (previous.empty() || previous.size() > 4) {
        return 0;
    }
    const std::u16string article = bareLetters(previous);
    for (const Agreement& row : kAgreements) {
        if (row.article != article) {
            continue;
        }
        const std::u16string letters = bareLetters(candidate);
        for (const std::u16string_view ending : row.endings) {
            if (!ending.empty() && letters.size() > ending.size() + 1 &&
                letters.ends_with(ending)) {
                return kAgreementAfter;
            }
        }
        return 0;
    }
    return 0;
}

// Που and πως ask only in a question: its first word there is the accented one.
long asking(std::u16string_view candidate, bool opensQuestion) {
    return opensQuestion && (candidate == u"πού" || candidate == u"πώς") ? kAgreement : 0;
}

long score(const GreekCandidate& c, const GreeklishIndex& index, bool capital,
           const GreekNeighbours& neighbours) {
    double total = c.spelling;
    const double used = static_cast<double>(c.frequency) + double{kSeenWeight} * c.seen;
    total += kFrequencyWeight * std::log1p(used);
    if (c.number != GreekCandidate::kNoWord) {
        const std::uint64_t pairs = std::uint64_t{index.pairCount(neighbours.before, c.number)} +
                                    index.pairCount(c.number, neighbours.after);
        total += kPairWeight * std::log1p(static_cast<double>(pairs));
    }
    total += static_cast<double>(
        agreement(c.word, neighbours.next) + afterParticle(c.word, neighbours.previous) +
        agreesWithArticle(c.word, neighbours.previous) + asking(c.word, neighbours.opensQuestion));
    if (c.twoAccents) {
        total += kTwoAccents;
    }
    if (c.name != capital) {
        total += c.name ? kNameUnasked : kWordForName;
    }
    if (c.name && endsAsSurname(c.word)) {
        total += kSurnameSpelling;
    }
    if (c.compound) {
        total += kCompound + (c.sharesLetter ? kSharedLetter : 0) + c.prefixLength;
    }
    return std::lround(total);
}

} // namespace

bool worthOffering(const GreekCandidate& best, const GreekCandidate& other) {
    return best.score - other.score < kOffered && !writtenAgainst(other);
}

bool writtenAgainst(const GreekCandidate& best) {
    return best.spelling < 0 && best.score < 0;
}

bool rankCandidates(std::vector<GreekCandidate>& candidates, const GreeklishIndex& index,
                    bool capital, const GreekNeighbours& neighbours) {
    for (GreekCandidate& c : candidates) {
        c.score = score(c, index, capital, neighbours);
    }
    // The dictionary's order on a tie (a compound after the words, in the order found).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const GreekCandidate& a, const GreekCandidate& b) {
                         if (a.score != b.score) {
                             return a.score > b.score;
                         }
                         return a.number < b.number;
                     });
    // Among the first words, as likely to the unit, the one whose ending the text prefers over
    // the others' most often; on a tie the dictionary's order stands.
    std::size_t tied = 1;
    while (tied < candidates.size() && candidates[tied].score == candidates[0].score) {
        ++tied;
    }
    if (tied > 1) {
        std::size_t best = 0;
        int bestWins = 0;
        for (std::size_t i = 0; i < tied; ++i) {
            int wins = 0;
            for (std::size_t j = 0; j < tied; ++j) {
                if (i != j) {
                    const int preference =
                        index.endingPreference(candidates[i].word, candidates[j].word);
                    wins += (preference > 0) - (preference < 0);
                }
            }
            if (i == 0 || wins > bestWins) {
                best = i;
                bestWins = wins;
            }
        }
        std::rotate(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(best),
                    candidates.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return candidates.size() > 1 && candidates[0].score - candidates[1].score < kAsLikely &&
           candidates[1].twoAccents == candidates[0].twoAccents;
}

} // namespace l2h::spell
