#include "cli/output.h"

#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/system/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace l2h::cli {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
} // namespace

Output::Output(int fd) : m_fd(fd) {
    m_buffer.reserve(kBufferSize);
}

Output::~Output() {
    flush();
}

void Output::write(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        flush();
        if (bytes.size() >= kBufferSize) {
            drain(bytes);
            return;
        }
    }
    m_buffer.append(bytes);
}

void Output::write(char byte) {
    if (m_buffer.size() >= kBufferSize) {
        flush();
    }
    m_buffer.push_back(byte);
}

void Output::writeText(std::u16string_view text) {
    write(toUtf8(text));
}

void Output::writeLines(std::u16string_view crlfText) {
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
            write(rest.substr(0, lineEnd));
            write('\n');
            rest.remove_prefix(lineEnd + 2);
        }
        write(rest);
        start = end;
    }
    // A last line without its CR LF still ends the output with a line end.
    if (!crlfText.empty() && !crlfText.ends_with(kLineEnd)) {
        write('\n');
    }
}

bool Output::flush() {
    drain(m_buffer);
    m_buffer.clear();
    return m_error == 0;
}

void Output::drain(std::string_view bytes) {
    if (m_error == 0) {
        m_error = writeAll(m_fd, bytes);
    }
}

} // namespace l2h::cli
