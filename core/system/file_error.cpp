#include "core/system/file_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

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

int writeAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

FileError FileError::fromErrno(const std::filesystem::path& path) {
    const int saved = errno;
    return fromErrno(saved, path);
}

FileError FileError::fromErrno(int errnoValue, const std::filesystem::path& path) {
    return FileError(errnoValue, errnoDescription(errnoValue), path);
}

} // namespace l2h
