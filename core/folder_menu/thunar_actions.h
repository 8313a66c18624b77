// Thunar keeps every custom action of the user in one file, uca.xml. These rewrites add or
// remove our action (found by its unique-id) and keep every other byte of that file; a text
// they cannot read with certainty is refused rather than guessed at. They take outside
// input, so they are fuzzed. Pure functions: nothing here touches a file.
#pragma once

#include "core/folder_menu/entry_texts.h"

#include <optional>
#include <string>
#include <string_view>

namespace l2h::folder_menu {

// uca.xml with `entry`'s action in it, once, at the end of the list. nullopt when the text
// has no <actions> root element that can be found.
std::optional<std::string> withThunarAction(std::string_view ucaXml, const FolderMenuEntry& entry);
// uca.xml without the actions whose unique-id is `uniqueId`; nullopt as above.
std::optional<std::string> withoutThunarAction(std::string_view ucaXml, std::string_view uniqueId);
// A new uca.xml holding only the root element.
std::string emptyThunarActions();

} // namespace l2h::folder_menu
