#include "convert/convert_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace l2h {
namespace {

constexpr std::size_t kUnitCount = 0x10000;
constexpr char16_t kSmallSigma = u'\u03C3';
// Stored in a case table for a BMP code point whose mapping leaves the BMP: any surrogate
// value sends the unit to the per-code-point path.
constexpr char16_t kOutOfTableMark = 0xD800;

enum class CaseKind { Lower, Upper, Proper };

// Case maps of every BMP code unit, built once from ICU so the hot loops do one load per
// unit. Surrogate units map to themselves, which is a surrogate value and so also takes the
// per-code-point path.
struct CaseTables {
    std::unique_ptr<char16_t[]> lower{new char16_t[kUnitCount]};
    std::unique_ptr<char16_t[]> upper{new char16_t[kUnitCount]};

    CaseTables() {
        for (UChar32 c = 0; c < static_cast<UChar32>(kUnitCount); ++c) {
            const UChar32 l = u_tolower(c);
            const UChar32 u = u_toupper(c);
            lower[static_cast<std::size_t>(c)] =
                l > 0xFFFF ? kOutOfTableMark : static_cast<char16_t>(l);
            upper[static_cast<std::size_t>(c)] =
                u > 0xFFFF ? kOutOfTableMark : static_cast<char16_t>(u);
        }
    }
};

const CaseTables& caseTables() {
    static const CaseTables tables;
    return tables;
}

bool isWordSeparator(UChar32 c) {
    return c == 0 || c == u' ' || (c >= 0x09 && c <= 0x0D);
}

UChar32 mapCodePoint(UChar32 c, bool toUpper) {
    return toUpper ? u_toupper(c) : u_tolower(c);
}

// The code units that may occur in the working text: a superset, since units that a pass
// removes stay marked. A pass whose search string holds an unmarked unit cannot match.
class Presence {
public:
    Presence() : m_seen(new std::uint8_t[kUnitCount]()) {}
    void mark(char16_t c) { m_seen[c] = 1; }
    void mark(std::u16string_view s) {
        for (const char16_t c : s) {
            m_seen[c] = 1;
        }
    }
    bool has(char16_t c) const { return m_seen[c] != 0; }
    bool hasAll(std::u16string_view s) const {
        return std::all_of(s.begin(), s.end(), [this](char16_t c) { return has(c); });
    }
    std::uint8_t* data() { return m_seen.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_seen;
};

// Rebuilds text from `from` on code point by code point; used only when a mapping changes
// the number of code units, which keeps the fast loop in place.
void applyCaseSlow(std::u16string& text, std::size_t from, CaseKind kind, bool wordStart,
                   Presence* presence) {
    std::u16string out(text, 0, from);
    out.reserve(text.size() + 16);
    std::size_t i = from;
    const std::size_t n = text.size();
    while (i < n) {
        UChar32 c;
        U16_NEXT(text.data(), i, n, c);
        const bool toUpper = kind == CaseKind::Upper || (kind == CaseKind::Proper && wordStart);
        if (kind == CaseKind::Proper) {
            wordStart = isWordSeparator(c);
        }
        const UChar32 m = mapCodePoint(c, toUpper);
        const std::size_t at = out.size();
        if (m > 0xFFFF) {
            out.push_back(U16_LEAD(m));
            out.push_back(U16_TRAIL(m));
        } else {
            out.push_back(static_cast<char16_t>(m));
        }
        if (presence != nullptr) {
            presence->mark(std::u16string_view(out).substr(at));
        }
    }
    text = std::move(out);
}

// Maps the case of every code point in place. Returns whether the result may hold "σ".
// With a presence set, marks every unit of the result in it.
template <CaseKind kKind> bool applyCase(std::u16string& text, Presence* presence) {
    const CaseTables& tables = caseTables();
    const char16_t* const lower = tables.lower.get();
    const char16_t* const upper = tables.upper.get();
    char16_t* const s = text.data();
    const std::size_t n = text.size();
    std::uint8_t* const seen = presence != nullptr ? presence->data() : nullptr;
    bool wordStart = true;
    bool sigma = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        bool toUpper = kKind == CaseKind::Upper;
        if constexpr (kKind == CaseKind::Proper) {
            toUpper = wordStart;
            wordStart = isWordSeparator(c);
        }
        const char16_t m = toUpper ? upper[c] : lower[c];
        if (!U16_IS_SURROGATE(m)) [[likely]] {
            s[i] = m;
            sigma |= m == kSmallSigma;
            if (seen != nullptr) {
                seen[m] = 1;
            }
            continue;
        }
        // A surrogate pair, a lone surrogate, or a BMP letter whose mapping leaves the BMP.
        std::size_t next = i;
        UChar32 cp;
        U16_NEXT(s, next, n, cp);
        const UChar32 mapped = mapCodePoint(cp, toUpper);
        if (U16_LENGTH(mapped) != static_cast<int>(next - i)) {
            // wordStart already reflects the current code point; restart it from here.
            const bool startHere = kKind == CaseKind::Proper ? toUpper : true;
            applyCaseSlow(text, i, kKind, startHere, presence);
            return true;
        }
        std::size_t at = i;
        U16_APPEND_UNSAFE(s, at, mapped);
        if (seen != nullptr) {
            for (std::size_t k = i; k < next; ++k) {
                seen[s[k]] = 1;
            }
        }
        sigma |= mapped == kSmallSigma;
        i = next - 1;
    }
    return sigma;
}

const char16_t* findUnit(const char16_t* p, const char16_t* end, char16_t c) {
    while (p != end && *p != c) {
        ++p;
    }
    return p;
}

// One replace-all pass. Matches are whole code points: a match that would start on the
// trail half or end on the lead half of a surrogate pair is not taken, so a pair is never
// split. Same-length replacements are written in place; others build into `scratch`, which
// is then swapped with `text` (both keep their capacity for the next pass). Returns whether
// anything was replaced.
bool replacePass(std::u16string& text, std::u16string& scratch, std::u16string_view search,
                 std::u16string_view insert) {
    const std::size_t n = search.size();
    const std::size_t size = text.size();
    if (n == 0 || n > size) {
        return false;
    }
    const bool guardStart = U16_IS_TRAIL(search.front());
    const bool guardEnd = U16_IS_LEAD(search.back());
    const char16_t first = search.front();
    const char16_t* const base = text.data();
    const char16_t* const last = base + (size - n); // the last position a match can start at
    const char16_t* const limit = last + 1;
    const char16_t* const stop = base + size;
    const std::u16string_view rest = search.substr(1);

    // In place, text before `lastEnd` may already hold the insert; the unit before a match
    // that starts right there is then the search's last unit in the original text.
    const char16_t* lastEnd = nullptr;
    auto matchAt = [&](const char16_t* p) {
        if (!std::equal(rest.begin(), rest.end(), p + 1)) {
            return false;
        }
        if (guardStart && p != base) {
            const char16_t before = p == lastEnd ? search.back() : p[-1];
            if (U16_IS_LEAD(before)) {
                return false;
            }
        }
        if (guardEnd && p + n != stop && U16_IS_TRAIL(p[n])) {
            return false;
        }
        return true;
    };
    auto findMatch = [&](const char16_t* p) {
        while ((p = findUnit(p, limit, first)) != limit) {
            if (matchAt(p)) {
                return p;
            }
            ++p;
        }
        return limit;
    };

    const char16_t* p = findMatch(base);
    if (p == limit) {
        return false;
    }
    if (insert.size() == n) {
        char16_t* const w = text.data();
        do {
            std::copy(insert.begin(), insert.end(), w + (p - base));
            lastEnd = p + n;
            p = lastEnd > last ? limit : findMatch(lastEnd);
        } while (p != limit);
        return true;
    }
    scratch.clear();
    if (insert.size() > n) {
        scratch.reserve(size + size / 8 + insert.size());
    } else {
        scratch.reserve(size);
    }
    const char16_t* from = base;
    do {
        scratch.append(from, p);
        scratch.append(insert);
        from = p + n;
        p = from > last ? limit : findMatch(from);
    } while (p != limit);
    scratch.append(from, stop);
    text.swap(scratch);
    return true;
}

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
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = get(s[i]);
        }
    }

    char16_t get(char16_t c) const { return static_cast<char16_t>(c + m_pages[c >> 8][c & 0xFF]); }

private:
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

void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view insert) {
    std::u16string scratch;
    replacePass(text, scratch, search, insert);
}

void toLowerInPlace(std::u16string& text) {
    applyCase<CaseKind::Lower>(text, nullptr);
}
void toUpperInPlace(std::u16string& text) {
    applyCase<CaseKind::Upper>(text, nullptr);
}
void toProperInPlace(std::u16string& text) {
    applyCase<CaseKind::Proper>(text, nullptr);
}

std::u16string convertNames(std::u16string_view text, const AlphabetTable& table,
                            Direction direction, CaseMode caseMode) {
    std::u16string work(text);
    if (work.empty()) {
        return work;
    }
    Presence presence;
    applyCase<CaseKind::Lower>(work, &presence);

    std::u16string scratch;
    UnitMap pending; // consecutive one-unit slots not applied yet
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
        if (!pending.empty()) {
            pending.apply(work);
            pending = UnitMap();
        }
        if (replacePass(work, scratch, search, insert)) {
            presence.mark(insert);
        }
    }
    pending.apply(work);

    bool maySigma = true;
    switch (caseMode) {
    case CaseMode::Upper:
        maySigma = applyCase<CaseKind::Upper>(work, nullptr);
        break;
    case CaseMode::Lower:
        maySigma = applyCase<CaseKind::Lower>(work, nullptr);
        break;
    case CaseMode::Proper:
        maySigma = applyCase<CaseKind::Proper>(work, nullptr);
        break;
    }
    if (maySigma) {
        replacePass(work, scratch, u"\u03C3\r\n", u"\u03C2\r\n");
    }
    return work;
}

} // namespace l2h
