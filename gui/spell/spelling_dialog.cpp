/*
 * Steps the user through a spell session's misspellings, one word at a time. Each step button goes
 * through act(), which runs its step on the shared session and then closes the dialog or calls
 * showCurrent() for the next word. showCurrent() fills the line view, the suggestions and the
 * replacement field from the session, and the two change buttons read that field back. The session
 * and the transport are held by reference, so both must outlive the dialog, and the session must
 * be at its first word before construction, which ends by showing it.
 */
#include "gui/spell/spelling_dialog.h"

#include "core/spell/dictionary.h"
#include "core/spell/line_marker.h"
#include "core/spell/spell_session.h"
#include "gui/common/fixed_colours.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace l2h::ui {

namespace {

// The length is passed because a view need not end in a zero, which fromUtf16 would otherwise look
// for. The characters are copied, so the result may outlive the view.
QString qt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // over as the default button.
    result->setAutoDefault(false);
    return result;
}

} // namespace

SpellingDialog::SpellingDialog(QWidget* parent, spell::SpellSession& session,
                               const spell::LineTransport& transport, const QString& languageName)
    : QDialog(parent), m_session(session), m_transport(transport) {
    setObjectName(QStringLiteral("SpellingDialog"));
    setWindowTitle(languageName.isEmpty() ? tr("Spelling") : tr("Spelling: %1").arg(languageName));
    setModal(true);

    auto* notInDictionaryLabel = new QLabel(tr("Not in Dictionary:"), this);
    m_notInDictionary = new QTextEdit(this);
    m_notInDictionary->setObjectName(QStringLiteral("notInDictionary"));
    m_notInDictionary->setReadOnly(true);
    m_notInDictionary->setAcceptRichText(false);
    m_notInDictionary->setLineWrapMode(QTextEdit::WidgetWidth);
    // Three text lines plus 12 pixels: a line spacing of 17 gives 63. Longer text scrolls instead
    // of stretching the layout.
    m_notInDictionary->setFixedHeight(m_notInDictionary->fontMetrics().lineSpacing() * 3 + 12);
    setFixedTextBoxColours(m_notInDictionary, Qt::black, Qt::white); // the red word reads here
    notInDictionaryLabel->setBuddy(m_notInDictionary);

    auto* changeToLabel = new QLabel(tr("C&hange to:"), this);
    m_changeTo = new QLineEdit(this);
    m_changeTo->setObjectName(QStringLiteral("changeTo"));
    changeToLabel->setBuddy(m_changeTo);

    auto* suggestionsLabel = new QLabel(tr("Suggestio&ns:"), this);
    m_suggestions = new QListWidget(this);
    m_suggestions->setObjectName(QStringLiteral("suggestions"));
    suggestionsLabel->setBuddy(m_suggestions);

    m_ignore = button(tr("&Ignore"), "ignoreButton", this);
    m_ignoreAll = button(tr("I&gnore All"), "ignoreAllButton", this);
    m_add = button(tr("&Add to Dictionary"), "addButton", this);
    m_change = button(tr("&Change"), "changeButton", this);
    m_changeAll = button(tr("Change A&ll"), "changeAllButton", this);
    m_cancel = button(tr("Cancel"), "cancelButton", this);
    m_change->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(notInDictionaryLabel, 0, 0, 1, 2);
    grid->addWidget(m_notInDictionary, 1, 0);
    auto* topButtons = new QVBoxLayout;
    topButtons->addWidget(m_ignore);
    topButtons->addWidget(m_ignoreAll);
    topButtons->addWidget(m_add);
    topButtons->addStretch();
    grid->addLayout(topButtons, 1, 1);
    grid->addWidget(changeToLabel, 2, 0, 1, 2);
    grid->addWidget(m_changeTo, 3, 0);
    grid->addWidget(suggestionsLabel, 4, 0, 1, 2);
    grid->addWidget(m_suggestions, 5, 0);
    auto* bottomButtons = new QVBoxLayout;
    bottomButtons->addWidget(m_change);
    bottomButtons->addWidget(m_changeAll);
    bottomButtons->addStretch();
    bottomButtons->addWidget(m_cancel);
    grid->addLayout(bottomButtons, 3, 1, 3, 1);
    grid->setColumnStretch(0, 1);
    resize(520, 360);

    connect(m_ignore, &QPushButton::clicked, this, [this] { act([](auto& s) { s.ignore(); }); });
    connect(m_ignoreAll, &QPushButton::clicked, this,
            [this] { act([](auto& s) { s.ignoreAll(); }); });
    connect(m_add, &QPushButton::clicked, this,
            [this] { act([](auto& s) { s.addToDictionary(); }); });
    connect(m_change, &QPushButton::clicked, this, [this] {
        // Taken before the step, since showCurrent() overwrites the field afterwards. The lambda
        // may hold it by reference because act() runs the step before it returns.
        const std::u16string replacement = m_changeTo->text().toStdU16String();
        act([&](auto& s) { s.change(replacement); });
    });
    connect(m_changeAll, &QPushButton::clicked, this, [this] {
        const std::u16string replacement = m_changeTo->text().toStdU16String();
        act([&](auto& s) { s.changeAll(replacement); });
    });
    connect(m_changeTo, &QLineEdit::returnPressed, m_change, &QPushButton::click);
    connect(m_cancel, &QPushButton::clicked, this, &SpellingDialog::reject);
    connect(m_suggestions, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { suggestionChosen(item); });
    // Double-clicking the row that is already current sends no currentItemChanged, so the field
    // may still hold text the user typed. It is filled again here before Change reads it.
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        suggestionChosen(item);
        m_change->click();
    });

    showCurrent();
}

// Exceptions are caught here because Qt does not support them leaving a slot. A finished session
// accepts even when nothing was changed.
template <typename Step> void SpellingDialog::act(Step step) {
    try {
        step(m_session);
    } catch (const std::exception& error) {
        // The speller's failure, or any other: the run reports it once the dialog is closed.
        m_failed = true;
        m_failure = error.what();
        // The base version is named because this class's reject() would accept once there are
        // changes, and a failed run must end as rejected.
        QDialog::reject();
        return;
    }
    if (m_session.finished()) {
        accept();
        return;
    }
    showCurrent();
}

// Escape and the title bar's close button arrive here through QDialog as well, so they keep
// earlier changes just as the button does.
void SpellingDialog::reject() {
    if (m_session.hasChanges()) {
        accept();
        return;
    }
    QDialog::reject();
}

QString SpellingDialog::currentWord() const {
    return m_session.current() ? qt(m_session.current()->word) : QString();
}

void SpellingDialog::suggestionChosen(QListWidgetItem* item) {
    // The item is null when the list loses its current row. The "(no suggestions)" row is not
    // enabled, so its text never reaches the field.
    if (item != nullptr && (item->flags() & Qt::ItemIsEnabled)) {
        m_changeTo->setText(item->text());
    }
}

void SpellingDialog::showCurrent() {
    if (!m_session.current()) {
        return;
    }
    const spell::Misspelling& word = *m_session.current();
    const std::u16string& text = m_session.text();

    // The line the word is in: from the marker before it to the marker after it.
    const std::u16string_view marker = spell::kLineMarker;
    std::size_t lineStart = 0;
    // For a word at 0, start - 1 would wrap to the largest size_t and rfind would search the whole
    // text.
    if (word.start > 0) {
        const std::size_t before = text.rfind(marker, word.start - 1);
        // The marker must end at or before the word, or the length of the head below would wrap.
        // If the marker were 3 long, one at 10 before a word at 20 would put the line start at 13.
        if (before != std::u16string::npos && before + marker.size() <= word.start) {
            lineStart = before + marker.size();
        }
    }
    std::size_t lineEnd = text.find(marker, word.start + word.length);
    if (lineEnd == std::u16string::npos) {
        lineEnd = text.size();
    }
    const std::u16string_view whole(text);
    // Only the text around the word goes through display(). With the line at 13 to 30 and a word
    // of 5 at 20, the head is 7 characters and the tail 30 - 20 - 5 = 5.
    const QString head = qt(m_transport.display(whole.substr(lineStart, word.start - lineStart)));
    const QString unknown = qt(word.word);
    const QString tail = qt(m_transport.display(
        whole.substr(word.start + word.length, lineEnd - word.start - word.length)));

    m_notInDictionary->clear();
    QTextCursor cursor(m_notInDictionary->document());
    QTextCharFormat plain;
    QTextCharFormat marked;
    marked.setForeground(QColor(192, 0, 0));
    marked.setFontWeight(QFont::Bold);
    cursor.insertText(head, plain);
    cursor.insertText(unknown, marked);
    // The plain format is given explicitly, as the cursor would otherwise carry on in bold red.
    cursor.insertText(tail, plain);

    m_suggestions->clear();
    if (word.suggestions.empty()) {
        auto* none = new QListWidgetItem(tr("(no suggestions)"), m_suggestions);
        none->setFlags(Qt::NoItemFlags);
        m_changeTo->setText(unknown);
    } else {
        for (const std::u16string& suggestion : word.suggestions) {
            m_suggestions->addItem(qt(suggestion));
        }
        m_suggestions->setCurrentRow(0);
        m_changeTo->setText(m_suggestions->item(0)->text());
    }
    // Follows the test in reject(), so the label changes as soon as closing would keep something.
    m_cancel->setText(m_session.hasChanges() ? tr("Close") : tr("Cancel"));
    m_changeTo->setFocus();
    m_changeTo->selectAll();
}

} // namespace l2h::ui
