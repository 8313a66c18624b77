// core/folder_menu owns the program's verb on the file managers' folder context menu,
// "Open in Latin2Hellas": the entry each common Linux file manager reads (entry_texts), the
// edit of Thunar's shared uca.xml (thunar_actions), writing and removing them in the user's
// folders (install), and, here, installing and removing the verb for the running program.
// It depends on the C++ library, POSIX and the rest of the core only: no Qt, nothing from
// gui/ or cli/. A window or a command line calls these functions and shows their report.
#pragma once

#include "core/folder_menu/install.h"

#include <filesystem>
#include <string_view>

namespace l2h::folder_menu {

// The verb's text, which is also the menu entry's label.
inline constexpr std::string_view kVerb = "Open in Latin2Hellas";

// The running program: the executable's folder and its file name, from /proc/self/exe; empty
// when it cannot be known.
std::filesystem::path runningExecutable();

// Writes the verb's entries for `executable`. A path the entries cannot carry is refused
// before anything is written.
InstallReport installFolderMenu(const std::filesystem::path& executable,
                                const FileManagerDirs& dirs);
// Removes the verb's entries. Nothing installed is no error.
InstallReport removeFolderMenu(const FileManagerDirs& dirs);

} // namespace l2h::folder_menu
