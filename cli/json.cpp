/*
 * Builds JSON text piece by piece: quoted strings with their escapes, and base64 for bytes that
 * JSON cannot carry as text. jsonName chooses between the two by checking the bytes for valid
 * UTF-8 first. jsonString makes no such check, so other callers have to meet that condition
 * themselves.
 */
#include "cli/json.h"

#include "core/alphabet/codepage.h"

namespace l2h::cli {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    constexpr const char* kDigits = "0123456789abcdef";
    out += "\\u00";
    out.push_back(kDigits[(code >> 4) & 0xF]);
    out.push_back(kDigits[code & 0xF]);
}

} // namespace

std::string jsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Plain char may be signed; without the cast a lead byte such as 0xC3 would be negative
        // and pass the test for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        switch (byte) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            appendUnicodeEscape(out, byte);
        } else if (byte == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, encoded C2 80 to C2 9F.
            appendUnicodeEscape(out, static_cast<unsigned char>(utf8[++i]));
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    out.push_back('"');
    return out;
}

// Takes three bytes at a time as one 24-bit group and writes it as four 6-bit digits. A short last
// group is filled with zero bits and '=': "Ma" (4D 61) gives the digits 19, 22, 4 and so "TWE=".
std::string base64(std::string_view bytes) {
    constexpr const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

std::string jsonName(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return jsonString(bytes);
    }
    return "{\"base64\": \"" + base64(bytes) + "\"}";
}

} // namespace l2h::cli
