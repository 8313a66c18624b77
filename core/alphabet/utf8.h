// The one UTF-8 decoder and the one UTF-8 encoder of the program, over caller-owned buffers
// so that a stream of blocks reuses the same memory. Both take ASCII sixteen bytes (eight
// units) at a time and runs of two-byte characters (Greek, U+0080..U+07FF) eight at a time;
// where the processor has SSSE3 (looked up when the program starts), ASCII and two-byte
// characters in any mix, line ends included, sixteen bytes or eight units at a time.
// codepage.h's isValidUtf8, fileNameToText and toUtf8 are built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace l2h {

// What decodeUtf8 returns for bytes that are not valid UTF-8.
inline constexpr std::size_t kNotUtf8 = SIZE_MAX;

// The room decodeUtf8 needs for `bytes` bytes (decodeUtf8Lines: utf16LinesRoom), and
// encodeUtf8 for `units` units: the longest result plus the spare room a sixteen-byte store
// may cover beyond it.
constexpr std::size_t utf16Room(std::size_t bytes) {
    return bytes + 16;
}
constexpr std::size_t utf16LinesRoom(std::size_t bytes) {
    return 2 * bytes + 16;
}
constexpr std::size_t utf8Room(std::size_t units) {
    return 3 * units + 16;
}

// Decodes `bytes` into `out` (utf16Room(bytes.size()) units) and returns the number of units
// written, or kNotUtf8 for anything ill-formed: overlong forms, surrogates, values above
// U+10FFFF, cut or stray continuation bytes. What `out` holds then is unspecified.
std::size_t decodeUtf8(std::string_view bytes, char16_t* out);
// decodeUtf8 with each LF that does not follow a CR written as CR LF, so that lines ended by
// LF or CR LF become the program's lines; `out` needs utf16LinesRoom(bytes.size()) units.
std::size_t decodeUtf8Lines(std::string_view bytes, char16_t* out);
// Whether decodeUtf8 would succeed, without writing anything.
bool validUtf8(std::string_view bytes);

// Encodes `text` into `out` (utf8Room(text.size()) bytes) and returns the number of bytes
// written. A lone surrogate, which has no UTF-8 form, becomes U+FFFD.
std::size_t encodeUtf8(std::u16string_view text, char* out);
// encodeUtf8 with each CR LF of `text` written as the single byte `lineEnd`: how l2h writes
// its lists. A CR or LF on its own is written as it is.
std::size_t encodeUtf8Lines(std::u16string_view text, char lineEnd, char* out);

namespace detail {
// Whether the decoder and encoder pack their units with SSSE3's pshufb, which they do where
// the processor has it; tests turn it off to run the SSE2 paths too. Turning it on where the
// processor lacks it does nothing. Returns the setting before.
bool setUtf8Packing(bool on);
} // namespace detail

} // namespace l2h
