#include "core/folder_menu/folder_menu.h"

#include "core/system/executable.h"

#include <exception>

namespace l2h::folder_menu {

namespace fs = std::filesystem;

fs::path runningExecutable() {
    try {
        return executablePath();
    } catch (const std::exception&) {
        // Unknown (or no room to hold it): the install then refuses the empty path.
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
