// The path-based floor for a rename run: renameat2(RENAME_NOREPLACE) from the working folder
// over a file of pairs and nothing else, each path resolved again by the kernel. Reads
// "old" NUL "new" NUL ... from the file given as the only argument and prints how many
// renames failed.
#include <cstdio>

#include <fcntl.h>
#include <stdio.h>

#include "pairs_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_rename_loop PAIRS\n");
        return 2;
    }
    l2h::bench::PairsFile pairs;
    if (!l2h::bench::readPairsFile("bare_rename_loop", argv[1], pairs)) {
        return 2;
    }
    std::size_t tried = 0;
    std::size_t failed = 0;
    const bool whole = l2h::bench::forEachPair(pairs, [&](const char* from, const char* to) {
        ++tried;
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
            ++failed;
        }
    });
    if (!whole) {
        std::fprintf(stderr, "bare_rename_loop: odd number of paths\n");
        return 2;
    }
    std::printf("%zu of %zu renames failed\n", failed, tried);
    return failed == 0 ? 0 : 1;
}
