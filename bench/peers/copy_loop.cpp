// The floor for a conversion: standard input to standard output through a read, a memcpy
// into a second buffer and a write, one block at a time, in one thread. A converter reads
// the same bytes, writes each block's result from a buffer of its own and does its work in
// between; this is that with no work. Optional argument: the block size in KiB (default
// 1024).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

bool writeAll(const char* at, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, at, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t block = std::size_t{1} << 20;
    if (argc > 1) {
        block = std::strtoul(argv[1], nullptr, 10) * 1024;
        if (block == 0) {
            std::fprintf(stderr, "usage: copy_loop [BLOCK_KIB]\n");
            return 2;
        }
    }
    const std::unique_ptr<char[]> in(new char[block]);
    const std::unique_ptr<char[]> out(new char[block]);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, in.get(), block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            std::fprintf(stderr, "copy_loop: read: %s\n", std::strerror(errno));
            return 1;
        }
        if (got == 0) {
            return 0;
        }
        std::memcpy(out.get(), in.get(), static_cast<std::size_t>(got));
        if (!writeAll(out.get(), static_cast<std::size_t>(got))) {
            std::fprintf(stderr, "copy_loop: write: %s\n", std::strerror(errno));
            return 1;
        }
    }
}
