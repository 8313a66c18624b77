#include "gui/alphabet/alphabet_name_validator.h"

#include "core/alphabet/codepage.h"

#include <exception>
#include <string_view>
#include <utility>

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
    m_refused.clear();
    const std::u16string_view text(reinterpret_cast<const char16_t*>(input.utf16()),
                                   static_cast<std::size_t>(input.size()));
    // Runs inside the box's key and paste handlers, which nothing may leave: a code page that
    // cannot be consulted (ICU's data missing) refuses the edit rather than ending the program.
    try {
        if (fitsWindows1253(text)) {
            return Acceptable;
        }
        // The first character that does not fit, a surrogate pair as one, for the message.
        for (qsizetype i = 0; i < input.size(); ++i) {
            const qsizetype length = input[i].isHighSurrogate() && i + 1 < input.size() ? 2 : 1;
            if (!fitsWindows1253(
                    text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length)))) {
                m_refused = input.mid(i, length);
                break;
            }
            i += length - 1;
        }
    } catch (const std::exception&) {
        m_refused.clear();
    }
    return Invalid;
}

QString StorableTextValidator::takeRefused() const {
    return std::exchange(m_refused, QString());
}

} // namespace l2h::ui
