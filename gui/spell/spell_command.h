// spell/: the spell check of the converted names. The Qt-free part (the dictionary languages,
// locale and language identifiers, the line marker, the word rules and the interactive
// session) is in the core; the Enchant speller is a target of its own, so that only the
// desktop program links Enchant; the language window and the spelling dialog are windows.
#pragma once

class QWidget;
class QPlainTextEdit;

namespace l2h::spell {
class SpellService;
}

namespace l2h::ui {
struct AppContext;
// The click of "Spell Check": checks there is something to check and that the speller can
// start, then opens the dictionary language window, which runs the check on `convertedList`.
void spellCheckClicked(QWidget* mainWindow, QPlainTextEdit* convertedList, AppContext& context);
// The same with a given speller (the one above uses Enchant).
void spellCheckClicked(QWidget* mainWindow, QPlainTextEdit* convertedList, AppContext& context,
                       spell::SpellService& service);
} // namespace l2h::ui
