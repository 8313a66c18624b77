#include "cli/output.h"

#include "app/codepage.h"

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
    const std::string bytes = toUtf8(crlfText);
    const std::string_view view = bytes;
    std::size_t start = 0;
    while (start < view.size()) {
        const std::size_t end = view.find("\r\n", start);
        if (end == std::string_view::npos) {
            // A last line without its CR LF still ends the output with a line end.
            write(view.substr(start));
            write('\n');
            return;
        }
        write(view.substr(start, end - start));
        write('\n');
        start = end + 2;
    }
}

bool Output::flush() {
    drain(m_buffer);
    m_buffer.clear();
    return m_error == 0;
}

void Output::drain(std::string_view bytes) {
    while (!bytes.empty() && m_error == 0) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_error = errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace l2h::cli
