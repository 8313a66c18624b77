// The line marker that carries a multi-line list through the spell check as one line.
#pragma once

#include <string>
#include <string_view>

namespace l2h::spell {

// A space followed by a backslash.
inline constexpr std::u16string_view kLineMarker = u" \\";

// Every CR LF becomes the marker.
std::u16string toMarkedText(std::u16string_view programText);
// Every marker becomes CR LF.
std::u16string fromMarkedText(std::u16string_view markedText);

// The list on its way through the check and back. A name may itself hold " \" (a backslash
// is a valid file-name character here); left alone it would come back as a line break and
// shift every later name against its file. Such a backslash travels as a stand-in character
// the list does not contain, and is put back on return.
class LineTransport {
public:
    explicit LineTransport(std::u16string_view programText);

    // The list as one line, for the clipboard and the check.
    const std::u16string& marked() const { return m_marked; }
    // The corrected one-line text back as lines.
    std::u16string restore(std::u16string_view markedText) const;
    // A part of the one-line text as the user should see it: stand-ins shown as backslashes.
    std::u16string display(std::u16string_view markedText) const;

private:
    std::u16string m_marked;
    char16_t m_standIn = 0; // 0: the list held no " \" of its own
};

} // namespace l2h::spell
