#include "core/spell/greeklish_index.h"

#include "core/spell/greeklish.h"
#include "core/spell/greeklish_tables.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace l2h::spell {

namespace {

constexpr std::uint32_t kNone = GreeklishIndex::kNoWord;

// A form with two accents (θάλασσά) is written only before an enclitic word.
bool hasTwoAccents(std::u16string_view word) {
    return std::count_if(word.begin(), word.end(), hasTonos) > 1;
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

// The prefixes Greek makes new words with (υποπρότυπο, επαναφόρτωση, πολυεκπομπή), as they
// stand before a word; longer forms before shorter. A word the dictionary lacks may be one of
// these and a word it has.
constexpr std::u16string_view kPrefixes[] = {
    u"αλληλο", u"οπισθο", u"ηλεκτρο", u"δευτερο", u"επανα", u"ψευδο", u"μικρο", u"μακρο", u"βιντεο",
    u"ραδιο",  u"θερμο",  u"ετερο",   u"πρωτο",   u"υπερ",  u"αντι",  u"αυτο",  u"ξανα",  u"πολυ",
    u"μισο",   u"κακο",   u"μονο",    u"τηλε",    u"φωτο",  u"αρχι",  u"ενδο",  u"μετα",  u"παρα",
    u"κατα",   u"περι",   u"αερο",    u"μεγα",    u"επαν",  u"προσ",  u"υπο",   u"απο",   u"προ",
    u"νεο",    u"δια",    u"ανα",     u"επι",     u"ημι",   u"ισο",   u"ομο",   u"εξω",
};
bool isVowel(char16_t letter) {
    return std::u16string_view(u"αεηιουω").find(letter) != std::u16string_view::npos;
}

// The fewest letters of the stem before a linking ο.
constexpr std::size_t kLeastLinkingStem = 3;

// The fewest key letters of the word after the prefix: shorter ones match by chance.
constexpr std::size_t kLeastCompoundRest = 4;

// FNV-1a: keys are a few ASCII letters. Part of the cache's format: the slots are stored.
std::uint64_t keyHash(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

template <typename T> void appendArray(std::string& out, const T* data, std::size_t count) {
    const std::uint64_t n = count;
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (count > 0) {
        out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    }
}

// Reads what appendArray wrote, at most `most` elements; false when the bytes run out first.
template <typename T>
bool readArray(std::string_view& bytes, std::uint64_t most, std::basic_string<T>* text,
               std::vector<T>* vector) {
    std::uint64_t n = 0;
    if (bytes.size() < sizeof n) {
        return false;
    }
    std::memcpy(&n, bytes.data(), sizeof n);
    bytes.remove_prefix(sizeof n);
    if (n > most || n > bytes.size() / sizeof(T)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    if (count == 0) {
        return true;
    }
    if (text != nullptr) {
        text->resize(count);
        std::memcpy(text->data(), bytes.data(), count * sizeof(T));
    } else {
        vector->resize(count);
        std::memcpy(vector->data(), bytes.data(), count * sizeof(T));
    }
    bytes.remove_prefix(count * sizeof(T));
    return true;
}

bool ascending(const std::vector<std::uint32_t>& values, std::size_t limit) {
    std::uint32_t last = 0;
    for (const std::uint32_t value : values) {
        if (value < last || value > limit) {
            return false;
        }
        last = value;
    }
    return true;
}

} // namespace

std::u16string_view GreeklishIndex::word(std::size_t index) const {
    const std::size_t start = m_offsets[index];
    const std::size_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_text.size();
    return std::u16string_view(m_text).substr(start, end - start);
}

std::string_view GreeklishIndex::key(std::uint32_t index) const {
    const std::size_t start = index == 0 ? 0 : m_keyEnds[index - 1];
    return std::string_view(m_keyText).substr(start, m_keyEnds[index] - start);
}

bool GreeklishIndex::keysAgree(std::size_t samples) const {
    const std::size_t words = size();
    for (std::size_t sample = 0; sample < samples && sample < words; ++sample) {
        const auto wanted = static_cast<std::uint32_t>(sample * words / std::min(samples, words));
        const std::uint32_t key = findKey(greekKey(word(wanted)));
        if (key == kNone) {
            return false;
        }
        std::uint32_t at = m_keyFirst[key];
        while (at != kNone && at != wanted) {
            at = m_next[at];
        }
        if (at != wanted) {
            return false;
        }
    }
    return true;
}

std::uint32_t GreeklishIndex::findKey(std::string_view wanted) const {
    if (m_slots.empty()) {
        return kNone;
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(keyHash(wanted)) & mask;
    // Bounded by the table's size, so that even a table with no free slot ends.
    for (std::size_t probes = 0; probes < m_slots.size(); ++probes, at = (at + 1) & mask) {
        const std::uint32_t slot = m_slots[at];
        if (slot == kNone) {
            return kNone;
        }
        if (key(slot) == wanted) {
            return slot;
        }
    }
    return kNone;
}

void GreeklishIndex::growSlots() {
    std::vector<std::uint32_t> slots(m_slots.empty() ? 1024 : m_slots.size() * 2, kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t k = 0; k < m_keyEnds.size(); ++k) {
        std::size_t at = static_cast<std::size_t>(keyHash(key(k))) & mask;
        while (slots[at] != kNone) {
            at = (at + 1) & mask;
        }
        slots[at] = k;
    }
    m_slots = std::move(slots);
}

void GreeklishIndex::add(std::u16string_view newWord) {
    const std::string newKey = greekKey(newWord);
    if (newKey.empty()) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(m_offsets.size());
    const std::uint32_t found = findKey(newKey);
    if (found != kNone) {
        // The chain of the key, in the order its words came; a word already there stays
        // where it first came.
        std::uint32_t at = m_keyFirst[found];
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
    } else {
        if ((m_keyEnds.size() + 1) * 2 > m_slots.size()) {
            growSlots();
        }
        const auto keyIndex = static_cast<std::uint32_t>(m_keyEnds.size());
        m_keyText += newKey;
        m_keyEnds.push_back(static_cast<std::uint32_t>(m_keyText.size()));
        m_keyFirst.push_back(index);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(keyHash(newKey)) & mask;
        while (m_slots[at] != kNone) {
            at = (at + 1) & mask;
        }
        m_slots[at] = keyIndex;
    }
    m_offsets.push_back(static_cast<std::uint32_t>(m_text.size()));
    m_text.append(newWord);
    m_next.push_back(kNone);
    m_frequency.push_back(0);
}

std::uint32_t GreeklishIndex::find(std::u16string_view wanted) const {
    const std::uint32_t found = findKey(greekKey(wanted));
    if (found == kNone) {
        return kNone;
    }
    for (std::uint32_t at = m_keyFirst[found]; at != kNone; at = m_next[at]) {
        if (word(at) == wanted) {
            return at;
        }
    }
    return kNone;
}

void GreeklishIndex::setFrequency(std::u16string_view frequent, std::uint32_t count) {
    const std::uint32_t at = find(frequent);
    if (at != kNone) {
        m_frequency[at] = count;
    }
}

void GreeklishIndex::raiseFrequency(std::u16string_view frequent, std::uint32_t count) {
    const std::uint32_t at = find(frequent);
    if (at != kNone && m_frequency[at] < count) {
        m_frequency[at] = count;
    }
}

void GreeklishIndex::setPairCounts(const std::vector<PairCount>& pairs) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> known;
    known.reserve(pairs.size());
    for (const PairCount& pair : pairs) {
        const std::uint32_t first = find(pair.first);
        const std::uint32_t second = first == kNone ? kNone : find(pair.second);
        if (second != kNone && pair.count > 0) {
            known.emplace_back(std::uint64_t{first} << 32 | second, pair.count);
        }
    }
    // By pair, the larger count first, so that the first of each pair is kept.
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    m_pairKeys.clear();
    m_pairCounts.clear();
    for (const auto& [key, count] : known) {
        if (m_pairKeys.empty() || m_pairKeys.back() != key) {
            m_pairKeys.push_back(key);
            m_pairCounts.push_back(count);
        }
    }
}

std::uint32_t GreeklishIndex::pairCount(std::uint32_t first, std::uint32_t second) const {
    if (first == kNoWord || second == kNoWord) {
        return 0;
    }
    const std::uint64_t key = std::uint64_t{first} << 32 | second;
    const auto found = std::lower_bound(m_pairKeys.begin(), m_pairKeys.end(), key);
    return found != m_pairKeys.end() && *found == key
               ? m_pairCounts[static_cast<std::size_t>(found - m_pairKeys.begin())]
               : 0;
}

namespace {

// The last units of a word where two words of one key part: enough to tell -σης from -σεις,
// few enough that what the text shows of some words holds for others.
constexpr std::size_t kEndingUnits = 3;
// Longer chains are of one-letter keys and the like, whose words are no forms of one word.
constexpr std::size_t kMostEndingChain = 40;

constexpr std::uint64_t kNoContrast = 0;
constexpr std::size_t kLeastStem = 4;

// The contrast of the endings where two words part, as one number (kNoContrast when they
// part only by their accents), and whether `b`'s ending is the one that comes first in it.
std::pair<std::uint64_t, bool> endingContrast(std::u16string_view a, std::u16string_view b) {
    // Where the letters part, accents aside: ανάλυσης and αναλύσεις share αναλυσ-.
    std::size_t same = 0;
    while (same < a.size() && same < b.size() &&
           baseGreekLetter(a[same]) == baseGreekLetter(b[same])) {
        ++same;
    }
    // A short stem shared is no sign of two forms of one word (ψάρι, ψαρή); nor are two
    // words that part only by their accents (πότε, ποτέ), which the dictionary's order
    // serves better.
    if (same < kLeastStem || (same == a.size() && same == b.size())) {
        return {kNoContrast, false};
    }
    std::u16string_view x = a.substr(same);
    std::u16string_view y = b.substr(same);
    x = x.substr(x.size() > kEndingUnits ? x.size() - kEndingUnits : 0);
    y = y.substr(y.size() > kEndingUnits ? y.size() - kEndingUnits : 0);
    const bool swapped = y < x;
    if (swapped) {
        std::swap(x, y);
    }
    std::uint64_t hash = 14695981039346656037ULL;
    const auto mix = [&hash](char16_t unit) { hash = (hash ^ unit) * 1099511628211ULL; };
    for (const char16_t unit : x) {
        mix(unit);
    }
    mix(0xFFFF); // between the endings, so that "ης|εις" and "ηςε|ις" differ
    for (const char16_t unit : y) {
        mix(unit);
    }
    return {hash, swapped};
}

} // namespace

void GreeklishIndex::learnEndings() {
    std::unordered_map<std::uint64_t, std::int32_t> wins;
    std::vector<std::uint32_t> chain;
    for (const std::uint32_t first : m_keyFirst) {
        chain.clear();
        bool used = false;
        for (std::uint32_t at = first; at != kNone && chain.size() <= kMostEndingChain;
             at = m_next[at]) {
            chain.push_back(at);
            used = used || m_frequency[at] > 0;
        }
        if (!used || chain.size() > kMostEndingChain) {
            continue;
        }
        // Each pair of words of the key that the text uses unequally (one of them, or one
        // more than the other): a win for the ending of the one it uses more.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            for (std::size_t j = i + 1; j < chain.size(); ++j) {
                const std::uint32_t a = m_frequency[chain[i]];
                const std::uint32_t b = m_frequency[chain[j]];
                if (a == b) {
                    continue;
                }
                const auto [contrast, swapped] = endingContrast(word(chain[i]), word(chain[j]));
                if (contrast != kNoContrast) {
                    wins[contrast] += (a > b) != swapped ? 1 : -1;
                }
            }
        }
    }
    std::vector<std::pair<std::uint64_t, std::int32_t>> sorted;
    sorted.reserve(wins.size());
    for (const auto& [contrast, count] : wins) {
        if (count != 0) {
            sorted.emplace_back(contrast, count);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    m_endingKeys.clear();
    m_endingWins.clear();
    for (const auto& [contrast, count] : sorted) {
        m_endingKeys.push_back(contrast);
        m_endingWins.push_back(count);
    }
    learnLinkingForms();
}

void GreeklishIndex::learnLinkingForms() {
    // The endings a word drops before the linking ο, longest first, as baseGreekLetter
    // spells them (ς as σ).
    static constexpr std::u16string_view kEndings[] = {u"οσ", u"ασ", u"ησ", u"εσ", u"ου", u"ων",
                                                       u"ο",  u"α",  u"η",  u"ι",  u"ε"};
    m_linkingForms.clear();
    m_stress = std::make_shared<LazyStress>();
    std::u16string letters;
    for (std::size_t i = 0; i < m_offsets.size(); ++i) {
        if (m_frequency[i] == 0) {
            continue;
        }
        const std::u16string_view used = word(static_cast<std::uint32_t>(i));
        if (startsWithCapital(used)) {
            continue; // a name makes no compounds
        }
        letters.clear();
        for (const char16_t unit : used) {
            const char16_t letter = baseGreekLetter(unit);
            if (letter > 1) {
                letters.push_back(letter);
            }
        }
        for (const std::u16string_view ending : kEndings) {
            if (letters.size() >= ending.size() + kLeastLinkingStem && letters.ends_with(ending)) {
                letters.resize(letters.size() - ending.size());
                letters.push_back(u'ο');
                std::string key = greekKey(letters);
                auto& form = m_linkingForms[std::move(key)];
                if (m_frequency[i] > form.second) {
                    form = {letters, m_frequency[i]};
                }
                break;
            }
        }
    }
}

const GreekStress& GreeklishIndex::stress(bool name) const {
    std::call_once(m_stress->learned, [this] {
        for (std::size_t i = 0; i < m_offsets.size(); ++i) {
            if (m_frequency[i] > 0) {
                const std::u16string_view used = word(static_cast<std::uint32_t>(i));
                m_stress->stress.learn(used);
                if (startsWithCapital(used)) {
                    m_stress->names.learn(used);
                }
            }
        }
    });
    return name ? m_stress->names : m_stress->stress;
}

int GreeklishIndex::endingPreference(std::u16string_view a, std::u16string_view b) const {
    if (m_endingKeys.empty()) {
        return 0;
    }
    const auto [contrast, swapped] = endingContrast(a, b);
    if (contrast == kNoContrast) {
        return 0;
    }
    const auto found = std::lower_bound(m_endingKeys.begin(), m_endingKeys.end(), contrast);
    if (found == m_endingKeys.end() || *found != contrast) {
        return 0;
    }
    const std::int32_t wins = m_endingWins[static_cast<std::size_t>(found - m_endingKeys.begin())];
    return swapped ? -wins : wins;
}

bool GreeklishIndex::hasKeyOf(std::u16string_view word) const {
    const std::string key = greekKey(word);
    return !key.empty() && findKey(key) != kNone;
}

namespace {

// The word's letters in lower case without their marks (ς as σ); false when it holds
// anything but Greek letters and their marks.
bool plainLetters(std::u16string_view word, std::u16string& out) {
    out.clear();
    for (std::size_t at = 0; at < word.size();) {
        UChar32 c = 0;
        U16_NEXT(word.data(), at, word.size(), c);
        const char16_t base = baseGreekLetter(c);
        if (base == 0) {
            return false;
        }
        if (base != 1) {
            out += base;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint32_t> GreeklishIndex::usageOfLetters(std::u16string_view wanted) const {
    const std::string key = greekKey(wanted);
    const std::uint32_t found = key.empty() ? kNone : findKey(key);
    std::u16string letters;
    if (found == kNone || !plainLetters(wanted, letters)) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> best;
    std::u16string other;
    for (std::uint32_t at = m_keyFirst[found]; at != kNone; at = m_next[at]) {
        if (plainLetters(word(at), other) && other == letters) {
            best = std::max(best.value_or(0), m_frequency[at]);
        }
    }
    return best;
}

void GreeklishIndex::appendTo(std::string& out) const {
    appendArray(out, m_text.data(), m_text.size());
    appendArray(out, m_offsets.data(), m_offsets.size());
    appendArray(out, m_next.data(), m_next.size());
    appendArray(out, m_frequency.data(), m_frequency.size());
    appendArray(out, m_keyText.data(), m_keyText.size());
    appendArray(out, m_keyEnds.data(), m_keyEnds.size());
    appendArray(out, m_keyFirst.data(), m_keyFirst.size());
    appendArray(out, m_slots.data(), m_slots.size());
    appendArray(out, m_pairKeys.data(), m_pairKeys.size());
    appendArray(out, m_pairCounts.data(), m_pairCounts.size());
    appendArray(out, m_endingKeys.data(), m_endingKeys.size());
    appendArray(out, m_endingWins.data(), m_endingWins.size());
}

std::optional<GreeklishIndex> GreeklishIndex::read(std::string_view bytes) {
    // Offsets and word numbers are 32 bits, kNone (the largest) marking none.
    constexpr std::uint64_t most = kNone - 1;
    GreeklishIndex index;
    if (!readArray<char16_t>(bytes, most, &index.m_text, nullptr) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_offsets) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_next) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_frequency) ||
        !readArray<char>(bytes, most, &index.m_keyText, nullptr) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_keyEnds) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_keyFirst) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_slots) ||
        !readArray<std::uint64_t>(bytes, most, nullptr, &index.m_pairKeys) ||
        !readArray<std::uint32_t>(bytes, most, nullptr, &index.m_pairCounts) ||
        !readArray<std::uint64_t>(bytes, most, nullptr, &index.m_endingKeys) ||
        !readArray<std::int32_t>(bytes, most, nullptr, &index.m_endingWins) || !bytes.empty()) {
        return std::nullopt;
    }
    const std::size_t words = index.m_offsets.size();
    const std::size_t keys = index.m_keyEnds.size();
    const std::size_t slots = index.m_slots.size();
    if (index.m_next.size() != words || index.m_frequency.size() != words ||
        index.m_keyFirst.size() != keys || (slots & (slots - 1)) != 0 || keys * 2 > slots ||
        (words > 0 && index.m_offsets[0] != 0) ||
        !ascending(index.m_offsets, index.m_text.size()) ||
        !ascending(index.m_keyEnds, index.m_keyText.size())) {
        return std::nullopt;
    }
    // A chain only goes forward, so that it always ends.
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t next = index.m_next[i];
        if (next != kNone && (next <= i || next >= words)) {
            return std::nullopt;
        }
    }
    for (const std::uint32_t first : index.m_keyFirst) {
        if (first >= words) {
            return std::nullopt;
        }
    }
    for (const std::uint32_t slot : index.m_slots) {
        if (slot != kNone && slot >= keys) {
            return std::nullopt;
        }
    }
    // Pairs strictly ascending (the look-up's binary search relies on it), of words there are.
    if (index.m_pairCounts.size() != index.m_pairKeys.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < index.m_pairKeys.size(); ++i) {
        const std::uint64_t pair = index.m_pairKeys[i];
        if ((i > 0 && pair <= index.m_pairKeys[i - 1]) || (pair >> 32) >= words ||
            (pair & 0xFFFFFFFFU) >= words) {
            return std::nullopt;
        }
    }
    if (index.m_endingWins.size() != index.m_endingKeys.size() ||
        std::adjacent_find(index.m_endingKeys.begin(), index.m_endingKeys.end(),
                           std::greater_equal<>()) != index.m_endingKeys.end()) {
        return std::nullopt;
    }
    index.learnLinkingForms();
    return index;
}

namespace {

std::optional<GreeklishIndex::Choice> ranked(std::vector<GreekCandidate> candidates,
                                             const GreeklishIndex& index, bool capital) {
    if (candidates.empty()) {
        return std::nullopt;
    }
    GreeklishIndex::Choice choice;
    choice.ambiguous = rankCandidates(candidates, index, capital);
    choice.word = candidates.front().word;
    choice.candidates = std::move(candidates);
    return choice;
}

} // namespace

void GreeklishIndex::addShorthand(std::u16string_view latinWord,
                                  std::vector<GreekCandidate>& candidates) const {
    if (latinWord.size() > 3) {
        return;
    }
    const std::optional<std::string> lower = greeklishLetters(latinWord);
    if (!lower) {
        return;
    }
    for (const tables::Shorthand& shorthand : tables::kShorthands) {
        if (shorthand.latin != *lower) {
            continue;
        }
        const std::uint32_t at = find(shorthand.greek);
        if (at == kNone) {
            return;
        }
        const auto same = [at](const GreekCandidate& c) { return c.number == at; };
        if (std::none_of(candidates.begin(), candidates.end(), same)) {
            GreekCandidate c;
            c.word.assign(shorthand.greek);
            c.number = at;
            c.frequency = m_frequency[at];
            candidates.push_back(std::move(c));
        }
        std::find_if(candidates.begin(), candidates.end(), same)->spelling =
            tables::kShorthandSpelling;
        return;
    }
}

std::optional<GreeklishIndex::Choice> GreeklishIndex::choose(std::u16string_view latinWord) const {
    const bool capital = startsWithCapital(latinWord);
    std::vector<GreekCandidate> candidates;
    for (const std::string& key : greeklishKeys(latinWord)) {
        const std::uint32_t found = findKey(key);
        if (found == kNone) {
            continue;
        }
        for (std::uint32_t at = m_keyFirst[found]; at != kNone; at = m_next[at]) {
            const std::u16string_view candidate = word(at);
            GreekCandidate c;
            c.word.assign(candidate);
            c.number = at;
            c.spelling = spellingEvidence(latinWord, candidate);
            c.frequency = m_frequency[at];
            c.twoAccents = hasTwoAccents(candidate);
            c.name = startsWithCapital(candidate);
            candidates.push_back(std::move(c));
        }
    }
    addShorthand(latinWord, candidates);
    if (candidates.empty()) {
        return chooseCompound(latinWord);
    }
    return ranked(std::move(candidates), *this, capital);
}

std::optional<GreeklishIndex::Choice>
GreeklishIndex::chooseCompound(std::u16string_view latinWord) const {
    static const std::vector<std::string> prefixKeys = [] {
        std::vector<std::string> keys;
        for (const std::u16string_view prefix : kPrefixes) {
            keys.push_back(greekKey(prefix));
        }
        return keys;
    }();
    std::vector<GreekCandidate> candidates;
    std::u16string compound;
    // Each word of the key `found` after `first`, as a compound: its evidence from the whole
    // Greeklish word. Names are no part of a word; a compound found before is not added again.
    const auto addCompounds = [&](std::u16string_view first, std::uint32_t found, bool shared) {
        for (std::uint32_t at = m_keyFirst[found]; at != kNone; at = m_next[at]) {
            const std::u16string_view part = word(at);
            if (startsWithCapital(part)) {
                continue;
            }
            compound.assign(first);
            // Before a vowel a prefix's α falls away (επαν-άνοιγμα, ξαν-αρχίζω).
            if (compound.back() == u'α' && isVowel(baseGreekLetter(part.front()))) {
                compound.pop_back();
            }
            compound.append(part);
            const int evidence = spellingEvidence(latinWord, compound);
            if (evidence == kNoEvidence ||
                std::any_of(candidates.begin(), candidates.end(),
                            [&](const GreekCandidate& c) { return c.word == compound; })) {
                continue;
            }
            GreekCandidate c;
            c.word = compound;
            c.spelling = evidence;
            c.frequency = m_frequency[at];
            c.twoAccents = hasTwoAccents(part);
            c.compound = true;
            c.sharesLetter = shared;
            c.prefixLength = static_cast<std::uint32_t>(first.size());
            candidates.push_back(std::move(c));
        }
    };
    for (const std::string& key : greeklishKeys(latinWord)) {
        for (std::size_t p = 0; p < std::size(kPrefixes); ++p) {
            const std::string& prefixKey = prefixKeys[p];
            if (key.size() < prefixKey.size() + kLeastCompoundRest ||
                key.compare(0, prefixKey.size(), prefixKey) != 0) {
                continue;
            }
            // The word after the prefix, and the same with the letter its key shares with the
            // prefix's end (υπο and οθόνη meet on one "o").
            const std::string rests[] = {key.substr(prefixKey.size()),
                                         key.substr(prefixKey.size() - 1)};
            for (std::size_t r = 0; r < std::size(rests); ++r) {
                const std::uint32_t found = findKey(rests[r]);
                if (found != kNone) {
                    addCompounds(kPrefixes[p], found, r == 1);
                }
            }
        }
    }
    // No prefix: the first part may be a word the text uses with the linking ο in place of
    // its ending (χρονο-γραμμή, πινακο-χώρος, υλικο-λογισμικό).
    if (candidates.empty() && !m_linkingForms.empty()) {
        for (const std::string& key : greeklishKeys(latinWord)) {
            for (std::size_t split = kLeastLinkingStem + 1;
                 split + kLeastCompoundRest <= key.size(); ++split) {
                if (key[split - 1] != 'o') {
                    continue;
                }
                const auto form = m_linkingForms.find(key.substr(0, split));
                if (form == m_linkingForms.end()) {
                    continue;
                }
                const std::uint32_t found = findKey(std::string_view(key).substr(split));
                if (found != kNone) {
                    addCompounds(form->second.first, found, false);
                }
            }
        }
    }
    return ranked(std::move(candidates), *this, startsWithCapital(latinWord));
}

} // namespace l2h::spell
