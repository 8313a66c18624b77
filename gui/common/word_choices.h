// The words an uncertain (waved) word of a list may be instead: its alternatives, best first,
// and apart from them the word as it was before the spelling stage changed it. A click on the
// word shows them in a small menu at it; the context menu opened on it has them first. Picking
// one puts it in the word's place (LineListEdit::replaceMarkedWord). Depends on the list only.
#pragma once

#include "gui/common/line_list_edit.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace l2h::ui {

struct WordChoices {
    QStringList alternatives;
    QString replaced; // empty when it is the word there now or one of the alternatives
    bool empty() const { return alternatives.isEmpty() && replaced.isEmpty(); }
};

// What `mark` offers in `list` now: nothing unless it is an Ambiguous mark of an editable list;
// never the word the line has there now.
WordChoices wordChoices(const LineListEdit& list, const LineListEdit::WordMark& mark);

// Puts the mark's choices into `menu` before `before` (at the end when null): an action
// "SpellingAlternative" for each alternative, then a separator and "SpellingReplaced" for the
// earlier word, then a separator when `before` is not null. False, and nothing added, when the
// mark offers nothing.
bool insertWordChoices(QMenu& menu, LineListEdit& list, const LineListEdit::WordMark& mark,
                       QAction* before = nullptr);

// The small menu ("SpellingAlternatives") of a click on the word, with its top left corner at
// `globalPos`; it deletes itself when it closes. Null when the mark offers nothing.
QMenu* popUpWordChoices(LineListEdit& list, const LineListEdit::WordMark& mark,
                        const QPoint& globalPos);

} // namespace l2h::ui
