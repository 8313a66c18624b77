// The user's folders by the XDG base-directory rules: each variable counts only when it holds
// an absolute path, otherwise its default under the home folder applies.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace l2h {

struct UserFolders {
    std::filesystem::path home;       // $HOME when absolute, else the password database's
    std::filesystem::path configHome; // $XDG_CONFIG_HOME or ~/.config
    std::filesystem::path dataHome;   // $XDG_DATA_HOME or ~/.local/share
    std::filesystem::path stateHome;  // $XDG_STATE_HOME or ~/.local/state
    std::filesystem::path cacheHome;  // $XDG_CACHE_HOME or ~/.cache
    // The absolute entries of $XDG_CONFIG_DIRS, in order; /etc/xdg when it is unset or empty.
    std::vector<std::filesystem::path> configDirs;
};

// Reads a variable; nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The folders for the given environment; `fallbackHome` stands in when $HOME is not an
// absolute path. When neither gives a home folder, `home` and the defaults under it are empty
// (a variable that is set still counts).
UserFolders resolveUserFolders(const EnvironmentLookup& lookup,
                               const std::filesystem::path& fallbackHome);
// The folders of this process's environment, with the password database's home folder as
// the fallback.
UserFolders userFolders();

} // namespace l2h
