/*
 * Works out the user's folders from environment variables, which are read through a lookup
 * function so that any environment can be supplied. The home folder is settled first, because the
 * defaults of the other folders are built under it.
 */
#include "core/system/user_folders.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace l2h {

namespace {

bool isAbsolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

std::filesystem::path passwordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a result of 0 with found still null, so both are tested.
    // pw_dir points into buffer and has to be copied into the path before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && isAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

std::filesystem::path folderOr(const EnvironmentLookup& lookup, const char* name,
                               const std::filesystem::path& home, const char* underHome) {
    if (const char* value = lookup(name); isAbsolute(value)) {
        return value;
    }
    // Without a home the result stays empty, since joining would give a relative path such as
    // ".config" that depends on the current folder.
    return home.empty() ? std::filesystem::path() : home / underHome;
}

} // namespace

UserFolders resolveUserFolders(const EnvironmentLookup& lookup,
                               const std::filesystem::path& fallbackHome) {
    UserFolders folders;
    const char* home = lookup("HOME");
    folders.home = isAbsolute(home) ? std::filesystem::path(home) : fallbackHome;
    folders.configHome = folderOr(lookup, "XDG_CONFIG_HOME", folders.home, ".config");
    folders.dataHome = folderOr(lookup, "XDG_DATA_HOME", folders.home, ".local/share");
    folders.stateHome = folderOr(lookup, "XDG_STATE_HOME", folders.home, ".local/state");
    folders.cacheHome = folderOr(lookup, "XDG_CACHE_HOME", folders.home, ".cache");
    const char* list = lookup("XDG_CONFIG_DIRS");
    if (list == nullptr || list[0] == '\0') {
        folders.configDirs.emplace_back("/etc/xdg");
    } else {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // Empty and relative entries are dropped: "/a::b:/c" gives /a and /c.
            if (!entry.empty() && entry.front() == '/') {
                folders.configDirs.emplace_back(entry);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return folders;
}

UserFolders userFolders() {
    const char* home = std::getenv("HOME");
    // The password database is asked only when $HOME can't be used.
    return resolveUserFolders([](const char* name) { return std::getenv(name); },
                              isAbsolute(home) ? std::filesystem::path() : passwordHome());
}

} // namespace l2h
