// An operating-system failure carried to the caller with its errno and description, so the
// windows can show "description", CR LF CR LF, "Error Code : N".
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace l2h {

class FileError : public std::exception {
public:
    FileError(int code, std::string description, std::filesystem::path path = {})
        : m_code(code), m_description(std::move(description)), m_path(std::move(path)) {}

    // Builds the error from errno as it is now.
    static FileError fromErrno(const std::filesystem::path& path);
    static FileError fromErrno(int errnoValue, const std::filesystem::path& path);

    int code() const noexcept { return m_code; }
    const std::string& description() const noexcept { return m_description; }
    const std::filesystem::path& path() const noexcept { return m_path; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    int m_code;
    std::string m_description;
    std::filesystem::path m_path;
};

// The system's description of an errno value ("Permission denied"), in the locale's
// language. Thread-safe, unlike std::strerror; the one way the program turns errno into text.
std::string errnoDescription(int errnoValue);

} // namespace l2h
