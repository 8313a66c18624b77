// The pairs file the rename loops read: "old path" NUL "new path" NUL ..., as compare.sh
// writes it from l2h's dry run. Read into one buffer of the file's size and walked where it
// lies, so that a loop's peak is the pairs once and little else: the floor a rename's memory
// is held to.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::bench {

struct PairsFile {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// The whole file at `path`, or false with the reason on standard error under `program`.
inline bool readPairsFile(const char* program, const char* path, PairsFile& file) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path, std::strerror(errno));
        return false;
    }
    const auto capacity = static_cast<std::size_t>(info.st_size);
    file.bytes.reset(new char[capacity + 1]);
    file.size = 0;
    while (file.size < capacity) {
        const ssize_t got = ::read(fd, file.bytes.get() + file.size, capacity - file.size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            std::fprintf(stderr, "%s: read %s: %s\n", program, path, std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        file.size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // A file that does not end its last path with NUL still ends it here.
    file.bytes[file.size] = '\0';
    return true;
}

// Calls `visit(oldPath, newPath)` for each pair in order; false when a path has no partner.
template <typename Visit> bool forEachPair(const PairsFile& file, Visit&& visit) {
    const char* at = file.bytes.get();
    const char* const end = at + file.size;
    while (at < end) {
        const char* oldPath = at;
        at += std::strlen(at) + 1;
        if (at >= end) {
            return false;
        }
        const char* newPath = at;
        at += std::strlen(at) + 1;
        visit(oldPath, newPath);
    }
    return true;
}

} // namespace l2h::bench
