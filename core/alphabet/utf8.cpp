#include "core/alphabet/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2h {

namespace {

// ---- decoding ----

// Decodes one sequence of two to four bytes at `p` (p[0] >= 0x80). Returns the code point
// and advances `p`, or returns -1 for anything ill-formed.
[[gnu::always_inline]] inline std::int32_t decodeSequence(const unsigned char*& p,
                                                          const unsigned char* end) {
    const unsigned char lead = p[0];
    const auto left = static_cast<std::size_t>(end - p) - 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 1 || (p[1] & 0xC0) != 0x80) {
            return -1;
        }
        const std::int32_t c = ((lead & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return c;
    }
    std::size_t extra = 0;
    std::int32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90; // overlong
        } else if (lead == 0xF4) {
            high = 0x8F; // above U+10FFFF
        }
    } else {
        return -1; // a continuation byte, an overlong two-byte lead, or no lead at all
    }
    if (left < extra || p[1] < low || p[1] > high) {
        return -1;
    }
    c = (c << 6) | (p[1] & 0x3F);
    for (std::size_t i = 2; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return -1;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    return c;
}

#if defined(__SSE2__)
// Sixteen bytes (fifteen when the last is a lead) of ASCII and two-byte sequences in any
// mix, as Greek words and the spaces between them are, decoded without a branch per run:
// each byte's unit is stored in turn and the position moves on only past a character's
// first byte. With kLines an LF not after a CR is stored as CR LF. Returns the units written
// times 256 plus the bytes read, or 0, writing nothing useful, when the bytes hold anything
// else or an ill-formed sequence.
template <bool kLines>
[[gnu::always_inline]] inline unsigned decodeMixedBlock(__m128i v, unsigned high,
                                                        const unsigned char* p,
                                                        std::string_view bytes, char16_t* out) {
    const auto trails = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
    const auto leads = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                      _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))))));
    const unsigned length = (leads & 0x8000U) != 0 ? 15 : 16;
    const unsigned inBlock = (1U << length) - 1;
    // Every other non-ASCII byte is a lead or a trail; trails follow leads, and only them (a
    // lead kept back at the end has its trail in the next block).
    if ((high & ~(trails | leads) & inBlock) != 0 || ((leads & inBlock) << 1) != trails) {
        return 0;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i next = _mm_srli_si128(v, 1);
    const __m128i leadBytes =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                      _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
    auto units = [&](__m128i b, __m128i n, __m128i isLead) {
        const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                         _mm_and_si128(n, _mm_set1_epi16(0x3F)));
        return _mm_or_si128(_mm_and_si128(isLead, two), _mm_andnot_si128(isLead, b));
    };
    alignas(16) std::uint16_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                    units(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero),
                          _mm_unpacklo_epi8(leadBytes, leadBytes)));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8),
                    units(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero),
                          _mm_unpackhi_epi8(leadBytes, leadBytes)));
    const unsigned starts = ~trails & inBlock;
    unsigned lone = 0;
    if constexpr (kLines) {
        const auto lfs =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const auto crs =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        const unsigned crBefore =
            p != reinterpret_cast<const unsigned char*>(bytes.data()) && p[-1] == '\r' ? 1U : 0U;
        lone = lfs & ~((crs << 1) | crBefore) & inBlock;
    }
    std::size_t o = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned isLone = (lone >> i) & 1U;
        const std::uint32_t unit = isLone != 0 ? 0x000A000DU : lanes[i];
        std::memcpy(out + o, &unit, sizeof unit);
        o += ((starts >> i) & 1U) + isLone;
    }
    return static_cast<unsigned>(o << 8) | length;
}

// pshufb, written as asm so that the loops around it are compiled once, for the SSE2 that
// every amd64 processor has, and run it only where the processor has it (g_hasSsse3).
[[gnu::always_inline]] inline __m128i shuffleBytes(__m128i v, __m128i order) {
    asm("pshufb %1, %0" : "+x"(v) : "xm"(order));
    return v;
}

bool detectSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

const bool g_hasSsse3 = detectSsse3();
bool g_useSsse3 = g_hasSsse3;

// For each set of eight 16-bit lanes (a bit each), the pshufb order that packs those lanes
// to the front, and their number (a table: without -mpopcnt, std::popcount is a call).
struct LanePacking {
    alignas(16) unsigned char order[256][16];
    unsigned char count[256];
    constexpr LanePacking() : order{}, count{} {
        for (unsigned mask = 0; mask < 256; ++mask) {
            count[mask] = static_cast<unsigned char>(std::popcount(mask));
            unsigned at = 0;
            for (unsigned lane = 0; lane < 8; ++lane) {
                if ((mask >> lane) & 1U) {
                    order[mask][at++] = static_cast<unsigned char>(2 * lane);
                    order[mask][at++] = static_cast<unsigned char>(2 * lane + 1);
                }
            }
            while (at < 16) {
                order[mask][at++] = 0x80;
            }
        }
    }
};
constexpr LanePacking kLanePacking;

// For each set of eight bytes (a bit each), the pshufb order that packs those bytes to the
// front.
struct BytePacking {
    alignas(8) unsigned char order[256][8];
    constexpr BytePacking() : order{} {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned at = 0;
            for (unsigned byte = 0; byte < 8; ++byte) {
                if ((mask >> byte) & 1U) {
                    order[mask][at++] = static_cast<unsigned char>(byte);
                }
            }
            while (at < 8) {
                order[mask][at++] = 0x80;
            }
        }
    }
};
constexpr BytePacking kBytePacking;

// Stores the bytes of `bytes` whose bits are set in `keep` (sixteen bits), in their order,
// at `out`, and returns the place after them. Up to sixteen bytes are written whatever the
// count.
[[gnu::always_inline]] inline unsigned char* storeKeptBytes(__m128i bytes, unsigned keep,
                                                            unsigned char* out) {
    const unsigned low = keep & 0xFFU;
    const unsigned high = keep >> 8;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     shuffleBytes(bytes, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                             kBytePacking.order[low]))));
    out += kLanePacking.count[low];
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(out),
        shuffleBytes(bytes, _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                             kBytePacking.order[high])),
                                         _mm_set1_epi8(8))));
    return out + kLanePacking.count[high];
}

// Packs the lanes of `starts` (eight bits) from `units` to `out`, and returns their number.
// With kLines, `lone` (at most one bit) is the lane of an LF not after a CR: it is written
// as CR LF, from `unitsCr` (the same lanes with a CR in that lane's place) up to it and from
// `units` from it on.
template <bool kLines>
[[gnu::always_inline]] inline unsigned packLanes(__m128i units, __m128i unitsCr, unsigned starts,
                                                 unsigned lone, char16_t* out) {
    auto pack = [](__m128i lanes, unsigned mask, char16_t* to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         shuffleBytes(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                 kLanePacking.order[mask]))));
        return static_cast<unsigned>(kLanePacking.count[mask]);
    };
    if constexpr (!kLines) {
        return pack(units, starts, out);
    }
    const auto split = static_cast<unsigned>(std::countr_zero(lone | 0x100U));
    const unsigned upTo = starts & ((2U << split) - 1) & 0xFFU;
    const unsigned from = starts & ~((1U << split) - 1) & 0xFFU;
    const unsigned n = pack(unitsCr, upTo, out);
    return n + pack(units, from, out + n);
}

// Sixteen bytes of ASCII and two-byte sequences in any mix (the last may be a lead, whose
// trail follows), decoded without a branch: each byte's unit is worked out, then the units
// of the bytes that start a character are packed by pshufb. With kLines an LF not after a
// CR is written as CR LF; p[-1] must be readable then. Returns the units written times 256
// plus the bytes read (16 or 17), or 0, writing nothing useful, when the bytes hold
// anything else, an ill-formed sequence, or (with kLines) two such LFs in one half.
template <bool kLines>
[[gnu::always_inline]] inline unsigned decodePackedBlock(const unsigned char* p, char16_t* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i trailBelow = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i leadBytes =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                      _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
    const auto leads = static_cast<unsigned>(_mm_movemask_epi8(leadBytes));
    const auto trails = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, trailBelow)));
    const auto trailsNext =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(next, trailBelow)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    // Every non-ASCII byte is a lead or a trail, every lead has its trail next, every trail
    // follows a lead in the block (the block never starts inside a character).
    if ((high & ~(leads | trails)) != 0 || (leads & ~trailsNext) != 0 ||
        trails != ((leads << 1) & 0xFFFFU)) {
        return 0;
    }
    const __m128i zero = _mm_setzero_si128();
    auto units = [&](__m128i b, __m128i n, __m128i isLead) {
        const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                         _mm_and_si128(n, _mm_set1_epi16(0x3F)));
        return _mm_or_si128(_mm_and_si128(isLead, two), _mm_andnot_si128(isLead, b));
    };
    const __m128i low = units(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero),
                              _mm_unpacklo_epi8(leadBytes, leadBytes));
    const __m128i upper = units(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero),
                                _mm_unpackhi_epi8(leadBytes, leadBytes));
    const unsigned starts = ~trails & 0xFFFFU;
    __m128i lowCr = low;
    __m128i upperCr = upper;
    unsigned lone = 0;
    if constexpr (kLines) {
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i loneBytes = _mm_andnot_si128(_mm_cmpeq_epi8(prev, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        lone = static_cast<unsigned>(_mm_movemask_epi8(loneBytes));
        const unsigned lowLone = lone & 0xFFU;
        const unsigned highLone = lone >> 8;
        if ((lowLone & (lowLone - 1)) != 0 || (highLone & (highLone - 1)) != 0) {
            return 0;
        }
        const __m128i cr = _mm_set1_epi16('\r');
        auto withCr = [&](__m128i lanes, __m128i isLone) {
            return _mm_or_si128(_mm_andnot_si128(isLone, lanes), _mm_and_si128(isLone, cr));
        };
        lowCr = withCr(low, _mm_unpacklo_epi8(loneBytes, loneBytes));
        upperCr = withCr(upper, _mm_unpackhi_epi8(loneBytes, loneBytes));
    }
    unsigned o = packLanes<kLines>(low, lowCr, starts & 0xFFU, lone & 0xFFU, out);
    o += packLanes<kLines>(upper, upperCr, starts >> 8, lone >> 8, out + o);
    return (o << 8) | (16U + (leads >> 15));
}
#endif

// The decoder; with kWrite false it only validates, with kLines each LF not after a CR is
// written as CR LF. Returns the units written or kNotUtf8.
template <bool kWrite, bool kLines> std::size_t decode(std::string_view bytes, char16_t* out) {
#if defined(__SSE2__)
    const bool packed = g_useSsse3;
#endif
    static_assert(kWrite || !kLines);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    std::size_t o = 0; // units written (or, when validating, that would be)
    while (p != end) {
#if defined(__SSE2__)
        if (kWrite && packed && end - p >= 17 &&
            (!kLines || p != reinterpret_cast<const unsigned char*>(bytes.data()))) {
            const unsigned block = decodePackedBlock<kLines>(p, out + o);
            if (block != 0) {
                p += block & 0xFFU;
                o += block >> 8;
                continue;
            }
        }
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            unsigned stop = high;
            if constexpr (kLines) {
                // An LF takes the one-byte path, which looks at what came before it.
                stop |= static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            }
            if (kWrite && high != 0) {
                const unsigned mixed = decodeMixedBlock<kLines>(v, high, p, bytes, out + o);
                if (mixed != 0) {
                    p += mixed & 0xFFU;
                    o += mixed >> 8;
                    continue;
                }
            }
            if ((stop & 1U) == 0) {
                // ASCII up to the first other byte: all sixteen are stored, the run is kept.
                const unsigned run =
                    stop == 0 ? 16U : static_cast<unsigned>(std::countr_zero(stop));
                if constexpr (kWrite) {
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                                     _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8),
                                     _mm_unpackhi_epi8(v, zero));
                }
                p += run;
                o += run;
                continue;
            }
            if ((high & 1U) != 0) {
                // Else a run of two-byte sequences: each 16-bit lane holds a
                // lead (low byte, C2..DF) and its continuation (high byte, 80..BF). Signed
                // compares are right for lanes whose lead is below 0x100, which the mask makes.
                const __m128i lead = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
                const __m128i isLead = _mm_and_si128(_mm_cmpgt_epi16(lead, _mm_set1_epi16(0xC1)),
                                                     _mm_cmplt_epi16(lead, _mm_set1_epi16(0xE0)));
                const __m128i isTrail =
                    _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xC000))),
                                    _mm_set1_epi16(static_cast<short>(0x8000)));
                const auto pairs =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(isLead, isTrail)));
                const unsigned run = static_cast<unsigned>(std::countr_zero(~pairs)) / 2;
                if (run != 0) {
                    if constexpr (kWrite) {
                        const __m128i c = _mm_or_si128(
                            _mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6),
                            _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x3F)));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), c);
                    }
                    p += 2 * run;
                    o += run;
                    continue;
                }
            }
        }
#endif
        if (*p < 0x80) {
            if constexpr (kLines) {
                if (*p == '\n' && (o == 0 || out[o - 1] != u'\r')) {
                    out[o++] = u'\r';
                }
            }
            if constexpr (kWrite) {
                out[o] = *p;
            }
            ++p;
            ++o;
            continue;
        }
        const std::int32_t c = decodeSequence(p, end);
        if (c < 0) {
            return kNotUtf8;
        }
        if (c < 0x10000) {
            if constexpr (kWrite) {
                out[o] = static_cast<char16_t>(c);
            }
            ++o;
        } else {
            if constexpr (kWrite) {
                out[o] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out[o + 1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            o += 2;
        }
    }
    return o;
}

// ---- encoding ----

// The encoder; with kLines each CR LF becomes `lineEnd`.
template <bool kLines> std::size_t encode(std::u16string_view text, char lineEnd, char* out) {
#if defined(__SSE2__)
    const bool packed = g_useSsse3;
    // Sixteen ASCII units at a time are tried only when the text starts with ASCII (its
    // first 64 units), so that Greek text does not pay for the check on every block.
    const bool wide =
        packed && std::all_of(text.data(), text.data() + std::min<std::size_t>(text.size(), 64),
                              [](char16_t c) { return c < 0x80; });
#endif
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    auto* const begin = reinterpret_cast<unsigned char*>(out);
    unsigned char* o = begin;
    while (p != end) {
#if defined(__SSE2__)
        if (wide && end - p >= 17) {
            // Sixteen ASCII units, line ends among them, as Latin names are: packed to bytes,
            // each line end's CR written as `lineEnd` and its LF (the next block's first
            // unit too) dropped.
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            if (_mm_movemask_epi8(
                    _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(low, high),
                                                  _mm_set1_epi16(static_cast<short>(0xFF80))),
                                    _mm_setzero_si128())) == 0xFFFF) {
                __m128i bytes = _mm_packus_epi16(low, high);
                unsigned skip = 0;
                unsigned crlfs = 0;
                if constexpr (kLines) {
                    const __m128i cr = _mm_set1_epi16('\r');
                    const __m128i lf = _mm_set1_epi16('\n');
                    const __m128i crlfBytes = _mm_packs_epi16(
                        _mm_and_si128(
                            _mm_cmpeq_epi16(low, cr),
                            _mm_cmpeq_epi16(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), lf)),
                        _mm_and_si128(
                            _mm_cmpeq_epi16(high, cr),
                            _mm_cmpeq_epi16(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 9)), lf)));
                    crlfs = static_cast<unsigned>(_mm_movemask_epi8(crlfBytes));
                    bytes = _mm_or_si128(_mm_and_si128(crlfBytes, _mm_set1_epi8(lineEnd)),
                                         _mm_andnot_si128(crlfBytes, bytes));
                    skip = crlfs << 1;
                }
                o = storeKeptBytes(bytes, ~skip & 0xFFFFU, o);
                p += 16 + ((crlfs >> 15) & 1U);
                continue;
            }
        }
        if (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            const __m128i below80 =
                _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
            __m128i ascii = below80;
            if constexpr (kLines) {
                // A CR takes the one-unit path, which looks at what follows it.
                ascii = _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')), ascii);
            }
            const __m128i below800 =
                _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
            const __m128i two = _mm_andnot_si128(below80, below800);
            const auto twoLanes = static_cast<unsigned>(_mm_movemask_epi8(two));
            // With kLines, a CR whose LF follows (in the next block's first unit too) is
            // written as the line end and its LF as nothing.
            __m128i crlf = zero;
            if constexpr (kLines) {
                if (end - p >= 9) {
                    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                    crlf = _mm_and_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')),
                                         _mm_cmpeq_epi16(next, _mm_set1_epi16('\n')));
                }
            }
            const auto crlfLanes = static_cast<unsigned>(_mm_movemask_epi8(crlf));
            // Packed, all of them go this way, plain ASCII too: a branch on the mix would be
            // mispredicted as often as Greek words and line ends alternate.
            if (_mm_movemask_epi8(below800) == 0xFFFF && (packed || (twoLanes | crlfLanes) != 0) &&
                (!kLines || end - p >= 9)) {
                // ASCII and two-byte units mixed, as in Greek words and the spaces between
                // them, and line ends: each lane's bytes stored as two, an ASCII lane's spare
                // byte then overwritten by the next lane, so that the mix costs no branch.
                const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
                const __m128i trail =
                    _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
                __m128i encoded =
                    _mm_or_si128(_mm_and_si128(two, _mm_or_si128(lead, _mm_slli_epi16(trail, 8))),
                                 _mm_andnot_si128(two, v));
                encoded = _mm_or_si128(
                    _mm_and_si128(crlf, _mm_set1_epi16(static_cast<unsigned char>(lineEnd))),
                    _mm_andnot_si128(crlf, encoded));
                const unsigned skipLanes = (crlfLanes << 2) & 0xFFFFU;
                if (packed) {
                    // The bytes kept: each lane's first unless it is a line end's LF, and
                    // its second when it is a two-byte unit.
                    o = storeKeptBytes(encoded, (~skipLanes & 0x5555U) | (twoLanes & 0xAAAAU), o);
                    p += 8 + ((crlfLanes >> 14) & 1U);
                    continue;
                }
                alignas(16) std::uint16_t lanes[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), encoded);
                for (unsigned i = 0; i < 8; ++i) {
                    std::memcpy(o, &lanes[i], 2);
                    o += 1 + ((twoLanes >> (2 * i)) & 1U) - ((skipLanes >> (2 * i)) & 1U);
                }
                p += 8 + ((crlfLanes >> 14) & 1U);
                continue;
            }
            const auto asciiLanes = static_cast<unsigned>(_mm_movemask_epi8(ascii));
            if ((asciiLanes & 1U) != 0) {
                const unsigned run = static_cast<unsigned>(std::countr_zero(~asciiLanes)) / 2;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
                p += run;
                o += run;
                continue;
            }
            // U+0080..U+07FF: two bytes each, lead in the low byte of the lane.
            if ((twoLanes & 1U) != 0) {
                const unsigned run = static_cast<unsigned>(std::countr_zero(~twoLanes)) / 2;
                const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
                const __m128i trail =
                    _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_or_si128(lead, _mm_slli_epi16(trail, 8)));
                p += run;
                o += 2 * run;
                continue;
            }
        }
#endif
        std::uint32_t c = *p++;
        if (c < 0x80) {
            if constexpr (kLines) {
                if (c == '\r' && p != end && *p == u'\n') {
                    *o++ = static_cast<unsigned char>(lineEnd);
                    ++p;
                    continue;
                }
            }
            *o++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            o += 2;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (*p - 0xDC00U);
                ++p;
                o[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
                o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                o += 4;
                continue;
            }
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        o += 3;
    }
    return static_cast<std::size_t>(o - begin);
}

} // namespace

bool detail::setUtf8Packing(bool on) {
#if defined(__SSE2__)
    const bool before = g_useSsse3;
    g_useSsse3 = on && g_hasSsse3;
    return before;
#else
    static_cast<void>(on);
    return false;
#endif
}

std::size_t decodeUtf8(std::string_view bytes, char16_t* out) {
    return decode<true, false>(bytes, out);
}

std::size_t decodeUtf8Lines(std::string_view bytes, char16_t* out) {
    return decode<true, true>(bytes, out);
}

bool validUtf8(std::string_view bytes) {
    return decode<false, false>(bytes, nullptr) != kNotUtf8;
}

std::size_t encodeUtf8(std::u16string_view text, char* out) {
    return encode<false>(text, '\n', out);
}

std::size_t encodeUtf8Lines(std::u16string_view text, char lineEnd, char* out) {
    return encode<true>(text, lineEnd, out);
}

} // namespace l2h
