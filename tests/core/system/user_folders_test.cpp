/*
 * Feeds resolveUserFolders variables from a map and compares the folders it derives with tables of
 * expected paths. The resolve helper wraps the map in a lookup callback with the shape of getenv,
 * so a case can leave a variable unset or set it to an empty string. One test covers the home
 * folder and the four folders derived from it, the other the list in XDG_CONFIG_DIRS.
 */
#include "core/system/user_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace l2h {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

UserFolders resolve(const Environment& env, const fs::path& fallbackHome = "/fallback") {
    return resolveUserFolders(
        [&env](const char* name) -> const char* {
            // A missing name gives nullptr and an empty value gives "", so unset and empty stay
            // different inputs. The pointer refers into env, which outlives the call.
            const auto found = env.find(name);
            return found == env.end() ? nullptr : found->second.c_str();
        },
        fallbackHome);
}

TEST(UserFolders, EachVariableCountsOnlyWhenAbsolute) {
    struct Case {
        const char* what;
        Environment env;
        fs::path fallbackHome;
        fs::path home, config, data, state, cache;
    };
    // With neither HOME nor a fallback, the defaults come out empty; a relative ".config" would
    // depend on the current directory.
    const Case cases[] = {
        {"defaults under HOME",
         {{"HOME", "/home/u"}},
         "/fallback",
         "/home/u",
         "/home/u/.config",
         "/home/u/.local/share",
         "/home/u/.local/state",
         "/home/u/.cache"},
        {"every variable set",
         {{"HOME", "/home/u"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_CACHE_HOME", "/k"}},
         "/fallback",
         "/home/u",
         "/c",
         "/d",
         "/s",
         "/k"},
        {"relative and empty variables are ignored",
         {{"HOME", "/home/u"},
          {"XDG_CONFIG_HOME", "relative/c"},
          {"XDG_DATA_HOME", ""},
          {"XDG_STATE_HOME", "./s"}},
         "/fallback",
         "/home/u",
         "/home/u/.config",
         "/home/u/.local/share",
         "/home/u/.local/state",
         "/home/u/.cache"},
        {"HOME unset: the fallback",
         {},
         "/fallback",
         "/fallback",
         "/fallback/.config",
         "/fallback/.local/share",
         "/fallback/.local/state",
         "/fallback/.cache"},
        {"HOME relative or empty: the fallback",
         {{"HOME", "home/u"}},
         "/fallback",
         "/fallback",
         "/fallback/.config",
         "/fallback/.local/share",
         "/fallback/.local/state",
         "/fallback/.cache"},
        {"no home at all: empty defaults, set variables still count",
         {{"HOME", ""}, {"XDG_CONFIG_HOME", "/c"}},
         "",
         "",
         "/c",
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        // The case's text is printed with a mismatch, since the line number is the same for all
        // the cases.
        const UserFolders f = resolve(c.env, c.fallbackHome);
        EXPECT_EQ(f.home, c.home) << c.what;
        EXPECT_EQ(f.configHome, c.config) << c.what;
        EXPECT_EQ(f.dataHome, c.data) << c.what;
        EXPECT_EQ(f.stateHome, c.state) << c.what;
        EXPECT_EQ(f.cacheHome, c.cache) << c.what;
    }
}

TEST(UserFolders, ConfigDirsKeepTheAbsoluteEntriesInOrder) {
    struct Case {
        const char* what;
        Environment env;
        std::vector<fs::path> expected;
    };
    // "rel::/a:/b:" splits into "rel", "", "/a", "/b" and "", which leaves /a and /b. The /etc/xdg
    // default stands in for an unset or empty variable, but not for a list whose entries were all
    // dropped: "rel:x" gives an empty list.
    const Case cases[] = {
        {"unset", {}, {"/etc/xdg"}},
        {"empty", {{"XDG_CONFIG_DIRS", ""}}, {"/etc/xdg"}},
        {"a list", {{"XDG_CONFIG_DIRS", "/a:/b/c"}}, {"/a", "/b/c"}},
        {"relative and empty entries dropped", {{"XDG_CONFIG_DIRS", "rel::/a:/b:"}}, {"/a", "/b"}},
        {"nothing absolute", {{"XDG_CONFIG_DIRS", "rel:x"}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c.env).configDirs, c.expected) << c.what;
    }
}

} // namespace
} // namespace l2h
