// The filter of the alphabet editor's name box.
#pragma once

#include <QValidator>

namespace l2h::ui {

// A typed letter becomes its capital; anything but A to Z is refused. Pasted text goes through
// the same filter.
class AlphabetNameValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace l2h::ui
