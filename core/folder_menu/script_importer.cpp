/*
 * Turns a registry script into menu entries for the user's file managers. Text goes through
 * parseRegistryScript, and the resulting keys go through applyRegistryScript, which works in two
 * passes: the first checks each key and collects steps, the second runs them against the given
 * folders. Errors in the first pass end the work before a step runs, while failures in the second
 * are gathered in the report. The file, text and parsed-script entry points call one another in
 * that order, so the later ones can be used alone.
 */
#include "core/folder_menu/script_importer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace l2h::shellmenu {

namespace {

// Splits at each backslash and keeps empty parts, so a trailing or doubled backslash yields an
// empty name that the later checks refuse. The result has at least one part, and the views point
// into path, which must outlive them.
std::vector<std::string_view> splitKey(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('\\', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Registry key names compare without regard to ASCII letter case.
bool sameName(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal is given no end for b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// How many leading parts of the key name the classes root takes, or 0.
std::size_t classesRootLength(const std::vector<std::string_view>& parts) {
    if (parts.empty()) {
        return 0;
    }
    if (sameName(parts[0], "HKEY_CLASSES_ROOT") || sameName(parts[0], "HKCR")) {
        return 1;
    }
    const bool machineOrUser =
        sameName(parts[0], "HKEY_LOCAL_MACHINE") || sameName(parts[0], "HKLM") ||
        sameName(parts[0], "HKEY_CURRENT_USER") || sameName(parts[0], "HKCU");
    if (machineOrUser && parts.size() >= 3 && sameName(parts[1], "SOFTWARE") &&
        sameName(parts[2], "Classes")) {
        return 3;
    }
    return 0;
}

} // namespace

std::optional<FolderVerbKey> folderVerbKey(std::string_view keyPath) {
    const auto parts = splitKey(keyPath);
    const std::size_t root = classesRootLength(parts);
    // A verb key has three parts after the root and a command key four:
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Directory\shell\Verb\command has root 3 and 7 parts, so
    // it passes as root + 4. The bounds also make the indexing below valid.
    if (root == 0 || parts.size() < root + 3 || parts.size() > root + 4) {
        return std::nullopt;
    }
    if (!sameName(parts[root], "Directory") || !sameName(parts[root + 1], "shell") ||
        parts[root + 2].empty()) {
        return std::nullopt;
    }
    FolderVerbKey key;
    key.verb = std::string(parts[root + 2]);
    if (parts.size() == root + 4) {
        if (!sameName(parts[root + 3], "command")) {
            return std::nullopt;
        }
        key.isCommand = true;
    }
    return key;
}

std::optional<std::filesystem::path> commandProgram(std::string_view value) {
    std::string_view program;
    std::string_view rest;
    if (!value.empty() && value.front() == '"') {
        const std::size_t close = value.find('"', 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        program = value.substr(1, close - 1);
        rest = value.substr(close + 1);
    } else {
        // Unquoted: the program is everything before the placeholder, spaces included.
        for (std::string_view ending : {std::string_view(" \"%1\""), std::string_view(" %1")}) {
            // The strict size test refuses a value with no program before the placeholder. For
            // /opt/my app/run %1 the last three characters are cut off, which leaves /opt/my
            // app/run.
            if (value.size() > ending.size() && value.ends_with(ending)) {
                program = value.substr(0, value.size() - ending.size());
                rest = ending;
                break;
            }
        }
    }
    // rest must match exactly, so text after the placeholder, a missing placeholder or an empty
    // pair of quotes gives nullopt.
    if (program.empty() || (rest != " %1" && rest != " \"%1\"")) {
        return std::nullopt;
    }
    return std::filesystem::path(std::string(program));
}

ImportReport applyRegistryScript(const RegistryScript& script, const FileManagerDirs& dirs) {
    ImportReport report;
    struct Step {
        bool install;
        FolderMenuEntry entry;
    };
    std::vector<Step> steps;
    // Check everything first, so a script with one bad line changes nothing.
    for (const ScriptKey& key : script.keys) {
        const auto verbKey = folderVerbKey(key.path);
        const std::string where = "line " + std::to_string(key.line) + ": ";
        if (!verbKey) {
            report.errors.push_back(where + "the key " + key.path +
                                    " is not a folder menu verb and cannot be applied");
            continue;
        }
        // This runs before the remove branch, so a removal with an unsupported label is an error
        // too.
        if (auto reason = unsupportedLabelReason(verbKey->verb)) {
            report.errors.push_back(where + *reason);
            continue;
        }
        if (key.remove) {
            // The removal script names the verb's command key and then the verb's key: both
            // stand for the same entries, which are removed (and any failure reported) once.
            const bool justRemoved = !steps.empty() && !steps.back().install &&
                                     steps.back().entry.label == verbKey->verb;
            // Only the step just before is compared, so a removal that follows an install of the
            // same verb is kept and the script's order holds.
            if (!justRemoved) {
                steps.push_back({false, {verbKey->verb, {}}});
            }
            continue;
        }
        if (!verbKey->isCommand || !key.defaultValue) {
            continue; // the verb's own key, or a command not yet given: nothing to show
        }
        const auto program = commandProgram(*key.defaultValue);
        if (!program) {
            report.errors.push_back(where + "the command \"" + *key.defaultValue +
                                    "\" is not a program followed by %1");
            continue;
        }
        if (auto reason = unsupportedProgramReason(*program)) {
            report.errors.push_back(where + *reason);
            continue;
        }
        steps.push_back({true, {verbKey->verb, *program}});
    }
    // One bad key is enough to return here with the steps unused; the loop above goes on after an
    // error so that the report names each bad key.
    if (!report.errors.empty()) {
        return report;
    }
    // The loop has no early exit, so steps after one that reports errors still run, in script
    // order.
    for (const Step& step : steps) {
        report.append(step.install ? installFolderMenuEntry(step.entry, dirs)
                                   : removeFolderMenuEntry(step.entry.label, dirs));
    }
    return report;
}

ImportReport importRegistryScript(std::string_view text, const FileManagerDirs& dirs) {
    const ScriptParseResult parsed = parseRegistryScript(text);
    if (!parsed.script) {
        ImportReport report;
        report.errors.push_back("The registry script was not imported: " + parsed.error + ".");
        return report;
    }
    return applyRegistryScript(*parsed.script, dirs);
}

ImportReport importRegistryScriptFile(const std::filesystem::path& scriptFile,
                                      const FileManagerDirs& dirs) {
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
        const int errorNumber = errno != 0 ? errno : EIO;
        ImportReport report;
        report.errors.push_back("Could not read " + scriptFile.string() + ": " +
                                std::strerror(errorNumber));
        return report;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return importRegistryScript(text, dirs);
}

} // namespace l2h::shellmenu
