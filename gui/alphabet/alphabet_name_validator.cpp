#include "gui/alphabet/alphabet_name_validator.h"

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

} // namespace l2h::ui
