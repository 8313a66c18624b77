// A home of its own for one test: HOME, the XDG folders and TMPDIR point into a temporary
// folder while the fixture lives, so installing the folder menu never touches the real one.
#pragma once

#include "tests/support/temp_dir.h"

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace l2h::test {

// Redirects the process's environment on construction and puts it back on destruction. The
// environment is shared by the whole process, so two of these may only nest, the inner one ending
// first, and no other thread should read or change it meanwhile.
class MenuHome {
public:
    MenuHome() {
        // Saved before any setenv below. m_dir already exists by now, made under the caller's
        // TMPDIR and not under the one set here.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept apart from one set to an empty string, so the destructor
            // can restore either. The text is copied because setenv may invalidate getenv's
            // pointer.
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        std::filesystem::create_directories(home());
        // Must exist before TMPDIR names it: temp_directory_path reports an error for a path that
        // is not a folder.
        std::filesystem::create_directories(tmp());
        std::filesystem::create_directories(systemConfig());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home() / ".local" / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", systemConfig().c_str(), 1);
        ::setenv("TMPDIR", tmp().c_str(), 1);
    }
    ~MenuHome() {
        // Runs before the members are destroyed, so the variables point back to their old values
        // by the time m_dir removes the folder.
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    MenuHome(const MenuHome&) = delete;
    MenuHome& operator=(const MenuHome&) = delete;

    std::filesystem::path root() const { return m_dir.path(); }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path tmp() const { return m_dir.path() / "tmp"; }
    // Beside home() and not inside it, so files put here do not show up in filesUnderHome().
    std::filesystem::path systemConfig() const { return m_dir.path() / "etc-xdg"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    const TempDir& dir() const { return m_dir; }

    // A file that cannot be opened reads as an empty string, so check existence separately where
    // that matters.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Creates missing parent folders and replaces any earlier content.
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Every file under the fake home, relative to it, for "nothing else was touched" checks.
    std::vector<std::string> filesUnderHome() const {
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(home())) {
            // Folders are not listed, so an empty one left behind goes unnoticed;
            // home()/.config/a.conf comes out as ".config/a.conf".
            if (!item.is_directory()) {
                files.push_back(std::filesystem::relative(item.path(), home()).string());
            }
        }
        // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    TempDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace l2h::test
