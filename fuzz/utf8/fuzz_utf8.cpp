// Feeds arbitrary bytes to the UTF-8 decoder and encoder and compares them with ICU's plain
// per-code-point reading and writing: the same verdict, the same units, the same bytes
// back; lines of bytes as each line decoded on its own; and, read as UTF-16, the encoder's
// bytes with and without line ends; each with SSSE3 packing and without.
#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "tests/support/reference_utf8.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string plainEncode(std::u16string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        if (U_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        char bytes[4];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        out.append(bytes, static_cast<std::size_t>(length));
    }
    return out;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void checkBoth(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<std::u16string> expected = l2h::test::referenceDecode(bytes);
    std::u16string out(l2h::utf16Room(size), u'\0');
    const std::size_t written = l2h::decodeUtf8(bytes, out.data());
    check(l2h::isValidUtf8(bytes) == expected.has_value());
    if (expected) {
        check(std::u16string_view(out).substr(0, written) == *expected);
        check(l2h::toUtf8(*expected) == bytes);
    } else {
        check(written == l2h::kNotUtf8);
    }

    std::u16string lines;
    l2h::appendLinesAsText(bytes, lines);
    std::u16string perLine;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        perLine += l2h::fileNameToText(line) + u"\r\n";
    }
    check(lines == perLine);

    // The bytes as UTF-16 units (lone surrogates and all), through both encoders.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::string encoded(l2h::utf8Room(text.size()), '\0');
    encoded.resize(l2h::encodeUtf8(text, encoded.data()));
    const std::string plain = plainEncode(text);
    check(encoded == plain && l2h::toUtf8(text) == plain);
    std::string withLines(l2h::utf8Room(text.size()), '\0');
    withLines.resize(l2h::encodeUtf8Lines(text, '\0', withLines.data()));
    std::string plainLines = plain;
    for (std::size_t at; (at = plainLines.find("\r\n")) != std::string::npos;) {
        plainLines.replace(at, 2, std::string(1, '\0'));
    }
    check(withLines == plainLines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With SSSE3 packing where the processor has it, and the SSE2 paths.
    l2h::detail::setUtf8Packing(true);
    checkBoth(data, size);
    l2h::detail::setUtf8Packing(false);
    checkBoth(data, size);
    return 0;
}
