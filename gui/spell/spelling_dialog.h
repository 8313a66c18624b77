// The spelling dialog: shows each word the check does not accept in its line and lets the
// user change, ignore or add it. Accepted when the text is to be kept (the check is complete,
// or Close after changes); rejected on Cancel, or when the speller failed.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;

namespace l2h::spell {
class SpellSession;
class LineTransport;
} // namespace l2h::spell

namespace l2h::ui {

class SpellingDialog : public QDialog {
    Q_OBJECT
public:
    // The session has been started and waits at its first word. `languageName` says in the
    // title what the check is in.
    SpellingDialog(QWidget* parent, spell::SpellSession& session,
                   const spell::LineTransport& transport, const QString& languageName);

    // The speller failed during one of the user's steps; failure() says how.
    bool failed() const { return m_failed; }
    const std::string& failure() const { return m_failure; }
    // The word the dialog is asking about.
    QString currentWord() const;

public Q_SLOTS:
    // Cancel before any change; Close (keeping the changes) after one.
    void reject() override;

private:
    template <typename Step> void act(Step step);
    void showCurrent();
    void suggestionChosen(QListWidgetItem* item);

    spell::SpellSession& m_session;
    const spell::LineTransport& m_transport;
    QTextEdit* m_notInDictionary;
    QLineEdit* m_changeTo;
    QListWidget* m_suggestions;
    QPushButton* m_ignore;
    QPushButton* m_ignoreAll;
    QPushButton* m_add;
    QPushButton* m_change;
    QPushButton* m_changeAll;
    QPushButton* m_cancel;
    bool m_failed = false;
    std::string m_failure;
};

} // namespace l2h::ui
