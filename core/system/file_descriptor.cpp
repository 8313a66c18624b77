/*
 * Closes owned descriptors, writes whole buffers and raises the open-file limit.
 */
#include "core/system/file_descriptor.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace l2h {

void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

int UniqueFd::close() noexcept {
    // Ownership ends before the close, so the destructor can't close the same number again, even
    // when close reports an error.
    const int fd = release();
    return fd < 0 ? 0 : ::close(fd);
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
        // If 4 of 10 bytes were taken, the next round offers the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void raiseOpenFileLimit() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace l2h
