// The one buffered writer every l2h result goes through: a large buffer over a file
// descriptor, so a listing of 100k lines costs a handful of write calls.
#pragma once

#include <string>
#include <string_view>

namespace l2h::cli {

class Output {
public:
    explicit Output(int fd);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes);
    void write(char byte);
    // UTF-16 text as UTF-8.
    void writeText(std::u16string_view text);
    // Text whose lines are each ended by CR LF, written with LF line ends.
    void writeLines(std::u16string_view crlfText);

    // Writes out what is buffered. False once any write has failed; error() says why.
    bool flush();
    int error() const { return m_error; }

private:
    void drain(std::string_view bytes);

    int m_fd;
    std::string m_buffer;
    int m_error = 0;
};

} // namespace l2h::cli
