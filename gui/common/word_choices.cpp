/*
 * Filters the words a mark offers and turns them into menu actions. The pop-up menu and a caller's
 * own menu are filled by the same function, so both show the same choices. Triggering an action
 * passes the mark back to the list, which makes the replacement.
 */
#include "gui/common/word_choices.h"

#include <QAction>
#include <QMenu>

namespace l2h::ui {

WordChoices wordChoices(const LineListEdit& list, const LineListEdit::WordMark& mark) {
    WordChoices choices;
    if (list.isReadOnly() || mark.kind != LineListEdit::WordMarkKind::Ambiguous) {
        return choices;
    }
    const QString now = list.lineText(mark.line).mid(mark.column, mark.length);
    for (const QString& word : mark.alternatives) {
        // The first of equal words stays, keeping the order: with "b" in the text, alternatives b,
        // a, c, a give a, c.
        if (!word.isEmpty() && word != now && !choices.alternatives.contains(word)) {
            choices.alternatives << word;
        }
    }
    if (!mark.replaced.isEmpty() && mark.replaced != now &&
        !choices.alternatives.contains(mark.replaced)) {
        choices.replaced = mark.replaced;
    }
    return choices;
}

bool insertWordChoices(QMenu& menu, LineListEdit& list, const LineListEdit::WordMark& mark,
                       QAction* before) {
    const WordChoices choices = wordChoices(list, mark);
    if (choices.empty()) {
        return false;
    }
    const auto add = [&](const QString& word, const char* name) {
        // A name may hold '&', which a menu would take for a mnemonic.
        QString text = word;
        text.replace(u'&', QStringLiteral("&&"));
        auto* action = new QAction(text, &menu);
        action->setObjectName(QString::fromLatin1(name));
        // The data keeps the word as it is, since the action's text has its '&' doubled.
        action->setData(word);
        // Mark and word are captured by value because the action outlives this call.
        QObject::connect(action, &QAction::triggered, &list,
                         [&list, mark, word] { list.replaceMarkedWord(mark, word); });
        menu.insertAction(before, action);
    };
    for (const QString& word : choices.alternatives) {
        add(word, "SpellingAlternative");
    }
    if (!choices.replaced.isEmpty()) {
        if (!choices.alternatives.isEmpty()) {
            menu.insertSeparator(before);
        }
        add(choices.replaced, "SpellingReplaced");
    }
    if (before != nullptr) {
        menu.insertSeparator(before);
    }
    return true;
}

QMenu* popUpWordChoices(LineListEdit& list, const LineListEdit::WordMark& mark,
                        const QPoint& globalPos) {
    auto* menu = new QMenu(&list);
    menu->setObjectName(QStringLiteral("SpellingAlternatives"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!insertWordChoices(*menu, list, mark)) {
        // A menu that was never shown never closes, so WA_DeleteOnClose would not free it.
        delete menu;
        return nullptr;
    }
    menu->popup(globalPos);
    return menu;
}

} // namespace l2h::ui
