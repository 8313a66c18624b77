#include "core/convert/replace_all.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2h {

namespace {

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

} // namespace

// Matches are whole code points: a match that would start on the trail half or end on the
// lead half of a surrogate pair is not taken, so a pair is never split.
bool detail::replacePass(std::u16string& text, std::u16string& scratch, std::u16string_view search,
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

void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view insert) {
    std::u16string scratch;
    detail::replacePass(text, scratch, search, insert);
}

} // namespace l2h
