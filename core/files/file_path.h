// A path held as the bytes the file system gave, without the list of components a
// std::filesystem::path builds and keeps: what a listing and a rename plan hold for each of
// possibly a million files. Converts to and from std::filesystem::path where one is wanted.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace l2h {

class FilePath {
public:
    FilePath() = default;
    FilePath(std::string bytes) : m_bytes(std::move(bytes)) {}
    FilePath(std::string_view bytes) : m_bytes(bytes) {}
    FilePath(const char* bytes) : m_bytes(bytes) {}
    FilePath(const std::filesystem::path& path) : m_bytes(path.native()) {}

    const std::string& native() const { return m_bytes; }
    const std::string& string() const { return m_bytes; }
    const char* c_str() const { return m_bytes.c_str(); }
    bool empty() const { return m_bytes.empty(); }

    std::filesystem::path path() const { return m_bytes; }
    operator std::filesystem::path() const { return m_bytes; }
    std::filesystem::path filename() const { return path().filename(); }
    std::filesystem::path lexically_relative(const std::filesystem::path& base) const {
        return path().lexically_relative(base);
    }

    friend bool operator==(const FilePath&, const FilePath&) = default;
    friend bool operator==(const FilePath& a, const std::filesystem::path& b) {
        return a.m_bytes == b.native();
    }
    friend bool operator==(const FilePath& a, const std::string& b) { return a.m_bytes == b; }
    friend bool operator==(const FilePath& a, std::string_view b) { return a.m_bytes == b; }
    friend bool operator==(const FilePath& a, const char* b) { return a.m_bytes == b; }
    // As a std::filesystem::path prints itself, quoted.
    friend std::ostream& operator<<(std::ostream& out, const FilePath& path) {
        return out << path.path();
    }

private:
    std::string m_bytes;
};

} // namespace l2h
