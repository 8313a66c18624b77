// Our stand-in for the registry editor's silent import: it reads a registry script and
// applies the folder verbs it finds (keys ...\Directory\shell\<verb>\command) to the file
// managers' per-user entries, labelled with the verb. Removing the verb's key removes them.
// A script is checked completely before anything is written. Qt-free.
#pragma once

#include "core/folder_menu/folder_menu_entries.h"
#include "core/folder_menu/script_parser.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace l2h::shellmenu {

// A key under one of the classes roots naming a folder verb.
struct FolderVerbKey {
    std::string verb;
    bool isCommand = false; // ...\<verb>\command rather than ...\<verb>
};
std::optional<FolderVerbKey> folderVerbKey(std::string_view keyPath);

// The program of a verb's command value: "prog %1", "\"prog\" %1" or "\"prog\" \"%1\"", the
// folder placeholder last. nullopt for any other form.
std::optional<std::filesystem::path> commandProgram(std::string_view commandValue);

ImportReport applyRegistryScript(const RegistryScript& script, const FileManagerDirs& dirs);
ImportReport importRegistryScript(std::string_view text, const FileManagerDirs& dirs);
ImportReport importRegistryScriptFile(const std::filesystem::path& scriptFile,
                                      const FileManagerDirs& dirs);

} // namespace l2h::shellmenu
