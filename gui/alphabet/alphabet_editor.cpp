/*
 * Builds and runs the dialog that edits the replacement pairs and the name of the alphabet table
 * held in the shared context. The constructor creates the widgets first and then fills them from
 * the table, since loading writes through the box pointers. Filling and clearing touch the boxes
 * alone; the shared state changes only when the user saves or goes back to the built-in alphabet.
 * Those two paths also change the file on disk, refresh the main window and close the dialog,
 * while a file failure goes through one routine that reports it and ends the program.
 */
#include "gui/alphabet/alphabet_editor.h"

#include "gui/alphabet/alphabet_name_validator.h"

#include "core/alphabet/alphabet_file.h"
#include "core/system/file_error.h"
#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/twips.h"
#include "gui/main/main_window.h"
#include "gui/main/startup.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace l2h::ui {

namespace {

QFont tahoma(qreal points) {
    return designFont(QStringLiteral("Tahoma"), points, true);
}

// Where a box pair stands: the row label's left and width, the two boxes' lefts, the top,
// the label's text, the characters a box takes and whether the row is shown.
struct RowPlace {
    int labelLeft;
    int labelWidth;
    int foundLeft;
    int replaceLeft;
    int top;
    QString label;
    int maxLength;
    bool shown;
};

// Rows count from 1 and stand 600 twips apart: row 1 is at 1320, row 12 at 1320 + 600 * 11 = 7920.
int rowTop(int row) {
    return 1320 + 600 * (row - 1);
}

// Maps box pair i (0 to 40) to its place. The visible columns hold pairs 0-4 and 8-14, 15-26,
// 27-33 and 34-40. The letters run from i = 8 (A) to i = 33 (Z), so a changed boundary here must
// also be changed in fillAToZ().
RowPlace rowPlace(int i) {
    const auto special = [](int n) { return QStringLiteral("Special%1").arg(n); };
    const auto letter = [](int i) { return QString(QChar(u'A' + (i - 8))); };
    if (i <= 4) {
        return {120, 1215, 1560, 2520, rowTop(i + 1), special(i + 1), 2, true};
    }
    if (i <= 7) {
        // The digraph slots of the built-in table: kept, loaded and saved, never shown.
        static constexpr int kHiddenTops[] = {7080, 7680, 8280};
        // The boxes exist although hidden, because loading, clearing and saving walk all the pairs
        // without checking for a null pointer.
        return {6000, 1215, 7440, 8040, kHiddenTops[i - 5], special(i + 1), 2, false};
    }
    if (i <= 14) {
        // The letters continue below the five specials of the same column: i = 8 gives row 6, top
        // 4320, and i = 14 gives row 12.
        return {960, 255, 1560, 2520, rowTop(i - 8 + 6), letter(i), 1, true};
    }
    if (i <= 26) {
        return {3360, 255, 3840, 4800, rowTop(i - 15 + 1), letter(i), 1, true};
    }
    if (i <= 33) {
        return {5640, 255, 6120, 7080, rowTop(i - 27 + 1), letter(i), 1, true};
    }
    // The numbering resumes after the hidden Special8: i = 34 gives Special9 and i = 40 gives
    // Special15. Special9, the one label here with a single digit, is the narrower one.
    return {7920, i == 34 ? 1095 : 1215, 9360, 10320, rowTop(i - 34 + 1), special(i - 25), 2, true};
}

QString fromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Why a box refused an edit, said below the box, where the user is typing.
void sayRefused(QLineEdit* box, const QString& why) {
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), why, box);
}

// The code is padded to at least four hexadecimal digits: é gives "e9", then "E9", then "00E9",
// and is named as "é (U+00E9)".
QString refusedCharacterText(const QString& character) {
    const QString code =
        QString::number(character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0');
    // Half a pair is what is left of a character beyond the box's length: it cannot be named.
    const bool half = character.size() == 1 && character.front().isSurrogate();
    const QString named =
        half ? QStringLiteral("this character") : QStringLiteral("%1 (U+%2)").arg(character, code);
    return QStringLiteral("lng.dat cannot hold %1.\nIt keeps the alphabet in the Greek code page "
                          "(Windows-1253): Greek letters, Latin letters without accents, digits "
                          "and common signs.")
        .arg(named);
}

} // namespace

AlphabetEditor::AlphabetEditor(MainWindow& mainWindow, AppContext& context)
    : QDialog(&mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow), m_context(context) {
    setObjectName(QStringLiteral("Aplhabet"));
    setWindowTitle(QStringLiteral("[Settings] -- Multilanguage"));
    // openAlphabetEditor() keeps the dialog on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(twipsX(this, 11385), twipsY(this, 8850));
    // The name, row labels, headers and lines are drawn for a light window.
    keepWindowLight(this);
    createControls();
    loadFromTable();
}

void AlphabetEditor::createControls() {
    // Read once, after the constructor has called keepWindowLight(); the name label and the column
    // headers keep this colour as their background.
    const QColor background = palette().color(QPalette::Window);
    auto* nameLabel = new QLabel(QStringLiteral("Language Name :"), this);
    nameLabel->setObjectName(QStringLiteral("NameLabel"));
    nameLabel->setGeometry(twipsRect(this, 120, 120, 2175, 375));
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setFont(tahoma(12));
    setFixedColours(nameLabel, QColor(192, 0, 192), background);

    m_nameBox = new QLineEdit(this);
    m_nameBox->setObjectName(QStringLiteral("TextName"));
    m_nameBox->setGeometry(twipsRect(this, 2400, 130, 495, 285));
    m_nameBox->setMaxLength(2);
    m_nameBox->setAlignment(Qt::AlignCenter);
    m_nameBox->setValidator(new AlphabetNameValidator(m_nameBox));
    connect(m_nameBox, &QLineEdit::inputRejected, this, [this] {
        sayRefused(m_nameBox, QStringLiteral("The language name is one or two letters, A to Z."));
    });

    // One filter for all 82 pair boxes: only what lng.dat can store goes in.
    auto* storable = new StorableTextValidator(this);
    for (int i = 0; i < kPairCount; ++i) {
        const RowPlace place = rowPlace(i);
        auto* label = new QLabel(place.label, this);
        label->setObjectName(QStringLiteral("RowLabel_%1").arg(i));
        label->setGeometry(twipsRect(this, place.labelLeft, place.top, place.labelWidth, 375));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(tahoma(12));
        label->setVisible(place.shown);
        // Side 0 is the Found box and side 1 the Replace box; the pointers to the array slots let
        // one loop body create and store both.
        QLineEdit** boxes[2] = {&m_foundBoxes[i], &m_replaceBoxes[i]};
        const int lefts[2] = {place.foundLeft, place.replaceLeft};
        for (int side = 0; side < 2; ++side) {
            auto* box = new QLineEdit(this);
            box->setObjectName(QStringLiteral("Text%1_%2").arg(side + 1).arg(i));
            box->setGeometry(twipsRect(this, lefts[side], place.top, 495, 285));
            box->setMaxLength(place.maxLength);
            box->setAlignment(Qt::AlignCenter);
            box->setVisible(place.shown);
            box->setValidator(storable);
            connect(box, &QLineEdit::inputRejected, this, [box, storable] {
                // The storable check comes first: a character the file cannot hold is named even
                // when the box is also full. Taking it empties the validator's memory, so a later
                // rejection for length does not name an old character.
                if (const QString refused = storable->takeRefused(); !refused.isEmpty()) {
                    sayRefused(box, refusedCharacterText(refused));
                } else if (box->text().size() >= box->maxLength()) {
                    // The limit is read when the edit is refused, because loadFromTable() may have
                    // raised it above the one set here.
                    sayRefused(box, box->maxLength() == 1
                                        ? QStringLiteral("This box holds one character.")
                                        : QStringLiteral("This box holds %1 characters.")
                                              .arg(box->maxLength()));
                }
            });
            *boxes[side] = box;
        }
    }

    // Column headers above the columns and repeated below them.
    const struct {
        int left;
        int top;
        bool found;
    } headers[] = {
        {1440, 840, true},  {3720, 840, true},   {6000, 840, true},  {9240, 840, true},
        {2400, 840, false}, {4680, 840, false},  {6960, 840, false}, {10200, 840, false},
        {1440, 8400, true}, {2400, 8400, false}, {3720, 8400, true}, {4680, 8400, false},
        {6000, 5520, true}, {6960, 5520, false}, {9240, 5520, true}, {10200, 5520, false},
    };
    int headerIndex = 0;
    for (const auto& h : headers) {
        auto* header =
            new QLabel(h.found ? QStringLiteral("Found") : QStringLiteral("Replace"), this);
        header->setObjectName(QStringLiteral("Header_%1").arg(headerIndex++));
        header->setGeometry(twipsRect(this, h.left, h.top, h.found ? 735 : 975, 255));
        header->setAlignment(Qt::AlignCenter);
        header->setFont(tahoma(11.25));
        setFixedColours(header, h.found ? QColor(0, 0, 192) : QColor(192, 0, 0), background);
    }

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsRect(this, 8880, 6120, 2295, 2415));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    const struct {
        const char* name;
        const char* caption;
        int top;
        void (AlphabetEditor::*handler)();
    } buttons[] = {
        {"Command1_0", "Fill A-Z", 360, &AlphabetEditor::fillAToZ},
        {"Command4", "Store Latin2Hellas", 840, &AlphabetEditor::storeLatin2Hellas},
        {"Command2", "Clear All", 1320, &AlphabetEditor::clearAll},
        {"Command3", "Save All", 1800, &AlphabetEditor::saveAll},
    };
    for (const auto& b : buttons) {
        // The frame is the parent, so the button positions below count from the frame's corner,
        // not the dialog's.
        auto* button = new QPushButton(QString::fromLatin1(b.caption), frame);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(twipsRect(this, 240, b.top, 1815, 375));
        // Enter in the name box must not press a button.
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
    }
}

void AlphabetEditor::loadFromTable() {
    if (m_context.table.isBuiltIn()) {
        return; // the built-in table is not edited here: every box starts empty
    }
    const auto show = [](QLineEdit* box, const std::u16string& text) {
        const QString value = fromU16(text);
        // A stored string longer than the box allows is shown whole, never cut.
        box->setMaxLength(std::max(box->maxLength(), static_cast<int>(value.size())));
        box->setText(value);
    };
    for (int i = 0; i < kPairCount; ++i) {
        show(m_foundBoxes[i], m_context.table[i + 1].found);
        show(m_replaceBoxes[i], m_context.table[i + 1].replace);
    }
    const QString name = fromU16(m_context.table.tableName());
    m_nameBox->setMaxLength(std::max(2, static_cast<int>(name.size())));
    m_nameBox->setText(name);
}

void AlphabetEditor::fillAToZ() {
    // Lower-case letters: the conversion lower-cases the names before it replaces.
    for (int i = 8; i <= 33; ++i) {
        // The offset leads from the pair index to the character code: 8 + 89 = 97 is "a", 33 + 89
        // = 122 is "z". The Replace boxes keep their text.
        m_foundBoxes[i]->setText(QString(QChar(static_cast<char16_t>(i + 89))));
    }
}

// Clears the hidden pairs as well. The table and the file stay as they are until a save, which the
// now empty name box blocks until a name is typed.
void AlphabetEditor::clearAll() {
    for (int i = 0; i < kPairCount; ++i) {
        m_foundBoxes[i]->clear();
        m_replaceBoxes[i]->clear();
    }
    m_nameBox->clear();
}

// Callers return right after this, leaving the dialog unaccepted, so nothing more of their work
// runs even if endProgram() comes back. Without a platform nothing is shown and the program is not
// ended.
void AlphabetEditor::fail(const QString& message) {
    if (m_context.platform != nullptr) {
        m_context.platform->showMessage(this, message, MessageStyle::Exclamation);
        m_context.platform->endProgram(1);
    }
}

// Only the name is required; empty pairs are stored as they are. The record and the table are both
// updated before the file is written, so a failed write leaves them already changed in memory.
void AlphabetEditor::saveAll() {
    if (m_nameBox->text().isEmpty()) {
        if (m_context.platform != nullptr) {
            m_context.platform->showMessage(this, QStringLiteral("You must name this combination"),
                                            MessageStyle::Information);
        }
        return;
    }
    for (int i = 0; i < kPairCount; ++i) {
        const AlphabetEntry entry{m_foundBoxes[i]->text().toStdU16String(),
                                  m_replaceBoxes[i]->text().toStdU16String()};
        // A reference into the shared record, so the assignment below changes what
        // writeAlphabetFile() writes.
        AlphabetEntry& kept = m_context.record.entry(i + 1);
        kept = entry;
        m_context.table[i + 1] = entry;
    }
    const std::u16string name = m_nameBox->text().toStdU16String();
    // The name is kept twice: in the table, from which loadFromTable() reads it back, and in the
    // record's last entry, which goes to the file.
    m_context.table.setTableName(name);
    // The reserved string of entry 42 stays as it was read.
    m_context.record.entry(kRecordEntryCount).found = name;
    m_mainWindow.applyTableCaptions();
    try {
        writeAlphabetFile(m_context.record, m_context.alphabetPath);
    } catch (...) {
        // Any failure, not only the file's: nothing may leave a click handler.
        fail(errorMessage(std::current_exception()));
        return;
    }
    m_mainWindow.resetOptions();
    accept();
}

void AlphabetEditor::storeLatin2Hellas() {
    try {
        // Deleting comes first: if it fails, the table still holds the user's alphabet and the
        // main window is untouched.
        deleteAlphabetFile(m_context.alphabetPath);
    } catch (...) {
        fail(errorMessage(std::current_exception()));
        return;
    }
    loadDefaultAlphabet(m_context.table);
    m_mainWindow.resetOptions();
    m_mainWindow.applyTableCaptions();
    accept();
}

// The rules are drawn after the base class has painted, so its painting cannot cover them.
// Coordinates are in twips and converted at each paint, as for the widgets.
void AlphabetEditor::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    const auto line = [&](int x1, int y1, int x2, int y2) {
        painter.drawLine(twipsX(this, x1), twipsY(this, y1), twipsX(this, x2), twipsY(this, y2));
    };
    line(120, 600, 11160, 600);
    line(1200, 1200, 11300, 1200);
    for (const int x : {2280, 4560}) {
        line(x, 900, x, 8640);
    }
    // These two stop at 5800, just below the repeated headers of the seven-row columns (5520 + 255
    // = 5775) and above the button frame at 6120.
    for (const int x : {6840, 10080}) {
        line(x, 900, x, 5800);
    }
}

void AlphabetEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen(this);
}

// Each call builds a new editor, so the boxes start from the current table and edits left unsaved
// last time are gone. exec() returns once the dialog closes; its result is not needed, since the
// handlers have already applied any change.
void openAlphabetEditor(MainWindow& mainWindow, AppContext& context) {
    AlphabetEditor editor(mainWindow, context);
    editor.exec();
}

} // namespace l2h::ui
