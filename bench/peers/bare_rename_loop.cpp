// The floor for a rename run: renameat2(RENAME_NOREPLACE) over a list of pairs and nothing
// else. Reads "old" NUL "new" NUL ... from the file given as the only argument (or standard
// input) and prints how many renames failed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

bool readAll(int fd, std::string& bytes) {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

int main(int argc, char** argv) {
    int fd = STDIN_FILENO;
    if (argc > 1) {
        fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "bare_rename_loop: %s: %s\n", argv[1], std::strerror(errno));
            return 2;
        }
    }
    std::string bytes;
    if (!readAll(fd, bytes)) {
        std::fprintf(stderr, "bare_rename_loop: read: %s\n", std::strerror(errno));
        return 2;
    }
    std::vector<const char*> fields;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            break;
        }
        fields.push_back(bytes.data() + start);
        start = end + 1;
    }
    if (fields.size() % 2 != 0) {
        std::fprintf(stderr, "bare_rename_loop: odd number of paths\n");
        return 2;
    }
    std::size_t failed = 0;
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        if (::renameat2(AT_FDCWD, fields[i], AT_FDCWD, fields[i + 1], RENAME_NOREPLACE) != 0) {
            ++failed;
        }
    }
    std::printf("%zu of %zu renames failed\n", failed, fields.size() / 2);
    return failed == 0 ? 0 : 1;
}
