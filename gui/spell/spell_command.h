// gui/spell: the spell check of the converted names: the "Spell Check" click (here), the
// dictionary language window that runs the check, and the spelling dialog. The Qt-free part
// (the dictionary languages, locale and language identifiers, the line marker, the word rules
// and the interactive session) is in the core's spell/; the Enchant speller is a target of its
// own, so that only the desktop program links Enchant. The windows get the converted list as
// a text box and know nothing else of the main window; nothing here depends on cli/.
#pragma once

class QWidget;

namespace l2h::spell {
class SpellService;
}

namespace l2h::ui {

class LineListEdit;
struct AppContext;
// The click of "Spell Check": checks there is something to check and that the speller can
// start, then opens the dictionary language window, which runs the check on `convertedList`.
void spellCheckClicked(QWidget* mainWindow, LineListEdit* convertedList, AppContext& context);
// The same with a given speller (the one above uses Enchant).
void spellCheckClicked(QWidget* mainWindow, LineListEdit* convertedList, AppContext& context,
                       spell::SpellService& service);
} // namespace l2h::ui
