#include "gui/alphabet/alphabet_name_validator.h"

#include "core/alphabet/codepage.h"

#include <exception>
#include <string_view>

namespace l2h::ui {

QValidator::State AlphabetNameValidator::validate(QString& input, int& pos) const {
    (void)pos;
    for (QChar& c : input) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - u'a' + u'A');
        }
        if (c < u'A' || c > u'Z') {
            return Invalid;
        }
    }
    return Acceptable;
}

QValidator::State StorableTextValidator::validate(QString& input, int& pos) const {
    (void)pos;
    const std::u16string_view text(reinterpret_cast<const char16_t*>(input.utf16()),
                                   static_cast<std::size_t>(input.size()));
    // Runs inside the box's key and paste handlers, which nothing may leave: a code page that
    // cannot be consulted (ICU's data missing) refuses the edit rather than ending the program.
    try {
        return fitsWindows1253(text) ? Acceptable : Invalid;
    } catch (const std::exception&) {
        return Invalid;
    }
}

} // namespace l2h::ui
