#include "core/convert/pass_planner.h"

#include "core/convert/replace_all.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2h::detail {

namespace {

// A run of table slots that each turn one code unit into one other code unit, composed into
// one mapping so the run costs one pass. Stored as deltas so that every untouched page can
// share one zero page.
class UnitMap {
public:
    UnitMap() { m_pages.fill(zeroPage().data()); }

    bool empty() const { return m_keys.empty(); }

    // Every unit that currently reads `from` reads `to` afterwards.
    void add(char16_t from, char16_t to) {
        bool isKey = false;
        for (const char16_t k : m_keys) {
            if (get(k) == from) {
                set(k, to);
            }
            isKey |= k == from;
        }
        if (!isKey) {
            set(from, to);
            m_keys.push_back(from);
        }
    }

    // Whether running the pass (search -> insert) before this mapping gives what running it
    // after would: the mapping neither makes nor breaks a match (no unit it changes or
    // produces is in `search`) and leaves the insert alone (no unit it changes is in it).
    bool commutesWith(std::u16string_view search, std::u16string_view insert) const {
        for (const char16_t k : m_keys) {
            const char16_t v = get(k);
            if (v == k) {
                continue;
            }
            if (search.find(k) != search.npos || search.find(v) != search.npos ||
                insert.find(k) != insert.npos) {
                return false;
            }
        }
        return true;
    }

    void apply(std::u16string& text) const {
        std::vector<char16_t> changed;
        for (const char16_t k : m_keys) {
            if (get(k) != k) {
                changed.push_back(k);
            }
        }
        char16_t* const s = text.data();
        const std::size_t n = text.size();
        if (changed.empty()) {
            return;
        }
        if (changed.size() == 1) {
            const char16_t from = changed.front();
            const char16_t to = get(from);
            for (std::size_t i = 0; i < n; ++i) {
                s[i] = s[i] == from ? to : s[i];
            }
            return;
        }
        // ASCII and Greek through one flat table that stays in the first-level cache.
        std::array<char16_t, kFlatUnits> flat;
        for (std::size_t c = 0; c < kFlatUnits; ++c) {
            flat[c] = get(static_cast<char16_t>(c));
        }
        auto map = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const char16_t c = s[i];
                s[i] = c < kFlatUnits ? flat[c] : get(c);
            }
        };
        std::size_t i = 0;
#if defined(__SSE2__)
        // Eight units at a time where all are in the flat table: one check, then eight
        // loads without a branch each.
        const __m128i flatLast = _mm_set1_epi16(static_cast<short>(kFlatUnits - 1));
        for (; n - i >= 8; i += 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, flatLast),
                                                  _mm_setzero_si128())) != 0xFFFF) {
                map(i, i + 8);
                continue;
            }
            for (std::size_t k = 0; k < 8; ++k) {
                s[i + k] = flat[s[i + k]];
            }
        }
#endif
        map(i, n);
    }

    char16_t get(char16_t c) const {
        return static_cast<char16_t>(c + m_pages[c >> 8][c & 0xFF]);
    }

private:
    static constexpr std::size_t kFlatUnits = 0x400;
    using Page = std::array<char16_t, 256>;
    static const Page& zeroPage() {
        static const Page zero{};
        return zero;
    }
    void set(char16_t c, char16_t value) {
        const std::size_t page = c >> 8;
        if (m_pages[page] == zeroPage().data()) {
            m_owned.push_back(std::make_unique<Page>());
            m_pages[page] = m_owned.back()->data();
        }
        const_cast<char16_t*>(m_pages[page])[c & 0xFF] = static_cast<char16_t>(value - c);
    }

    std::array<const char16_t*, 256> m_pages{};
    std::vector<std::unique_ptr<Page>> m_owned;
    std::vector<char16_t> m_keys;
};

bool isUnitMapping(std::u16string_view search, std::u16string_view insert) {
    return search.size() == 1 && insert.size() == 1 && !U16_IS_SURROGATE(search.front()) &&
           !U16_IS_SURROGATE(insert.front());
}

} // namespace

WatchedUnits unitsToWatch(const AlphabetTable& table, Direction direction) {
    WatchedUnits watched;
    watched.fill(kNoWatchedUnit);
    std::size_t count = 0;
    const bool forward = direction == Direction::Forward;
    for (int slot = 0; slot < kPairSlotCount && count < watched.size(); ++slot) {
        const AlphabetEntry& entry = table[slot];
        const std::u16string_view search = forward ? entry.found : entry.replace;
        const std::u16string_view insert = forward ? entry.replace : entry.found;
        if (isUnitMapping(search, insert)) {
            continue;
        }
        for (const char16_t c : search) {
            if (c >= kBlockGreekFirst && c <= kBlockGreekLast && count < watched.size() &&
                std::find(watched.begin(), watched.end(), c) == watched.end()) {
                watched[count++] = c;
            }
        }
    }
    return watched;
}

void runSlotPasses(std::u16string& work, std::u16string& scratch, const AlphabetTable& table,
                   Direction direction, Presence& presence) {
    // One-unit slots not applied yet; a longer pass that commutes with them runs first, so
    // that with the built-in table all the letters cost a single pass.
    UnitMap pending;
    const bool forward = direction == Direction::Forward;
    for (int slot = 0; slot < kPairSlotCount; ++slot) {
        const AlphabetEntry& entry = table[slot];
        const std::u16string_view search = forward ? entry.found : entry.replace;
        const std::u16string_view insert = forward ? entry.replace : entry.found;
        if (search.empty()) {
            continue;
        }
        if (isUnitMapping(search, insert)) {
            if (presence.has(search.front())) {
                pending.add(search.front(), insert.front());
                presence.mark(insert.front());
            }
            continue;
        }
        if (!presence.hasAll(search)) {
            continue;
        }
        if (!pending.empty() && !pending.commutesWith(search, insert)) {
            pending.apply(work);
            pending = UnitMap();
        }
        if (replacePass(work, scratch, search, insert)) {
            presence.mark(insert);
        }
    }
    pending.apply(work);
}

} // namespace l2h::detail
