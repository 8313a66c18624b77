#include "core/folder_menu/install.h"

#include "core/folder_menu/thunar_actions.h"
#include "core/system/atomic_file.h"
#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace l2h::folder_menu {

namespace fs = std::filesystem;

namespace {

std::string errorText(std::string_view what, const fs::path& path, int errorNumber) {
    return std::string(what) + " " + path.string() + ": " + errnoDescription(errorNumber);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes `bytes` in one step (see writeFileAtomically). Returns the error text, empty on
// success.
std::string replaceFile(const fs::path& target, std::string_view bytes, mode_t mode) {
    const WriteFailure failure = writeFileAtomically(target, bytes, mode);
    if (!failure) {
        return {};
    }
    return errorText(failure.makingFolder ? "Could not create the folder" : "Could not write",
                     failure.path, failure.code);
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> readWholeFile(const fs::path& path, int& errorNumber) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorNumber = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        errorNumber = EIO;
        return std::nullopt;
    }
    return text;
}

// uca.xml may be a link into the user's dotfiles: write through it, never over it.
fs::path resolvedThunarFile(const fs::path& file) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        const fs::path target = fs::weakly_canonical(file, ec);
        if (!ec) {
            return target;
        }
    }
    return file;
}

mode_t existingMode(const fs::path& file, mode_t fallback) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    return fallback;
}

void writeEntry(InstallReport& report, const fs::path& file, std::string_view text, mode_t mode) {
    std::string error = replaceFile(file, text, mode);
    if (error.empty()) {
        report.written.push_back(file);
    } else {
        report.errors.push_back(std::move(error));
    }
}

void installThunar(InstallReport& report, const FolderMenuEntry& entry, const FileManagerDirs& dirs,
                   const fs::path& file) {
    const fs::path target = resolvedThunarFile(file);
    // With no file of the user's yet, start from the system's default actions, as Thunar
    // itself does, so the user keeps them.
    std::optional<std::string> base;
    fs::path baseFile;
    if (pathExists(target)) {
        baseFile = target;
    } else {
        for (const fs::path& dir : dirs.systemConfigs) {
            if (pathExists(dir / "Thunar" / "uca.xml")) {
                baseFile = dir / "Thunar" / "uca.xml";
                break;
            }
        }
    }
    if (!baseFile.empty()) {
        int errorNumber = 0;
        base = readWholeFile(baseFile, errorNumber);
        if (!base) {
            report.errors.push_back(errorText("Could not read", baseFile, errorNumber));
            return;
        }
    }
    // A missing or blank file is an empty list of actions.
    if (!base || base->find_first_not_of(" \t\n\r") == std::string::npos) {
        base = emptyThunarActions();
    }
    const auto updated = withThunarAction(*base, entry);
    if (!updated) {
        report.errors.push_back(baseFile.string() +
                                " is not a list of Thunar actions that can be read; it was "
                                "left unchanged");
        return;
    }
    writeEntry(report, target, *updated, existingMode(target, 0666 & ~currentUmask()));
}

void removeFile(InstallReport& report, const fs::path& file) {
    if (!pathExists(file)) {
        return;
    }
    if (::unlink(file.c_str()) != 0) {
        report.errors.push_back(errorText("Could not remove", file, errno));
        return;
    }
    report.removed.push_back(file);
}

void removeThunar(InstallReport& report, std::string_view label, const fs::path& file) {
    const fs::path target = resolvedThunarFile(file);
    if (!pathExists(target)) {
        return;
    }
    int errorNumber = 0;
    const auto text = readWholeFile(target, errorNumber);
    if (!text) {
        report.errors.push_back(errorText("Could not read", target, errorNumber));
        return;
    }
    const auto updated = withoutThunarAction(*text, entryId(label));
    if (!updated) {
        report.errors.push_back(target.string() +
                                " is not a list of Thunar actions that can be read; it was "
                                "left unchanged");
        return;
    }
    if (*updated == *text) {
        return;
    }
    std::string error = replaceFile(target, *updated, existingMode(target, 0644));
    if (error.empty()) {
        report.removed.push_back(target);
    } else {
        report.errors.push_back(std::move(error));
    }
}

} // namespace

FileManagerDirs FileManagerDirs::fromEnvironment() {
    const UserFolders folders = userFolders();
    // With no home folder at all the entries go under "/", where writing fails with a
    // message, rather than into whatever the working folder is.
    const auto orUnderRoot = [](const fs::path& folder, const char* underHome) {
        return folder.empty() ? fs::path("/") / underHome : folder;
    };
    FileManagerDirs dirs;
    dirs.dataHome = orUnderRoot(folders.dataHome, ".local/share");
    dirs.configHome = orUnderRoot(folders.configHome, ".config");
    dirs.systemConfigs = folders.configDirs;
    return dirs;
}

EntryFiles entryFiles(std::string_view label, const FileManagerDirs& dirs) {
    const std::string id = entryId(label);
    const std::string name(label);
    EntryFiles files;
    files.dolphin = dirs.dataHome / "kio" / "servicemenus" / (id + ".desktop");
    files.nautilus = dirs.dataHome / "nautilus" / "scripts" / name;
    files.caja = dirs.configHome / "caja" / "scripts" / name;
    files.nemo = dirs.dataHome / "nemo" / "actions" / (id + ".nemo_action");
    files.fileManager = dirs.dataHome / "file-manager" / "actions" / (id + ".desktop");
    files.thunar = dirs.configHome / "Thunar" / "uca.xml";
    return files;
}

InstallReport installFolderMenuEntry(const FolderMenuEntry& entry, const FileManagerDirs& dirs) {
    InstallReport report;
    if (auto reason = unsupportedLabelReason(entry.label)) {
        report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
        return report;
    }
    if (auto reason = unsupportedProgramReason(entry.program)) {
        report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
        return report;
    }
    const mode_t mask = currentUmask();
    const mode_t executable = 0777 & ~mask;
    const mode_t plain = 0666 & ~mask;
    const EntryFiles files = entryFiles(entry.label, dirs);
    // Dolphin runs service menus only when they are executable.
    writeEntry(report, files.dolphin, dolphinServiceMenuText(entry), executable);
    writeEntry(report, files.nautilus,
               folderScriptText(entry, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"), executable);
    writeEntry(report, files.caja, folderScriptText(entry, "CAJA_SCRIPT_SELECTED_FILE_PATHS"),
               executable);
    writeEntry(report, files.nemo, nemoActionText(entry), plain);
    writeEntry(report, files.fileManager, fileManagerActionText(entry), plain);
    installThunar(report, entry, dirs, files.thunar);
    return report;
}

InstallReport removeFolderMenuEntry(std::string_view label, const FileManagerDirs& dirs) {
    InstallReport report;
    if (auto reason = unsupportedLabelReason(label)) {
        report.errors.push_back("The folder menu entry was not removed: " + *reason + ".");
        return report;
    }
    const EntryFiles files = entryFiles(label, dirs);
    removeFile(report, files.dolphin);
    removeFile(report, files.nautilus);
    removeFile(report, files.caja);
    removeFile(report, files.nemo);
    removeFile(report, files.fileManager);
    removeThunar(report, label, files.thunar);
    return report;
}

} // namespace l2h::folder_menu
