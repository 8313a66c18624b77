/*
 * Reads the /proc/self/exe link into a buffer that doubles until the path fits.
 */
#include "core/system/executable.h"

#include "core/system/file_error.h"

#include <string>

#include <unistd.h>

namespace l2h {

std::filesystem::path executablePath() {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
            throw FileError::fromErrno("/proc/self/exe");
        }
        // readlink cuts a long path without an error, so only a length below the buffer's size
        // proves it is whole.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2); // may have been cut: try with more room
    }
    return target;
}

} // namespace l2h
