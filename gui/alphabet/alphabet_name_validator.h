// The filters of the alphabet editor's boxes: the name box's, and the pair boxes' one.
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

// Refuses an edit that would put a character into the box that lng.dat cannot store (its
// code page is Windows-1253: Greek, a to z and some signs, but no é and no Cyrillic), so that what
// the box shows is what is saved. A paste holding one such character is refused whole: keeping the
// rest would store a different pair than the one copied, and look right.
class StorableTextValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // The character the last refused edit held that lng.dat cannot store, and forgets it;
    // empty when the last edit was refused for another reason (the box was full).
    QString takeRefused() const;

private:
    mutable QString m_refused;
};

} // namespace l2h::ui
