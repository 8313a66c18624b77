#include "core/folder_menu/entry_texts.h"

#include "core/alphabet/codepage.h"

namespace l2h::folder_menu {

namespace fs = std::filesystem;

namespace {

// A C0 control character or DEL, which no entry may carry.
bool hasControlCharacter(std::string_view s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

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
    if (label.find('/') != std::string_view::npos || label == "." || label == ".." ||
        label.find('%') != std::string_view::npos || label.size() > 200) {
        return "the menu entry's label \"" + std::string(label) + "\" cannot name a file";
    }
    return std::nullopt;
}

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
    text += "Actions=openFolder;\n";
    text += "X-KDE-Priority=TopLevel\n";
    text += "\n";
    text += "[Desktop Action openFolder]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Icon=folder\n";
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(entry.program.string())) + " %f\n";
    return text;
}

std::string folderScriptText(const FolderMenuEntry& entry, std::string_view selectionVariable) {
    std::string text;
    text += "#!/bin/sh\n";
    text += "# " + entry.label + ": opens the chosen folder in the program below.\n";
    text += "# The folder comes from the file manager's list of selected paths (absolute, one\n";
    text += "# a line), never from the arguments, which are names relative to the current\n";
    text += "# folder. It is passed on as one quoted argument and never read as shell text.\n";
    text += "nl='\n'\n";
    text += "folder=${" + std::string(selectionVariable) + "%%\"$nl\"*}\n";
    text += "case $folder in\n";
    text += "/*) ;;\n";
    text += "*) exit 0 ;;\n";
    text += "esac\n";
    text += "[ -d \"$folder\" ] || exit 0\n";
    text += "exec " + quoteShellWord(entry.program.string()) + " \"$folder\"\n";
    return text;
}

std::string nemoActionText(const FolderMenuEntry& entry) {
    std::string text;
    text += "[Nemo Action]\n";
    text += "Name=" + escapeDesktopValue(entry.label) + "\n";
    text += "Comment=" + escapeDesktopValue(entry.label) + "\n";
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
    text += "Profiles=folder;\n";
    text += "\n";
    text += "[X-Action-Profile folder]\n";
    text += "MimeTypes=inode/directory;\n";
    text += "Exec=" + escapeDesktopValue(quoteExecArgument(entry.program.string())) + " %f\n";
    return text;
}

std::string thunarActionXml(const FolderMenuEntry& entry) {
    const std::string label = escapeXml(entry.label);
    std::string text;
    text += "<action>\n";
    text += "\t<icon>folder</icon>\n";
    text += "\t<name>" + label + "</name>\n";
    text += "\t<submenu></submenu>\n";
    text += "\t<unique-id>" + entryId(entry.label) + "</unique-id>\n";
    text +=
        "\t<command>" + escapeXml(quoteExecArgument(entry.program.string())) + " %f</command>\n";
    text += "\t<description>" + label + "</description>\n";
    text += "\t<range></range>\n";
    text += "\t<patterns>*</patterns>\n";
    text += "\t<directories/>\n";
    text += "</action>\n";
    return text;
}

} // namespace l2h::folder_menu
