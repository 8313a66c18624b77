// The two registry scripts that add and remove the folder menu verb, byte for byte as the
// registry editor expects them (CR LF line ends, no byte-order mark), and the escaping of a
// script string. Qt-free.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace l2h::shellmenu {

inline constexpr std::string_view kScriptHeader = "Windows Registry Editor Version 5.00";
// The verb's text is also the menu entry's label.
inline constexpr std::string_view kVerb = "Open in Latin2Hellas";
inline constexpr std::string_view kVerbKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in Latin2Hellas";
inline constexpr std::string_view kCommandKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in Latin2Hellas\\command";

// A script string's body: every backslash doubled and every double quote escaped, so the
// text reads back unchanged and cannot end the string early.
std::string escapeScriptString(std::string_view text);

// The command value the install script stores: the program's path followed by " %1".
std::string commandValue(const std::filesystem::path& executable);

// The install script: header, empty line, the command key and its default value, each line
// ended by CR LF.
std::string installScriptText(const std::filesystem::path& executable);

// The removal script: header, empty line, the command key and the verb key removed, and the
// final empty line (the text ends with two CR LF).
std::string removalScriptText();

} // namespace l2h::shellmenu
