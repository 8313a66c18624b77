#include "core/spell/greeklish_index.h"

#include "core/spell/greeklish.h"
#include "core/spell/greeklish_tables.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <future>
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

// The most words: a slot keeps a key's first word in 24 bits, the top eight of its hash above
// them.
constexpr std::uint32_t kKeyBits = 24;
constexpr std::uint32_t kKeyMask = (1U << kKeyBits) - 1;
constexpr std::uint32_t kMostWords = kKeyMask; // 0xFFFFFF with tag 0xFF would be kNone

std::uint32_t slotTag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 56) << kKeyBits;
}

// Words a block of the coded text: each block starts a word afresh, so that a word is found
// by decoding at most this many.
constexpr std::size_t kBlockWords = 16;

// Arrays of the cache's layout: a 64-bit count, the elements, zeros to the next eight bytes
// from the start of the index's bytes.
template <typename T>
void appendArray(std::string& out, std::size_t base, std::span<const T> data) {
    const std::uint64_t n = data.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (!data.empty()) {
        out.append(reinterpret_cast<const char*>(data.data()), data.size_bytes());
    }
    out.append((8 - (out.size() - base) % 8) % 8, '\0');
}

// Takes what appendArray wrote, where it lies, at most `most` elements; false when the bytes
// run out first or the padding is not zeros.
class ArrayReader {
public:
    explicit ArrayReader(std::string_view bytes) : m_bytes(bytes) {}

    template <typename T> bool take(std::span<const T>& out, std::uint64_t most) {
        std::uint64_t n = 0;
        if (m_bytes.size() < sizeof n) {
            return false;
        }
        std::memcpy(&n, m_bytes.data(), sizeof n);
        m_bytes.remove_prefix(sizeof n);
        if (n > most || n > m_bytes.size() / sizeof(T)) {
            return false;
        }
        const auto count = static_cast<std::size_t>(n);
        out = std::span<const T>(reinterpret_cast<const T*>(m_bytes.data()), count);
        m_bytes.remove_prefix(count * sizeof(T));
        const std::size_t padding = (8 - count * sizeof(T) % 8) % 8;
        if (m_bytes.size() < padding) {
            return false;
        }
        for (std::size_t i = 0; i < padding; ++i) {
            if (m_bytes[i] != '\0') {
                return false;
            }
        }
        m_bytes.remove_prefix(padding);
        return true;
    }
    bool done() const { return m_bytes.empty(); }

private:
    std::string_view m_bytes;
};

// No branch an element, so that the checks of a large index take little more than reading it.
bool ascending(std::span<const std::uint32_t> values, std::size_t limit) {
    if (values.empty()) {
        return true;
    }
    unsigned bad = static_cast<unsigned>(values.back() > limit);
    for (std::size_t i = 1; i < values.size(); ++i) {
        bad |= static_cast<unsigned>(values[i] < values[i - 1]);
    }
    return bad == 0;
}

template <typename T> std::span<const T> spanOf(const std::vector<T>& values) {
    return std::span<const T>(values.data(), values.size());
}

// A value a word as SparseValues' three arrays: the words whose value is not `none`.
struct SparseArrays {
    std::vector<std::uint64_t> bits;
    std::vector<std::uint32_t> ranks;
    std::vector<std::uint32_t> values;
};
template <typename ValueOf>
SparseArrays sparse(std::size_t words, std::uint32_t none, const ValueOf& valueOf) {
    SparseArrays out;
    out.bits.assign((words + 63) / 64, 0);
    out.ranks.assign(out.bits.size(), 0);
    for (std::size_t word = 0; word < words; ++word) {
        if (word % 64 == 0) {
            out.ranks[word / 64] = static_cast<std::uint32_t>(out.values.size());
        }
        const std::uint32_t value = valueOf(word);
        if (value != none) {
            out.bits[word / 64] |= std::uint64_t{1} << (word % 64);
            out.values.push_back(value);
        }
    }
    return out;
}

} // namespace

namespace {

// Whether SparseValues' arrays are whole for `words` words: a bit for each and no more, each
// rank the bits set before it, as many values as bits set.
template <typename Sparse> bool wholeSparse(const Sparse& values, std::size_t words) {
    const std::size_t blocks = (words + 63) / 64;
    if (values.bits.size() != blocks || values.ranks.size() != blocks) {
        return false;
    }
    if (words % 64 != 0 && (values.bits.back() >> (words % 64)) != 0) {
        return false;
    }
    std::uint64_t set = 0;
    unsigned bad = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        bad |= static_cast<unsigned>(values.ranks[block] != set);
        set += static_cast<std::uint64_t>(std::popcount(values.bits[block]));
    }
    return bad == 0 && set == values.values.size();
}

} // namespace

std::uint32_t GreeklishIndex::SparseValues::get(std::size_t word, std::uint32_t none) const {
    const std::uint64_t bits64 = bits[word / 64];
    const std::uint64_t bit = std::uint64_t{1} << (word % 64);
    if ((bits64 & bit) == 0) {
        return none;
    }
    return values[ranks[word / 64] + static_cast<std::size_t>(std::popcount(bits64 & (bit - 1)))];
}

GreeklishIndex::Owned& GreeklishIndex::owned() {
    if (m_owned && m_owned.use_count() == 1) {
        return *m_owned;
    }
    auto copy = std::make_shared<Owned>();
    const auto assign = [](auto& into, auto from) { into.assign(from.begin(), from.end()); };
    if (m_coded.empty()) {
        assign(copy->text, m_wide);
        assign(copy->offsets, m_offsets);
    } else {
        std::uint8_t bytes[255];
        copy->offsets.reserve(m_words);
        for (std::size_t i = 0; i < m_words; ++i) {
            copy->offsets.push_back(static_cast<std::uint32_t>(copy->text.size()));
            const std::size_t length = decode(i, bytes);
            for (std::size_t at = 0; at < length; ++at) {
                copy->text.push_back(m_units[bytes[at]]);
            }
        }
    }
    copy->next.resize(m_words);
    copy->frequency.resize(m_words);
    for (std::size_t i = 0; i < m_words; ++i) {
        copy->next[i] = nextOf(i);
        copy->frequency[i] = frequencyOf(i);
    }
    assign(copy->slots, m_slots);
    assign(copy->pairKeys, m_pairKeys);
    assign(copy->pairCounts, m_pairCounts);
    assign(copy->endingKeys, m_endingKeys);
    assign(copy->endingWins, m_endingWins);
    assign(copy->linkingKeyText, m_linkingKeyText);
    assign(copy->linkingKeyEnds, m_linkingKeyEnds);
    assign(copy->linkingFormText, m_linkingFormText);
    assign(copy->linkingFormEnds, m_linkingFormEnds);
    m_owned = std::move(copy);
    m_bytes.reset();
    // Other words than its copies': what they learned of the accents is not this index's.
    m_stress = std::make_shared<LazyStress>();
    viewOwned();
    return *m_owned;
}

void GreeklishIndex::viewOwned() {
    const Owned& o = *m_owned;
    m_words = o.offsets.size();
    m_wide = std::span<const char16_t>(o.text.data(), o.text.size());
    m_offsets = spanOf(o.offsets);
    m_units = {};
    m_blocks = {};
    m_coded = {};
    m_next = spanOf(o.next);
    m_frequency = spanOf(o.frequency);
    m_sparse = false;
    m_sparseNext = {};
    m_sparseFrequency = {};
    m_slots = spanOf(o.slots);
    m_pairKeys = spanOf(o.pairKeys);
    m_pairCounts = spanOf(o.pairCounts);
    m_endingKeys = spanOf(o.endingKeys);
    m_endingWins = spanOf(o.endingWins);
    m_linkingKeyText = std::span<const char>(o.linkingKeyText.data(), o.linkingKeyText.size());
    m_linkingKeyEnds = spanOf(o.linkingKeyEnds);
    m_linkingFormText =
        std::span<const char16_t>(o.linkingFormText.data(), o.linkingFormText.size());
    m_linkingFormEnds = spanOf(o.linkingFormEnds);
}

std::size_t GreeklishIndex::decode(std::size_t index, std::uint8_t* out) const {
    // Every count is bounded by the block's bytes and by what the word before has, so that
    // damaged bytes give a wrong word, never a read outside the text.
    const std::size_t block = index / kBlockWords;
    std::size_t at = m_blocks[block];
    const std::size_t end = block + 1 < m_blocks.size() ? m_blocks[block + 1] : m_coded.size();
    std::size_t length = 0;
    for (std::size_t word = block * kBlockWords; word <= index; ++word) {
        std::size_t shared = 0;
        if (word % kBlockWords != 0 && at < end) {
            shared = std::min<std::size_t>(m_coded[at++], length);
        }
        const std::size_t own = at < end ? std::min<std::size_t>(m_coded[at++], 255 - shared) : 0;
        const std::size_t taken = std::min(own, end - at);
        std::memcpy(out + shared, m_coded.data() + at, taken);
        at += taken;
        length = shared + taken;
    }
    return length;
}

std::u16string_view GreeklishIndex::wordIn(std::size_t index, std::u16string& buffer) const {
    if (m_coded.empty()) {
        const std::size_t start = m_offsets[index];
        const std::size_t end = index + 1 < m_words ? m_offsets[index + 1] : m_wide.size();
        return std::u16string_view(m_wide.data() + start, end - start);
    }
    std::uint8_t bytes[255];
    const std::size_t length = decode(index, bytes);
    buffer.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = m_units[bytes[i]];
    }
    return buffer;
}

std::u16string GreeklishIndex::word(std::size_t index) const {
    std::u16string buffer;
    return std::u16string(wordIn(index, buffer));
}

bool GreeklishIndex::wordIs(std::uint32_t index, std::u16string_view wanted) const {
    if (m_coded.empty()) {
        const std::size_t start = m_offsets[index];
        const std::size_t end = index + 1 < m_words ? m_offsets[index + 1] : m_wide.size();
        return std::u16string_view(m_wide.data() + start, end - start) == wanted;
    }
    if (wanted.size() > 255) {
        return false;
    }
    std::uint8_t bytes[255];
    if (decode(index, bytes) != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (m_units[bytes[i]] != wanted[i]) {
            return false;
        }
    }
    return true;
}

std::string GreeklishIndex::key(std::uint32_t head) const {
    std::u16string buffer;
    return greekKey(wordIn(head, buffer));
}

bool GreeklishIndex::keysAgree(std::size_t samples) const {
    const std::size_t words = size();
    std::u16string buffer;
    for (std::size_t sample = 0; sample < samples && sample < words; ++sample) {
        const auto wanted = static_cast<std::uint32_t>(sample * words / std::min(samples, words));
        std::uint32_t at = findKey(greekKey(wordIn(wanted, buffer)));
        // Bounded, since a damaged index may link as it likes within its words.
        for (std::size_t steps = 0; at != kNone && at != wanted && steps < words; ++steps) {
            at = nextOf(at);
        }
        if (at != wanted) {
            return false;
        }
    }
    return true;
}

std::uint32_t GreeklishIndex::findKey(std::string_view wanted) const {
    return findKey(wanted, keyHash(wanted));
}

std::uint32_t GreeklishIndex::findKey(std::string_view wanted, std::uint64_t hash) const {
    if (m_slots.empty()) {
        return kNone;
    }
    const std::uint32_t tag = slotTag(hash);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    // Bounded by the table's size, so that even a table with no free slot ends.
    std::u16string buffer;
    const Owned* keys = m_owned && m_owned->keyAt.size() == m_words ? m_owned.get() : nullptr;
    for (std::size_t probes = 0; probes < m_slots.size(); ++probes, at = (at + 1) & mask) {
        const std::uint32_t slot = m_slots[at];
        if (slot == kNone) {
            return kNone;
        }
        if ((slot & ~kKeyMask) != tag) {
            continue;
        }
        const std::uint32_t head = slot & kKeyMask;
        if (keys != nullptr
                ? keys->keyAt[head] != kNone &&
                      std::string_view(keys->keyText.data() + keys->keyAt[head]) == wanted
                : greekKey(wordIn(head, buffer)) == wanted) {
            return head;
        }
    }
    return kNone;
}

void GreeklishIndex::growSlots() {
    Owned& o = owned();
    std::vector<std::uint32_t> slots(o.slots.empty() ? 1024 : o.slots.size() * 2, kNone);
    const std::size_t mask = slots.size() - 1;
    if (o.heads.size() != o.keyHashes.size()) {
        // Read back, then changed: the heads are the slots'.
        o.heads.clear();
        o.keyHashes.clear();
        for (const std::uint32_t slot : o.slots) {
            if (slot != kNone) {
                o.heads.push_back(slot & kKeyMask);
                o.keyHashes.push_back(keyHash(key(slot & kKeyMask)));
            }
        }
    }
    for (std::size_t k = 0; k < o.heads.size(); ++k) {
        const std::uint64_t hash = o.keyHashes[k];
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (slots[at] != kNone) {
            at = (at + 1) & mask;
        }
        slots[at] = slotTag(hash) | o.heads[k];
    }
    o.slots = std::move(slots);
    viewOwned();
}

void GreeklishIndex::add(std::u16string_view newWord) {
    add(newWord, greekKey(newWord));
}

void GreeklishIndex::add(std::u16string_view newWord, std::string_view newKey) {
    add(newWord, newKey, keyHash(newKey));
}

void GreeklishIndex::add(std::u16string_view newWord, std::string_view newKey, std::uint64_t hash) {
    if (newKey.empty()) {
        return;
    }
    Owned& o = owned();
    const auto index = static_cast<std::uint32_t>(o.offsets.size());
    const std::uint32_t found = findKey(newKey, hash);
    if (found != kNone) {
        // The chain of the key, in the order its words came; a word already there stays
        // where it first came.
        std::uint32_t at = found;
        for (;;) {
            if (wordIs(at, newWord)) {
                return;
            }
            if (o.next[at] == kNone) {
                break;
            }
            at = o.next[at];
        }
        o.next[at] = index;
    } else {
        if (index >= kMostWords) {
            return; // far beyond any dictionary
        }
        if ((o.heads.size() + 1) * 4 > o.slots.size() * 3 || o.heads.size() != o.keyHashes.size()) {
            growSlots();
        }
        o.heads.push_back(index);
        o.keyHashes.push_back(hash);
        const std::size_t mask = o.slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (o.slots[at] != kNone) {
            at = (at + 1) & mask;
        }
        o.slots[at] = slotTag(hash) | index;
    }
    if (o.keyAt.size() == index) {
        if (found != kNone) {
            o.keyAt.push_back(kNone);
        } else {
            o.keyAt.push_back(static_cast<std::uint32_t>(o.keyText.size()));
            o.keyText += newKey;
            o.keyText += '\0';
        }
    }
    o.offsets.push_back(static_cast<std::uint32_t>(o.text.size()));
    o.text.append(newWord);
    o.next.push_back(kNone);
    o.frequency.push_back(0);
    viewOwned();
}

void GreeklishIndex::reserve(std::size_t words, std::size_t units) {
    Owned& o = owned();
    // An eighth more, for the words that come after a dictionary's (names, the text's words),
    // so that none of them moves the arrays of a whole dictionary; no more where there is room.
    const auto room = [](auto& values, std::size_t more) {
        if (values.size() + more > values.capacity()) {
            values.reserve(values.size() + more + more / 8);
        }
    };
    room(o.text, units);
    room(o.offsets, words);
    room(o.next, words);
    room(o.frequency, words);
    if (o.keyAt.size() == o.offsets.size()) {
        room(o.keyAt, words);
    }
    while ((o.heads.size() + words) * 4 > o.slots.size() * 3) {
        growSlots();
    }
}

void GreeklishIndex::addAll(std::size_t count,
                            const std::function<std::u16string_view(std::size_t)>& wordAt,
                            const std::function<std::string_view(std::size_t)>& keyAt) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < count; ++i) {
        units += wordAt(i).size();
    }
    reserve(count, units);
    // The slots are a few megabytes, met at random: each word's is asked of the memory a few
    // words ahead of its turn, its key's hash kept for then.
    constexpr std::size_t kAhead = 16;
    std::uint64_t hashes[kAhead];
    const std::size_t mask = m_slots.empty() ? 0 : m_slots.size() - 1;
    for (std::size_t i = 0; i < count + kAhead; ++i) {
        // The word a turn ago in the ring first, then the one ahead in its place.
        if (i >= kAhead) {
            const std::size_t at = i - kAhead;
            add(wordAt(at), keyAt(at), hashes[at % kAhead]);
        }
        if (i < count) {
            hashes[i % kAhead] = keyHash(keyAt(i));
            if (!m_slots.empty()) {
                __builtin_prefetch(m_slots.data() + (hashes[i % kAhead] & mask));
            }
        }
    }
}

std::uint32_t GreeklishIndex::find(std::u16string_view wanted) const {
    return find(wanted, greekKey(wanted));
}

bool GreeklishIndex::hasKey(std::string_view key) const {
    return !key.empty() && findKey(key) != kNone;
}

void GreeklishIndex::setFrequencyOf(std::uint32_t word, std::uint32_t count) {
    owned().frequency[word] = count;
}

std::uint32_t GreeklishIndex::find(std::u16string_view wanted, std::string_view wantedKey) const {
    if (m_slots.empty() || wantedKey.empty()) {
        return kNone;
    }
    // Each key whose slot has the hash's mark, without making its key: the word is in its own
    // key's chain or in none, so that another key's chain only fails to have it.
    const std::uint64_t hash = keyHash(wantedKey);
    const std::uint32_t tag = slotTag(hash);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    const std::size_t words = m_words;
    for (std::size_t probes = 0; probes < m_slots.size(); ++probes, at = (at + 1) & mask) {
        const std::uint32_t slot = m_slots[at];
        if (slot == kNone) {
            return kNone;
        }
        if ((slot & ~kKeyMask) != tag) {
            continue;
        }
        std::uint32_t word = slot & kKeyMask;
        for (std::size_t steps = 0; word != kNone && steps < words; ++steps, word = nextOf(word)) {
            if (wordIs(word, wanted)) {
                return word;
            }
        }
    }
    return kNone;
}

void GreeklishIndex::setFrequency(std::u16string_view frequent, std::uint32_t count) {
    const std::uint32_t at = find(frequent);
    if (at != kNone) {
        owned().frequency[at] = count;
    }
}

void GreeklishIndex::raiseFrequency(std::u16string_view frequent, std::uint32_t count) {
    const std::uint32_t at = find(frequent);
    if (at != kNone && frequencyOf(at) < count) {
        owned().frequency[at] = count;
    }
}

void GreeklishIndex::setPairCounts(const std::vector<PairCount>& pairs) {
    std::vector<NumberedPair> numbered;
    numbered.reserve(pairs.size());
    for (const PairCount& pair : pairs) {
        const std::uint32_t first = find(pair.first);
        numbered.push_back({first, first == kNone ? kNone : find(pair.second), pair.count});
    }
    setPairCounts(numbered);
}

void GreeklishIndex::setPairCounts(const std::vector<NumberedPair>& pairs) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> known;
    known.reserve(pairs.size());
    for (const NumberedPair& pair : pairs) {
        if (pair.first != kNone && pair.second != kNone && pair.count > 0) {
            known.emplace_back(std::uint64_t{pair.first} << 32 | pair.second, pair.count);
        }
    }
    // By pair, the larger count first, so that the first of each pair is kept.
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    Owned& o = owned();
    o.pairKeys.clear();
    o.pairCounts.clear();
    for (const auto& [key, count] : known) {
        if (o.pairKeys.empty() || o.pairKeys.back() != key) {
            o.pairKeys.push_back(key);
            o.pairCounts.push_back(count);
        }
    }
    viewOwned();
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
    // The linking forms beside the endings, on another thread when one can be had: both only
    // read the words until what they learned is stored.
    std::future<std::vector<std::pair<std::string, std::u16string>>> learning =
        std::async(std::launch::async | std::launch::deferred, [this] { return linkingForms(); });
    // Each key by its slot: what is learned is the sum of what each key shows, the same in any
    // order.
    const auto learnPart = [this](std::size_t begin, std::size_t end) {
        std::unordered_map<std::uint64_t, std::int32_t> wins;
        std::vector<std::uint32_t> chain;
        std::u16string first, second;
        for (std::size_t at = begin; at < end; ++at) {
            const std::uint32_t slot = m_slots[at];
            if (slot == kNone) {
                continue;
            }
            chain.clear();
            bool used = false;
            for (std::uint32_t word = slot & kKeyMask;
                 word != kNone && chain.size() <= kMostEndingChain; word = nextOf(word)) {
                chain.push_back(word);
                used = used || frequencyOf(word) > 0;
            }
            if (!used || chain.size() > kMostEndingChain) {
                continue;
            }
            // Each pair of words of the key that the text uses unequally (one of them, or one
            // more than the other): a win for the ending of the one it uses more.
            for (std::size_t i = 0; i < chain.size(); ++i) {
                for (std::size_t j = i + 1; j < chain.size(); ++j) {
                    const std::uint32_t a = frequencyOf(chain[i]);
                    const std::uint32_t b = frequencyOf(chain[j]);
                    if (a == b) {
                        continue;
                    }
                    const auto [contrast, swapped] =
                        endingContrast(wordIn(chain[i], first), wordIn(chain[j], second));
                    if (contrast != kNoContrast) {
                        wins[contrast] += (a > b) != swapped ? 1 : -1;
                    }
                }
            }
        }
        return wins;
    };
    const std::unordered_map<std::uint64_t, std::int32_t> wins = learnPart(0, m_slots.size());
    std::vector<std::pair<std::uint64_t, std::int32_t>> sorted;
    sorted.reserve(wins.size());
    for (const auto& [contrast, count] : wins) {
        if (count != 0) {
            sorted.emplace_back(contrast, count);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::pair<std::string, std::u16string>> forms = learning.get();
    Owned& o = owned();
    o.endingKeys.clear();
    o.endingWins.clear();
    for (const auto& [contrast, count] : sorted) {
        o.endingKeys.push_back(contrast);
        o.endingWins.push_back(count);
    }
    o.linkingKeyText.clear();
    o.linkingKeyEnds.clear();
    o.linkingFormText.clear();
    o.linkingFormEnds.clear();
    for (const auto& [key, form] : forms) {
        o.linkingKeyText += key;
        o.linkingKeyEnds.push_back(static_cast<std::uint32_t>(o.linkingKeyText.size()));
        o.linkingFormText += form;
        o.linkingFormEnds.push_back(static_cast<std::uint32_t>(o.linkingFormText.size()));
    }
    m_stress = std::make_shared<LazyStress>();
    viewOwned();
}

std::vector<std::pair<std::string, std::u16string>> GreeklishIndex::linkingForms() const {
    // The endings a word drops before the linking ο, longest first, as baseGreekLetter
    // spells them (ς as σ).
    static constexpr std::u16string_view kEndings[] = {u"οσ", u"ασ", u"ησ", u"εσ", u"ου", u"ων",
                                                       u"ο",  u"α",  u"η",  u"ι",  u"ε"};
    using Forms = std::unordered_map<std::string, std::pair<std::u16string, std::uint32_t>>;
    // The words of a part in their order, the most used of a key kept (the first on a tie).
    const auto learnPart = [this](std::size_t begin, std::size_t end) {
        Forms forms;
        std::u16string letters;
        std::u16string buffer;
        for (std::size_t i = begin; i < end; ++i) {
            if (frequencyOf(i) == 0) {
                continue;
            }
            const std::u16string_view used = wordIn(i, buffer);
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
                if (letters.size() >= ending.size() + kLeastLinkingStem &&
                    letters.ends_with(ending)) {
                    letters.resize(letters.size() - ending.size());
                    letters.push_back(u'ο');
                    std::string key = greekKey(letters);
                    auto& form = forms[std::move(key)];
                    if (frequencyOf(i) > form.second) {
                        form = {letters, frequencyOf(i)};
                    }
                    break;
                }
            }
        }
        return forms;
    };
    // The parts on up to three threads (with this one, beside the thread learning the endings),
    // taken in their order: a later part's form only where it is used more, as one pass over
    // all the words would keep.
    constexpr std::size_t kParts = 3;
    std::vector<std::future<Forms>> others;
    for (std::size_t part = 1; part < kParts && m_words >= 4096; ++part) {
        others.push_back(std::async(std::launch::async | std::launch::deferred, learnPart,
                                    m_words * part / kParts, m_words * (part + 1) / kParts));
    }
    Forms forms = learnPart(0, others.empty() ? m_words : m_words / kParts);
    for (auto& other : others) {
        for (auto& [key, later] : other.get()) {
            auto& form = forms[key];
            if (later.second > form.second) {
                form = std::move(later);
            }
        }
    }
    // By key, for a binary search where the index lies.
    std::vector<const std::pair<const std::string, std::pair<std::u16string, std::uint32_t>>*>
        sorted;
    sorted.reserve(forms.size());
    for (const auto& entry : forms) {
        sorted.push_back(&entry);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::pair<std::string, std::u16string>> byKey;
    byKey.reserve(sorted.size());
    for (const auto* entry : sorted) {
        byKey.emplace_back(entry->first, entry->second.first);
    }
    return byKey;
}

std::u16string_view GreeklishIndex::linkingForm(std::string_view key) const {
    const auto keyAt = [this](std::size_t i) {
        const std::size_t start = i == 0 ? 0 : m_linkingKeyEnds[i - 1];
        return std::string_view(m_linkingKeyText.data() + start, m_linkingKeyEnds[i] - start);
    };
    std::size_t low = 0;
    std::size_t high = m_linkingKeyEnds.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(middle) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == m_linkingKeyEnds.size() || keyAt(low) != key) {
        return {};
    }
    const std::size_t start = low == 0 ? 0 : m_linkingFormEnds[low - 1];
    return std::u16string_view(m_linkingFormText.data() + start, m_linkingFormEnds[low] - start);
}

const GreekStress& GreeklishIndex::stress(bool name) const {
    std::call_once(m_stress->learned, [this] {
        std::u16string buffer;
        for (std::size_t i = 0; i < m_words; ++i) {
            if (frequencyOf(i) > 0) {
                const std::u16string_view used = wordIn(i, buffer);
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
    std::u16string buffer;
    for (std::uint32_t at = found; at != kNone; at = nextOf(at)) {
        if (plainLetters(wordIn(at, buffer), other) && other == letters) {
            best = std::max(best.value_or(0), frequencyOf(at));
        }
    }
    return best;
}

void GreeklishIndex::appendTo(std::string& out) const {
    const std::size_t base = out.size();
    std::vector<char16_t> units(m_units.begin(), m_units.end());
    std::vector<std::uint32_t> blocks(m_blocks.begin(), m_blocks.end());
    std::vector<std::uint8_t> coded(m_coded.begin(), m_coded.end());
    std::span<const char16_t> wide = m_wide;
    std::span<const std::uint32_t> offsets = m_offsets;
    // Coded where the words use at most 256 units and none is longer than 255, as Greek
    // words are; the table's unused places are zeros. An index read back is written as it was
    // read, byte for byte.
    if (m_owned && m_words > 0) {
        std::vector<std::int16_t> byUnit(0x10000, -1);
        std::size_t used = 0;
        for (const char16_t unit : m_wide) {
            if (byUnit[unit] < 0) {
                byUnit[unit] = 0;
                ++used;
            }
        }
        bool shortWords = true;
        for (std::size_t i = 0; i < m_words && shortWords; ++i) {
            const std::size_t end = i + 1 < m_words ? m_offsets[i + 1] : m_wide.size();
            shortWords = end - m_offsets[i] <= 255;
        }
        if (used <= 256 && shortWords) {
            units.assign(256, u'\0');
            std::size_t next = 0;
            for (std::size_t unit = 0; unit < byUnit.size(); ++unit) {
                if (byUnit[unit] == 0) {
                    byUnit[unit] = static_cast<std::int16_t>(next);
                    units[next++] = static_cast<char16_t>(unit);
                }
            }
            coded.clear();
            coded.reserve(m_wide.size() / 2);
            blocks.clear();
            std::u16string_view previous;
            for (std::size_t i = 0; i < m_words; ++i) {
                const std::size_t end = i + 1 < m_words ? m_offsets[i + 1] : m_wide.size();
                const std::u16string_view word(m_wide.data() + m_offsets[i], end - m_offsets[i]);
                std::size_t shared = 0;
                if (i % kBlockWords == 0) {
                    blocks.push_back(static_cast<std::uint32_t>(coded.size()));
                } else {
                    while (shared < word.size() && shared < previous.size() &&
                           word[shared] == previous[shared]) {
                        ++shared;
                    }
                    coded.push_back(static_cast<std::uint8_t>(shared));
                }
                coded.push_back(static_cast<std::uint8_t>(word.size() - shared));
                for (const char16_t unit : word.substr(shared)) {
                    coded.push_back(static_cast<std::uint8_t>(byUnit[unit]));
                }
                previous = word;
            }
            wide = {};
            offsets = {};
        }
    }
    // The links and the counts of few words each: as built, made sparse.
    SparseArrays next;
    SparseArrays frequency;
    SparseValues nextValues = m_sparseNext;
    SparseValues frequencyValues = m_sparseFrequency;
    if (!m_sparse) {
        next = sparse(m_words, kNone, [this](std::size_t word) { return m_next[word]; });
        frequency = sparse(m_words, 0, [this](std::size_t word) { return m_frequency[word]; });
        nextValues = {spanOf(next.bits), spanOf(next.ranks), spanOf(next.values)};
        frequencyValues = {spanOf(frequency.bits), spanOf(frequency.ranks),
                           spanOf(frequency.values)};
    }
    // The smallest table of keys that holds them, where room was made for more.
    std::span<const std::uint32_t> slots = m_slots;
    std::vector<std::uint32_t> fitted;
    if (m_owned && m_owned->heads.size() == m_owned->keyHashes.size() && !m_slots.empty()) {
        const Owned& o = *m_owned;
        std::size_t size = m_slots.size();
        while (size > 1024 && o.heads.size() * 4 <= size / 2 * 3) {
            size /= 2;
        }
        if (size < m_slots.size()) {
            fitted.assign(size, kNone);
            for (std::size_t k = 0; k < o.heads.size(); ++k) {
                std::size_t at = static_cast<std::size_t>(o.keyHashes[k]) & (size - 1);
                while (fitted[at] != kNone) {
                    at = (at + 1) & (size - 1);
                }
                fitted[at] = slotTag(o.keyHashes[k]) | o.heads[k];
            }
            slots = spanOf(fitted);
        }
    }
    // Room for it all at once: a cache's index is megabytes.
    std::size_t bytes = 24 * 8 + units.size() * 2 + blocks.size() * 4 + coded.size() +
                        wide.size_bytes() + offsets.size_bytes() + slots.size_bytes() +
                        m_pairKeys.size_bytes() + m_pairCounts.size_bytes() +
                        m_endingKeys.size_bytes() + m_endingWins.size_bytes() +
                        m_linkingKeyText.size_bytes() + m_linkingKeyEnds.size_bytes() +
                        m_linkingFormText.size_bytes() + m_linkingFormEnds.size_bytes();
    for (const SparseValues* values : {&nextValues, &frequencyValues}) {
        bytes += values->bits.size_bytes() + values->ranks.size_bytes() +
                 values->values.size_bytes() + 24;
    }
    out.reserve(out.size() + bytes);
    const std::uint64_t words = m_words;
    appendArray<std::uint64_t>(out, base, std::span<const std::uint64_t>(&words, 1));
    appendArray<char16_t>(out, base, units);
    appendArray<std::uint32_t>(out, base, blocks);
    appendArray<std::uint8_t>(out, base, coded);
    appendArray(out, base, wide);
    appendArray(out, base, offsets);
    for (const SparseValues* values : {&nextValues, &frequencyValues}) {
        appendArray(out, base, values->bits);
        appendArray(out, base, values->ranks);
        appendArray(out, base, values->values);
    }
    appendArray(out, base, slots);
    appendArray(out, base, m_pairKeys);
    appendArray(out, base, m_pairCounts);
    appendArray(out, base, m_endingKeys);
    appendArray(out, base, m_endingWins);
    appendArray(out, base, m_linkingKeyText);
    appendArray(out, base, m_linkingKeyEnds);
    appendArray(out, base, m_linkingFormText);
    appendArray(out, base, m_linkingFormEnds);
}

std::optional<GreeklishIndex> GreeklishIndex::read(std::string_view bytes) {
    // Eight-byte words, so that the copy starts where view() needs it to.
    auto copy = std::make_shared<std::vector<std::uint64_t>>((bytes.size() + 7) / 8);
    if (!bytes.empty()) {
        std::memcpy(copy->data(), bytes.data(), bytes.size());
    }
    const std::string_view copied(reinterpret_cast<const char*>(copy->data()), bytes.size());
    return view(copied, std::move(copy));
}

std::optional<GreeklishIndex> GreeklishIndex::view(std::string_view bytes,
                                                   std::shared_ptr<const void> owner) {
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 != 0) {
        return std::nullopt;
    }
    // Offsets and word numbers are 32 bits, kNone (the largest) marking none.
    constexpr std::uint64_t most = kNone - 1;
    GreeklishIndex index;
    ArrayReader reader(bytes);
    std::span<const std::uint64_t> counts;
    if (!reader.take(counts, 1) || counts.size() != 1 || counts[0] >= kNone ||
        !reader.take(index.m_units, 256) || !reader.take(index.m_blocks, most) ||
        !reader.take(index.m_coded, most) || !reader.take(index.m_wide, most) ||
        !reader.take(index.m_offsets, most) || !reader.take(index.m_sparseNext.bits, most) ||
        !reader.take(index.m_sparseNext.ranks, most) ||
        !reader.take(index.m_sparseNext.values, most) ||
        !reader.take(index.m_sparseFrequency.bits, most) ||
        !reader.take(index.m_sparseFrequency.ranks, most) ||
        !reader.take(index.m_sparseFrequency.values, most) || !reader.take(index.m_slots, most) ||
        !reader.take(index.m_pairKeys, most) || !reader.take(index.m_pairCounts, most) ||
        !reader.take(index.m_endingKeys, most) || !reader.take(index.m_endingWins, most) ||
        !reader.take(index.m_linkingKeyText, most) || !reader.take(index.m_linkingKeyEnds, most) ||
        !reader.take(index.m_linkingFormText, most) ||
        !reader.take(index.m_linkingFormEnds, most) || !reader.done()) {
        return std::nullopt;
    }
    const auto words = static_cast<std::size_t>(counts[0]);
    index.m_words = words;
    // The text one way or the other: coded through a whole table, so that every byte stands
    // for a unit, a block for each kBlockWords words starting in order; or UTF-16, an offset a
    // word, in order.
    const bool coded = !index.m_units.empty();
    if (coded ? index.m_units.size() != 256 || !index.m_wide.empty() || !index.m_offsets.empty() ||
                    index.m_blocks.size() != (words + kBlockWords - 1) / kBlockWords ||
                    (words > 0 && index.m_blocks[0] != 0) ||
                    !ascending(index.m_blocks, index.m_coded.size())
              : !index.m_blocks.empty() || !index.m_coded.empty() ||
                    index.m_offsets.size() != words || (words > 0 && index.m_offsets[0] != 0) ||
                    !ascending(index.m_offsets, index.m_wide.size())) {
        return std::nullopt;
    }
    // Each block's words end where the next block starts, the last where the text ends, and
    // no word shares more than the word before it has.
    if (coded) {
        const std::span<const std::uint8_t> text = index.m_coded;
        std::size_t at = 0;
        std::size_t length = 0;
        unsigned bad = 0;
        for (std::size_t word = 0; word < words && bad == 0; ++word) {
            std::size_t shared = 0;
            if (word % kBlockWords == 0) {
                bad |= static_cast<unsigned>(at != index.m_blocks[word / kBlockWords]);
            } else if (at < text.size()) {
                shared = text[at++];
            }
            if (at >= text.size()) {
                bad = 1;
                break;
            }
            const std::size_t own = text[at++];
            bad |= static_cast<unsigned>(shared > length) |
                   static_cast<unsigned>(shared + own > 255) |
                   static_cast<unsigned>(own > text.size() - at);
            at += own;
            length = shared + own;
        }
        if (bad != 0 || at != text.size()) {
            return std::nullopt;
        }
    }
    const std::size_t slots = index.m_slots.size();
    index.m_sparse = true;
    if (!wholeSparse(index.m_sparseNext, words) || !wholeSparse(index.m_sparseFrequency, words) ||
        (slots & (slots - 1)) != 0) {
        return std::nullopt;
    }
    // A chain only goes forward, so that it always ends.
    unsigned bad = 0;
    std::size_t link = 0;
    for (std::size_t block = 0; block < index.m_sparseNext.bits.size(); ++block) {
        for (std::uint64_t bits = index.m_sparseNext.bits[block]; bits != 0; bits &= bits - 1) {
            const std::size_t word = block * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const std::uint32_t next = index.m_sparseNext.values[link++];
            bad |= static_cast<unsigned>(next <= word) | static_cast<unsigned>(next >= words);
        }
    }
    // Each key's first word one there is, and at most three quarters of the slots taken, so
    // that every probe meets a free one.
    std::size_t keys = 0;
    for (const std::uint32_t slot : index.m_slots) {
        const unsigned used = static_cast<unsigned>(slot != kNone);
        keys += used;
        bad |= used & static_cast<unsigned>((slot & kKeyMask) >= words);
    }
    if (bad != 0 || keys * 4 > slots * 3) {
        return std::nullopt;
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
    // The linking forms: as many keys as forms, each where its text is, the keys strictly
    // ascending for the binary search.
    const std::size_t forms = index.m_linkingKeyEnds.size();
    if (index.m_linkingFormEnds.size() != forms ||
        !ascending(index.m_linkingKeyEnds, index.m_linkingKeyText.size()) ||
        !ascending(index.m_linkingFormEnds, index.m_linkingFormText.size()) ||
        (forms > 0 && (index.m_linkingKeyEnds.back() != index.m_linkingKeyText.size() ||
                       index.m_linkingFormEnds.back() != index.m_linkingFormText.size())) ||
        (forms == 0 && !(index.m_linkingKeyText.empty() && index.m_linkingFormText.empty()))) {
        return std::nullopt;
    }
    std::string_view previous;
    for (std::size_t i = 0; i < forms; ++i) {
        const std::size_t start = i == 0 ? 0 : index.m_linkingKeyEnds[i - 1];
        const std::string_view key(index.m_linkingKeyText.data() + start,
                                   index.m_linkingKeyEnds[i] - start);
        if (i > 0 && key <= previous) {
            return std::nullopt;
        }
        previous = key;
    }
    index.m_bytes = std::move(owner);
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
            c.frequency = frequencyOf(at);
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
    std::u16string buffer;
    for (const std::string& key : greeklishKeys(latinWord)) {
        const std::uint32_t found = findKey(key);
        if (found == kNone) {
            continue;
        }
        for (std::uint32_t at = found; at != kNone; at = nextOf(at)) {
            const std::u16string_view candidate = wordIn(at, buffer);
            GreekCandidate c;
            c.word.assign(candidate);
            c.number = at;
            c.spelling = spellingEvidence(latinWord, candidate);
            c.frequency = frequencyOf(at);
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
    std::u16string buffer;
    // Each word of the key `found` after `first`, as a compound: its evidence from the whole
    // Greeklish word. Names are no part of a word; a compound found before is not added again.
    const auto addCompounds = [&](std::u16string_view first, std::uint32_t found, bool shared) {
        for (std::uint32_t at = found; at != kNone; at = nextOf(at)) {
            const std::u16string_view part = wordIn(at, buffer);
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
            c.frequency = frequencyOf(at);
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
    if (candidates.empty() && !m_linkingKeyEnds.empty()) {
        for (const std::string& key : greeklishKeys(latinWord)) {
            for (std::size_t split = kLeastLinkingStem + 1;
                 split + kLeastCompoundRest <= key.size(); ++split) {
                if (key[split - 1] != 'o') {
                    continue;
                }
                const std::u16string_view form =
                    linkingForm(std::string_view(key).substr(0, split));
                if (form.empty()) {
                    continue;
                }
                const std::uint32_t found = findKey(std::string_view(key).substr(split));
                if (found != kNone) {
                    addCompounds(form, found, false);
                }
            }
        }
    }
    return ranked(std::move(candidates), *this, startsWithCapital(latinWord));
}

} // namespace l2h::spell
