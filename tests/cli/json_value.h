// A strict little JSON reader for the tests of l2h --json: the whole text must be one value
// (RFC 8259), strings may hold no raw control character, and \u escapes are decoded to UTF-8
// (surrogate pairs included). Anything else throws, so a document that merely looks right
// fails the test.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::test {

// One parsed value, tagged by kind: only the fields that belong to the kind are filled, the rest
// keep their defaults. It owns its strings and children, so it stays valid after the parsed text
// is gone.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;
    // The map sorts its keys, so the written order survives only here: {"b":1,"a":2} gives b, a.
    // Duplicates are refused, so both hold the same names.
    std::vector<std::string> keys; // in document order

    bool isNull() const { return kind == Kind::Null; }
    // Throws rather than returning an empty value, so a test that reads a missing member fails at
    // that point. The reference points into this object, which must outlive its use.
    const JsonValue& operator[](const std::string& key) const {
        const auto it = object.find(key);
        if (kind != Kind::Object || it == object.end()) {
            throw std::runtime_error("no member \"" + key + "\"");
        }
        return it->second;
    }
    const JsonValue& operator[](std::size_t index) const {
        if (kind != Kind::Array || index >= array.size()) {
            throw std::runtime_error("no element " + std::to_string(index));
        }
        return array[index];
    }
};

// Recursive descent over one text with a single cursor, m_at, that only moves forward. value()
// picks the rule from the first character and calls itself for members and elements; fail() leaves
// by exception, so callers check no error codes.
class JsonReader {
public:
    static JsonValue parse(std::string_view text) {
        JsonReader reader(text);
        JsonValue value = reader.value();
        // Trailing whitespace is fine, but "1 2" leaves the cursor at offset 2 of 3 and is
        // refused.
        reader.space();
        if (reader.m_at != text.size()) {
            reader.fail("text after the document");
        }
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(m_at));
    }
    // Just the four whitespace characters JSON permits; isspace would also let form feeds and
    // vertical tabs through.
    void space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }
    // Skips whitespace but does not consume the character it returns. On return m_at is inside the
    // text, so callers may step over that character with a bare ++m_at.
    char peek() {
        space();
        if (m_at >= m_text.size()) {
            fail("unexpected end");
        }
        return m_text[m_at];
    }
    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++m_at;
    }
    bool literal(std::string_view word) {
        if (m_text.substr(m_at, word.size()) == word) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    JsonValue value() {
        JsonValue v;
        const char c = peek();
        if (c == '{') {
            v.kind = JsonValue::Kind::Object;
            ++m_at;
            // The empty object is settled before the loop, because inside it a key must follow
            // each comma: {} passes, {"a":1,} fails.
            if (peek() == '}') {
                ++m_at;
                return v;
            }
            for (;;) {
                if (peek() != '"') {
                    fail("expected a key");
                }
                std::string key = string();
                expect(':');
                // emplace returns false when the key is already there; unchecked, the map would
                // silently keep the first value.
                if (!v.object.emplace(key, value()).second) {
                    fail("duplicate key " + key);
                }
                v.keys.push_back(key);
                if (peek() == ',') {
                    ++m_at;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Kind::Array;
            ++m_at;
            if (peek() == ']') {
                ++m_at;
                return v;
            }
            for (;;) {
                // After a trailing comma, as in [1,], value() meets the bracket, which no branch
                // takes, and number() rejects it.
                v.array.push_back(value());
                if (peek() == ',') {
                    ++m_at;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.string = string();
            return v;
        }
        if (literal("null")) {
            return v;
        }
        if (literal("true") || literal("false")) {
            v.kind = JsonValue::Kind::Bool;
            // The cursor is just past the word, so the four characters before it are "true" or,
            // for false, "alse".
            v.boolean = m_text.substr(m_at - 4, 4) == "true";
            return v;
        }
        // Whatever is left must be a number, so a misspelt word such as nul is reported as "bad
        // number".
        return number();
    }

    // Walks the JSON grammar first, because std::stod alone would also take forms such as 0x10,
    // inf or +1. A value too large for a double, such as 1e999, makes std::stod throw
    // std::out_of_range.
    JsonValue number() {
        const std::size_t start = m_at;
        const auto digits = [this] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
            }
            return m_at - from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
        }
        const std::size_t intStart = m_at;
        const std::size_t intDigits = digits();
        // A leading zero must stand alone: 0 and -0.5 pass, 01 has two digits starting with 0 and
        // fails, a bare minus has none and fails.
        if (intDigits == 0 || (intDigits > 1 && m_text[intStart] == '0')) {
            fail("bad number");
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0) {
                fail("bad fraction");
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (digits() == 0) {
                fail("bad exponent");
            }
        }
        JsonValue v;
        v.kind = JsonValue::Kind::Number;
        v.number = std::stod(std::string(m_text.substr(start, m_at - start)));
        return v;
    }

    unsigned hex4() {
        // One check covers all four reads in the loop below.
        if (m_at + 4 > m_text.size()) {
            fail("short \\u escape");
        }
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = m_text[m_at++];
            // Makes room for the next four bits: 00e9 goes 0, 0, 0xE, 0xE9.
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                fail("bad \\u escape");
            }
        }
        return code;
    }

    // The lead byte carries the length and the top bits, each later byte six more: 0x20AC becomes
    // E2 82 AC. string() has already joined or refused surrogates, so code is at most 0x10FFFF.
    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) {
                fail("unterminated string");
            }
            // Unsigned, because bytes from 0x80 up would be negative in a signed char and be
            // caught by the control character test below.
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"') {
                return out;
            }
            if (c < 0x20) {
                fail("raw control character in a string");
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (m_at >= m_text.size()) {
                fail("unterminated escape");
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t code = hex4();
                if (code >= 0xD800 && code < 0xDC00) {
                    if (!literal("\\u")) {
                        fail("lone high surrogate");
                    }
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) {
                        fail("bad low surrogate");
                    }
                    // Each half gives ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400
                    // + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    fail("lone low surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Base64 (RFC 4648, with padding) back to bytes; throws on anything else.
inline std::string fromBase64(std::string_view text) {
    // Whole groups of four keep the reads at i + 2 and i + 3 in bounds; an empty text gives an
    // empty result.
    if (text.size() % 4 != 0) {
        throw std::runtime_error("base64 length");
    }
    const auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        if (c == '+') {
            return 62;
        }
        if (c == '/') {
            return 63;
        }
        throw std::runtime_error("base64 character");
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Counts '=' in the last two places. In a group like "TW=x" the count is 1, so the '=' in
        // third place still reaches sextet(), which throws.
        const int pad = (text[i + 3] == '=') + (text[i + 2] == '=');
        if (pad > 0 && i + 4 != text.size()) {
            throw std::runtime_error("base64 padding");
        }
        // Packs four sextets into 24 bits, with zeros for padding: "TWE=" gives 19, 22, 4, 0, or
        // 0x4D6100, and with one pad only the bytes 4D 61, "Ma", are written.
        unsigned group = 0;
        for (int k = 0; k < 4; ++k) {
            group = (group << 6) | (k >= 4 - pad ? 0u : static_cast<unsigned>(sextet(text[i + k])));
        }
        out.push_back(static_cast<char>(group >> 16));
        if (pad < 2) {
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
        }
        if (pad < 1) {
            out.push_back(static_cast<char>(group & 0xFF));
        }
    }
    return out;
}

// A name of a document back to its bytes: a string, or {"base64": "..."}.
inline std::string nameBytes(const JsonValue& name) {
    if (name.kind == JsonValue::Kind::String) {
        return name.string;
    }
    // With exactly one member allowed, the lookup below throws unless that member is called
    // base64.
    if (name.kind == JsonValue::Kind::Object && name.object.size() == 1) {
        return fromBase64(name["base64"].string);
    }
    throw std::runtime_error("not a name");
}

} // namespace l2h::test
