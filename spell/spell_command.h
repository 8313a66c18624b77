// spell/: the spell check of the converted names — the "Spell Check" button's handling.
#pragma once

class QWidget;
class QPlainTextEdit;

namespace l2h::ui {
struct AppContext;
// The click of "Spell Check": checks there is something to check and that the speller can
// start, then opens the dictionary language window, which runs the check on `convertedList`.
void spellCheckClicked(QWidget* mainWindow, QPlainTextEdit* convertedList, AppContext& context);
} // namespace l2h::ui
