#include "core/spell/line_marker.h"

#include "core/convert/replace_all.h"
#include "core/convert/text.h"

namespace l2h::spell {

namespace {

// A copy of `text` with replaceAll applied: the texts here arrive as views.
std::u16string replaced(std::u16string_view text, std::u16string_view search,
                        std::u16string_view insert) {
    std::u16string result(text);
    replaceAll(result, search, insert);
    return result;
}

// Stand-ins come from the noncharacters U+FDD0..U+FDEF: never letters, never in real text.
constexpr char16_t kFirstStandIn = 0xFDD0;
constexpr char16_t kLastStandIn = 0xFDEF;

} // namespace

std::u16string toMarkedText(std::u16string_view programText) {
    return replaced(programText, kLineEnd, kLineMarker);
}

std::u16string fromMarkedText(std::u16string_view markedText) {
    return replaced(markedText, kLineMarker, kLineEnd);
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
    m_marked = toMarkedText(replaced(programText, kLineMarker, protectedMarker));
}

std::u16string LineTransport::restore(std::u16string_view markedText) const {
    // Markers become line ends first. Putting the backslashes back earlier would recreate " \"
    // inside a name and split it.
    std::u16string lines = fromMarkedText(markedText);
    if (m_standIn != 0) {
        replaceAll(lines, std::u16string_view(&m_standIn, 1), u"\\");
    }
    return lines;
}

std::u16string LineTransport::display(std::u16string_view markedText) const {
    if (m_standIn == 0) {
        return std::u16string(markedText);
    }
    // Markers stay as they are, so the result is still one line.
    return replaced(markedText, std::u16string_view(&m_standIn, 1), u"\\");
}

} // namespace l2h::spell
