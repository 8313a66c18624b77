/*
 * Reads a registry script in one pass over its lines and turns it into keys with optional default
 * values. The header has to come first; after it a key line opens a new entry, and a value line
 * fills the entry opened last, so the order of lines carries meaning. The first line that cannot
 * be understood ends the parse with an error naming it, and the keys collected so far are dropped,
 * because the script is handed over only after the last line.
 */
#include "core/folder_menu/script_parser.h"

#include "core/folder_menu/registry_script.h"

namespace l2h::shellmenu {

namespace {

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

std::string lineError(int line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// The body of "...": \\ and \" are the only escapes. Returns nullopt when the string is not
// closed at the end of the line or holds another escape.
std::optional<std::string> unquote(std::string_view s) {
    if (s.size() < 2 || s.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                return std::nullopt;
            }
            // Stepping i past the escaped character keeps an escaped quote from being taken for
            // the closing one: "\"/opt/a\" %1" gives "/opt/a" %1.
            out += s[++i];
        } else if (c == '"') {
            // The closing quote has to be the last character; the caller has already trimmed
            // blanks from the line's end.
            if (i + 1 != s.size()) {
                return std::nullopt;
            }
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

} // namespace

bool hasControlCharacter(std::string_view s) {
    for (const char c : s) {
        // Bytes from 0x80 up, as in UTF-8 names, would be negative where char is signed and fall
        // under 0x20; the cast keeps them from counting as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return true;
        }
    }
    return false;
}

ScriptParseResult parseRegistryScript(std::string_view text) {
    ScriptParseResult result;
    RegistryScript script;
    int lineNumber = 0;
    std::size_t pos = 0;
    bool sawHeader = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // For a last line with no line feed, end is text.size(), so pos lands one past it and the
        // loop stops.
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        line = trimRight(line);
        // The header is compared before trimLeft, so it may have blanks after it but none before,
        // and an empty or comment line above it is refused.
        if (!sawHeader) {
            if (line != kScriptHeader) {
                result.error = lineError(lineNumber, "not a registry script (header missing)");
                return result;
            }
            sawHeader = true;
            continue;
        }
        line = trimLeft(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // Three characters is the shortest key line, so path is not empty when front() is read
            // below; [-] passes here and is refused once its minus is gone.
            if (line.back() != ']' || line.size() < 3) {
                result.error = lineError(lineNumber, "a key line must end with \"]\"");
                return result;
            }
            std::string_view path = line.substr(1, line.size() - 2);
            ScriptKey key;
            key.line = lineNumber;
            if (path.front() == '-') {
                key.remove = true;
                path.remove_prefix(1);
            }
            if (path.empty() || hasControlCharacter(path) || path.find('[') != path.npos ||
                path.find(']') != path.npos) {
                result.error = lineError(lineNumber, "the key name is not valid");
                return result;
            }
            key.path = std::string(path);
            script.keys.push_back(std::move(key));
            continue;
        }
        if (line.substr(0, 2) == "@=") {
            if (script.keys.empty() || script.keys.back().remove) {
                result.error = lineError(lineNumber, "a value needs a key to belong to");
                return result;
            }
            auto value = unquote(trimLeft(line.substr(2)));
            if (!value) {
                result.error = lineError(lineNumber, "the value is not a well-formed string");
                return result;
            }
            if (hasControlCharacter(*value)) {
                result.error = lineError(lineNumber, "the value holds a control character");
                return result;
            }
            // A later @= line for the same key replaces the earlier value.
            script.keys.back().defaultValue = std::move(*value);
            continue;
        }
        result.error = lineError(lineNumber, "this kind of line is not supported");
        return result;
    }
    if (!sawHeader) {
        result.error = lineError(1, "not a registry script (header missing)");
        return result;
    }
    result.script = std::move(script);
    return result;
}

} // namespace l2h::shellmenu
