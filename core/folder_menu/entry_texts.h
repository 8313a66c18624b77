// What each file manager's entry says: the texts of a Dolphin service menu, Nautilus and
// Caja scripts, a Nemo action, a file-manager action (PCManFM, PCManFM-Qt) and a Thunar
// custom action, each quoted by its format's rules, and the checks that refuse a label or a
// program those formats cannot carry. None of them registers a MIME handler, so the program
// never becomes the default for folders. Every file carries a mark line, so that the program
// replaces and removes only files it wrote; each entry hides itself, or says so, once the
// program is gone. Pure functions: nothing here touches a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace l2h::folder_menu {

// One menu entry: its label and the program it starts with the folder as its one argument.
struct FolderMenuEntry {
    std::string label;
    std::filesystem::path program;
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

// A desktop-file string-list item: escaped as a value, with each ";" written as "\;".
std::string escapeDesktopListItem(std::string_view item);

// The comment line (without its line end) that marks a file as written by this program for
// `label`. Thunar's uca.xml is shared and carries none: our action there is the one whose
// unique-id is entryId(label).
std::string entryMark(std::string_view label);
// Whether `text` holds the mark for `label` as a line of its own.
bool carriesEntryMark(std::string_view text, std::string_view label);

// The entry files that are ours alone, one kind each.
enum class EntryKind { Dolphin, NautilusScript, CajaScript, Nemo, FileManager };

// The text of the entry file `file`. The scripts take the folder from the environment
// variable through which their file manager passes the selected paths
// (NAUTILUS_/CAJA_SCRIPT_...).
std::string entryText(EntryKind kind, const FolderMenuEntry& entry,
                      const std::filesystem::path& file);
std::string dolphinServiceMenuText(const FolderMenuEntry& entry);
std::string folderScriptText(const FolderMenuEntry& entry, std::string_view selectionVariable);
std::string nemoActionText(const FolderMenuEntry& entry);
// The action runs sh with fileManagerActionShellText(), `file` as $0, the program and the
// folder; it names `file` as the one to delete once the program is gone.
std::string fileManagerActionText(const FolderMenuEntry& entry, const std::filesystem::path& file);
std::string fileManagerActionShellText();

// Whether `text` is, byte for byte, what the versions before the mark wrote for `label` and
// some program the entries can carry: such a file is ours too, though it has no mark.
bool isUnmarkedEntryOfOlderVersion(EntryKind kind, std::string_view label, std::string_view text);
// One <action> element for uca.xml, unique-id entryId(label).
std::string thunarActionXml(const FolderMenuEntry& entry);

} // namespace l2h::folder_menu
