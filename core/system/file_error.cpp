#include "core/system/file_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace l2h {

namespace {

// strerror_r comes in two shapes; glibc with _GNU_SOURCE returns the text (which may or may
// not be `buffer`), the POSIX one returns 0 and fills `buffer`. Overloads pick the right one.
[[maybe_unused]] const char* strerrorResult(int rc, const char* buffer, int errnoValue,
                                            std::string& fallback) {
    if (rc == 0) {
        return buffer;
    }
    fallback = "Unknown error " + std::to_string(errnoValue);
    return fallback.c_str();
}

[[maybe_unused]] const char* strerrorResult(const char* text, const char*, int, std::string&) {
    return text;
}

} // namespace

std::string errnoDescription(int errnoValue) {
    char buffer[256] = {};
    std::string fallback;
    return strerrorResult(::strerror_r(errnoValue, buffer, sizeof buffer), buffer, errnoValue,
                          fallback);
}

FileError FileError::fromErrno(const std::filesystem::path& path) {
    const int saved = errno;
    return fromErrno(saved, path);
}

FileError FileError::fromErrno(int errnoValue, const std::filesystem::path& path) {
    return FileError(errnoValue, errnoDescription(errnoValue), path);
}

} // namespace l2h
