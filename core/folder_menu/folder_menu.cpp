#include "core/folder_menu/folder_menu.h"

#include "core/alphabet/alphabet_file.h"
#include "core/folder_menu/registry_script.h"
#include "core/folder_menu/script_importer.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace l2h::shellmenu {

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

ImportReport runRegistryScript(std::string_view scriptText, const FileManagerDirs& dirs) {
    ImportReport report;
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) {
        folder = "/tmp";
    }
    std::string name = (folder / "l2h-menu-XXXXXX.reg").string();
    // mkstemps makes the file with mode 0600 under a name no one else can have chosen.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        report.errors.push_back("Could not create the registry script in " + folder.string() +
                                ": " + std::strerror(errno));
        return report;
    }
    int failure = writeAll(fd, scriptText);
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        report.errors.push_back("Could not write the registry script " + name + ": " +
                                std::strerror(failure));
    } else {
        report = importRegistryScriptFile(name, dirs);
    }
    // The import has read the whole script by now.
    ::unlink(name.c_str());
    return report;
}

ImportReport installFolderMenu(const fs::path& executable, const FileManagerDirs& dirs) {
    if (auto reason = unsupportedProgramReason(executable)) {
        ImportReport report;
        report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
        return report;
    }
    return runRegistryScript(installScriptText(executable), dirs);
}

ImportReport removeFolderMenu(const FileManagerDirs& dirs) {
    return runRegistryScript(removalScriptText(), dirs);
}

} // namespace l2h::shellmenu
