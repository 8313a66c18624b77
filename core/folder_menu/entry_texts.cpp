/*
 * Builds the text of the folder menu entries for several file managers, and recognises such texts
 * when they are read back. entryText picks the writer for a kind; thunarActionXml stands apart and
 * gives an XML fragment instead of a whole file. A value is quoted from the inside out: first for
 * the command line it belongs to, then for the file format around it, and the readers undo this in
 * reverse. The writers do not check their input, so a caller asks unsupportedProgramReason and
 * unsupportedLabelReason first. New texts are recognised by the mark line, older ones by writing
 * them again and comparing.
 */
#include "core/folder_menu/entry_texts.h"

#include "core/alphabet/codepage.h"

namespace l2h::folder_menu {

namespace fs = std::filesystem;

namespace {

// A C0 control character or DEL, which no entry may carry.
bool hasControlCharacter(std::string_view s) {
    for (const char c : s) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // values below 0x20; the cast prevents that.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// What the versions before the mark wrote, kept word for word to recognise those files.
std::string olderEntryText(EntryKind kind, const FolderMenuEntry& entry) {
    const std::string label = escapeDesktopValue(entry.label);
    const std::string exec = escapeDesktopValue(quoteExecArgument(entry.program.string()));
    std::string text;
    // isUnmarkedEntryOfOlderVersion compares this text byte for byte, so changing even a space
    // here makes existing files unrecognisable. In each kind the program's path comes after the
    // last use of the label, which the search for the path relies on.
    switch (kind) {
    case EntryKind::Dolphin:
        text += "[Desktop Entry]\n";
        text += "Type=Service\n";
        text += "Name=" + label + "\n";
        text += "MimeType=inode/directory;\n";
        text += "Actions=openFolder;\n";
        text += "X-KDE-Priority=TopLevel\n";
        text += "\n";
        text += "[Desktop Action openFolder]\n";
        text += "Name=" + label + "\n";
        text += "Icon=folder\n";
        text += "Exec=" + exec + " %f\n";
        break;
    case EntryKind::NautilusScript:
    case EntryKind::CajaScript:
        text += "#!/bin/sh\n";
        text += "# " + entry.label + ": opens the chosen folder in the program below.\n";
        text += "# The folder comes from the file manager's list of selected paths (absolute, "
                "one\n";
        text += "# a line), never from the arguments, which are names relative to the "
                "current\n";
        text += "# folder. It is passed on as one quoted argument and never read as shell "
                "text.\n";
        text += "nl='\n'\n";
        // The shell's %% cuts the longest tail that starts with a line break, so "/a", a line
        // break and "/b" leave "/a": only the first selected path is used.
        text += kind == EntryKind::NautilusScript
                    ? "folder=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%\"$nl\"*}\n"
                    : "folder=${CAJA_SCRIPT_SELECTED_FILE_PATHS%%\"$nl\"*}\n";
        text += "case $folder in\n";
        text += "/*) ;;\n";
        text += "*) exit 0 ;;\n";
        text += "esac\n";
        text += "[ -d \"$folder\" ] || exit 0\n";
        text += "exec " + quoteShellWord(entry.program.string()) + " \"$folder\"\n";
        break;
    case EntryKind::Nemo:
        text += "[Nemo Action]\n";
        text += "Name=" + label + "\n";
        text += "Comment=" + label + "\n";
        text += "Exec=" + exec + " %F\n";
        text += "Icon-Name=folder\n";
        text += "Selection=s\n";
        text += "Extensions=dir;\n";
        break;
    case EntryKind::FileManager:
        text += "[Desktop Entry]\n";
        text += "Type=Action\n";
        text += "Name=" + label + "\n";
        text += "Icon=folder\n";
        text += "Profiles=folder;\n";
        text += "\n";
        text += "[X-Action-Profile folder]\n";
        text += "MimeTypes=inode/directory;\n";
        text += "Exec=" + exec + " %f\n";
        break;
    }
    return text;
}

// The inverses of the quoting below, lenient: a caller writes the text again and compares.
std::string unescapeDesktopValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Taking both characters of a pair at once keeps two backslashes followed by "s" from
        // being read as a backslash and an escaped space. An unknown escape gives the character
        // after the backslash.
        const char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::optional<std::string> unquoteExecArgument(std::string_view quoted) {
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // A quote inside without its backslash is accepted too; the caller finds out because
        // quoting the result again gives a different text.
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            ++i;
        }
        out += quoted[i];
    }
    return out;
}

std::optional<std::string> unquoteShellWord(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'') {
        return std::nullopt;
    }
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string out;
    constexpr std::string_view kQuote = "'\\''";
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // An inner quote is written as four characters: close, backslash, quote, reopen. The index
        // moves on by three here and the loop adds the fourth.
        if (quoted.substr(i).starts_with(kQuote)) {
            out += '\'';
            i += kQuote.size() - 1;
        } else {
            out += quoted[i];
        }
    }
    return out;
}

} // namespace

// Gives the first reason found, or nothing when the path can be used, so a result that holds a
// value means refusal. The empty test comes first because front() needs at least one character.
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

std::optional<std::string> unsupportedLabelReason(std::string_view label) {
    if (label.empty()) {
        return std::string("the menu entry has no label");
    }
    if (!isValidUtf8(label) || hasControlCharacter(label)) {
        return std::string("the menu entry's label is not plain UTF-8 text");
    }
    // A slash would split the name into folders, and the two dot names already mean folders. The
    // limit counts bytes, not letters: 100 Greek letters at two bytes each just fit.
    if (label.find('/') != std::string_view::npos || label == "." || label == ".." ||
        label.find('%') != std::string_view::npos || label.size() > 200) {
        return "the menu entry's label \"" + std::string(label) + "\" cannot name a file";
    }
    return std::nullopt;
}

// Inside the double quotes of an Exec word these four characters need a backslash. In a desktop
// file the result must still go through escapeDesktopValue, which doubles that backslash: /opt/a$b
// becomes "/opt/a\$b" here and "/opt/a\\$b" in the file.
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
            // Readers of desktop files drop blanks right after the equals sign, so only a leading
            // space needs the escape: " a b" becomes "\sa b".
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The shell expands nothing between single quotes, so the quote itself is the one character to
// treat: it's becomes 'it'\''s'.
std::string quoteShellWord(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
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
    // One pass over the input, so the ampersand of an entity just written is not escaped again.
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

// Lowers Latin letters, keeps digits and turns each run of other bytes into one hyphen, with none
// at either end of the slug: "My  Folder!" gives "l2h-my-folder". The id is not unique to a label,
// since "My-Folder" gives the same one. The plain range tests do not depend on the locale.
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
        // Two hex digits for each of the first 32 bytes, so at most 64: the letter Ω, bytes CE A9,
        // gives "l2h-cea9".
        for (const char c : label.substr(0, 32)) {
            const auto u = static_cast<unsigned char>(c);
            slug += kHex[u >> 4];
            slug += kHex[u & 15];
        }
    }
    return "l2h-" + slug;
}

std::string escapeDesktopListItem(std::string_view item) {
    std::string out;
    // The value is escaped first and the semicolons after it; the other way round, the backslash
    // put before a semicolon would itself be doubled. Thus /opt/a;b becomes /opt/a\;b, one item
    // instead of two.
    for (const char c : escapeDesktopValue(item)) {
        if (c == ';') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The line starts with "#", a comment in desktop files and shell scripts alike. Its exact wording
// is what carriesEntryMark searches for, so files written with one wording are not recognised
// after a change to it. It holds the id, not the label, so labels with the same id share a mark.
std::string entryMark(std::string_view label) {
    return "# Written by Latin2Hellas (" + entryId(label) +
           "); its \"Explorer contex menu\" window replaces or removes it.";
}

bool carriesEntryMark(std::string_view text, std::string_view label) {
    const std::string mark = entryMark(label);
    // A hit counts only when it fills a whole line; a mark inside a longer line, or one followed
    // by a carriage return, is passed over and the search goes on behind it.
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string_view::npos;
         at += mark.size()) {
        const std::size_t end = at + mark.size();
        if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) {
            return true;
        }
    }
    return false;
}

std::string dolphinServiceMenuText(const FolderMenuEntry& entry) {
    const std::string program = entry.program.string();
    std::string text;
    text += entryMark(entry.label) + "\n";
    text += "[Desktop Entry]\n";
    text += "Type=Service\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "MimeType=inode/directory;\n";
    text += "Actions=openFolder;\n";
    text += "X-KDE-Priority=TopLevel\n";
    // Dolphin leaves the menu out while the program is missing.
    text += "TryExec=" + escapeDesktopValue(program) + "\n";
    text += "\n";
    text += "[Desktop Action openFolder]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Icon=folder\n";
    // Exec needs both layers, the quoting of a command word and then the escapes of the file,
    // whereas TryExec above holds a bare path and takes the escapes alone. The placeholder stays
    // outside the quotes so that the file manager fills it in.
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(program)) + " %f\n";
    return text;
}

// The variable's name goes into the script unquoted, so it must be a plain shell variable name.
std::string folderScriptText(const FolderMenuEntry& entry, std::string_view selectionVariable) {
    std::string text;
    text += "#!/bin/sh\n";
    // The mark comes second because "#!" works only as the first bytes of the file.
    text += entryMark(entry.label) + "\n";
    // The label stands here unescaped: a line break in it would end the comment and turn the rest
    // into commands, which is one reason unsupportedLabelReason refuses control characters.
    text += "# " + entry.label + ": opens the chosen folder in the program below.\n";
    text += "# The folder comes from the file manager's list of selected paths (absolute, one\n";
    text += "# a line), never from the arguments, which are names relative to the current\n";
    text += "# folder. It is passed on as one quoted argument and never read as shell text.\n";
    // The path is quoted once, here; the test, the message and the start all use the variable,
    // whose value the shell does not expand again inside double quotes.
    text += "program=" + quoteShellWord(entry.program.string()) + "\n";
    text += "# Scripts have no test for a missing program: once it is gone, say so.\n";
    // The test for a plain file is needed as well, since a folder usually has the execute
    // permission too.
    text += "if [ ! -f \"$program\" ] || [ ! -x \"$program\" ]; then\n";
    text += "    message=\"Latin2Hellas is missing: $program cannot be found. Delete $0 to "
            "remove this menu entry.\"\n";
    text += "    printf '%s\\n' \"$message\" >&2\n";
    text += "    if command -v zenity >/dev/null 2>&1; then\n";
    text += "        zenity --error --no-markup --title=Latin2Hellas --text=\"$message\"\n";
    text += "    elif command -v notify-send >/dev/null 2>&1; then\n";
    text += "        # The body of a notification is markup.\n";
    // In a sed replacement a bare "&" stands for the matched text, hence the backslash. The
    // ampersand is replaced first; done last, it would turn a fresh "&lt;" into "&amp;lt;".
    text +=
        "        notify-send -- Latin2Hellas \"$(printf '%s' \"$message\" | sed -e 's/&/\\&amp;/g' "
        "-e 's/</\\&lt;/g' -e 's/>/\\&gt;/g')\"\n";
    text += "    elif command -v xmessage >/dev/null 2>&1; then\n";
    text += "        printf '%s\\n' \"$message\" | xmessage -file -\n";
    text += "    fi\n";
    // 127 is the shell's own status for a command that was not found.
    text += "    exit 127\n";
    text += "fi\n";
    // The C++ escape puts a real line break between the quotes, because sh does not read "\n" in
    // single quotes as one.
    text += "nl='\n'\n";
    text += "folder=${" + std::string(selectionVariable) + "%%\"$nl\"*}\n";
    // An unset or empty variable, as when nothing is selected, gives an empty folder, which fails
    // this test and ends the script quietly.
    text += "case $folder in\n";
    text += "/*) ;;\n";
    text += "*) exit 0 ;;\n";
    text += "esac\n";
    text += "[ -d \"$folder\" ] || exit 0\n";
    text += "exec \"$program\" \"$folder\"\n";
    return text;
}

std::string nemoActionText(const FolderMenuEntry& entry) {
    const std::string program = entry.program.string();
    std::string text;
    text += entryMark(entry.label) + "\n";
    text += "[Nemo Action]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Comment=" + escapeDesktopValue(entry.label) + "\n";
    // "%F" stands for a list of paths, but the single selection asked for below limits it to one
    // folder.
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(program)) + " %F\n";
    text += "Icon-Name=folder\n";
    text += "Selection=s\n";
    text += "Extensions=dir;\n";
    // Nemo leaves the action out while the program is missing.
    text += "Dependencies=" + escapeDesktopListItem(program) + ";\n";
    return text;
}

namespace {

// A word of a file-manager action's Exec line: "%" doubled, as the action's placeholders
// start with it, then quoted and escaped as every Exec word.
std::string actionExecWord(std::string_view word) {
    std::string doubled;
    // Doubling belongs to the words alone: "50%" becomes "50%%" in quotes, while the caller adds
    // the real "%f" outside this function.
    for (const char c : word) {
        doubled += c;
        if (c == '%') {
            doubled += '%';
        }
    }
    return escapeDesktopValue(quoteExecArgument(doubled));
}

} // namespace

// The commands form one line, because they become a single word of the Exec line; hence a
// semicolon ends each of them. No path is pasted into the text: all come in as arguments, so none
// needs quoting for the shell.
std::string fileManagerActionShellText() {
    // $0 is the action's file, $1 the program, $2 the folder.
    return "if [ -f \"$1\" ] && [ -x \"$1\" ]; then exec \"$1\" \"$2\"; fi; "
           "m=\"Latin2Hellas is missing: $1 cannot be found. Delete $0 to remove this menu "
           "entry.\"; "
           "printf '%s\\n' \"$m\" >&2; "
           "if command -v zenity >/dev/null 2>&1; then "
           "zenity --error --no-markup --title=Latin2Hellas --text=\"$m\"; "
           "elif command -v notify-send >/dev/null 2>&1; then "
           "notify-send -- Latin2Hellas \"$(printf '%s' \"$m\" | sed -e 's/&/\\&amp;/g' "
           "-e 's/</\\&lt;/g' -e 's/>/\\&gt;/g')\"; "
           "elif command -v xmessage >/dev/null 2>&1; then "
           "printf '%s\\n' \"$m\" | xmessage -file -; "
           "fi; exit 127";
}

std::string fileManagerActionText(const FolderMenuEntry& entry, const fs::path& file) {
    // PCManFM hides an action that has a TryExec line at all, even one whose program is
    // there; so the action always shows, and a few lines of sh start the program, or say
    // that it is gone and which file to delete, as the scripts do.
    std::string text;
    text += entryMark(entry.label) + "\n";
    text += "[Desktop Entry]\n";
    text += "Type=Action\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Icon=folder\n";
    text += "Profiles=folder;\n";
    text += "\n";
    text += "[X-Action-Profile folder]\n";
    text += "MimeTypes=inode/directory;\n";
    // After "-c" and its text, sh takes the next word as $0, so the order must stay file, program,
    // folder. The text passes three layers: its %s\n becomes %%s\n by the doubling, %%s\\n by the
    // quoting and %%s\\\\n by the escapes, and is unwrapped in reverse before sh sees it.
    text += "Exec=" + actionExecWord("/bin/sh") + " " + actionExecWord("-c") + " " +
            actionExecWord(fileManagerActionShellText()) + " " + actionExecWord(file.string()) +
            " " + actionExecWord(entry.program.string()) + " %f\n";
    return text;
}

// The entry's own path matters only to the file-manager action, which names it in its message; the
// scripts get theirs from $0 when they run.
std::string entryText(EntryKind kind, const FolderMenuEntry& entry, const fs::path& file) {
    switch (kind) {
    case EntryKind::Dolphin:
        return dolphinServiceMenuText(entry);
    case EntryKind::NautilusScript:
        return folderScriptText(entry, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS");
    case EntryKind::CajaScript:
        return folderScriptText(entry, "CAJA_SCRIPT_SELECTED_FILE_PATHS");
    case EntryKind::Nemo:
        return nemoActionText(entry);
    case EntryKind::FileManager:
        return fileManagerActionText(entry, file);
    }
    // Reached only by a value that is none of the kinds above; the result is then an empty text.
    return {};
}

bool isUnmarkedEntryOfOlderVersion(EntryKind kind, std::string_view label, std::string_view text) {
    // The older text is the same around the program's quoted path for every program: find
    // that frame with a probe, read the path back from between it, and write the older
    // text for that path again. Only a byte-for-byte match counts.
    const bool script = kind == EntryKind::NautilusScript || kind == EntryKind::CajaScript;
    const std::string probe = "/l2h-probe";
    const std::string quotedProbe =
        script ? quoteShellWord(probe) : escapeDesktopValue(quoteExecArgument(probe));
    const std::string probeText = olderEntryText(kind, {std::string(label), probe});
    // The last match is taken, since a label could itself contain the quoted probe, and the
    // program follows every use of the label.
    const std::size_t at = probeText.rfind(quotedProbe);
    if (at == std::string::npos) {
        return false;
    }
    const std::string_view before = std::string_view(probeText).substr(0, at);
    const std::string_view after = std::string_view(probeText).substr(at + quotedProbe.size());
    // The length is tested first: in a short text the frame's two ends could overlap and both
    // still match, and the subtraction below would then wrap round to a huge number.
    if (text.size() < before.size() + after.size() || !text.starts_with(before) ||
        !text.ends_with(after)) {
        return false;
    }
    const std::string_view quoted =
        text.substr(before.size(), text.size() - before.size() - after.size());
    // The layers come off in the reverse of the order in which they were put on.
    const std::optional<std::string> program =
        script ? unquoteShellWord(quoted) : unquoteExecArgument(unescapeDesktopValue(quoted));
    // A path that today's rules refuse, such as a relative one or one with "%", is not recognised
    // even if the frame matches.
    if (!program || unsupportedProgramReason(*program)) {
        return false;
    }
    // This makes up for the lenient readers: a needless backslash before a letter is dropped on
    // reading, so the text written again lacks it and differs.
    return olderEntryText(kind, {std::string(label), *program}) == text;
}

std::string thunarActionXml(const FolderMenuEntry& entry) {
    const std::string label = escapeXml(entry.label);
    std::string text;
    text += "<action>\n";
    text += "\t<icon>folder</icon>\n";
    text += "\t<name>" + label + "</name>\n";
    text += "\t<submenu></submenu>\n";
    // No mark line is written here; the id derived from the label is what identifies the action.
    text += "\t<unique-id>" + entryId(entry.label) + "</unique-id>\n";
    // This is XML and not a desktop file, so the command's quoting is followed by the XML escapes
    // alone: "/opt/l2h" in quotes becomes &quot;/opt/l2h&quot;.
    text +=
        "\t<command>" + escapeXml(quoteExecArgument(entry.program.string())) + " %f</command>\n";
    text += "\t<description>" + label + "</description>\n";
    text += "\t<range></range>\n";
    // Together with the directories element below, this offers the action on folders of every
    // name.
    text += "\t<patterns>*</patterns>\n";
    text += "\t<directories/>\n";
    text += "</action>\n";
    return text;
}

} // namespace l2h::folder_menu
