// The one buffered writer every l2h result goes through: a large buffer over a file
// descriptor, so a listing of 100k lines costs a handful of write calls. Names go through
// it escaped for a terminal when asked, and as their bytes otherwise.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace l2h::cli {

// `bytes` with every control character shown as an escape, as `ls -b` shows names, so that
// a name cannot steer a terminal or break a line: "\a" "\b" "\t" "\n" "\v" "\f" "\r",
// any other C0 control, DEL, each byte of a C1 control (U+0080 to U+009F) and each byte
// that is not part of valid UTF-8 as "\xNN", and a backslash doubled so the escapes read
// back unambiguously. Everything else, non-ASCII letters included, stays as it is.
std::string escapedForTerminal(std::string_view bytes);

class Output {
public:
    // With `escapeNames`, writeName and writeLines show control characters escaped.
    explicit Output(int fd, bool escapeNames = false);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes);
    void write(char byte);
    // A name or other outside text: as its bytes, or escaped when names are escaped.
    void writeName(std::string_view bytes);
    // Text whose lines are each ended by CR LF, each line written as a name and ended by
    // `terminator` (LF, or NUL for scripts).
    void writeLines(std::u16string_view crlfText, char terminator = '\n');

    // Writes out what is buffered. False once any write has failed; error() says why.
    bool flush();
    int error() const { return m_error; }
    bool escapesNames() const { return m_escape; }

private:
    void drain(std::string_view bytes);
    std::size_t room() const;

    int m_fd;
    bool m_escape;
    std::unique_ptr<char[]> m_buffer; // m_used bytes of it wait to be written
    std::size_t m_used = 0;
    int m_error = 0;
};

} // namespace l2h::cli
