#include "core/spell/line_marker.h"

namespace l2h::spell {

namespace {

// Non-overlapping occurrences, left to right; the inserted text is not searched again.
std::u16string replaceAll(std::u16string_view text, std::u16string_view found,
                          std::u16string_view replacement) {
    std::u16string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(found); at != std::u16string_view::npos;
         at = text.find(found, from)) {
        result.append(text.substr(from, at - from));
        result.append(replacement);
        from = at + found.size();
    }
    result.append(text.substr(from));
    return result;
}

// Stand-ins come from the noncharacters U+FDD0..U+FDEF: never letters, never in real text.
constexpr char16_t kFirstStandIn = 0xFDD0;
constexpr char16_t kLastStandIn = 0xFDEF;

} // namespace

std::u16string toMarkedText(std::u16string_view programText) {
    return replaceAll(programText, u"\r\n", kLineMarker);
}

std::u16string fromMarkedText(std::u16string_view markedText) {
    return replaceAll(markedText, kLineMarker, u"\r\n");
}

LineTransport::LineTransport(std::u16string_view programText) {
    if (programText.find(kLineMarker) != std::u16string_view::npos) {
        for (char16_t candidate = kFirstStandIn; candidate <= kLastStandIn; ++candidate) {
            if (programText.find(candidate) == std::u16string_view::npos) {
                m_standIn = candidate;
                break;
            }
        }
    }
    if (m_standIn == 0) {
        m_marked = toMarkedText(programText);
        return;
    }
    const std::u16string protectedMarker{u' ', m_standIn};
    m_marked = toMarkedText(replaceAll(programText, kLineMarker, protectedMarker));
}

std::u16string LineTransport::restore(std::u16string_view markedText) const {
    std::u16string lines = fromMarkedText(markedText);
    if (m_standIn != 0) {
        lines = replaceAll(lines, std::u16string_view(&m_standIn, 1), u"\\");
    }
    return lines;
}

std::u16string LineTransport::display(std::u16string_view markedText) const {
    if (m_standIn == 0) {
        return std::u16string(markedText);
    }
    return replaceAll(markedText, std::u16string_view(&m_standIn, 1), u"\\");
}

} // namespace l2h::spell
