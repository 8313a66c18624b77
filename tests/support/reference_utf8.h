// A plain per-code-point UTF-8 reading through ICU's macros, to check the fast decoder against.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace l2h::test {

// ICU's strict reading; nullopt for bytes that are not UTF-8.
inline std::optional<std::u16string> referenceDecode(std::string_view bytes) {
    std::u16string out;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t at = 0; at < size;) {
        UChar32 c = 0;
        U8_NEXT(data, at, size, c);
        if (c < 0) {
            return std::nullopt;
        }
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD7C0 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace l2h::test
