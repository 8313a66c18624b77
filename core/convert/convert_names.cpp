#include "core/convert/convert_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Lower-case maps at [c], upper-case maps at [kUnitCount + c], so that proper case picks
    // one by index rather than by branch.
    std::unique_ptr<char16_t[]> map{new char16_t[2 * kUnitCount]};

    CaseTables() {
        for (UChar32 c = 0; c < static_cast<UChar32>(kUnitCount); ++c) {
            const UChar32 l = u_tolower(c);
            const UChar32 u = u_toupper(c);
            map[static_cast<std::size_t>(c)] =
                l > 0xFFFF ? kOutOfTableMark : static_cast<char16_t>(l);
            map[kUnitCount + static_cast<std::size_t>(c)] =
                u > 0xFFFF ? kOutOfTableMark : static_cast<char16_t>(u);
        }
    }
};

const CaseTables& caseTables() {
    static const CaseTables tables;
    return tables;
}

// NUL, HT, LF, VT, FF, CR and space.
constexpr std::uint64_t kSeparatorMask = 1ULL | (0x1FULL << 0x09) | (1ULL << 0x20);

// Without a branch: it runs on every unit of proper case.
bool isWordSeparator(UChar32 c) {
    return (static_cast<std::uint32_t>(c) <= 0x20) &
           static_cast<bool>((kSeparatorMask >> (static_cast<std::uint32_t>(c) & 63U)) & 1U);
}

UChar32 mapCodePoint(UChar32 c, bool toUpper) {
    return toUpper ? u_toupper(c) : u_tolower(c);
}

// The code units that may occur in the working text: a superset, since units that a pass
// removes stay marked. A pass whose search string holds an unmarked unit cannot match.
class Presence {
public:
    Presence() : m_seen(new std::uint8_t[kUnitCount]()) {
        std::fill_n(m_seen.get(), 0x80, 1);
        // What the eight-unit case blocks may write without marking it.
        std::fill_n(m_seen.get() + 0x0384, 0x03CE - 0x0384 + 1, 1);
    }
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

// Writes the mapping of src[from, n) behind dst[0, from) code point by code point, into a
// new string; used only when a mapping changes the number of code units. `src` may be
// dst's own data.
void applyCaseSlow(const char16_t* src, std::size_t n, std::size_t from, std::u16string& dst,
                   CaseKind kind, bool wordStart, Presence* presence) {
    std::u16string out(dst.data(), from);
    out.reserve(n + 16);
    std::size_t i = from;
    while (i < n) {
        UChar32 c;
        U16_NEXT(src, i, n, c);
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
    dst = std::move(out);
}

#if defined(__SSE2__)
// Case-maps 8 units at once when every one is ASCII or in U+0384..U+03CE: the Greek letters
// with and without tonos and dialytika, the two tonos signs, the ano teleia and three
// unassigned points. There every mapping is an offset chosen by small ranges, the same as
// ICU's (the tests compare every unit of the range). Returns false, writing nothing,
// otherwise. `wordStart` carries the proper-case state across blocks.
template <CaseKind kKind>
bool applyCaseSimpleBlock(const char16_t* in, char16_t* out, bool& wordStart, bool& sigma) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128();
    auto equal = [&](char16_t c) {
        return _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(c)));
    };
    // Signed compares: right for ranges below U+8000, which is all this needs.
    auto inRange = [&](char16_t lo, char16_t hi) {
        return _mm_and_si128(_mm_cmpgt_epi16(block, _mm_set1_epi16(static_cast<short>(lo - 1))),
                             _mm_cmplt_epi16(block, _mm_set1_epi16(static_cast<short>(hi + 1))));
    };
    auto offset = [](__m128i mask, short value) {
        return _mm_and_si128(mask, _mm_set1_epi16(value));
    };
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(-128)), zero);
    const bool allAscii = _mm_movemask_epi8(ascii) == 0xFFFF;
    if (!allAscii && _mm_movemask_epi8(_mm_or_si128(ascii, inRange(0x0384, 0x03CE))) != 0xFFFF) {
        return false;
    }
    // Added to lower a capital; subtracted to upper a small letter.
    __m128i lowerBy = zero;
    __m128i upperBy = zero;
    if constexpr (kKind != CaseKind::Upper) {
        lowerBy = offset(inRange(u'A', u'Z'), 0x20);
        if (!allAscii) {
            const __m128i basic = _mm_andnot_si128(equal(0x03A2), inRange(0x0391, 0x03AB));
            lowerBy = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(lowerBy, offset(basic, 0x20)),
                             _mm_or_si128(offset(inRange(0x0388, 0x038A), 0x25),
                                          offset(equal(0x0386), 0x26))),
                _mm_or_si128(offset(equal(0x038C), 0x40), offset(inRange(0x038E, 0x038F), 0x3F)));
        }
    }
    if constexpr (kKind != CaseKind::Lower) {
        upperBy = offset(inRange(u'a', u'z'), 0x20);
        if (!allAscii) {
            // ς uppers to Σ, one further than the unassigned U+03A2 that a shift would give.
            const __m128i basic = _mm_andnot_si128(equal(0x03C2), inRange(0x03B1, 0x03CB));
            upperBy = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(upperBy, offset(basic, 0x20)),
                             _mm_or_si128(offset(equal(0x03C2), 0x1F),
                                          offset(inRange(0x03AD, 0x03AF), 0x25))),
                _mm_or_si128(_mm_or_si128(offset(equal(0x03AC), 0x26), offset(equal(0x03CC), 0x40)),
                             offset(inRange(0x03CD, 0x03CE), 0x3F)));
        }
    }
    if constexpr (kKind == CaseKind::Proper) {
        // A unit starts a word when the unit before it is a separator.
        const __m128i separator =
            _mm_or_si128(_mm_or_si128(equal(0), equal(0x20)), inRange(0x09, 0x0D));
        __m128i starts = _mm_slli_si128(separator, 2);
        if (wordStart) {
            starts = _mm_or_si128(starts, _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1));
        }
        lowerBy = _mm_andnot_si128(starts, lowerBy);
        upperBy = _mm_and_si128(starts, upperBy);
        wordStart = (_mm_movemask_epi8(separator) & 0x8000) != 0;
    }
    const __m128i result = _mm_sub_epi16(_mm_add_epi16(block, lowerBy), upperBy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    if (!allAscii) {
        sigma |= _mm_movemask_epi8(_mm_cmpeq_epi16(result, _mm_set1_epi16(0x03C3))) != 0;
    }
    return true;
}
#endif

// Maps the case of src[0, n) into dst, which already holds n units and may be src itself
// (dst may come back longer when a mapping changes the number of units). Returns whether
// the result may hold "σ". With a presence set, marks the units of the result in it; those
// of the blocks mapped eight at a time (ASCII and U+0384..U+03CE) are marked from the start.
template <CaseKind kKind>
bool applyCase(const char16_t* src, std::size_t n, std::u16string& dst, Presence* presence) {
    const char16_t* const lower = caseTables().map.get();
    const char16_t* const upper = lower + kUnitCount;
    char16_t* const d = dst.data();
    std::uint8_t* const seen = presence != nullptr ? presence->data() : nullptr;
    bool wordStart = true;
    bool sigma = false;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (n - i >= 8 && applyCaseSimpleBlock<kKind>(src + i, d + i, wordStart, sigma)) {
            i += 8;
            continue;
        }
#endif
        const std::size_t blockEnd = std::min(n, i + 8);
        while (i < blockEnd) {
            const char16_t c = src[i];
            bool toUpper = kKind == CaseKind::Upper;
            char16_t m;
            if constexpr (kKind == CaseKind::Proper) {
                toUpper = wordStart;
                const char16_t l = lower[c];
                const char16_t u = upper[c];
                m = toUpper ? u : l;
                // A case map neither makes nor removes a separator, so the lowered unit
                // tells; it keeps each unit's work independent of the one before.
                wordStart = isWordSeparator(l);
            } else if constexpr (kKind == CaseKind::Upper) {
                m = upper[c];
            } else {
                m = lower[c];
            }
            if (!U16_IS_SURROGATE(m)) [[likely]] {
                d[i] = m;
                sigma |= m == kSmallSigma;
                if (seen != nullptr) {
                    seen[m] = 1;
                }
                ++i;
                continue;
            }
            // A surrogate pair, a lone surrogate, or a BMP letter whose mapping leaves the BMP.
            std::size_t next = i;
            UChar32 cp;
            U16_NEXT(src, next, n, cp);
            const UChar32 mapped = mapCodePoint(cp, toUpper);
            if (U16_LENGTH(mapped) != static_cast<int>(next - i)) {
                // wordStart already reflects the current code point; restart it from here.
                const bool startHere = kKind == CaseKind::Proper ? toUpper : true;
                applyCaseSlow(src, n, i, dst, kKind, startHere, presence);
                return true;
            }
            std::size_t at = i;
            U16_APPEND_UNSAFE(d, at, mapped);
            if (seen != nullptr) {
                for (std::size_t k = i; k < next; ++k) {
                    seen[d[k]] = 1;
                }
            }
            sigma |= mapped == kSmallSigma;
            i = next;
        }
    }
    return sigma;
}

bool applyCaseMode(CaseMode mode, const char16_t* src, std::size_t n, std::u16string& dst) {
    switch (mode) {
    case CaseMode::Upper:
        return applyCase<CaseKind::Upper>(src, n, dst, nullptr);
    case CaseMode::Lower:
        return applyCase<CaseKind::Lower>(src, n, dst, nullptr);
    case CaseMode::Proper:
        break;
    }
    return applyCase<CaseKind::Proper>(src, n, dst, nullptr);
}

// Buffers kept from one call to the next on each thread: a list of names is converted on
// every keystroke, and fresh buffers of its size cost page faults each time.
struct Workspace {
    std::u16string work;
    std::u16string scratch;
};

Workspace& workspace() {
    thread_local Workspace w;
    return w;
}

// Larger buffers are given back after the call rather than kept.
constexpr std::size_t kKeptUnits = std::size_t{8} << 20;

const char16_t* findUnit(const char16_t* p, const char16_t* end, char16_t c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
    while (end - p >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, needle)));
        if (mask != 0) {
            return p + std::countr_zero(mask) / 2;
        }
        p += 8;
    }
#endif
    while (p != end && *p != c) {
        ++p;
    }
    return p;
}

// The first p in [p, end) with p[0] == a and p[1] == b; p[1] must be readable for every p
// before `end`.
const char16_t* findUnitPair(const char16_t* p, const char16_t* end, char16_t a, char16_t b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(a));
    const __m128i second = _mm_set1_epi16(static_cast<short>(b));
    while (end - p >= 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(here, first), _mm_cmpeq_epi16(next, second))));
        if (mask != 0) {
            return p + std::countr_zero(mask) / 2;
        }
        p += 8;
    }
#endif
    while (p != end && (p[0] != a || p[1] != b)) {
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
        for (std::size_t k = 0; k < rest.size(); ++k) {
            if (p[k + 1] != rest[k]) {
                return false;
            }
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
        while ((p = n == 1 ? findUnit(p, limit, first)
                           : findUnitPair(p, limit, first, search[1])) != limit) {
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

} // namespace

void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view insert) {
    std::u16string scratch;
    replacePass(text, scratch, search, insert);
}

void toLowerInPlace(std::u16string& text) {
    applyCase<CaseKind::Lower>(text.data(), text.size(), text, nullptr);
}
void toUpperInPlace(std::u16string& text) {
    applyCase<CaseKind::Upper>(text.data(), text.size(), text, nullptr);
}
void toProperInPlace(std::u16string& text) {
    applyCase<CaseKind::Proper>(text.data(), text.size(), text, nullptr);
}

std::u16string convertNames(std::u16string_view text, const AlphabetTable& table,
                            Direction direction, CaseMode caseMode) {
    if (text.empty()) {
        return {};
    }
    Workspace& ws = workspace();
    // Passes that change the length swap `work` and `scratch`; both stay in the workspace.
    std::u16string& work = ws.work;
    work.resize(text.size());
    Presence presence;
    applyCase<CaseKind::Lower>(text.data(), text.size(), work, &presence);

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
        if (replacePass(work, ws.scratch, search, insert)) {
            presence.mark(insert);
        }
    }

    pending.apply(work);
    std::u16string result(work.size(), u'\0');
    const bool maySigma = applyCaseMode(caseMode, work.data(), work.size(), result);
    if (maySigma) {
        replacePass(result, ws.scratch, u"\u03C3\r\n", u"\u03C2\r\n");
    }
    if (work.capacity() > kKeptUnits || ws.scratch.capacity() > kKeptUnits) {
        std::u16string().swap(work);
        std::u16string().swap(ws.scratch);
    }
    return result;
}

} // namespace l2h
