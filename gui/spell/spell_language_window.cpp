/*
 * Lets the user pick a dictionary language, turns the same window into a reminder step, then
 * checks the caller's list. go() makes the change to the second step; letGo() runs runSpellCheck()
 * and closes the window. The text goes from the list through the line marking and the clipboard
 * into a spell session, is corrected in the spelling dialog, passes through the clipboard again
 * and is unmarked. The list is written only in that last step, so a cancel, a failure or a
 * clipboard mismatch before it changes nothing.
 */
#include "gui/spell/spell_language_window.h"

#include "core/spell/dictionary.h"
#include "core/spell/dictionary_advice.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_spelling.h"
#include "core/spell/language_id.h"
#include "core/spell/language_list.h"
#include "core/spell/line_marker.h"
#include "core/spell/spell_session.h"
#include "core/spell/word_rules.h"
#include "core/system/user_folders.h"
#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/clickable_label.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/line_list_edit.h"
#include "gui/common/text_lines.h"
#include "gui/common/twips.h"
#include "gui/spell/spelling_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

#include <memory>
#include <vector>

namespace l2h::ui {

namespace {

// The Greek spelling's index when the check is in Greek and the dictionary's files are here;
// without it the speller's own order stands.
std::shared_ptr<const spell::GreeklishIndex> greekIndexFor(const std::string& tag) {
    // A search from position 0 can match only at the start, so this is a prefix test: "el" and
    // "el_GR" pass, "en" does not.
    if (spell::shownTag(tag).rfind("el", 0) != 0) {
        return nullptr;
    }
    const auto files = spell::findGreekDictionary();
    if (!files) {
        return nullptr;
    }
    // Built from the dictionary the first time, which takes a moment.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so the one set above needs exactly one restore; the destructor gives
    // it on both the normal return and the one in the catch.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    try {
        return spell::loadGreekIndex(*files, spell::greekIndexCacheFile(userFolders())).index;
    } catch (const std::exception&) {
        return nullptr; // a dictionary Enchant opens but we cannot read: its order stands
    }
}

const QColor kRestText(0, 0, 192);
const QColor kRestBack(192, 192, 255);
const QColor kHoverText(255, 255, 0);
const QColor kHoverBack(0, 0, 255);

QFont tahoma(bool bold) {
    return designFont(QStringLiteral("Tahoma"), 9, bold);
}

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(tahoma(true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

void setRestColours(QWidget* label) {
    setFixedColours(label, kRestText, kRestBack, Fill::Own);
}

// "Go!", "Back" and "okz... let go!": rest colours, and the hover colours under the pointer.
ClickableLabel* buttonLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new ClickableLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(tahoma(true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRestColours(label);
    // The label is sender and context at once, so the lambda goes away with it. Nothing here
    // brings the rest colours back: that is left to the window's mouseMoveEvent().
    QObject::connect(label, &ClickableLabel::hovered, label,
                     [label] { setFixedColours(label, kHoverText, kHoverBack, Fill::Own); });
    return label;
}

// Copies the characters, so the view need not outlive the call; the length is passed because a
// view need not end in a zero.
QString qt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Builds both steps at once, with the reminder's button hidden until go(). The target list is only
// pointed at and must live until the window closes.
SpellLanguageWindow::SpellLanguageWindow(QWidget* parent, AppContext& context,
                                         spell::SpellService& service, LineListEdit* target)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_context(context), m_service(service), m_target(target) {
    setObjectName(QStringLiteral("wWord"));
    setWindowTitle(QStringLiteral("[Settings] -- Spell Check"));
    setModal(true);
    // Without tracking, move events come only while a button is held, and the labels would stay in
    // their hover colours after the pointer had left them.
    setMouseTracking(true);
    setFixedColours(this, Qt::black, Qt::white, Fill::Own);
    // A twip is 1/1440 inch, so at 96 dpi 5520 by 2925 twips is 368 by 195 pixels.
    setFixedSize(twipsX(this, 5520), twipsY(this, 2925));

    m_chooseLabel =
        plainLabel(QStringLiteral("Plz.. Choose the [Spelling Dictionary] that will be used...."),
                   "Label11_0", this);
    setFixedColours(m_chooseLabel, Qt::black, Qt::white, Fill::Own);
    m_chooseLabel->setGeometry(twipsRect(this, 0, 120, 5535, 255));

    // How to get the selected language's dictionary; set with the selection below.
    m_warningLabel = plainLabel(QString(), "Label11_1", this);
    m_warningLabel->setWordWrap(true);
    setFixedColours(m_warningLabel, QColor(192, 0, 0), Qt::white, Fill::Own);
    m_warningLabel->setGeometry(twipsRect(this, 0, 600, 5535, 735));

    m_letGoButton = buttonLabel(QStringLiteral("okz... let go!"), "Label3", this);
    m_letGoButton->setGeometry(twipsRect(this, 2040, 1200, 1455, 255));
    m_letGoButton->hide();

    m_languageList = new QComboBox(this);
    m_languageList->setObjectName(QStringLiteral("Combo1"));
    m_languageList->setEditable(false);
    m_languageList->setFont(tahoma(false));
    m_languageList->setGeometry(twipsRect(this, 1500, 1770, 2535, 330));
    for (const spell::DictionaryLanguage& language : spell::dictionaryLanguages()) {
        // The language's number rides along as item data; the warning and the check read it from
        // there instead of working it out from the shown text.
        m_languageList->addItem(qt(language.text), QVariant::fromValue(language.value));
    }
    m_languageList->setMaxVisibleItems(16);

    m_goButton = buttonLabel(QStringLiteral("Go!"), "Label1", this);
    m_goButton->setGeometry(twipsRect(this, 240, 2520, 735, 255));

    m_backButton = buttonLabel(QStringLiteral("Back"), "Label2", this);
    m_backButton->setGeometry(twipsRect(this, 4560, 2520, 735, 255));

    connect(m_goButton, &ClickableLabel::clicked, this, &SpellLanguageWindow::go);
    connect(m_backButton, &ClickableLabel::clicked, this, &SpellLanguageWindow::reject);
    connect(m_letGoButton, &ClickableLabel::clicked, this, &SpellLanguageWindow::letGo);

    // The preselection: the entry named after the user's language, if one is.
    const std::int16_t languageId =
        spell::languageIdForLocaleName(m_context.platform->userLocaleName().toStdString());
    // A result below zero leaves the box with nothing selected, a state that
    // showDictionaryWarning() and runSpellCheck() both handle.
    m_languageList->setCurrentIndex(FindTextInComboAPI(m_languageList, GetLanguage(languageId)));
    // Called by hand because the signal is connected only afterwards; the warning for the first
    // selection would otherwise stay empty.
    showDictionaryWarning();
    connect(m_languageList, &QComboBox::currentIndexChanged, this,
            &SpellLanguageWindow::showDictionaryWarning);
}

void SpellLanguageWindow::showDictionaryWarning() {
    const int selected = m_languageList->currentIndex();
    // With nothing selected there is no name or tag to give, so the warning is asked for with both
    // empty.
    if (selected < 0) {
        m_warningLabel->setText(toWidgetText(qt(spell::dictionaryWarning({}, {}))));
        return;
    }
    const std::u16string name = m_languageList->itemText(selected).toStdU16String();
    const std::string tag =
        spell::dictionaryTagForLocaleId(m_languageList->itemData(selected).toInt());
    m_warningLabel->setText(toWidgetText(qt(spell::dictionaryWarning(name, tag))));
}

QString SpellLanguageWindow::GetLanguage(std::int16_t languageId) {
    return qt(spell::getLanguage(languageId));
}

int SpellLanguageWindow::FindTextInComboAPI(const QComboBox* list, const QString& text) {
    // Filled in the box's own order, so that an index found in the vector is also the index of the
    // entry in the box.
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        texts.push_back(list->itemText(i).toStdU16String());
    }
    return spell::findTextInList(texts, text.toStdU16String());
}

void SpellLanguageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen(this);
}

void SpellLanguageWindow::mouseMoveEvent(QMouseEvent* event) {
    // Only over the bare background: the other labels and the list keep the colours as they are.
    if (childAt(event->position().toPoint()) == nullptr) {
        // The event does not say which label the pointer came from, so all three are reset; for
        // one already at rest this changes nothing.
        for (QWidget* label : {m_goButton, m_backButton, m_letGoButton}) {
            setRestColours(label);
        }
    }
    QDialog::mouseMoveEvent(event);
}

// Moves the window to its second step. The language box is hidden but keeps its selection, which
// runSpellCheck() reads later.
void SpellLanguageWindow::go() {
    setRestColours(m_goButton);
    m_chooseLabel->hide();
    m_languageList->hide();
    m_letGoButton->show();
    QRect reminder = m_warningLabel->geometry();
    // The label starts at 600 twips, so a height of 495 ends it at 1095, clear of the "okz... let
    // go!" label at 1200; the old height of 735 would reach 1335 and overlap it.
    reminder.setHeight(twipsY(this, 495));
    m_warningLabel->setGeometry(reminder);
    m_warningLabel->setText(
        QStringLiteral("Please... Make sure that ur keyboard language switched to <%1>")
            .arg(m_languageList->currentText()));
    // "Go!" and "Back" start at 2520 twips, below the new height of 2100, so they drop out of
    // sight without being hidden.
    setFixedHeight(twipsY(this, 2100));
}

// The window closes whatever the outcome, a cancel or a failure included; any message has been
// shown by then, and the caller is not told the result.
void SpellLanguageWindow::letGo() {
    runSpellCheck(m_target);
    accept();
}

void SpellLanguageWindow::fail(const QString& message) {
    m_context.platform->showMessage(this, message, MessageStyle::Exclamation);
}

QString SpellLanguageWindow::spellerFailed(const char* what) {
    return QStringLiteral("The speller failed: %1\r\n\r\nThe list is left as it was.")
        .arg(QString::fromUtf8(what));
}

// Each early return comes before the single setPlainText() on the target, which is what makes the
// messages true when they say the list is as it was. Keep any new exit above that line too.
void SpellLanguageWindow::runSpellCheck(LineListEdit* target) {
    Platform& platform = *m_context.platform;
    try {
        // With no entry selected, the user's own language.
        const int selected = m_languageList->currentIndex();
        std::int32_t language = 0;
        std::u16string languageName;
        if (selected >= 0) {
            language = m_languageList->itemData(selected).toInt();
            languageName = m_languageList->itemText(selected).toStdU16String();
        } else {
            language = static_cast<std::int32_t>(
                spell::localeIdForLocaleName(platform.userLocaleName().toStdString()));
            // 0 is an unknown system language here, not the choice "LanguageNone".
            if (language != 0) {
                languageName = spell::languageNameForValue(language);
            }
        }
        const std::string tag = spell::dictionaryTagForLocaleId(language);
        const std::unique_ptr<spell::Dictionary> dictionary = m_service.open(tag);
        // No dictionary for the tag is an ordinary answer with its own advice; exceptions from
        // open() go to the catch at the end instead.
        if (!dictionary) {
            fail(qt(spell::missingDictionaryMessage(languageName, tag)));
            return;
        }
        // The title says what is checked, and with which dictionary when the speller fell back
        // on the language alone ("en" for "en_NZ").
        QString caption = qt(spell::checkLanguageCaption(languageName, tag));
        const std::string opened = dictionary->tag();
        // Asked for "en_NZ" and given "en", the caption ends in ", en dictionary"; when the two
        // agree, or the dictionary names no tag, it stays as it is.
        if (!opened.empty() && opened != spell::shownTag(tag)) {
            caption += QStringLiteral(", %1 dictionary").arg(QString::fromStdString(opened));
        }

        target->selectAll();
        // Has to live to the end of the check: the same object that marks the lines here takes the
        // marks off again in restore(), and the dialog uses it in between.
        const spell::LineTransport transport(toProgramString(target->toPlainText()));
        const QString sent = qt(transport.marked());
        platform.setClipboardText(sent);
        // The check works on what the clipboard gives back; a clipboard that did not take our
        // text would have us check, and return, someone else's.
        const QString received = platform.clipboardText();
        if (received != sent) {
            fail(clipboardFailed());
            return;
        }

        // Dictionary, checker and session build on one another in this order; as locals they are
        // destroyed in reverse, so none loses what it works through.
        spell::WordChecker checker(*dictionary);
        spell::SpellSession session(checker, received.toStdU16String());
        // Installed before start(), so that no suggestion is made without it. The lambda holds the
        // shared pointer by value, which keeps the index alive for as long as the session keeps
        // the function.
        if (const auto index = greekIndexFor(tag)) {
            // Greek suggestions in the order the Greek spelling ranks them: the likely word first.
            session.setSuggestionOrder(
                [index](std::u16string_view word, std::vector<std::u16string> suggestions) {
                    return spell::rankGreekSuggestions(*index, word, suggestions);
                });
        }
        session.start();
        // A session can be finished right after start(); no dialog opens then, and the completion
        // message follows directly.
        if (!session.finished()) {
            SpellingDialog dialog(this, session, transport, caption);
            const int answer = dialog.exec();
            // Looked at before the answer, so that a failure is reported whichever result the
            // dialog closed with, and is not taken for a plain Cancel.
            if (dialog.failed()) {
                fail(spellerFailed(dialog.failure().c_str()));
                return;
            }
            if (answer != QDialog::Accepted) {
                return; // Cancel: the list stays as it was.
            }
        }
        // A dialog accepted before the session is finished skips this message, but the session's
        // text still goes back to the list below.
        if (session.finished()) {
            platform.showMessage(this, tr("The spelling check is complete."),
                                 MessageStyle::Information);
        }

        const QString corrected = qt(session.text());
        platform.setClipboardText(corrected);
        const QString back = platform.clipboardText();
        // The same test as on the way in: if the clipboard gives back anything else, the
        // corrections are dropped rather than foreign text written into the list.
        if (back != corrected) {
            fail(clipboardFailed());
            return;
        }
        // The only write to the list; it replaces the whole text at once, after both clipboard
        // trips have been checked.
        target->setPlainText(toWidgetText(qt(transport.restore(back.toStdU16String()))));
    } catch (const std::exception& error) {
        // The speller's own failures, and any other: nothing may leave the click handler.
        fail(spellerFailed(error.what()));
    }
}

// One message serves both clipboard trips, since a mismatch on either ends the check before the
// list is written.
QString SpellLanguageWindow::clipboardFailed() {
    return QStringLiteral("The list could not be passed through the clipboard, so it is left as "
                          "it was.\r\n\r\nTry again when no other program holds the clipboard.");
}

} // namespace l2h::ui
