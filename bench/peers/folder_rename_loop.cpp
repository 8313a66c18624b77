// The floor a rename run is held to: renameat2(RENAME_NOREPLACE) relative to an open handle
// of each folder, as l2h renames, over a file of pairs and nothing else. Each folder is
// opened once, when its first pair comes (the pairs of a folder come together, as l2h's dry
// run prints them); every pair must stay in its folder. Reads "old" NUL "new" NUL ... from
// the file given as the only argument and prints how many renames failed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "pairs_file.h"

namespace {

// The folder part of `path` with its slash ("a/b/" of "a/b/c"), or "" for a bare name.
std::string_view folderOf(const char* path) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : whole.substr(0, slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: folder_rename_loop PAIRS\n");
        return 2;
    }
    l2h::bench::PairsFile pairs;
    if (!l2h::bench::readPairsFile("folder_rename_loop", argv[1], pairs)) {
        return 2;
    }
    std::string_view openFolder;
    bool opened = false;
    int folder = AT_FDCWD;
    bool usable = true;
    std::size_t tried = 0;
    std::size_t failed = 0;
    const bool whole = l2h::bench::forEachPair(pairs, [&](const char* from, const char* to) {
        const std::string_view fromFolder = folderOf(from);
        if (!usable || folderOf(to) != fromFolder) {
            usable = false;
            return;
        }
        if (!opened || fromFolder != openFolder) {
            if (folder != AT_FDCWD) {
                ::close(folder);
            }
            // In the pairs buffer the folder's path runs on into the file's name, so it is
            // opened from a copy.
            char path[4096];
            if (fromFolder.size() >= sizeof path) {
                usable = false;
                return;
            }
            std::memcpy(path, fromFolder.data(), fromFolder.size());
            path[fromFolder.size()] = '\0';
            folder = fromFolder.empty()
                         ? AT_FDCWD
                         : ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (folder < 0 && folder != AT_FDCWD) {
                std::fprintf(stderr, "folder_rename_loop: %s: %s\n", path, std::strerror(errno));
                folder = AT_FDCWD;
                usable = false;
                return;
            }
            opened = true;
            openFolder = fromFolder;
        }
        ++tried;
        const char* fromName = from + fromFolder.size();
        const char* toName = to + fromFolder.size();
        if (::renameat2(folder, fromName, folder, toName, RENAME_NOREPLACE) != 0) {
            ++failed;
        }
    });
    if (folder != AT_FDCWD) {
        ::close(folder);
    }
    if (!whole || !usable) {
        std::fprintf(stderr, "folder_rename_loop: %s\n",
                     whole ? "a pair leaves its folder, or a folder cannot be opened"
                           : "odd number of paths");
        return 2;
    }
    std::printf("%zu of %zu renames failed\n", failed, tried);
    return failed == 0 ? 0 : 1;
}
