// The dictionary language window: the user picks the language of the check, is reminded to
// switch the keyboard to it, and starts the run over the main window's converted list.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace l2h::spell {
class SpellService;
}

namespace l2h::ui {

class ClickableLabel;
struct AppContext;

class SpellLanguageWindow : public QDialog {
    Q_OBJECT
public:
    // `target` is the list the run checks and replaces: the main window's converted list.
    SpellLanguageWindow(QWidget* parent, AppContext& context, spell::SpellService& service,
                        QPlainTextEdit* target);

    static QString GetLanguage(std::int16_t iLang_ID);
    // The index of the entry whose whole text equals `SearchSTR`, letter case ignored; -1 when
    // there is none.
    static int FindTextInComboAPI(const QComboBox* ctl, const QString& SearchSTR);

    // The spell check of `target` in the selected language.
    void runSpellCheck(QPlainTextEdit* target);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void go();
    void letGo();
    void fail();

    AppContext& m_context;
    spell::SpellService& m_service;
    QPlainTextEdit* m_target;
    QLabel* m_label11_0;
    QLabel* m_label11_1;
    ClickableLabel* m_label3;
    QComboBox* m_combo1;
    ClickableLabel* m_label1;
    ClickableLabel* m_label2;
};

} // namespace l2h::ui
