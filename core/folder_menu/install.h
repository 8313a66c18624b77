// Writing and removing the entries in the user's own folders (the XDG base folders): which
// file holds which entry, each file replaced in one step, Thunar's shared uca.xml edited in
// place, and every failure reported with the file it concerns. A file at an entry's path
// that the program did not write (no mark, or a link, a folder) is never replaced or
// removed: it is reported as left alone. None of these functions throws.
#pragma once

#include "core/folder_menu/entry_texts.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::folder_menu {

// Where the entries go: the XDG base folders of the user (and the system's configuration
// folders, where Thunar keeps its default actions).
struct FileManagerDirs {
    std::filesystem::path dataHome;                   // $XDG_DATA_HOME or ~/.local/share
    std::filesystem::path configHome;                 // $XDG_CONFIG_HOME or ~/.config
    std::vector<std::filesystem::path> systemConfigs; // $XDG_CONFIG_DIRS or /etc/xdg
    // $XDG_STATE_HOME or ~/.local/state: the record of what an install created. Empty: none
    // is kept, and a removal leaves the folders the install made.
    std::filesystem::path stateHome;
    // $HOME: never removed, nor anything above it, even where an install made it.
    std::filesystem::path home;
    static FileManagerDirs fromEnvironment();
};

// A file at an entry's path that is not ours, and why it is not.
struct LeftAlone {
    std::filesystem::path path;
    std::string reason; // "is a symbolic link", ...
};
// The line that tells the user about it: "Left alone: PATH REASON, not an entry ...".
std::string leftAloneText(const LeftAlone& entry);

// What an install or a removal did; `errors` is empty when everything worked. Files left
// alone are no error: the user's own files are meant to stay.
struct InstallReport {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> removed;
    std::vector<LeftAlone> leftAlone;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// The files that hold the entries for `label`.
struct EntryFiles {
    std::filesystem::path dolphin;
    std::filesystem::path nautilus;
    std::filesystem::path caja;
    std::filesystem::path nemo;
    std::filesystem::path fileManager;
    std::filesystem::path thunar; // shared with the user's other actions
};
EntryFiles entryFiles(std::string_view label, const FileManagerDirs& dirs);

// Where the install records the folders and the uca.xml it created for `label`, so that the
// removal can leave the home as it found it; empty without a state folder.
std::filesystem::path installRecordFile(std::string_view label, const FileManagerDirs& dirs);

// Writes every entry (again, when it is there already and ours). Each file is replaced in one
// step. A label or program the entries cannot carry is refused before anything is written.
// What did not exist before (folders, uca.xml) is added to the install record.
InstallReport installFolderMenuEntry(const FolderMenuEntry& entry, const FileManagerDirs& dirs);
// Removes what the install wrote for `label`; nothing there is no error. Then what the record
// says the install created goes too where nothing else was added since: a folder that is
// empty again, a uca.xml that is still byte for byte as the install left it.
InstallReport removeFolderMenuEntry(std::string_view label, const FileManagerDirs& dirs);

} // namespace l2h::folder_menu
