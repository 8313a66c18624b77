/*
 * Gathers output in one fixed buffer and hands it to a file descriptor when room runs short, on a
 * flush and at destruction. Names take one of two routes, through an escaper that makes control
 * characters visible or as they are, and long text is converted slice by slice so that it needs no
 * full second copy. Both routes share the buffer and its fill count, which keeps bytes in the
 * order written. The first write error is kept and stops later output, so a caller can check once,
 * after a last flush.
 */
#include "cli/output.h"

#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "core/convert/text.h"
#include "core/system/file_descriptor.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace l2h::cli {

namespace {

// Must stay well above three times kMinSliceUnits (12288 bytes): writeLines flushes until that
// much fits, and would loop forever with a smaller buffer.
constexpr std::size_t kBufferSize = 1 << 16;

void appendHex(std::string& out, unsigned char byte) {
    constexpr const char* kDigits = "0123456789abcdef";
    out += "\\x";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
}

// Bytes from 0x80 up only send the text to the decoding loop, which may still keep them unchanged.
bool needsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\' || byte >= 0x80;
}

} // namespace

std::string escapedForTerminal(std::string_view bytes) {
    if (std::none_of(bytes.begin(), bytes.end(),
                     [](char c) { return needsEscape(static_cast<unsigned char>(c)); })) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t at = 0; at < size;) {
        const unsigned char byte = data[at];
        if (byte >= 0x80) {
            std::int32_t next = at;
            UChar32 c = 0;
            U8_NEXT(data, next, size, c);
            if (c < 0) {
                // Stepping one byte, not to `next`, lets a valid character right after the bad
                // byte still be decoded.
                appendHex(out, byte); // not UTF-8: the byte alone
                ++at;
            } else if (c <= 0x9F) {
                // U+0085 is the bytes C2 85 and comes out as "\xc2\x85".
                for (; at < next; ++at) {
                    appendHex(out, data[at]);
                }
            } else {
                out.append(bytes.substr(static_cast<std::size_t>(at),
                                        static_cast<std::size_t>(next - at)));
                at = next;
            }
            continue;
        }
        ++at;
        switch (byte) {
        case '\\':
            out += "\\\\";
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                appendHex(out, byte);
            } else {
                out.push_back(static_cast<char>(byte));
            }
        }
    }
    return out;
}

Output::Output(int fd, bool escapeNames)
    : m_fd(fd), m_escape(escapeNames), m_buffer(new char[kBufferSize]) {}

// The result of this flush is lost, so a caller that must know of a failure calls flush() itself
// first. The descriptor stays open.
Output::~Output() {
    flush();
}

std::size_t Output::room() const {
    return kBufferSize - m_used;
}

void Output::write(std::string_view bytes) {
    if (bytes.size() > room()) {
        // Older bytes must leave first, or a large piece sent directly would overtake them.
        flush();
        if (bytes.size() >= kBufferSize) {
            drain(bytes);
            return;
        }
    }
    std::copy(bytes.begin(), bytes.end(), m_buffer.get() + m_used);
    m_used += bytes.size();
}

void Output::write(char byte) {
    if (room() == 0) {
        flush();
    }
    m_buffer[m_used++] = byte;
}

void Output::writeName(std::string_view bytes) {
    if (m_escape) {
        write(escapedForTerminal(bytes));
    } else {
        write(bytes);
    }
}

void Output::writeLines(std::u16string_view crlfText, char terminator) {
    if (m_escape) {
        // Converted a slice at a time, so a long list never exists twice in memory. A slice
        // never ends inside a CR LF or a surrogate pair.
        constexpr std::size_t kSliceUnits = 1 << 14;
        for (std::size_t start = 0; start < crlfText.size();) {
            std::size_t end = std::min(crlfText.size(), start + kSliceUnits);
            while (end < crlfText.size() &&
                   (crlfText[end - 1] == u'\r' || (crlfText[end - 1] & 0xFC00) == 0xD800)) {
                ++end;
            }
            const std::string bytes = toUtf8(crlfText.substr(start, end - start));
            std::string_view rest = bytes;
            for (std::size_t lineEnd; (lineEnd = rest.find("\r\n")) != std::string_view::npos;) {
                writeName(rest.substr(0, lineEnd));
                // Written raw, since writeName would turn a line feed into a visible "\n".
                write(terminator);
                rest.remove_prefix(lineEnd + 2);
            }
            // The start of a line that the next slice continues, hence no terminator here.
            writeName(rest);
            start = end;
        }
    } else {
        // Encoded straight into the buffer, as much as its room takes at a time. A slice
        // never ends between the CR and LF of a line end, nor inside a surrogate pair.
        constexpr std::size_t kMinSliceUnits = 1 << 12;
        std::u16string_view rest = crlfText;
        while (!rest.empty()) {
            // One UTF-16 unit needs at most three UTF-8 bytes; a pair needs four for its two
            // units. Testing the room first keeps the unsigned subtraction from wrapping.
            std::size_t units = room() < utf8Room(0) ? 0 : (room() - utf8Room(0)) / 3;
            if (units < std::min(rest.size(), kMinSliceUnits)) {
                flush();
                continue;
            }
            if (units < rest.size()) {
                const char16_t last = rest[units - 1];
                const char16_t next = rest[units];
                if ((last == u'\r' && next == u'\n') ||
                    ((last & 0xFC00) == 0xD800 && (next & 0xFC00) == 0xDC00)) {
                    // Leaves the CR or lead surrogate for the next slice; `units` is at least 4096
                    // here, so it cannot reach zero.
                    --units;
                }
            } else {
                units = rest.size();
            }
            m_used += encodeUtf8Lines(rest.substr(0, units), terminator, m_buffer.get() + m_used);
            rest.remove_prefix(units);
        }
    }
    // A last line without its CR LF still ends the output with a line end.
    if (!crlfText.empty() && !crlfText.ends_with(kLineEnd)) {
        write(terminator);
    }
}

bool Output::flush() {
    drain(std::string_view(m_buffer.get(), m_used));
    // Reset even after a failed write, so that the buffer has room again and the loop in
    // writeLines can finish.
    m_used = 0;
    return m_error == 0;
}

void Output::drain(std::string_view bytes) {
    if (m_error == 0 && !bytes.empty()) {
        m_error = writeAll(m_fd, bytes);
    }
}

} // namespace l2h::cli
