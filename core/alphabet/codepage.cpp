#include "core/alphabet/codepage.h"

#include "core/alphabet/utf8.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// Decodes `bytes` as UTF-8 into `out`; false (with `out` unspecified) when not valid UTF-8.
bool decodeUtf8(std::string_view bytes, std::u16string& out) {
    out.resize(utf16Room(bytes.size()));
    const std::size_t written = l2h::decodeUtf8(bytes, out.data());
    if (written == kNotUtf8) {
        return false;
    }
    out.resize(written);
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
    return validUtf8(bytes);
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    if (text.size() > (out.max_size() - 16) / 3) {
        throw std::length_error("text too long to encode");
    }
    out.resize(utf8Room(text.size()));
    out.resize(encodeUtf8(text, out.data()));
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

void appendLinesAsText(std::string_view bytes, std::u16string& text) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t at = text.size();
    text.resize(at + utf16LinesRoom(bytes.size()) + 2);
    std::size_t end = decodeUtf8Lines(bytes, text.data() + at);
    if (end != kNotUtf8) {
        // The usual case: all of it is UTF-8, so every line is, decoded in one pass.
        end += at;
        if (bytes.back() != '\n') {
            if (text[end - 1] != u'\r') {
                text[end++] = u'\r';
            }
            text[end++] = u'\n';
        }
        text.resize(end);
        return;
    }
    // Some line is not UTF-8: each line on its own (a line's CR before its LF is no part of
    // it), so that only the lines that are not UTF-8 read as Windows-1253.
    text.resize(at);
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        text += fileNameToText(line);
        text += u"\r\n";
    }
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
