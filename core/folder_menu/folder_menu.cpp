#include "core/folder_menu/folder_menu.h"

#include "core/system/executable.h"
#include "core/system/file_error.h"

namespace l2h::folder_menu {

namespace fs = std::filesystem;

fs::path runningExecutable() {
    try {
        return executablePath();
    } catch (const FileError&) {
        return {};
    }
}

InstallReport installFolderMenu(const fs::path& executable, const FileManagerDirs& dirs) {
    return installFolderMenuEntry({std::string(kVerb), executable}, dirs);
}

InstallReport removeFolderMenu(const FileManagerDirs& dirs) {
    return removeFolderMenuEntry(kVerb, dirs);
}

} // namespace l2h::folder_menu
