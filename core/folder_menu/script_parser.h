// Reading a registry script: the header line, [key] and [-key] lines, and the default value
// @="..." of a key. Anything else is refused with the line it was found on, so a script is
// applied completely or not at all. Qt-free, and free of file access so it can be fuzzed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::shellmenu {

struct ScriptKey {
    std::string path;                        // as written, without brackets or "-"
    bool remove = false;                     // a [-key] line
    std::optional<std::string> defaultValue; // from @="...", unescaped
    int line = 0;                            // 1-based line of the key in the script
};

struct RegistryScript {
    std::vector<ScriptKey> keys; // in script order
};

struct ScriptParseResult {
    std::optional<RegistryScript> script; // set when the whole text was understood
    std::string error;                    // otherwise what was wrong, with its line
};

ScriptParseResult parseRegistryScript(std::string_view text);

// True when the text holds a C0 control character or DEL, which no key, value or entry
// may carry.
bool hasControlCharacter(std::string_view text);

} // namespace l2h::shellmenu
