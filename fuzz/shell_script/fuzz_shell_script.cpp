// Feeds arbitrary bytes to the registry-script reader and, as a Thunar uca.xml, to the action
// rewrite. Neither may crash or read out of bounds; a script read back after writing its keys
// again must give the same keys, and adding our action twice must equal adding it once.
#include "core/folder_menu/folder_menu_entries.h"
#include "core/folder_menu/registry_script.h"
#include "core/folder_menu/script_importer.h"
#include "core/folder_menu/script_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace l2h::shellmenu;

void checkScript(std::string_view text) {
    const ScriptParseResult parsed = parseRegistryScript(text);
    if (!parsed.script) {
        if (parsed.error.empty()) {
            std::abort();
        }
        return;
    }
    // Written out again in our own form, the keys read back unchanged.
    std::string again = std::string(kScriptHeader) + "\r\n\r\n";
    for (const ScriptKey& key : parsed.script->keys) {
        again += (key.remove ? "[-" : "[") + key.path + "]\r\n";
        if (key.defaultValue) {
            again += "@=\"" + escapeScriptString(*key.defaultValue) + "\"\r\n";
        }
        // The classifiers take whatever the parser lets through.
        if (const auto verb = folderVerbKey(key.path)) {
            if (verb->verb.empty()) {
                std::abort();
            }
        }
        if (key.defaultValue) {
            if (const auto program = commandProgram(*key.defaultValue)) {
                if (program->empty()) {
                    std::abort();
                }
            }
        }
    }
    const ScriptParseResult reread = parseRegistryScript(again);
    if (!reread.script || reread.script->keys.size() != parsed.script->keys.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < reread.script->keys.size(); ++i) {
        const ScriptKey& a = parsed.script->keys[i];
        const ScriptKey& b = reread.script->keys[i];
        if (a.path != b.path || a.remove != b.remove || a.defaultValue != b.defaultValue) {
            std::abort();
        }
    }
}

std::size_t mentions(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string_view::npos;
         at += what.size()) {
        ++n;
    }
    return n;
}

void checkThunar(std::string_view xml) {
    const FolderMenuEntry entry{std::string(kVerb), "/opt/l2h/latin2hellas"};
    const std::string id = entryId(entry.label);
    const auto once = withThunarAction(xml, entry);
    const auto removed = withoutThunarAction(xml, id);
    if (once.has_value() != removed.has_value()) {
        std::abort();
    }
    if (!once) {
        return;
    }
    const auto twice = withThunarAction(*once, entry);
    if (!twice || *twice != *once) {
        std::abort();
    }
    // Removing ours again leaves only what was never an action of ours (the id in a
    // comment, say): as many mentions of the id as the original had once ours were gone.
    const auto cleaned = withoutThunarAction(*once, id);
    if (!cleaned || mentions(*cleaned, id) != mentions(*removed, id)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkScript(bytes);
    checkThunar(bytes);
    return 0;
}
