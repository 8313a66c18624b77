// Installing and removing the program's folder menu verb: the entries of every file manager,
// labelled with the verb and starting the running program on the chosen folder. Qt-free.
#pragma once

#include "core/folder_menu/folder_menu_entries.h"

#include <filesystem>
#include <string_view>

namespace l2h::shellmenu {

// The verb's text, which is also the menu entry's label.
inline constexpr std::string_view kVerb = "Open in Latin2Hellas";

// The running program: the executable's folder and its file name, from /proc/self/exe.
std::filesystem::path runningExecutable();

// Writes the verb's entries for `executable`. A path the entries cannot carry is refused
// before anything is written.
ImportReport installFolderMenu(const std::filesystem::path& executable,
                               const FileManagerDirs& dirs);
// Removes the verb's entries. Nothing installed is no error.
ImportReport removeFolderMenu(const FileManagerDirs& dirs);

} // namespace l2h::shellmenu
