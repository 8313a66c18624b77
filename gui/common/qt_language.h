// Qt's own texts in the user's language: the buttons of the message boxes, the folder
// chooser, the text boxes' edit menus. The program's own texts are not translated.
#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

namespace l2h::ui {

// Installs the translation of Qt's texts for `locale` into the application while it lives,
// and removes it again when destroyed. Qt's own catalogue comes first (qtbase_<language>, then
// qt_<language>, from Qt's translations folder: Debian's qt6-translations-l10n). Qt ships no
// Greek, so for Greek the program's own Greek for the dialogs it shows stands in. Nothing is
// installed for a language that has neither.
class QtDialogLanguage {
public:
    explicit QtDialogLanguage(const QLocale& locale);
    ~QtDialogLanguage();
    QtDialogLanguage(const QtDialogLanguage&) = delete;
    QtDialogLanguage& operator=(const QtDialogLanguage&) = delete;

    // The catalogue file installed, ":greek" for the program's own Greek, or "" for none.
    const QString& source() const { return m_source; }

private:
    std::unique_ptr<QTranslator> m_translator;
    QString m_source;
};

} // namespace l2h::ui
