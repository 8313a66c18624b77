// Installing and removing the folder menu verb the way the program always has: write the
// registry script, import it silently, delete the script. The script goes to a private
// temporary file (mode 0600, a fresh name each time), never to a fixed shared path. Qt-free.
#pragma once

#include "core/folder_menu/folder_menu_entries.h"

#include <filesystem>
#include <string_view>

namespace l2h::shellmenu {

// The running program: the executable's folder and its file name, from /proc/self/exe.
std::filesystem::path runningExecutable();

// Writes `scriptText` to a private temporary file, imports it and deletes it.
ImportReport runRegistryScript(std::string_view scriptText, const FileManagerDirs& dirs);

// The install script for `executable`, run. A path the menu entries cannot carry is refused
// before anything is written.
ImportReport installFolderMenu(const std::filesystem::path& executable,
                               const FileManagerDirs& dirs);
// The removal script, run. Nothing installed is no error.
ImportReport removeFolderMenu(const FileManagerDirs& dirs);

} // namespace l2h::shellmenu
