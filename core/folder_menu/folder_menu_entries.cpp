/*
 * Builds the texts that several Linux file managers read as a folder menu entry, and writes or
 * removes them in the user's folders. An install checks the label and program, derives every path
 * from the label, replaces each entry file through a temporary one, and merges one action into
 * Thunar's shared list. A removal derives the same paths from the label alone, so it finds what an
 * install with that label wrote. Thunar's file is edited by byte positions taken from a small tag
 * scanner, which leaves the user's other actions as they were and gives up on text it cannot
 * follow. Failures are collected in the report, and one file's failure does not stop the others.
 */
#include "core/folder_menu/folder_menu_entries.h"

#include "core/alphabet/codepage.h"
#include "core/system/file_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace l2h::shellmenu {

namespace fs = std::filesystem;

namespace {

// HOME wins when it is absolute, then the password database's folder for the real user id, then
// "/". The result is a usable base even in a session with no environment.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, since its first character is the terminating null.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

// Gives "what path: system reason". The caller passes the error number as a value, so it must take
// errno before another call can change it.
std::string errorText(std::string_view what, const fs::path& path, int errorNumber) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errorNumber);
}

// POSIX umask() has no plain query: the only way to read the mask is to set one and get the old
// one back. The mask is process-wide and zero until the second call restores it, so nothing
// belongs between the two.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes `bytes` to a new file beside `target` and renames it over `target`, so a reader
// sees either the old file or the whole new one. Returns the error text, empty on success.
std::string replaceFile(const fs::path& target, std::string_view bytes, mode_t mode) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        return errorText("Could not create the folder", target.parent_path(), ec.value());
    }
    // The temporary file sits in the target's own folder because rename() works only within one
    // file system. mkstemp fills in the X's in place, so the string must stay alive and unchanged
    // until the rename or unlink below.
    std::string pattern = (target.parent_path() / ".l2h-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return errorText("Could not write", target, errno);
    }
    int failure = writeAll(fd, bytes);
    // mkstemp creates the file for its owner only, so the wanted mode is set here. fchmod ignores
    // the umask, which is why callers mask the mode themselves.
    if (failure == 0 && ::fchmod(fd, mode) != 0) {
        failure = errno;
    }
    // The bytes are flushed before the rename, so that after a crash the target's name does not
    // point at content that never reached the disk.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    // The descriptor is closed on the failure path as well. A close error counts only when nothing
    // failed earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(pattern.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    // The target is still untouched at this point, so dropping the temporary file leaves things as
    // they were, apart from folders created above.
    if (failure != 0) {
        ::unlink(pattern.c_str());
        return errorText("Could not write", target, failure);
    }
    return {};
}

// Looks at the name itself without following a link, so a dangling link counts as present and can
// still be removed. A path that cannot be examined counts as absent.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Returns the bytes unchanged, or nullopt with errorNumber set. On success errorNumber is not
// touched, so it means something only after nullopt.
std::optional<std::string> readWholeFile(const fs::path& path, int& errorNumber) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream library does not promise to set errno, so EIO stands in when it is zero and
        // the message still names an error.
        errorNumber = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        errorNumber = EIO;
        return std::nullopt;
    }
    return text;
}

// A C0 control character or DEL, which no entry may carry.
bool hasControlCharacter(std::string_view s) {
    for (const char c : s) {
        // Plain char may be signed. Without the cast the bytes of a non-ASCII UTF-8 letter would
        // be negative, fall below 0x20 and be taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view trimmed(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// ---- A small scanner over uca.xml: just enough to find elements by name and nesting. ----

struct XmlTag {
    enum class Kind { Start, End, Empty };
    Kind kind;
    // A view into the scanned text: the tags are valid only while that text lives unchanged.
    std::string_view name;
    std::size_t begin; // index of '<'
    std::size_t end;   // one past '>'
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The part of a tag after its name: (whitespace name = "value")* whitespace*.
bool wellFormedAttributes(std::string_view s, bool attributesAllowed) {
    std::size_t k = 0;
    while (true) {
        const std::size_t start = k;
        while (k < s.size() && isXmlSpace(s[k])) {
            ++k;
        }
        if (k == s.size()) {
            return true;
        }
        // Each attribute needs whitespace before it, so a="1"b="2" is refused at b. For an end tag
        // anything left after the whitespace is refused, because it may carry no attributes.
        if (k == start || !attributesAllowed) {
            return false;
        }
        const std::size_t nameStart = k;
        while (k < s.size() && !isXmlSpace(s[k]) && s[k] != '=' && s[k] != '/' && s[k] != '<' &&
               s[k] != '>' && s[k] != '"' && s[k] != '\'') {
            ++k;
        }
        if (k == nameStart) {
            return false;
        }
        while (k < s.size() && isXmlSpace(s[k])) {
            ++k;
        }
        if (k == s.size() || s[k] != '=') {
            return false;
        }
        ++k;
        while (k < s.size() && isXmlSpace(s[k])) {
            ++k;
        }
        if (k == s.size() || (s[k] != '"' && s[k] != '\'')) {
            return false;
        }
        // The value ends at the same kind of quote that opened it, so "it's" is one value. XML
        // forbids a raw "<" inside a value; finding one usually means a quote was left open
        // earlier.
        const std::size_t close = s.find(s[k], k + 1);
        if (close == std::string_view::npos ||
            s.substr(k + 1, close - k - 1).find('<') != std::string_view::npos) {
            return false;
        }
        k = close + 1;
    }
}

// The tags of `xml` in order, with comments, CDATA, processing instructions and the
// document type skipped. nullopt when a construct is not closed.
std::optional<std::vector<XmlTag>> scanTags(std::string_view xml) {
    std::vector<XmlTag> tags;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        // Comments, CDATA, processing instructions and the document type, in this order
        // ("<!" last, as the others begin with it too).
        static constexpr std::pair<std::string_view, std::string_view> kSkipped[] = {
            {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
        bool skipped = false;
        for (const auto& [opening, closing] : kSkipped) {
            if (rest.starts_with(opening)) {
                const std::size_t close = xml.find(closing, i);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                // Jumps past the whole construct, so an <action> written inside a comment or CDATA
                // is never taken for an element.
                i = close + closing.size();
                skipped = true;
                break;
            }
        }
        if (skipped) {
            continue;
        }
        // An element tag: find its '>' outside quoted attribute values.
        std::size_t j = i + 1;
        // Holds the open quote character, or 0 outside a value. In <a b="x>y"> the first ">" is
        // inside quotes, so the tag ends at the second.
        char quote = 0;
        for (; j < xml.size(); ++j) {
            const char c = xml[j];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // The text ended inside a tag. Returning here also guarantees that the index reads below
        // stay at or before the ">" at j.
        if (j >= xml.size()) {
            return std::nullopt;
        }
        XmlTag tag{};
        tag.begin = i;
        tag.end = j + 1;
        std::size_t nameStart = i + 1;
        tag.kind = XmlTag::Kind::Start;
        // The end-tag test comes first, so "</a/>" is an end tag with a stray slash, which the
        // attribute check then refuses, rather than an empty element.
        if (xml[nameStart] == '/') {
            tag.kind = XmlTag::Kind::End;
            ++nameStart;
        } else if (xml[j - 1] == '/') {
            tag.kind = XmlTag::Kind::Empty;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < j && xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\n' &&
               xml[nameEnd] != '\r' && xml[nameEnd] != '/' && xml[nameEnd] != '>') {
            ++nameEnd;
        }
        if (nameEnd == nameStart) {
            return std::nullopt;
        }
        // After the name: whitespace and attributes (name="value"), nothing else; an end
        // tag takes whitespace only. Anything else is not a tag we could rewrite safely.
        const std::size_t contentEnd = tag.kind == XmlTag::Kind::Empty ? j - 1 : j;
        if (nameEnd > contentEnd || !wellFormedAttributes(xml.substr(nameEnd, contentEnd - nameEnd),
                                                          tag.kind != XmlTag::Kind::End)) {
            return std::nullopt;
        }
        tag.name = xml.substr(nameStart, nameEnd - nameStart);
        tags.push_back(tag);
        i = j + 1;
    }
    return tags;
}

// Positions for editing the list. The tag indexes belong to the tag vector and the byte ranges to
// the text of one scan, so neither may be used after that text is edited.
struct UcaLayout {
    std::size_t rootTag = 0;                               // index into tags
    // Empty only for a self-closing root, <actions/>, which has no end tag to insert before.
    std::optional<std::size_t> rootEnd;                    // index of </actions>
    std::vector<std::pair<std::size_t, std::size_t>> ours; // byte ranges of our actions
};

// Finds the root <actions> element and the <action> children whose <unique-id> is `id`.
std::optional<UcaLayout> layoutOf(std::string_view xml, const std::vector<XmlTag>& tags,
                                  std::string_view id) {
    UcaLayout layout;
    const std::size_t k = 0;
    // The scanner drops the XML declaration and comments, so the first tag left must be the root.
    // An empty tag list, as from plain text, is refused here.
    if (tags.empty() || tags[k].kind == XmlTag::Kind::End || tags[k].name != "actions") {
        return std::nullopt;
    }
    layout.rootTag = k;
    if (tags[k].kind == XmlTag::Kind::Empty) {
        return layout;
    }
    constexpr std::size_t kNone = std::string_view::npos;
    // Open elements, the root first: every end tag must close the innermost one.
    std::vector<std::string_view> open{tags[k].name};
    std::size_t actionStart = kNone;
    std::size_t idStart = kNone;
    bool idMatches = false;
    for (std::size_t t = k + 1; t < tags.size(); ++t) {
        const XmlTag& tag = tags[t];
        // Taken before this tag is pushed or popped. An <action> under the root therefore starts
        // at depth 1 and ends at depth 2, and its <unique-id> starts at depth 2 and ends at depth
        // 3. Elements of the same name nested deeper do not match.
        const std::size_t depth = open.size();
        if (tag.kind == XmlTag::Kind::Start) {
            if (depth == 1 && tag.name == "action") {
                actionStart = tag.begin;
                // Each action starts with no match, so an action without a <unique-id> is never
                // counted as ours.
                idMatches = false;
            } else if (depth == 2 && actionStart != kNone && tag.name == "unique-id") {
                idStart = tag.end;
            }
            open.push_back(tag.name);
        } else if (tag.kind == XmlTag::Kind::End) {
            // Wrong nesting makes the whole file unreadable for us, since byte ranges taken from
            // it could cut through someone else's action.
            if (open.back() != tag.name) {
                return std::nullopt;
            }
            open.pop_back();
            if (open.empty()) {
                // The scan stops at the root's end tag. The stack holds at least the root until
                // then, so open.back() above is never called on an empty vector.
                layout.rootEnd = t;
                return layout;
            }
            if (depth == 3 && idStart != kNone && tag.name == "unique-id") {
                // Compares the raw text between the tags, with no entity decoding. That is enough
                // because entryId yields only lower-case letters, digits and "-", which need no
                // escaping.
                idMatches = trimmed(xml.substr(idStart, tag.begin - idStart)) == id;
                idStart = kNone;
            } else if (depth == 2 && actionStart != kNone && tag.name == "action") {
                if (idMatches) {
                    // The range is recorded at the closing tag, as the id may come after the
                    // action's other children. Ranges are therefore in document order and do not
                    // overlap, which removeRanges needs.
                    layout.ours.emplace_back(actionStart, tag.end);
                }
                actionStart = kNone;
                idMatches = false;
            }
        }
    }
    return std::nullopt; // the root is never closed
}

// Widens [begin, end) over the indentation before it and the line end after it, when the
// range stands on lines of its own, so removing it leaves no blank line behind.
std::pair<std::size_t, std::size_t> wholeLines(std::string_view xml, std::size_t begin,
                                               std::size_t end) {
    std::size_t b = begin;
    while (b > 0 && (xml[b - 1] == ' ' || xml[b - 1] == '\t')) {
        --b;
    }
    std::size_t e = end;
    while (e < xml.size() && (xml[e] == ' ' || xml[e] == '\t')) {
        ++e;
    }
    // Both sides must be clear. If another element shares the line, the exact range is returned
    // and the spaces around it stay.
    const bool lineStart = b == 0 || xml[b - 1] == '\n';
    const bool lineEnd = e == xml.size() || xml[e] == '\n' || xml[e] == '\r';
    if (!lineStart || !lineEnd) {
        return {begin, end};
    }
    // Takes "\r\n" as one line end, so no lone "\r" is left in a file with Windows line ends.
    if (e < xml.size() && xml[e] == '\r') {
        ++e;
    }
    if (e < xml.size() && xml[e] == '\n') {
        ++e;
    }
    return {b, e};
}

// Copies the text between the ranges and skips the ranges themselves. They must be ascending and
// apart, or b - at would wrap around. With no ranges the result equals the input byte for byte.
std::string removeRanges(std::string_view xml,
                         const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : ranges) {
        const auto [b, e] = wholeLines(xml, begin, end);
        out.append(xml.substr(at, b - at));
        at = e;
    }
    out.append(xml.substr(at));
    return out;
}

} // namespace

FileManagerDirs FileManagerDirs::fromEnvironment() {
    FileManagerDirs dirs;
    const fs::path home = homeFolder();
    dirs.dataHome = absoluteFromEnv("XDG_DATA_HOME").value_or(home / ".local" / "share");
    dirs.configHome = absoluteFromEnv("XDG_CONFIG_HOME").value_or(home / ".config");
    // An empty variable is treated like an unset one and gives the default folder.
    if (const char* list = std::getenv("XDG_CONFIG_DIRS"); list != nullptr && list[0] != 0) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view item = rest.substr(0, colon);
            // Empty and relative items are dropped and the order is kept, as the first folder
            // holding a file wins later. "/a::b:/c" gives /a and /c. A list with no absolute item
            // leaves no system folders at all.
            if (!item.empty() && item.front() == '/') {
                dirs.systemConfigs.emplace_back(std::string(item));
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    } else {
        dirs.systemConfigs.emplace_back("/etc/xdg");
    }
    return dirs;
}

// The first test also catches the empty path, which is how an unknown running program is refused.
// Later tests may assume an absolute path.
std::optional<std::string> unsupportedProgramReason(const fs::path& program) {
    const std::string text = program.string();
    if (text.empty() || text.front() != '/') {
        return "the program's path \"" + text + "\" is not absolute";
    }
    if (!isValidUtf8(text)) {
        return "the program's path is not valid UTF-8, which the menu entries must be";
    }
    if (hasControlCharacter(text)) {
        return "the program's path holds a line break or another control character, which "
               "the menu entries cannot carry";
    }
    if (text.find('%') != std::string::npos) {
        return "the program's path \"" + text +
               "\" holds \"%\", which the file managers read as a placeholder";
    }
    return std::nullopt;
}

// The label becomes a script's file name as well as menu text, so it has to pass both sets of
// rules. Both install and remove must call this before entryFiles builds paths from the label.
std::optional<std::string> unsupportedLabelReason(std::string_view label) {
    if (label.empty()) {
        return std::string("the menu entry has no label");
    }
    if (!isValidUtf8(label) || hasControlCharacter(label)) {
        return std::string("the menu entry's label is not plain UTF-8 text");
    }
    // "." and ".." would name folders and "/" would lead into another one. With at most 200 bytes
    // the longest name built from a label is "l2h-" + 200 + ".nemo_action", 216 bytes, below the
    // usual Linux limit of 255.
    if (label.find('/') != std::string_view::npos || label == "." || label == ".." ||
        label.find('%') != std::string_view::npos || label.size() > 200) {
        return "the menu entry's label \"" + std::string(label) + "\" cannot name a file";
    }
    return std::nullopt;
}

// Does not deal with "%" or line breaks: unsupportedProgramReason must have refused those first.
// For example, /opt/a$b becomes "/opt/a\$b" with the double quotes included.
std::string quoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string escapeDesktopValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Readers drop spaces after the "=", so a leading space is written as \s. Later spaces
            // stay plain: " a b" becomes "\sa b".
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string quoteShellWord(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
            // added, and the word reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string escapeXml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Lowers ASCII letters, keeps digits and turns each run of other bytes into one "-", with none at
// either end: "Open in Latin2Hellas" gives l2h-open-in-latin2hellas. Installed files are found
// again by this id, so changing the rule would orphan entries already written.
std::string entryId(std::string_view label) {
    std::string slug;
    for (const char c : label) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            slug += c;
        } else if (u >= 'A' && u <= 'Z') {
            slug += static_cast<char>(u - 'A' + 'a');
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    if (slug.empty()) {
        // A label without Latin letters or digits still needs a stable, safe name.
        static constexpr char kHex[] = "0123456789abcdef";
        // Uses at most 32 bytes, so at most 64 hex digits. The label "Ω" is the bytes CE A9 and
        // gives l2h-cea9.
        for (const char c : label.substr(0, 32)) {
            const auto u = static_cast<unsigned char>(c);
            slug += kHex[u >> 4];
            slug += kHex[u & 15];
        }
    }
    return "l2h-" + slug;
}

std::string dolphinServiceMenuText(const FolderMenuEntry& entry) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Service\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "MimeType=inode/directory;\n";
    // The name here must match the one in the [Desktop Action ...] group below, which holds the
    // command.
    text += "Actions=openFolder;\n";
    text += "X-KDE-Priority=TopLevel\n";
    text += "\n";
    text += "[Desktop Action openFolder]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Icon=folder\n";
    // Two layers, applied in the reverse order of reading: the argument is quoted for Exec, then
    // the result is escaped as a desktop value. /opt/a$b becomes "/opt/a\$b" and then
    // "/opt/a\\$b". The %f stays outside the quotes, because the Exec rules do not allow field
    // codes inside a quoted argument.
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(entry.program.string())) + " %f\n";
    return text;
}

// selectionVariable is pasted into the script unquoted, so it must be a plain shell variable name.
// The label goes into a comment line, which holds only because labels with line breaks are refused
// before this is called.
std::string folderScriptText(const FolderMenuEntry& entry, std::string_view selectionVariable) {
    std::string text;
    text += "#!/bin/sh\n";
    text += "# " + entry.label + ": opens the chosen folder in the program below.\n";
    text += "# The folder comes from the file manager's list of selected paths (absolute, one\n";
    text += "# a line), never from the arguments, which are names relative to the current\n";
    text += "# folder. It is passed on as one quoted argument and never read as shell text.\n";
    // The \n here is a real line break in the script, between two single quotes. Writing it
    // literally is needed, since $(...) would strip a trailing line break.
    text += "nl='\n'\n";
    // %% removes the longest tail that starts with a line break, which leaves the first selected
    // path: "/a/b", line break, "/c" gives /a/b.
    text += "folder=${" + std::string(selectionVariable) + "%%\"$nl\"*}\n";
    // An unset or empty variable, or a value that is no absolute path, ends the script quietly
    // with status 0.
    text += "case $folder in\n";
    text += "/*) ;;\n";
    text += "*) exit 0 ;;\n";
    text += "esac\n";
    // A selected file, rather than a folder, also ends here without starting the program.
    text += "[ -d \"$folder\" ] || exit 0\n";
    text += "exec " + quoteShellWord(entry.program.string()) + " \"$folder\"\n";
    return text;
}

std::string nemoActionText(const FolderMenuEntry& entry) {
    std::string text;
    text += "[Nemo Action]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Comment=" + escapeDesktopValue(entry.label) + "\n";
    // %F stands for the list of selected paths, but Selection=s limits the entry to a single item,
    // so the program still gets one argument.
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(entry.program.string())) + " %F\n";
    text += "Icon-Name=folder\n";
    text += "Selection=s\n";
    text += "Extensions=dir;\n";
    return text;
}

std::string fileManagerActionText(const FolderMenuEntry& entry) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Action\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Icon=folder\n";
    // Names the profile whose group [X-Action-Profile folder] follows; the two must stay the same
    // for the command to be found.
    text += "Profiles=folder;\n";
    text += "\n";
    text += "[X-Action-Profile folder]\n";
    text += "MimeTypes=inode/directory;\n";
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(entry.program.string())) + " %f\n";
    return text;
}

// The text starts at the line's beginning and ends with a line break. withThunarAction relies on
// both to keep the action on lines of its own.
std::string thunarActionXml(const FolderMenuEntry& entry) {
    const std::string label = escapeXml(entry.label);
    std::string text;
    text += "<action>\n";
    text += "\t<icon>folder</icon>\n";
    text += "\t<name>" + label + "</name>\n";
    text += "\t<submenu></submenu>\n";
    text += "\t<unique-id>" + entryId(entry.label) + "</unique-id>\n";
    // The command is quoted for the shell first and escaped for XML second, because Thunar undoes
    // the XML layer before it parses the command. /opt/a&b becomes &quot;/opt/a&amp;b&quot;.
    text +=
        "\t<command>" + escapeXml(quoteExecArgument(entry.program.string())) + " %f</command>\n";
    text += "\t<description>" + label + "</description>\n";
    text += "\t<range></range>\n";
    text += "\t<patterns>*</patterns>\n";
    // This is the only file-type element given, so the action is offered for folders and not for
    // files.
    text += "\t<directories/>\n";
    text += "</action>\n";
    return text;
}

// The start for a missing or blank list. It must stay readable by scanTags and layoutOf, since it
// takes the same path as a user's file.
std::string emptyThunarActions() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

// Removes every action with this id, duplicates included. nullopt means the text could not be
// followed; text without such an action comes back unchanged, which removeThunar uses to see that
// there is nothing to do.
std::optional<std::string> withoutThunarAction(std::string_view ucaXml, std::string_view uniqueId) {
    const auto tags = scanTags(ucaXml);
    if (!tags) {
        return std::nullopt;
    }
    const auto layout = layoutOf(ucaXml, *tags, uniqueId);
    if (!layout) {
        return std::nullopt;
    }
    return removeRanges(ucaXml, layout->ours);
}

// Removes the old action before adding the new one, so installing again replaces the entry instead
// of doubling it. The new action goes last in the list.
std::optional<std::string> withThunarAction(std::string_view ucaXml, const FolderMenuEntry& entry) {
    const auto cleaned = withoutThunarAction(ucaXml, entryId(entry.label));
    if (!cleaned) {
        return std::nullopt;
    }
    const std::string& xml = *cleaned;
    // A second scan is needed because the removal moved the byte positions. The id passed on is
    // empty as only the root's positions are used here.
    const auto tags = scanTags(xml);
    const auto layout = tags ? layoutOf(xml, *tags, {}) : std::nullopt;
    if (!layout) {
        return std::nullopt;
    }
    const std::string action = thunarActionXml(entry);
    std::string out;
    if (!layout->rootEnd) {
        // <actions/>: open it up around the new action.
        const XmlTag& root = (*tags)[layout->rootTag];
        std::string_view open = std::string_view(xml).substr(root.begin, root.end - root.begin);
        open.remove_suffix(2); // "/>"
        // Drops the space left by <actions />, so that the root reopens as <actions>. Any
        // attributes of the root are kept.
        while (!open.empty() && (open.back() == ' ' || open.back() == '\t')) {
            open.remove_suffix(1);
        }
        out = xml.substr(0, root.begin);
        out += open;
        out += ">\n" + action + "</actions>";
        out += xml.substr(root.end);
        return out;
    }
    const XmlTag& close = (*tags)[*layout->rootEnd];
    std::size_t at = close.begin;
    while (at > 0 && (xml[at - 1] == ' ' || xml[at - 1] == '\t')) {
        --at;
    }
    // With </actions> on its own line the action goes before that line's indentation, which stays
    // with the end tag. In <actions></actions> there is no such line, so a line break is put
    // first.
    const bool onOwnLine = at == 0 || xml[at - 1] == '\n';
    out = xml.substr(0, onOwnLine ? at : close.begin);
    out += onOwnLine ? action : "\n" + action;
    out += xml.substr(onOwnLine ? at : close.begin);
    return out;
}

// Install and remove both take their paths from here, so they agree on every name. The scripts are
// named by the label itself, as Nautilus and Caja show the file name in the menu; the others use
// the id.
EntryFiles entryFiles(std::string_view label, const FileManagerDirs& dirs) {
    const std::string id = entryId(label);
    const std::string name(label);
    EntryFiles files;
    files.dolphin = dirs.dataHome / "kio" / "servicemenus" / (id + ".desktop");
    files.nautilus = dirs.dataHome / "nautilus" / "scripts" / name;
    files.caja = dirs.configHome / "caja" / "scripts" / name;
    files.nemo = dirs.dataHome / "nemo" / "actions" / (id + ".nemo_action");
    files.fileManager = dirs.dataHome / "file-manager" / "actions" / (id + ".desktop");
    files.thunar = dirs.configHome / "Thunar" / "uca.xml";
    return files;
}

namespace {

// uca.xml may be a link into the user's dotfiles: write through it, never over it.
fs::path resolvedThunarFile(const fs::path& file) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        // Renaming over a link would replace the link with a plain file. With the real path,
        // replaceFile also makes its temporary file in the real file's folder.
        const fs::path target = fs::weakly_canonical(file, ec);
        if (!ec) {
            return target;
        }
    }
    return file;
}

// Replacing a file creates a new one, so the old permission bits have to be carried over by hand.
// The fallback serves a file that is not there yet.
mode_t existingMode(const fs::path& file, mode_t fallback) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    return fallback;
}

// An error is recorded and the caller goes on, so one unwritable folder does not keep the entry
// out of the other file managers.
void writeEntry(ImportReport& report, const fs::path& file, std::string_view text, mode_t mode) {
    std::string error = replaceFile(file, text, mode);
    if (error.empty()) {
        report.written.push_back(file);
    } else {
        report.errors.push_back(std::move(error));
    }
}

void installThunar(ImportReport& report, const FolderMenuEntry& entry, const FileManagerDirs& dirs,
                   const fs::path& file) {
    const fs::path target = resolvedThunarFile(file);
    // With no file of the user's yet, start from the system's default actions, as Thunar
    // itself does, so the user keeps them.
    std::optional<std::string> base;
    fs::path baseFile;
    // The user's own file wins even when it is blank; the system's files are looked at only when
    // there is none. Then the first folder in the list holding uca.xml is used, and only read: the
    // result is written to the user's target.
    if (pathExists(target)) {
        baseFile = target;
    } else {
        for (const fs::path& dir : dirs.systemConfigs) {
            if (pathExists(dir / "Thunar" / "uca.xml")) {
                baseFile = dir / "Thunar" / "uca.xml";
                break;
            }
        }
    }
    if (!baseFile.empty()) {
        int errorNumber = 0;
        base = readWholeFile(baseFile, errorNumber);
        // A file that exists but cannot be read stops here. Going on with an empty list would
        // overwrite the user's actions.
        if (!base) {
            report.errors.push_back(errorText("Could not read", baseFile, errorNumber));
            return;
        }
    }
    // A blank file has no root element and would be refused below, so it is treated as an empty
    // list.
    if (!base || trimmed(*base).empty()) {
        base = emptyThunarActions();
    }
    const auto updated = withThunarAction(*base, entry);
    if (!updated) {
        report.errors.push_back(baseFile.string() +
                                " is not a list of Thunar actions that can be read; it was "
                                "left unchanged");
        return;
    }
    writeEntry(report, target, *updated, existingMode(target, 0666 & ~currentUmask()));
}

// An absent file is no error and is not reported, so removing twice gives an empty report the
// second time. unlink takes away a link itself, not the file it points to.
void removeFile(ImportReport& report, const fs::path& file) {
    if (!pathExists(file)) {
        return;
    }
    if (::unlink(file.c_str()) != 0) {
        report.errors.push_back(errorText("Could not remove", file, errno));
        return;
    }
    report.removed.push_back(file);
}

void removeThunar(ImportReport& report, std::string_view label, const fs::path& file) {
    const fs::path target = resolvedThunarFile(file);
    if (!pathExists(target)) {
        return;
    }
    int errorNumber = 0;
    const auto text = readWholeFile(target, errorNumber);
    if (!text) {
        report.errors.push_back(errorText("Could not read", target, errorNumber));
        return;
    }
    const auto updated = withoutThunarAction(*text, entryId(label));
    if (!updated) {
        report.errors.push_back(target.string() +
                                " is not a list of Thunar actions that can be read; it was "
                                "left unchanged");
        return;
    }
    // Without an action of ours the file is not rewritten, so its bytes and time stamp stay as
    // they are and it is not listed as removed.
    if (*updated == *text) {
        return;
    }
    // The file itself stays, even if its list is now empty; "removed" in the report means that our
    // action was taken out of it.
    std::string error = replaceFile(target, *updated, existingMode(target, 0644));
    if (error.empty()) {
        report.removed.push_back(target);
    } else {
        report.errors.push_back(std::move(error));
    }
}

} // namespace

ImportReport installFolderMenuEntry(const FolderMenuEntry& entry, const FileManagerDirs& dirs) {
    ImportReport report;
    // Both checks come before the first write, so a refused label or program leaves no entry half
    // installed.
    if (auto reason = unsupportedLabelReason(entry.label)) {
        report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
        return report;
    }
    if (auto reason = unsupportedProgramReason(entry.program)) {
        report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
        return report;
    }
    const mode_t mask = currentUmask();
    // fchmod in replaceFile bypasses the umask, so it is applied here: a mask of 022 gives 0755
    // for executables and 0644 for plain files.
    const mode_t executable = 0777 & ~mask;
    const mode_t plain = 0666 & ~mask;
    const EntryFiles files = entryFiles(entry.label, dirs);
    // Dolphin runs service menus only when they are executable.
    writeEntry(report, files.dolphin, dolphinServiceMenuText(entry), executable);
    writeEntry(report, files.nautilus,
               folderScriptText(entry, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"), executable);
    writeEntry(report, files.caja, folderScriptText(entry, "CAJA_SCRIPT_SELECTED_FILE_PATHS"),
               executable);
    writeEntry(report, files.nemo, nemoActionText(entry), plain);
    writeEntry(report, files.fileManager, fileManagerActionText(entry), plain);
    installThunar(report, entry, dirs, files.thunar);
    return report;
}

ImportReport removeFolderMenuEntry(std::string_view label, const FileManagerDirs& dirs) {
    ImportReport report;
    // The label turns into names of files to delete, so it is checked here as in an install: one
    // with "/" or the label ".." would point outside the scripts folder.
    if (auto reason = unsupportedLabelReason(label)) {
        report.errors.push_back("The folder menu entry was not removed: " + *reason + ".");
        return report;
    }
    const EntryFiles files = entryFiles(label, dirs);
    removeFile(report, files.dolphin);
    removeFile(report, files.nautilus);
    removeFile(report, files.caja);
    removeFile(report, files.nemo);
    removeFile(report, files.fileManager);
    removeThunar(report, label, files.thunar);
    return report;
}

} // namespace l2h::shellmenu
