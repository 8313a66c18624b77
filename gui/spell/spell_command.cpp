/*
 * Guards the way into the spell check: a list with nothing but spaces and a speller that is not
 * available each end in a message box. Past those checks the language window opens modally and
 * works on the same list widget. The shorter overload only supplies an Enchant service and hands
 * over to the other.
 */
#include "gui/spell/spell_command.h"

#include "core/spell/dictionary_advice.h"
#include "core/spell/enchant_speller.h"
#include "core/spell/language_id.h"
#include "gui/common/app_context.h"
#include "gui/common/line_list_edit.h"
#include "gui/common/text_lines.h"
#include "gui/spell/spell_language_window.h"

namespace l2h::ui {

void spellCheckClicked(QWidget* mainWindow, LineListEdit* convertedList, AppContext& context) {
    // A local is enough: the call below returns only after the modal window has closed, so the
    // service outlives its use there.
    spell::EnchantService service;
    spellCheckClicked(mainWindow, convertedList, context, service);
}

void spellCheckClicked(QWidget* mainWindow, LineListEdit* convertedList, AppContext& context,
                       spell::SpellService& service) {
    // Spaces only are trimmed: a list of line breaks is still something to check.
    const QString text = toProgramText(convertedList->toPlainText());
    if (trimSpaces(text).isEmpty()) {
        context.platform->showMessage(mainWindow, QStringLiteral("Nothing to do!"),
                                      MessageStyle::Exclamation);
        return;
    }
    try {
        // Asked inside the try, so that a speller that throws when probed also ends in the message
        // at the bottom.
        if (!service.available()) {
            // Greek's package, and the one of the user's language.
            const auto userLocale =
                spell::localeIdForLocaleName(context.platform->userLocaleName().toStdString());
            const std::string userTag =
                spell::dictionaryTagForLocaleId(static_cast<std::int32_t>(userLocale));
            context.platform->showMessage(
                mainWindow, QString::fromStdU16String(spell::noDictionariesMessage(userTag)),
                MessageStyle::Exclamation);
            return;
        }
        SpellLanguageWindow window(mainWindow, context, service, convertedList);
        window.exec();
    } catch (const std::exception& error) {
        // Nothing may leave the click handler; the run reports its own failures.
        context.platform->showMessage(mainWindow,
                                      QStringLiteral("The spell check could not start: %1")
                                          .arg(QString::fromUtf8(error.what())),
                                      MessageStyle::Exclamation);
    }
}

} // namespace l2h::ui
