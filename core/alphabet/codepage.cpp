#include "core/alphabet/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2h {

namespace {

// One converter per thread: opening one costs far more than a short conversion, and a
// converter keeps state, so threads must not share it.
class Windows1253Converter {
public:
    Windows1253Converter() {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open("windows-1253", &status);
        if (U_FAILURE(status) || m_converter == nullptr) {
            throw std::runtime_error(std::string("cannot open the windows-1253 converter: ") +
                                     u_errorName(status));
        }
        // ICU's own substitute for this page is SUB (0x1A); the file and the names want "?".
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(m_converter, "?", 1, &status);
        if (U_FAILURE(status)) {
            ucnv_close(m_converter);
            throw std::runtime_error(std::string("cannot set the substitute character: ") +
                                     u_errorName(status));
        }
    }
    ~Windows1253Converter() { ucnv_close(m_converter); }
    Windows1253Converter(const Windows1253Converter&) = delete;
    Windows1253Converter& operator=(const Windows1253Converter&) = delete;

    UConverter* get() const { return m_converter; }

private:
    UConverter* m_converter = nullptr;
};

UConverter* windows1253() {
    thread_local Windows1253Converter converter;
    return converter.get();
}

int32_t checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX) - 1) {
        throw std::length_error("text too long to convert");
    }
    return static_cast<int32_t>(size);
}

bool isAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isAscii(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at `pos` (not ASCII). Returns the code point and advances, or
// returns -1 for anything ill-formed: overlong forms, surrogates, values above U+10FFFF,
// cut or stray continuation bytes.
int32_t decodeUtf8Sequence(std::string_view bytes, std::size_t& pos) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const unsigned char lead = data[pos];
    std::size_t extra = 0;
    int32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90; // overlong
        } else if (lead == 0xF4) {
            high = 0x8F; // above U+10FFFF
        }
    } else {
        return -1;
    }
    if (size - pos - 1 < extra) {
        return -1;
    }
    const unsigned char second = data[pos + 1];
    if (second < low || second > high) {
        return -1;
    }
    codePoint = (codePoint << 6) | (second & 0x3F);
    for (std::size_t i = 2; i <= extra; ++i) {
        const unsigned char next = data[pos + i];
        if (!isContinuation(next)) {
            return -1;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    pos += extra + 1;
    return codePoint;
}

void appendUtf16(std::u16string& out, int32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// Decodes `bytes` as UTF-8 into `out`; false (with `out` unspecified) when not valid UTF-8.
bool decodeUtf8(std::string_view bytes, std::u16string& out) {
    out.clear();
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        if (byte < 0x80) {
            out.push_back(byte);
            ++pos;
            continue;
        }
        const int32_t codePoint = decodeUtf8Sequence(bytes, pos);
        if (codePoint < 0) {
            return false;
        }
        appendUtf16(out, codePoint);
    }
    return true;
}

} // namespace

std::string toWindows1253(std::u16string_view text) {
    if (isAscii(text)) {
        return std::string(text.begin(), text.end());
    }
    // Single-byte page: every code point (a surrogate pair included) becomes one byte.
    const int32_t length = checkedLength(text.size());
    std::string out(text.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(windows1253(), out.data(), length + 1, text.data(), length, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("windows-1253 encoding failed: ") +
                                 u_errorName(status));
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::u16string fromWindows1253(std::string_view bytes) {
    if (isAscii(bytes)) {
        return std::u16string(bytes.begin(), bytes.end());
    }
    // Every byte of this page decodes to one BMP character.
    const int32_t length = checkedLength(bytes.size());
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_toUChars(windows1253(), out.data(), length + 1, bytes.data(), length, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("windows-1253 decoding failed: ") +
                                 u_errorName(status));
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

int windows1253Code(char16_t unit) {
    if (unit < 0x80) {
        return unit;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return '?'; // half a character has no code
    }
    char out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(windows1253(), out, sizeof out, &unit, 1, &status);
    if (U_FAILURE(status) || written != 1) {
        return '?';
    }
    return static_cast<unsigned char>(out[0]);
}

bool fitsWindows1253(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            continue;
        }
        const int code = windows1253Code(unit);
        // "?" is what an unknown character becomes; a known one must also decode to itself.
        if (code == '?') {
            return false;
        }
        const char byte = static_cast<char>(code);
        if (fromWindows1253(std::string_view(&byte, 1)) != std::u16string_view(&unit, 1)) {
            return false;
        }
    }
    return true;
}

bool isValidUtf8(std::string_view bytes) {
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Skip ASCII eight bytes at a time; most names are mostly ASCII.
        while (pos + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            pos += 8;
        }
        if (pos >= size) {
            break;
        }
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (decodeUtf8Sequence(bytes, pos) < 0) {
            return false;
        }
    }
    return true;
}

std::string toUtf8(std::u16string_view text) {
    const std::size_t size = text.size();
    std::string out;
    if (size == 0) {
        return out;
    }
    // At most three bytes a unit: a BMP character takes up to three, a surrogate pair four
    // for its two units, a lone surrogate three (it becomes U+FFFD).
    if (size > out.max_size() / 3) {
        throw std::length_error("text too long to encode");
    }
    out.resize(size * 3);
    auto* const begin = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* o = begin;
    const char16_t* p = text.data();
    const char16_t* const end = p + size;
    while (p != end) {
        uint32_t codePoint = *p;
        if (codePoint < 0x80) {
#if defined(__SSE2__)
            // Names are mostly ASCII: eight units at a time while they last.
            while (end - p >= 8) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i high =
                    _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFF80)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
                    break;
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(block, block));
                p += 8;
                o += 8;
            }
            if (p == end) {
                break;
            }
            codePoint = *p;
            if (codePoint >= 0x80) {
                continue;
            }
#endif
            *o++ = static_cast<unsigned char>(codePoint);
            ++p;
            continue;
        }
        ++p;
        if (codePoint < 0x800) {
            o[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
            o += 2;
            continue;
        }
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            if (codePoint <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*p - 0xDC00);
                ++p;
                o[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
                o[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
                o[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
                o += 4;
                continue;
            }
            codePoint = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        o[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        o += 3;
    }
    out.resize(static_cast<std::size_t>(o - begin));
    // A long text keeps no more than it needs (Greek letters take two bytes, not three).
    if (out.size() > 4096 && out.capacity() - out.size() > out.size() / 4) {
        out.shrink_to_fit();
    }
    return out;
}

std::u16string fileNameToText(std::string_view bytes) {
    std::u16string text;
    if (decodeUtf8(bytes, text)) {
        return text;
    }
    return fromWindows1253(bytes);
}

std::u16string pathToText(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::u16string text;
    if (decodeUtf8(bytes, text)) {
        return text;
    }
    // Each folder may have been named on a different system: decide name by name.
    text.clear();
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t slash = std::min(bytes.find('/', start), bytes.size());
        text += fileNameToText(std::string_view(bytes).substr(start, slash - start));
        if (slash < bytes.size()) {
            text.push_back(u'/');
        }
        start = slash + 1;
    }
    return text;
}

} // namespace l2h
