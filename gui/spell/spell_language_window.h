// The dictionary language window: the user picks the language of the check, is reminded to
// switch the keyboard to it, and starts the run over the main window's converted list.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QComboBox;
class QLabel;

namespace l2h::spell {
class SpellService;
}

namespace l2h::ui {

class LineListEdit;

class ClickableLabel;
struct AppContext;

class SpellLanguageWindow : public QDialog {
    Q_OBJECT
public:
    // `target` is the list the run checks and replaces: the main window's converted list.
    SpellLanguageWindow(QWidget* parent, AppContext& context, spell::SpellService& service,
                        LineListEdit* target);

    // The language name for a Windows language identifier; "" for one not in the table.
    static QString GetLanguage(std::int16_t languageId);
    // The index of the entry of `list` whose whole text equals `text`, letter case ignored; -1
    // when there is none.
    static int FindTextInComboAPI(const QComboBox* list, const QString& text);

    // The spell check of `target` in the selected language.
    void runSpellCheck(LineListEdit* target);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void go();
    void letGo();
    // The failure messages: exclamation icon; the window then closes as after a check.
    void fail(const QString& message);
    static QString spellerFailed(const char* what);
    static QString clipboardFailed();
    // The warning under the list: how to get the selected language's dictionary.
    void showDictionaryWarning();

    AppContext& m_context;
    spell::SpellService& m_service;
    LineListEdit* m_target;
    QLabel* m_chooseLabel;         // Label11_0
    QLabel* m_warningLabel;        // Label11_1, then the keyboard reminder
    ClickableLabel* m_letGoButton; // Label3, "okz... let go!"
    QComboBox* m_languageList;     // Combo1
    ClickableLabel* m_goButton;    // Label1, "Go!"
    ClickableLabel* m_backButton;  // Label2, "Back"
};

} // namespace l2h::ui
