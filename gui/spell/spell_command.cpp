#include "gui/spell/spell_command.h"

#include "core/spell/enchant_speller.h"
#include "gui/common/app_context.h"
#include "gui/common/text_lines.h"
#include "gui/spell/spell_language_window.h"

#include <QPlainTextEdit>

namespace l2h::ui {

void spellCheckClicked(QWidget* mainWindow, QPlainTextEdit* convertedList, AppContext& context) {
    spell::EnchantService service;
    spellCheckClicked(mainWindow, convertedList, context, service);
}

void spellCheckClicked(QWidget* mainWindow, QPlainTextEdit* convertedList, AppContext& context,
                       spell::SpellService& service) {
    // Spaces only are trimmed: a list of line breaks is still something to check.
    const QString text = toProgramText(convertedList->toPlainText());
    if (trimSpaces(text).isEmpty()) {
        context.platform->showMessage(mainWindow, QStringLiteral("Nothing to do!"),
                                      MessageStyle::Exclamation);
        return;
    }
    if (!service.available()) {
        context.platform->showMessage(mainWindow, QStringLiteral("MS.Word missing :("),
                                      MessageStyle::Exclamation);
        return;
    }
    SpellLanguageWindow window(mainWindow, context, service, convertedList);
    window.exec();
}

} // namespace l2h::ui
