#include "core/folder_menu/folder_menu.h"

#include "core/alphabet/alphabet_file.h"
#include "core/system/file_error.h"

#include <system_error>

namespace l2h::folder_menu {

namespace fs = std::filesystem;

fs::path runningExecutable() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    try {
        return executableFolder() / self.filename();
    } catch (const FileError&) {
        return {};
    }
}

ImportReport installFolderMenu(const fs::path& executable, const FileManagerDirs& dirs) {
    return installFolderMenuEntry({std::string(kVerb), executable}, dirs);
}

ImportReport removeFolderMenu(const FileManagerDirs& dirs) {
    return removeFolderMenuEntry(kVerb, dirs);
}

} // namespace l2h::folder_menu
