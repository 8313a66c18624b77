/*
 * Adds or removes one action in Thunar's XML text by cutting and joining the original bytes,
 * without building a document tree. scanTags lists the element tags with their byte positions,
 * layoutOf walks that list to find the root's end and the ranges of matching actions, and the
 * rewriting functions copy the text around those positions. Adding starts with a removal, so an
 * action that is already there is replaced at the end of the list. A text that either step cannot
 * follow yields nullopt and no partial result.
 */
#include "core/folder_menu/thunar_actions.h"

#include <utility>
#include <vector>

namespace l2h::folder_menu {

namespace {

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
    // A view into the scanned text, which has to outlive the tag.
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
        // k == start means no whitespace came before this character, as between the attributes of
        // a="1"b="2". An end tag is refused here for anything but whitespace.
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
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside; a raw < within a value is refused, as XML forbids it.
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
        // While quote is set, a > belongs to a value, so in <a b="x>y"> the tag ends at the second
        // >, not the first.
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
        if (j >= xml.size()) {
            return std::nullopt;
        }
        XmlTag tag{};
        tag.begin = i;
        tag.end = j + 1;
        std::size_t nameStart = i + 1;
        tag.kind = XmlTag::Kind::Start;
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
        // <> and </> end up here, and so does a < followed by whitespace.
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

struct UcaLayout {
    std::size_t rootTag = 0;                               // index into tags
    std::optional<std::size_t> rootEnd;                    // index of </actions>
    std::vector<std::pair<std::size_t, std::size_t>> ours; // byte ranges of our actions
};

// Finds the root <actions> element and the <action> children whose <unique-id> is `id`.
std::optional<UcaLayout> layoutOf(std::string_view xml, const std::vector<XmlTag>& tags,
                                  std::string_view id) {
    UcaLayout layout;
    const std::size_t k = 0;
    if (tags.empty() || tags[k].kind == XmlTag::Kind::End || tags[k].name != "actions") {
        return std::nullopt;
    }
    layout.rootTag = k;
    if (tags[k].kind == XmlTag::Kind::Empty) {
        // rootEnd stays empty for <actions/>, which is how withThunarAction tells this form apart.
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
        // depth is the number of open elements before this tag takes effect: <action> starts at 1
        // and its <unique-id> at 2, while their end tags are met at 2 and 3. The same names at
        // other depths, such as inside a further nested element, are passed over.
        const std::size_t depth = open.size();
        if (tag.kind == XmlTag::Kind::Start) {
            if (depth == 1 && tag.name == "action") {
                actionStart = tag.begin;
                idMatches = false;
            } else if (depth == 2 && actionStart != kNone && tag.name == "unique-id") {
                idStart = tag.end;
            }
            open.push_back(tag.name);
        } else if (tag.kind == XmlTag::Kind::End) {
            // open is never empty here, because closing the root returns at once.
            if (open.back() != tag.name) {
                return std::nullopt;
            }
            open.pop_back();
            if (open.empty()) {
                layout.rootEnd = t;
                return layout;
            }
            if (depth == 3 && idStart != kNone && tag.name == "unique-id") {
                idMatches = trimmed(xml.substr(idStart, tag.begin - idStart)) == id;
                idStart = kNone;
            } else if (depth == 2 && actionStart != kNone && tag.name == "action") {
                if (idMatches) {
                    // Children of the root cannot nest in one another, so the ranges come out in
                    // ascending order without overlap, as removeRanges needs.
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
    const bool lineStart = b == 0 || xml[b - 1] == '\n';
    const bool lineEnd = e == xml.size() || xml[e] == '\n' || xml[e] == '\r';
    // With other content on the line, only the element's own bytes go. In "<actions>\n
    // <action>...</action>\n</actions>" begin is 12 and b moves back to 10, so the indentation and
    // the line feed go as well.
    if (!lineStart || !lineEnd) {
        return {begin, end};
    }
    if (e < xml.size() && xml[e] == '\r') {
        ++e;
    }
    if (e < xml.size() && xml[e] == '\n') {
        ++e;
    }
    return {b, e};
}

std::string removeRanges(std::string_view xml,
                         const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : ranges) {
        // Widening stops at line ends, so a widened range cannot begin before the end of the
        // previous one, and b - at does not wrap.
        const auto [b, e] = wholeLines(xml, begin, end);
        out.append(xml.substr(at, b - at));
        at = e;
    }
    out.append(xml.substr(at));
    return out;
}

} // namespace

std::string emptyThunarActions() {
    // The root is written as a start and an end tag on separate lines, so withThunarAction inserts
    // between them and does not take its <actions/> branch.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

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

std::optional<std::string> withThunarAction(std::string_view ucaXml, const FolderMenuEntry& entry) {
    const auto cleaned = withoutThunarAction(ucaXml, entryId(entry.label));
    if (!cleaned) {
        return std::nullopt;
    }
    // Removal shifts positions, so the cleaned text is scanned again; the tags and offsets below
    // belong to xml, not to ucaXml.
    const std::string& xml = *cleaned;
    const auto tags = scanTags(xml);
    // Only rootTag and rootEnd are read from this layout, so the id given here has no effect.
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
        // <actions /> shrinks to <actions here, keeping attributes the root may have, and then
        // gets its > back.
        open.remove_suffix(2); // "/>"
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
    // at moves to the front of the closing tag's indentation. If only blanks precede the tag on
    // its line, the action goes in before them and </actions> keeps its indentation. In
    // <actions></actions> the tag shares its line, so a line feed comes first and the action goes
    // right before the tag.
    std::size_t at = close.begin;
    while (at > 0 && (xml[at - 1] == ' ' || xml[at - 1] == '\t')) {
        --at;
    }
    const bool onOwnLine = at == 0 || xml[at - 1] == '\n';
    out = xml.substr(0, onOwnLine ? at : close.begin);
    out += onOwnLine ? action : "\n" + action;
    out += xml.substr(onOwnLine ? at : close.begin);
    return out;
}

} // namespace l2h::folder_menu
