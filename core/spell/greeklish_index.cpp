#include "core/spell/greeklish_index.h"

#include "core/spell/greeklish.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace l2h::spell {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// A form with two accents (θάλασσά) is written only before an enclitic word.
bool hasTwoAccents(std::u16string_view word) {
    int accents = 0;
    for (const char16_t c : word) {
        const bool accented = c == u'ά' || c == u'έ' || c == u'ή' || c == u'ί' || c == u'ό' ||
                              c == u'ύ' || c == u'ώ' || c == u'ΐ' || c == u'ΰ';
        accents += accented ? 1 : 0;
    }
    return accents > 1;
}

bool startsWithCapital(std::u16string_view word) {
    if (word.empty()) {
        return false;
    }
    UChar32 first = 0;
    std::size_t at = 0;
    U16_NEXT(word.data(), at, word.size(), first);
    return u_isupper(first) != 0 || u_istitle(first) != 0;
}

} // namespace

std::u16string_view GreeklishIndex::word(std::size_t index) const {
    const std::size_t start = m_offsets[index];
    const std::size_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_text.size();
    return std::u16string_view(m_text).substr(start, end - start);
}

void GreeklishIndex::add(std::u16string_view newWord) {
    std::string key = greekKey(newWord);
    if (key.empty()) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(m_offsets.size());
    const auto [first, inserted] = m_firstOfKey.try_emplace(std::move(key), index);
    if (!inserted) {
        // The chain of the key, in the order its words came; a word already there stays
        // where it first came.
        std::uint32_t at = first->second;
        for (;;) {
            if (word(at) == newWord) {
                return;
            }
            if (m_next[at] == kNone) {
                break;
            }
            at = m_next[at];
        }
        m_next[at] = index;
    }
    m_offsets.push_back(static_cast<std::uint32_t>(m_text.size()));
    m_text.append(newWord);
    m_next.push_back(kNone);
}

void GreeklishIndex::setFrequency(std::u16string_view frequent, std::uint32_t count) {
    m_frequency[std::u16string(frequent)] = count;
}

std::optional<GreeklishIndex::Choice> GreeklishIndex::choose(std::u16string_view latinWord) const {
    struct Candidate {
        std::uint32_t index;
        int evidence;
        std::uint32_t frequency;
        bool rareForm;     // two accents
        bool otherCapital; // a capital where the Greeklish has none, or the other way
    };
    const bool capital = startsWithCapital(latinWord);
    std::vector<Candidate> candidates;
    for (const std::string& key : greeklishKeys(latinWord)) {
        const auto found = m_firstOfKey.find(key);
        if (found == m_firstOfKey.end()) {
            continue;
        }
        for (std::uint32_t at = found->second; at != kNone; at = m_next[at]) {
            const std::u16string_view candidate = word(at);
            const auto counted = m_frequency.find(std::u16string(candidate));
            candidates.push_back({at, spellingEvidence(latinWord, candidate),
                                  counted == m_frequency.end() ? 0U : counted->second,
                                  hasTwoAccents(candidate),
                                  startsWithCapital(candidate) != capital});
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Best first: the closest writing, then the most used, then a form that stands on its own
    // and in the Greeklish word's own case, then the dictionary's order.
    const auto rank = [](const Candidate& c) {
        return std::make_tuple(-c.evidence, -static_cast<std::int64_t>(c.frequency), c.rareForm,
                               c.otherCapital, c.index);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
    Choice choice;
    choice.word = word(candidates[0].index);
    for (const Candidate& c : candidates) {
        choice.candidates.emplace_back(word(c.index));
    }
    if (candidates.size() > 1) {
        // As likely: the same evidence, and not clearly more used (twice as often, and at
        // least once).
        const Candidate& best = candidates[0];
        const Candidate& next = candidates[1];
        choice.ambiguous = next.evidence == best.evidence &&
                           static_cast<std::uint64_t>(best.frequency) <
                               2 * static_cast<std::uint64_t>(next.frequency) + 1 &&
                           next.rareForm == best.rareForm && next.otherCapital == best.otherCapital;
    }
    return choice;
}

} // namespace l2h::spell
