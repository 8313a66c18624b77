/*
 * Builds the texts of the two registry scripts as plain strings. The install script joins the
 * command key with the escaped command value, the removal script names two keys to delete, and
 * nothing is written to disk here.
 */
#include "core/folder_menu/registry_script.h"

namespace l2h::shellmenu {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

std::string escapeScriptString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        // The backslash goes in front of the character, so a\b"c becomes a\\b\"c, the form that
        // unquote in the parser turns back.
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string commandValue(const std::filesystem::path& executable) {
    return executable.string() + " %1";
}

std::string installScriptText(const std::filesystem::path& executable) {
    std::string text;
    text += kScriptHeader;
    text += kCrLf;
    text += kCrLf;
    text += '[';
    text += kCommandKey;
    text += ']';
    text += kCrLf;
    text += "@=\"";
    text += escapeScriptString(commandValue(executable));
    text += '"';
    // The line is built without its end; the file gets one CR LF after it.
    text += kCrLf;
    return text;
}

std::string removalScriptText() {
    std::string text;
    text += kScriptHeader;
    text += kCrLf;
    text += kCrLf;
    text += "[-";
    text += kCommandKey;
    text += ']';
    text += kCrLf;
    text += "[-";
    text += kVerbKey;
    text += ']';
    text += kCrLf;
    text += kCrLf;
    return text;
}

} // namespace l2h::shellmenu
