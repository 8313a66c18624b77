// The per-user entries through which the common Linux file managers offer a command on a
// folder's context menu: a Dolphin service menu, Nautilus and Caja scripts, a Nemo action,
// a file-manager action (PCManFM, PCManFM-Qt) and a Thunar custom action in uca.xml. The
// texts are built here, quoted by each format's rules, and written or removed together.
// None of them registers a MIME handler, so the program never becomes the default for
// folders. Qt-free.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::shellmenu {

// Where the entries go: the XDG base folders of the user (and the system's configuration
// folders, where Thunar keeps its default actions).
struct FileManagerDirs {
    std::filesystem::path dataHome;                   // $XDG_DATA_HOME or ~/.local/share
    std::filesystem::path configHome;                 // $XDG_CONFIG_HOME or ~/.config
    std::vector<std::filesystem::path> systemConfigs; // $XDG_CONFIG_DIRS or /etc/xdg
    static FileManagerDirs fromEnvironment();
};

// One menu entry: its label and the program it starts with the folder as its one argument.
struct FolderMenuEntry {
    std::string label;
    std::filesystem::path program;
};

// What an install or a removal did; `errors` is empty when everything worked.
struct ImportReport {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> removed;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// Why `program` cannot be carried by the entries (relative, not UTF-8, or holding "%", a
// line break or another control character), or nullopt when it can.
std::optional<std::string> unsupportedProgramReason(const std::filesystem::path& program);
// Why `label` cannot name the entries (empty, not UTF-8, a control character, "/"), or nullopt.
std::optional<std::string> unsupportedLabelReason(std::string_view label);

// One argument of an Exec line or a Thunar command: in double quotes, with a backslash before
// each ", `, $ and backslash. The freedesktop Exec rules, GLib's shell parser and sh all read
// it back as the same single word.
std::string quoteExecArgument(std::string_view argument);
// A desktop-file string value: backslashes doubled (and line breaks written as escapes).
std::string escapeDesktopValue(std::string_view value);
// One word in single quotes for sh, with each ' written as '\''.
std::string quoteShellWord(std::string_view word);
// Text for XML character data and attribute values.
std::string escapeXml(std::string_view text);

// The base of the file names and of Thunar's unique-id for a label ("l2h-open-in-...").
std::string entryId(std::string_view label);

// The file texts. `selectionVariable` names the environment variable through which the
// file manager passes the selected paths to a script (NAUTILUS_/CAJA_SCRIPT_SELECTED_...).
std::string dolphinServiceMenuText(const FolderMenuEntry& entry);
std::string folderScriptText(const FolderMenuEntry& entry, std::string_view selectionVariable);
std::string nemoActionText(const FolderMenuEntry& entry);
std::string fileManagerActionText(const FolderMenuEntry& entry);
std::string thunarActionXml(const FolderMenuEntry& entry);

// uca.xml rewrites that keep every other byte of the user's file. Both return nullopt when
// the text has no <actions> root element that they can find.
std::optional<std::string> withThunarAction(std::string_view ucaXml, const FolderMenuEntry& entry);
std::optional<std::string> withoutThunarAction(std::string_view ucaXml, std::string_view uniqueId);
// A new uca.xml holding only the root element.
std::string emptyThunarActions();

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

// Writes every entry (again, when it is there already). Each file is replaced in one step.
ImportReport installFolderMenuEntry(const FolderMenuEntry& entry, const FileManagerDirs& dirs);
// Removes what the install writes for `label`; nothing there is no error.
ImportReport removeFolderMenuEntry(std::string_view label, const FileManagerDirs& dirs);

} // namespace l2h::shellmenu
