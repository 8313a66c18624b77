#include "core/convert/case_mapping.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2h {

using detail::CaseKind;

namespace {

constexpr std::size_t kUnitCount = 0x10000;
constexpr char16_t kSmallSigma = u'\u03C3';
// Stored in a case table for a BMP code point whose mapping leaves the BMP: any surrogate
// value sends the unit to the per-code-point path.
constexpr char16_t kOutOfTableMark = 0xD800;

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

// Writes the mapping of src[from, n) behind dst[0, from) code point by code point, into a
// new string; used only when a mapping changes the number of code units. `src` may be
// dst's own data.
void applyCaseSlow(const char16_t* src, std::size_t n, std::size_t from, std::u16string& dst,
                   CaseKind kind, bool wordStart, std::uint8_t* seen) {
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
        if (seen != nullptr) {
            for (const char16_t unit : std::u16string_view(out).substr(at)) {
                seen[unit] = 1;
            }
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
// Forced inline: called out of line, its state goes through memory on every block.
// `found0` and `found1` gather, lane by lane, where the results held `watched0` and
// `watched1`. With kAscii the caller knows all eight are ASCII; without, the Greek offsets
// are worked out whether or not the block has Greek: a branch on it would be mispredicted
// as often as Greek words and the digits and spaces between them alternate.
template <CaseKind kKind, bool kAscii>
[[gnu::always_inline]] inline bool
applyCaseSimpleBlock(const char16_t* in, char16_t* out, bool& wordStart, bool& sigma,
                     __m128i watched0, __m128i watched1, __m128i& found0, __m128i& found1) {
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
    constexpr bool allAscii = kAscii;
    if (!allAscii &&
        _mm_movemask_epi8(_mm_or_si128(
            ascii, inRange(detail::kBlockGreekFirst, detail::kBlockGreekLast))) != 0xFFFF) {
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
        found0 = _mm_or_si128(found0, _mm_cmpeq_epi16(result, watched0));
        found1 = _mm_or_si128(found1, _mm_cmpeq_epi16(result, watched1));
    }
    return true;
}

// Whether the `count` units at `in` (a multiple of eight) are all ASCII.
inline bool allAscii(const char16_t* in, std::size_t count) {
    __m128i any = _mm_setzero_si128();
    for (std::size_t k = 0; k < count; k += 8) {
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, _mm_set1_epi16(-128)),
                                             _mm_setzero_si128())) == 0xFFFF;
}
#endif

// detail::applyCase for one kind.
template <CaseKind kKind>
bool applyCaseOf(const char16_t* src, std::size_t n, std::u16string& dst, std::uint8_t* seen,
                 [[maybe_unused]] const detail::WatchedUnits& watchedUnits) {
    const char16_t* const lower = caseTables().map.get();
    const char16_t* const upper = lower + kUnitCount;
    char16_t* const d = dst.data();
    bool wordStart = true;
    bool sigma = false;
#if defined(__SSE2__)
    const __m128i watched0 = _mm_set1_epi16(static_cast<short>(watchedUnits[0]));
    const __m128i watched1 = _mm_set1_epi16(static_cast<short>(watchedUnits[1]));
    __m128i found0 = _mm_setzero_si128();
    __m128i found1 = _mm_setzero_si128();
#endif
    // What the blocks found of the watched units, flagged before any return.
    auto flagWatched = [&] {
#if defined(__SSE2__)
        if (seen != nullptr && _mm_movemask_epi8(found0) != 0) {
            seen[watchedUnits[0]] = 1;
        }
        if (seen != nullptr && _mm_movemask_epi8(found1) != 0) {
            seen[watchedUnits[1]] = 1;
        }
#endif
    };
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Thirty-two ASCII units take the ASCII blocks: a branch that holds for long runs.
        if (n - i >= 32 && allAscii(src + i, 32)) {
            for (std::size_t k = i; k < i + 32; k += 8) {
                applyCaseSimpleBlock<kKind, true>(src + k, d + k, wordStart, sigma, watched0,
                                                  watched1, found0, found1);
            }
            i += 32;
            continue;
        }
        if (n - i >= 8 && applyCaseSimpleBlock<kKind, false>(src + i, d + i, wordStart, sigma,
                                                             watched0, watched1, found0, found1)) {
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
                applyCaseSlow(src, n, i, dst, kKind, startHere, seen);
                flagWatched();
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
    flagWatched();
    return sigma;
}

} // namespace

bool detail::applyCase(CaseKind kind, const char16_t* src, std::size_t n, std::u16string& dst,
                       std::uint8_t* seen, const WatchedUnits& watched) {
    switch (kind) {
    case CaseKind::Lower:
        return applyCaseOf<CaseKind::Lower>(src, n, dst, seen, watched);
    case CaseKind::Upper:
        return applyCaseOf<CaseKind::Upper>(src, n, dst, seen, watched);
    case CaseKind::Proper:
        break;
    }
    return applyCaseOf<CaseKind::Proper>(src, n, dst, seen, watched);
}

namespace {
constexpr detail::WatchedUnits kNoneWatched = {detail::kNoWatchedUnit, detail::kNoWatchedUnit};
} // namespace

void toLowerInPlace(std::u16string& text) {
    applyCaseOf<CaseKind::Lower>(text.data(), text.size(), text, nullptr, kNoneWatched);
}
void toUpperInPlace(std::u16string& text) {
    applyCaseOf<CaseKind::Upper>(text.data(), text.size(), text, nullptr, kNoneWatched);
}
void toProperInPlace(std::u16string& text) {
    applyCaseOf<CaseKind::Proper>(text.data(), text.size(), text, nullptr, kNoneWatched);
}

} // namespace l2h
