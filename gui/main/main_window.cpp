#include "gui/main/main_window.h"

#include "core/alphabet/codepage.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/files/undo.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_repair.h"
#include "core/spell/greek_spelling.h"
#include "core/system/file_error.h"
#include "core/system/user_folders.h"
#include "gui/about/about_box.h"
#include "gui/alphabet/alphabet_editor.h"
#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/clickable_label.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/handler_guard.h"
#include "gui/common/line_list_edit.h"
#include "gui/common/platform.h"
#include "gui/common/text_lines.h"
#include "gui/common/word_choices.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "gui/spell/spell_command.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

#include <sys/stat.h>

// Resources of a static library are registered by name, outside any namespace.
static void initMainWindowResources() {
    // A linker can drop the self-registration of resources held in a static library, so the
    // constructor calls this before it loads its own icon.
    Q_INIT_RESOURCE(icons);
}

namespace l2h::ui {

namespace {

const QColor kBackground(187, 206, 230);
// A line of Text2 whose rename is predicted to fail.
const QColor kFailingLine(255, 196, 196);
// The marks are replanned a moment after the last change of Text2 (a key typed into it or
// into a box of the options), so that each keystroke stays quick while the user types.
constexpr int kMarkDelayMs = 50;
// How long after a layout pass the frame is looked at again.
constexpr int kFrameCheckDelayMs = 100;

QString fromU16(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text));
}

std::filesystem::path toPath(const QString& text) {
    // encodeName() gives the bytes Qt itself uses for file names, so the core opens the same path
    // that the Qt calls in this window test.
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

// The progress of a rename run in the window's single thread. Nothing shows for a short run;
// once `delay` has passed a modal dialog appears, and from then on each call lets the
// dialog paint and take its Cancel click.
class RenameProgress {
public:
    RenameProgress(QWidget* parent, std::chrono::milliseconds delay,
                   QString doneText = QStringLiteral("%1 of %2 files renamed"))
        : m_parent(parent), m_delay(delay), m_doneText(std::move(doneText)) {
        // The delay counts from construction, so the object is made right before the run it
        // measures.
        m_clock.start();
    }
    ~RenameProgress() { delete m_dialog; }
    RenameProgress(const RenameProgress&) = delete;
    RenameProgress& operator=(const RenameProgress&) = delete;

    // True to go on.
    bool update(std::size_t done, std::size_t total) {
        if (m_dialog == nullptr) {
            if (m_clock.elapsed() < m_delay.count() || done >= total) {
                return true;
            }
            m_dialog = new QProgressDialog(QStringLiteral("Renaming files..."),
                                           QStringLiteral("Cancel"), 0, 0, m_parent);
            // Captioned as the message boxes are, and as wide, so that the caption is not cut.
            m_dialog->setWindowTitle(titleString());
            m_dialog->setMinimumWidth(messageBoxWidth(titleString(), m_dialog));
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumDuration(0);
            m_dialog->setMaximum(static_cast<int>(total));
            m_dialog->show();
        }
        m_dialog->setValue(static_cast<int>(done));
        m_dialog->setLabelText(m_doneText.arg(done).arg(total));
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

    bool shown() const { return m_dialog != nullptr; }

private:
    QWidget* m_parent;
    std::chrono::milliseconds m_delay;
    QString m_doneText;
    QElapsedTimer m_clock;
    QProgressDialog* m_dialog = nullptr;
};

// The core's progress callback over `progress`. `onShown` runs once, when the dialog
// appears: from then on it takes clicks, so the pointer is no longer the hourglass.
template <class OnShown> auto progressCallback(RenameProgress& progress, OnShown onShown) {
    // The callback holds the progress by reference, so the RenameProgress must outlive it. The
    // state before the update is kept to tell the one call in which the dialog appears from those
    // that follow.
    return [&progress, onShown](std::size_t done, std::size_t total) {
        const bool wasShown = progress.shown();
        const bool goOn = progress.update(done, total);
        if (progress.shown() && !wasShown) {
            onShown();
        }
        return goOn;
    };
}

// A folder dragged from a file manager: exactly one local folder.
QString droppedFolder(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return QString();
    }
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return QString();
    }
    const QString path = urls.front().toLocalFile();
    // An empty string means that the drag is not a folder to load: the callers then leave the
    // event alone. A link to a folder counts as one, because QFileInfo follows links.
    return QFileInfo(path).isDir() ? path : QString();
}

// Undo Last Rename's keys: Ctrl+Shift+Z is Redo in the converted list (and in every text
// box), so the way back from a rename takes keys no standard action has.
QKeySequence undoLastRenameKeys() {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z);
}

QKeySequence repairGarbledGreekKeys() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
}

// A list box named by its label for screen readers. Qt's own interface for a combo box on
// Linux gives its current item as its name ("*.mp3"), whatever accessibleName says; this one
// answers the name with the accessibleName (or the buddy label) and the value with the item.
constexpr const char* kNamedComboBox = "l2hNamedComboBox";

class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = false;
        return s;
    }
    // The drop-down list, as Qt's own interface has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedComboBoxFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("QComboBox") && object != nullptr &&
        object->property(kNamedComboBox).toBool()) {
        return new NamedComboBoxAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Where line n of the lists is, shown in a line's tip when the sub-folders were listed too.
QString folderSentence(const FilePath& path) {
    return QStringLiteral("In the folder %1")
        .arg(fromU16(fileNameToText(path.path().parent_path().native())));
}

// A predicted failure's tip: what will happen, then the core's reason for it.
QString failureSentence(const QString& reason) {
    QString sentence = QStringLiteral("Will not be renamed: ") + reason;
    if (!sentence.endsWith(u'.')) {
        sentence += u'.';
    }
    return sentence;
}

} // namespace

MainWindow::MainWindow(AppContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_options(context.table), m_layout(designLayout()) {
    initMainWindowResources();
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(namedComboBoxFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/l2h/icons/latin2hellas.svg")));
    // The frames, labels, option buttons and check boxes share the window's colours.
    setFixedColours(this, Qt::black, kBackground, Fill::Own);
    setAcceptDrops(true);
    // The design's sizes were made for the classic 8-point dialog font; the toolkit's larger
    // default would cut captions such as "Capitalize".
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, false));

    m_frameCheck = new QTimer(this);
    m_frameCheck->setSingleShot(true);
    connect(m_frameCheck, &QTimer::timeout, this, [this] { guarded([&] { followFrame(); }); });
    createControls();
    connectHandlers();
    resize(twipsToPixels(kDesignOuterWidth, static_cast<float>(logicalDpiX())),
           twipsToPixels(kDesignOuterHeight, static_cast<float>(logicalDpiY())));
    runCreation();
}

MainWindow::~MainWindow() {
    // The override pointer belongs to the whole application and would otherwise outlast this
    // window.
    restoreDefaultPointer();
}

Platform& MainWindow::platform() const {
    return *m_context.platform;
}

void MainWindow::placeControl(QWidget* widget, const TwipRect& rect) {
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel and a width of 1575 becomes 105.
    // The two axes are converted with their own dpi.
    const auto dpiX = static_cast<float>(logicalDpiX());
    const auto dpiY = static_cast<float>(logicalDpiY());
    widget->setGeometry(twipsToPixels(rect.left, dpiX), twipsToPixels(rect.top, dpiY),
                        twipsToPixels(rect.width, dpiX), twipsToPixels(rect.height, dpiY));
}

void MainWindow::createControls() {
    const QFont tahoma = designFont(QStringLiteral("Tahoma"), 8.25, false);
    const QFont tahomaBold = designFont(QStringLiteral("Tahoma"), 8.25, true);
    // The window's own font, set in full on the controls inside the frames so that they do
    // not inherit a frame's bold.
    const QFont defaultFont = font();

    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    m_directionGroup = new QButtonGroup(this);
    m_directionGroup->setExclusive(true);
    for (int d = 0; d < 2; ++d) {
        auto* button = new QPushButton(this);
        named(button, d == 0 ? "Option2_0" : "Option2_1");
        button->setCheckable(true);
        // The group keeps them exclusive already; this tells a screen reader that they are
        // two options of which one is selected (radio buttons), not two check boxes.
        button->setAutoExclusive(true);
        m_directionGroup->addButton(button, d);
        m_directionButtons[d] = button;
    }
    m_directionButtons[0]->setText(QStringLiteral("Latin2Hellas"));
    m_directionButtons[1]->setText(QStringLiteral("Hellas2Latin"));
    placeControl(m_directionButtons[0], {840, 50, 1575, 350});
    placeControl(m_directionButtons[1], {2640, 50, 1575, 350});

    m_folderMenuButton = new QPushButton(QStringLiteral("Explorer contex menu"), this);
    named(m_folderMenuButton, "Command5");
    m_alphabetButton = new QPushButton(QStringLiteral("Multilanguage Option"), this);
    named(m_alphabetButton, "Command4");

    m_aboutPicture = new ClickableLabel(this);
    named(m_aboutPicture, "Image2");
    m_aboutPicture->setToolTip(QStringLiteral("About"));
    m_folderPicture = new ClickableLabel(this);
    named(m_folderPicture, "Image1");
    m_folderPicture->setToolTip(QStringLiteral("Select a Folder"));
    placeControl(m_folderPicture, {120, 360, 480, 480});
    m_folderPicture->setPicture(QStringLiteral(":/l2h/icons/folder.svg"));

    m_folderBox = new QLineEdit(this);
    named(m_folderBox, "Text5");
    m_folderBox->setEnabled(false);

    m_filterLabel = new QLabel(QStringLiteral("Scan for :"), this);
    named(m_filterLabel, "Label2");
    m_filterLabel->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    setFixedColours(m_filterLabel, QColor(0, 0, 192), kBackground);

    m_filterBox = new QComboBox(this);
    named(m_filterBox, "Combo1");
    m_filterBox->setProperty(kNamedComboBox, true); // before a screen reader first asks
    m_filterBox->setEditable(false);
    m_filterBox->addItems({QStringLiteral("*.mp3"), QStringLiteral("*.wma"),
                           QStringLiteral("*.ogg"), QStringLiteral("*.*")});

    m_reloadButton = new QPushButton(QStringLiteral("R"), this);
    named(m_reloadButton, "Command3");
    m_reloadButton->setToolTip(QStringLiteral("Reload"));
    m_reloadButton->setEnabled(false);

    auto makeList = [this](const char* name, bool readOnly) {
        // One file per line, never wrapped, so that line n on the left faces line n on the
        // right.
        auto* list = new LineListEdit(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setReadOnly(readOnly);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setUndoRedoEnabled(!readOnly);
        // Tab moves on to the next control, as in a list box: a TAB typed into a name would
        // end up in a file name.
        list->setTabChangesFocus(true);
        return list;
    };
    m_nameList = makeList("Text1", true);
    setFixedTextBoxColours(m_nameList, Qt::black, Qt::white);
    m_nameList->setContextMenuPolicy(Qt::NoContextMenu);
    m_convertedList = makeList("Text2", false);
    setFixedTextBoxColours(m_convertedList, Qt::black, QColor(192, 192, 255));
    // The list's own edit menu, with a way back from the last rename at its top.
    m_convertedList->setContextMenuPolicy(Qt::CustomContextMenu);

    m_extraFrame = new QGroupBox(QStringLiteral("Extra Replace String : "), this);
    named(m_extraFrame, "Frame1");
    m_extraFrame->setFont(tahomaBold);
    keepFrameUnshaded(m_extraFrame);
    const char* labelNames[2] = {"Label1_0", "Label1_1"};
    const char* labelTexts[2] = {"Found String :", "Replace String :"};
    const char* boxNames[2] = {"text3_0", "text3_1"};
    const TwipRect labelPlaces[2] = {{240, 360, 1095, 255}, {240, 720, 1215, 255}};
    const TwipRect boxPlaces[2] = {{1440, 360, 3495, 285}, {1440, 720, 3495, 285}};
    for (int i = 0; i < 2; ++i) {
        m_extraLabels[i] = new QLabel(QString::fromLatin1(labelTexts[i]), m_extraFrame);
        named(m_extraLabels[i], labelNames[i]);
        m_extraLabels[i]->setFont(tahoma);
        placeControl(m_extraLabels[i], labelPlaces[i]);
        m_extraBoxes[i] = new QLineEdit(m_extraFrame);
        named(m_extraBoxes[i], boxNames[i]);
        m_extraBoxes[i]->setMaxLength(20);
        m_extraBoxes[i]->setFont(defaultFont);
        placeControl(m_extraBoxes[i], boxPlaces[i]);
    }

    m_caseFrame = new QGroupBox(QStringLiteral("Change Case : "), this);
    named(m_caseFrame, "Frame2");
    m_caseFrame->setFont(tahomaBold);
    keepFrameUnshaded(m_caseFrame);
    m_caseGroup = new QButtonGroup(this);
    m_caseGroup->setExclusive(true);
    const char* caseNames[4] = {nullptr, "Option1_1", "Option1_2", "Option1_3"};
    const char* caseTexts[4] = {nullptr, "UpperCase", "Lower", "Capitalize"};
    const TwipRect casePlaces[4] = {
        {}, {240, 240, 1095, 375}, {240, 580, 735, 255}, {240, 840, 975, 315}};
    for (int k = 1; k <= 3; ++k) {
        m_caseButtons[k] = new QRadioButton(QString::fromLatin1(caseTexts[k]), m_caseFrame);
        named(m_caseButtons[k], caseNames[k]);
        m_caseButtons[k]->setFont(defaultFont);
        placeControl(m_caseButtons[k], casePlaces[k]);
        m_caseGroup->addButton(m_caseButtons[k], k);
    }

    m_digraphFrame = new QGroupBox(QStringLiteral("Enable :"), this);
    named(m_digraphFrame, "Frame3");
    m_digraphFrame->setFont(tahomaBold);
    keepFrameUnshaded(m_digraphFrame);
    const char* checkNames[3] = {"Check1", "Check2", "Check3"};
    const TwipRect checkPlaces[3] = {
        {240, 280, 855, 255}, {240, 600, 855, 255}, {240, 930, 855, 255}};
    for (int i = 0; i < 3; ++i) {
        m_digraphBoxes[i] = new QCheckBox(
            fromU16(digraphCaption(kDigraphFirstSlot + i, Direction::Forward)), m_digraphFrame);
        named(m_digraphBoxes[i], checkNames[i]);
        m_digraphBoxes[i]->setFont(tahoma);
        placeControl(m_digraphBoxes[i], checkPlaces[i]);
    }

    m_spellButton = new QToolButton(this);
    named(m_spellButton, "Command6");
    m_spellButton->setText(QStringLiteral("Spell Check"));
    m_spellButton->setIcon(QIcon(QStringLiteral(":/l2h/icons/spell_check.svg")));
    m_spellButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_spellButton->setEnabled(false);

    m_renameButton = new QPushButton(QStringLiteral("Rename"), this);
    named(m_renameButton, "Command2");
    m_exitButton = new QPushButton(QStringLiteral("Exit"), this);
    named(m_exitButton, "Command1");

    m_aboutPicture->setPicture(QStringLiteral(":/l2h/icons/about.svg"));

    // Drops of a folder onto the lists or the text boxes load it instead of pasting its
    // address as text.
    m_nameList->viewport()->installEventFilter(this);
    m_convertedList->viewport()->installEventFilter(this);
    m_convertedList->installEventFilter(this);
    m_extraBoxes[0]->installEventFilter(this);
    m_extraBoxes[1]->installEventFilter(this);

    setKeyboardAccess();
    placeAllControls();
    fitCaptions();
}

void MainWindow::setKeyboardAccess() {
    // The two pictures are buttons: they take the focus and act on Space and Enter.
    for (ClickableLabel* picture : {m_folderPicture, m_aboutPicture}) {
        picture->setFocusPolicy(Qt::StrongFocus);
    }
    m_folderPicture->setAccessibleName(QStringLiteral("Choose folder"));
    m_aboutPicture->setAccessibleName(QStringLiteral("About"));
    m_spellButton->setAccessibleName(m_spellButton->text());
    m_folderBox->setAccessibleName(QStringLiteral("Folder"));
    m_filterLabel->setBuddy(m_filterBox);
    m_filterBox->setAccessibleName(QStringLiteral("Scan for"));
    m_nameList->setAccessibleName(QStringLiteral("File names"));
    m_convertedList->setAccessibleName(QStringLiteral("New names"));
    const QString extraNames[2] = {QStringLiteral("Found String"),
                                   QStringLiteral("Replace String")};
    for (int i = 0; i < 2; ++i) {
        m_extraLabels[i]->setBuddy(m_extraBoxes[i]);
        m_extraBoxes[i]->setAccessibleName(extraNames[i]);
    }

    // Top to bottom, left to right as the window reads, the window's own buttons last. Tab
    // stops once in each group of exclusive options, on the selected one; the arrow keys
    // move within it.
    QWidget* const order[] = {
        m_directionButtons[0], m_directionButtons[1], m_folderPicture,   m_folderBox,
        m_filterBox,           m_reloadButton,        m_nameList,        m_convertedList,
        m_extraBoxes[0],       m_extraBoxes[1],       m_caseButtons[1],  m_caseButtons[2],
        m_caseButtons[3],      m_digraphBoxes[0],     m_digraphBoxes[1], m_digraphBoxes[2],
        m_spellButton,         m_renameButton,        m_exitButton,      m_folderMenuButton,
        m_alphabetButton,      m_aboutPicture};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void MainWindow::fitCaptions() {
    // Where the stand-in font is wider than the design's, a caption gets the room left in its
    // frame, and the small picture button a smaller caption, rather than being cut.
    for (int k = 1; k <= 3; ++k) {
        QRadioButton* option = m_caseButtons[k];
        // The caption may grow to the frame's edge less 2 pixels. With a width of 73 and room for
        // 95, a size hint of 88 gives 88 and a hint of 110 gives 95. std::clamp() needs the room
        // to be no smaller than the present width.
        const int room = m_caseFrame->width() - option->x() - 2;
        option->resize(std::clamp(option->sizeHint().width(), option->width(), room),
                       option->height());
    }
    QFont caption = m_spellButton->font();
    const int room = m_spellButton->width() - 6;
    // Shrinks in quarter points until the caption fits or 6 points are reached; from 8.25 that is
    // nine steps at the most.
    while (caption.pointSizeF() > 6.0 &&
           QFontMetrics(caption).horizontalAdvance(m_spellButton->text()) > room) {
        caption.setPointSizeF(caption.pointSizeF() - 0.25);
    }
    m_spellButton->setFont(caption);
}

void MainWindow::placeAllControls() {
    // Only controls whose place depends on the window's size are set here. Those inside the three
    // frames keep their place relative to the frame and move along with it, and the direction
    // buttons and the folder picture stay where createControls() put them.
    const MainLayout& l = m_layout;
    placeControl(m_nameList, l.text1);
    placeControl(m_convertedList, l.text2);
    placeControl(m_folderBox, l.text5);
    placeControl(m_extraFrame, l.frame1);
    placeControl(m_caseFrame, l.frame2);
    placeControl(m_digraphFrame, l.frame3);
    placeControl(m_exitButton, l.command1);
    placeControl(m_renameButton, l.command2);
    placeControl(m_reloadButton, l.command3);
    placeControl(m_alphabetButton, l.command4);
    placeControl(m_folderMenuButton, l.command5);
    placeControl(m_spellButton, l.command6);
    placeControl(m_aboutPicture, l.image2);
    placeControl(m_filterBox, l.combo1);
    // The label sizes itself to its text; only its place follows the rules.
    m_filterLabel->adjustSize();
    m_filterLabel->move(twipsToPixels(l.label2.left, static_cast<float>(logicalDpiX())),
                        twipsToPixels(l.label2.top, static_cast<float>(logicalDpiY())));
    // The icon gets the height left over by one line of caption and 10 pixels of margin: a button
    // 60 high with a 14-pixel font has 36 left. It does not go below 16.
    const int iconSide =
        std::max(16, m_spellButton->height() - m_spellButton->fontMetrics().height() - 10);
    m_spellButton->setIconSize(QSize(iconSide, iconSide));
}

template <typename Work> void MainWindow::guarded(Work&& work) {
    // The last argument takes back the hourglass, which a handler that threw halfway would
    // otherwise leave on for the whole application.
    guardHandler(this, platform(), work, [this] { restoreDefaultPointer(); });
}

void MainWindow::connectHandlers() {
    // Every handler runs guarded: nothing it throws reaches the event loop.
    connect(m_directionGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            guarded([&] { directionClicked(id); });
        }
    });
    connect(m_caseGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            guarded([&] { caseClicked(id); });
        }
    });
    for (int i = 0; i < 3; ++i) {
        connect(m_digraphBoxes[i], &QCheckBox::toggled, this, [this, i](bool ticked) {
            guarded([&] { digraphClicked(kDigraphFirstSlot + i, ticked); });
        });
    }
    for (auto* box : m_extraBoxes) {
        connect(box, &QLineEdit::textChanged, this,
                [this] { guarded([&] { extraStringChanged(); }); });
    }
    connect(m_folderPicture, &ClickableLabel::clicked, this,
            [this] { guarded([&] { loadFolder(); }); });
    connect(m_aboutPicture, &ClickableLabel::clicked, this,
            [this] { guarded([&] { openAboutBox(this, m_context); }); });
    connect(m_reloadButton, &QPushButton::clicked, this,
            [this] { guarded([&] { reloadClicked(); }); });
    connect(m_renameButton, &QPushButton::clicked, this,
            [this] { guarded([&] { renameClicked(); }); });
    connect(m_convertedList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { guarded([&] { showConvertedListMenu(at); }); });
    auto* undoShortcut =
        new QShortcut(undoLastRenameKeys(), this, [this] { guarded([&] { undoLastRename(); }); });
    undoShortcut->setObjectName(QStringLiteral("UndoLastRenameShortcut"));
    auto* spellingShortcut =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), this,
                      [this] { guarded([&] { correctConvertedSpelling(); }); });
    spellingShortcut->setObjectName(QStringLiteral("CorrectGreekSpellingShortcut"));
    auto* repairShortcut = new QShortcut(repairGarbledGreekKeys(), this,
                                         [this] { guarded([&] { repairGarbledNames(); }); });
    repairShortcut->setObjectName(QStringLiteral("RepairGarbledGreekShortcut"));
    connect(m_exitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(m_alphabetButton, &QPushButton::clicked, this,
            [this] { guarded([&] { openAlphabetEditor(*this, m_context); }); });
    connect(m_folderMenuButton, &QPushButton::clicked, this,
            [this] { guarded([&] { openFolderMenuWindow(this, m_context); }); });
    connect(m_spellButton, &QToolButton::clicked, this,
            [this] { guarded([&] { spellCheckClicked(this, m_convertedList, m_context); }); });

    scrollListsTogether();
    addShortcuts();

    m_markTimer = new QTimer(this);
    m_markTimer->setSingleShot(true);
    connect(m_markTimer, &QTimer::timeout, this, [this] { guarded([&] { markFailingLines(); }); });
    connect(m_convertedList, &LineListEdit::textChanged, this,
            [this] { m_markTimer->start(kMarkDelayMs); });
}

void MainWindow::scrollListsTogether() {
    // One file per line and no wrapping, so a scroll bar's value is the first line in view.
    // A list with fewer lines (Text2 edited) stops at its last line; the other goes on, and
    // its own value is not pulled back by the clamped one.
    auto follow = [this](LineListEdit* from, LineListEdit* to) {
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, from, to] {
            if (m_scrollingTogether) {
                return;
            }
            m_scrollingTogether = true;
            to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
            m_scrollingTogether = false;
        });
    };
    follow(m_nameList, m_convertedList);
    follow(m_convertedList, m_nameList);
}

void MainWindow::addShortcuts() {
    // Through the controls, so that a disabled "R" does nothing for F5 either.
    auto add = [this](const QKeySequence& keys, const char* name, auto action) {
        auto* shortcut = new QShortcut(keys, this, [this, action] { guarded(action); });
        shortcut->setObjectName(QString::fromLatin1(name));
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_O), "ChooseFolderShortcut", [this] { loadFolder(); });
    add(QKeySequence(Qt::Key_F5), "ReloadShortcut", [this] { m_reloadButton->click(); });
    // Return on the main keyboard, Enter on the keypad.
    add(QKeySequence(Qt::CTRL | Qt::Key_Return), "RenameShortcut",
        [this] { m_renameButton->click(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Enter), "RenameKeypadShortcut",
        [this] { m_renameButton->click(); });
}

void MainWindow::bringToFront() {
    // The minimized state is cleared first, because raising and activating do not bring back a
    // minimized window.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
    // While a modal dialog is open the main window takes no input, so the dialog is put in front
    // of it in its turn.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainWindow::runCreation() {
    setWindowTitle(titleString());
    // For the built-in table the captions set in createControls() already hold.
    if (!m_context.table.isBuiltIn()) {
        applyTableCaptions();
    }
    // The tag makes directionClicked() return at once, so the first check of a direction resets
    // nothing. The case button's check does go through caseClicked(), which sets the case mode and
    // converts the still empty listing.
    m_windowTag = WindowTag::OnLoad;
    m_directionButtons[0]->setChecked(true);
    m_caseButtons[1]->setChecked(true);
    m_windowTag = WindowTag::None;
}

void MainWindow::applyTableCaptions() {
    m_directionButtons[0]->setText(fromU16(directionCaption(m_context.table, Direction::Forward)));
    m_directionButtons[1]->setText(fromU16(directionCaption(m_context.table, Direction::Reverse)));
    // The three digraph options go with the built-in table only, so another table hides their
    // frame.
    m_digraphFrame->setHidden(!m_context.table.isBuiltIn());
    // Called whenever the table changes: the converted list must not keep the old table's
    // names, even where the option reset that follows changes no control.
    convertNames();
}

template <typename Changes> void MainWindow::convertOnceAfter(Changes&& changes) {
    // Holds nest. directionClicked() raises the count to 1 and its resetOptions() to 2; each
    // convertNames() in between only sets m_conversionPending. Leaving the inner hold brings the
    // count back to 1 and converts nothing; leaving the outer one brings it to 0 and converts
    // once.
    ++m_conversionHold;
    try {
        changes();
    } catch (...) {
        // The hold is given back before the exception goes on; a count left above 0 would keep
        // convertNames() from ever converting again.
        --m_conversionHold;
        throw;
    }
    --m_conversionHold;
    if (m_conversionHold == 0 && m_conversionPending) {
        convertNames();
    }
}

void MainWindow::resetOptions() {
    convertOnceAfter([this] {
        m_extraBoxes[0]->clear();
        m_extraBoxes[1]->clear();
        m_options.clearExtraSlot();
        if (m_options.readableLatin()) {
            m_options.setReadableLatin(false);
            convertNames(); // once, at the end
        }
        m_caseButtons[1]->setChecked(true);
        m_digraphBoxes[0]->setChecked(false);
        m_caseButtons[2]->setChecked(false);
        m_digraphBoxes[1]->setChecked(false);
        m_caseButtons[3]->setChecked(false);
        m_digraphBoxes[2]->setChecked(false);
    });
}

void MainWindow::directionClicked(int index) {
    if (m_windowTag == WindowTag::OnLoad) {
        return;
    }
    convertOnceAfter([&] {
        // The defaults go in before the new direction is set. As the outer hold is still on,
        // nothing is converted in the old direction in between.
        resetOptions();
        const auto direction = static_cast<Direction>(index);
        m_options.setDirection(direction);
        if (m_context.table.isBuiltIn()) {
            for (int i = 0; i < 3; ++i) {
                m_digraphBoxes[i]->setText(
                    fromU16(digraphCaption(kDigraphFirstSlot + i, direction)));
            }
        }
        // Asked for outright, because the direction may have changed while the reset found no
        // control to change and so asked for no conversion.
        convertNames();
    });
}

void MainWindow::caseClicked(int index) {
    // The id is the button's number from 1 to 3, as given to the group in createControls().
    m_options.setCaseMode(static_cast<CaseMode>(index));
    convertNames();
}

void MainWindow::digraphClicked(int slot, bool ticked) {
    m_options.setDigraph(slot, ticked);
    convertNames();
}

void MainWindow::extraStringChanged() {
    m_options.setExtraStrings(m_extraBoxes[0]->text().toStdU16String(),
                              m_extraBoxes[1]->text().toStdU16String());
    convertNames();
}

void MainWindow::convertNames() {
    if (m_conversionHold > 0) {
        m_conversionPending = true;
        return;
    }
    m_conversionPending = false;
    m_spellingApplied = false;
    m_repairApplied = false;
    // Into the buffer Text2's program text is read back into: at a million names a fresh
    // one would be written into new pages at every change.
    m_options.convert(m_listing.names, m_convertedText);
    QString text = toWidgetText(m_convertedText);
    // A new text starts at its first line; it is put back beside the names in view.
    m_scrollingTogether = true;
    m_convertedList->setPlainText(text);
    m_convertedList->verticalScrollBar()->setValue(m_nameList->verticalScrollBar()->value());
    m_scrollingTogether = false;
}

void MainWindow::markFailingLines() {
    // The reasons in m_failureMarks and the coloured lines are rebuilt together, so that a tooltip
    // always belongs to a coloured line. failureReasonAt() searches the reasons by halves, so they
    // must stay in rising order of line.
    m_failureMarks.clear();
    std::vector<int> lines;
    // Without files the prediction is skipped, and the empty list of lines set below takes away
    // the old colouring.
    if (!m_listing.paths.empty()) {
        for (PredictedFailure& failure :
             predictFailures(m_listing, convertedText(), &m_planCache)) {
            const int line = static_cast<int>(failure.line);
            lines.push_back(line);
            m_failureMarks.emplace_back(line, QString::fromStdString(failure.reason));
        }
    }
    m_convertedList->setLineMarks(std::move(lines), kFailingLine);
}

QString MainWindow::lineTipAt(const LineListEdit* list, const QPoint& position) const {
    const int number = list->lineAt(position);
    if (number < 0) {
        return QString();
    }
    QStringList tip;
    if (list == m_convertedList) {
        const auto found = std::lower_bound(
            m_failureMarks.begin(), m_failureMarks.end(), number,
            [](const std::pair<int, QString>& mark, int n) { return mark.first < n; });
        if (found != m_failureMarks.end() && found->first == number) {
            tip << failureSentence(found->second);
        }
    }
    // Names alone, sorted by whole path: without it the lines of two folders look alike.
    if (m_listedSubFolders && static_cast<std::size_t>(number) < m_listing.paths.size()) {
        tip << folderSentence(m_listing.paths[static_cast<std::size_t>(number)]);
    }
    return tip.join(u'\n');
}

const std::u16string& MainWindow::convertedText() const {
    // Reads the list as it stands, edits by hand included, into the buffer that convertNames()
    // uses too. The returned reference therefore holds only until the next conversion, the next
    // call of this method or a new listing.
    toProgramString(m_convertedList->toPlainText(), m_convertedText);
    return m_convertedText;
}

bool MainWindow::folderExists(const QString& folder) const {
    if (folder.isEmpty()) {
        return false;
    }
    struct stat info {};
    // lstat() looks at the name itself and does not follow a link; reading what is behind the name
    // is left to listFiles().
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0;
}

void MainWindow::showHourglass() {
    // Qt keeps override pointers on a stack. The flag allows one entry from this window at a time,
    // so showing twice and restoring once still leaves the stack as it was.
    if (!m_hourglass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_hourglass = true;
    }
}

void MainWindow::restoreDefaultPointer() {
    if (m_hourglass) {
        QApplication::restoreOverrideCursor();
        m_hourglass = false;
    }
}

QString MainWindow::chooserStartFolder() const {
    const QString loaded = m_folderBox->text();
    if (!loaded.isEmpty()) {
        // Climbs until a folder exists: if /music/a/b is loaded and /music/a has been removed
        // since, the chooser opens in /music.
        QFileInfo folder(loaded);
        // A folder renamed or removed since: the nearest one above it.
        while (!folder.isDir()) {
            const QString parent = folder.absolutePath();
            // At the root the parent is the path itself; without this test the climb would not
            // end.
            if (parent == folder.absoluteFilePath()) {
                break;
            }
            folder = QFileInfo(parent);
        }
        if (folder.isDir()) {
            return folder.absoluteFilePath();
        }
    }
    return QDir::homePath();
}

bool MainWindow::askIncludeSubFolders() {
    // The question gets the normal pointer; the hourglass comes back for the scan.
    const bool busy = m_hourglass;
    restoreDefaultPointer();
    const bool yes = platform().askYesNo(this, QStringLiteral("Include sub-folders??"));
    // loadFolder() arrives with the hourglass on and gets it back; loadFolderFromOutside() turns
    // it on itself after the answer.
    if (busy) {
        showHourglass();
    }
    return yes;
}

void MainWindow::setNameLists(Listing listing) {
    m_listing = std::move(listing);
    // The cache was filled for the old listing, so it goes whenever the listing is replaced.
    m_planCache.clear();
    // Swapping with an empty string gives the memory back, which clear() may keep. The converted
    // list itself is not touched here: the callers clear it or convert anew.
    std::u16string().swap(m_convertedText);
    m_nameList->setPlainText(toWidgetText(m_listing.names));
}

void MainWindow::clearLists() {
    setNameLists({});
    m_convertedList->clear();
    m_folderBox->clear();
    // Without a folder there is nothing to spell or reload; loadFolder() turns both buttons on
    // again once a listing is in.
    m_spellButton->setEnabled(false);
    m_reloadButton->setEnabled(false);
    restoreDefaultPointer();
}

void MainWindow::loadFolder() {
    showHourglass();
    try {
        if (m_windowTag != WindowTag::Reload) {
            m_windowTag = WindowTag::None;
            restoreDefaultPointer();
            const QString folder = trimSpaces(platform().chooseFolder(
                this, QStringLiteral("Select a Folder"), chooserStartFolder()));
            showHourglass();
            if (folder.isEmpty() || !folderExists(folder)) {
                clearLists();
                return;
            }
            m_folderBox->setText(folder);
            m_includeSubFolders = askIncludeSubFolders();
        }
        m_windowTag = WindowTag::None;
        setNameLists({});
        m_convertedList->clear();

        Listing listing =
            listFiles(toPath(m_folderBox->text()), m_filterBox->currentText().toStdString(),
                      m_includeSubFolders, LineBreaks::StandIns);
        m_listedSubFolders = m_includeSubFolders;
        const bool listed = !listing.paths.empty();
        setNameLists(std::move(listing));
        convertOnceAfter([&] {
            if (listed) {
                // Selecting the option that is already selected changes nothing; the
                // conversion below runs in either case.
                m_directionButtons[static_cast<int>(guessDirection(m_listing.names))]->setChecked(
                    true);
            }
            m_reloadButton->setEnabled(true);
            m_spellButton->setEnabled(true);
            convertNames();
        });
        restoreDefaultPointer();
    } catch (const FileError& error) {
        failLoad(error.code(), QString::fromStdString(error.description()));
    } catch (const std::system_error& error) {
        failLoad(error.code().value(), QString::fromLocal8Bit(error.what()));
    } catch (const std::bad_alloc&) {
        failLoad(ENOMEM, QString::fromStdString(errnoDescription(ENOMEM)));
    } catch (const std::exception& error) {
        failLoad(EIO, QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::failLoad(int code, const QString& description) {
    // The pointer is put back first, so that the message does not appear under an hourglass.
    restoreDefaultPointer();
    platform().showMessage(this, QStringLiteral("Error %1 (%2)").arg(code).arg(description),
                           MessageStyle::Exclamation);
    // A listing that failed is not carried on with: after the message the platform is asked to end
    // the program with exit status 1.
    platform().endProgram(1);
}

void MainWindow::loadFolderFromOutside(const QString& folder) {
    // Folder, tag and the sub-folder answer all have to be in place before loadFolder(), because
    // under the Reload tag it asks for none of them.
    m_folderBox->setText(folder);
    m_windowTag = WindowTag::Reload;
    m_includeSubFolders = askIncludeSubFolders();
    showHourglass();
    loadFolder();
}

void MainWindow::activated() {
    m_filterBox->setCurrentIndex(0);
    if (!m_unfinishedRunOffered) {
        m_unfinishedRunOffered = true;
        offerUnfinishedUndo();
    }
    const QString& commandLine = m_context.commandLine;
    if (commandLine.isEmpty() || m_commandLineHandled) {
        return;
    }
    if (!folderExists(commandLine)) {
        return;
    }
    loadFolderFromOutside(commandLine);
    m_commandLineHandled = true;
}

void MainWindow::reloadClicked() {
    // A folder that has gone since it was loaded gets a plain message here; further on, a failed
    // scan goes to failLoad() and ends the program.
    if (m_folderBox->text().isEmpty() || !folderExists(m_folderBox->text())) {
        platform().showMessage(this, fromU16(kNothingToDo), MessageStyle::Information);
        return;
    }
    m_windowTag = WindowTag::Reload;
    loadFolder();
}

void MainWindow::renameClicked() {
    const RenamePlan plan = planRenames(m_listing, convertedText());
    switch (plan.stop) {
    case RenameStop::NothingToDo:
        platform().showMessage(this, fromU16(kNothingToDo), MessageStyle::Critical);
        return;
    case RenameStop::LineCountMismatch:
        platform().showMessage(this, fromU16(kLineCountMessage), MessageStyle::Exclamation);
        return;
    case RenameStop::None:
        break;
    }
    // The run journals first (without its journal nothing is renamed), then renames.
    m_markTimer->stop();
    showHourglass();
    RunResult run;
    {
        RenameProgress progress(this, m_progressDelay);
        RunCallbacks callbacks;
        callbacks.progress = progressCallback(progress, [this] { restoreDefaultPointer(); });
        run = runRename(plan, namingOptions(), callbacks);
    }
    restoreDefaultPointer();
    const std::u16string message = runMessage(run);
    if (!message.empty()) {
        platform().showMessage(this, fromU16(message),
                               run.troubled() ? MessageStyle::Critical : MessageStyle::Information);
    }
    if (!run.notStarted.empty()) {
        return;
    }
    m_windowTag = WindowTag::Reload;
    loadFolder();
}

void MainWindow::showConvertedListMenu(const QPoint& at) {
    QMenu* menu = m_convertedList->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* undo = new QAction(QStringLiteral("Undo Last Rename"), menu);
    undo->setObjectName(QStringLiteral("UndoLastRename"));
    // The keys are the window's (the shortcut below); shown here so that the menu teaches them.
    undo->setShortcut(undoLastRenameKeys());
    undo->setShortcutVisibleInContextMenu(true);
    connect(undo, &QAction::triggered, this, [this] { guarded([&] { undoLastRename(); }); });
    QAction* spelling = new QAction(QStringLiteral("Correct Greek Spelling"), menu);
    spelling->setObjectName(QStringLiteral("CorrectGreekSpelling"));
    spelling->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    spelling->setShortcutVisibleInContextMenu(true);
    connect(spelling, &QAction::triggered, this,
            [this] { guarded([&] { correctConvertedSpelling(); }); });
    // Hellas2Latin's other choice, with the built-in table only: set as a case option is,
    // converting the list again.
    QAction* readableLatin = new QAction(QStringLiteral("Readable Latin (ELOT 743)"), menu);
    readableLatin->setObjectName(QStringLiteral("ReadableLatin"));
    readableLatin->setCheckable(true);
    readableLatin->setChecked(m_options.writesReadableLatin());
    readableLatin->setEnabled(m_options.readableLatinAvailable());
    connect(readableLatin, &QAction::toggled, this, [this](bool checked) {
        guarded([&] {
            m_options.setReadableLatin(checked);
            convertNames();
        });
    });
    QAction* repair = new QAction(QStringLiteral("Repair Garbled Greek"), menu);
    repair->setObjectName(QStringLiteral("RepairGarbledGreek"));
    repair->setShortcut(repairGarbledGreekKeys());
    repair->setShortcutVisibleInContextMenu(true);
    connect(repair, &QAction::triggered, this, [this] { guarded([&] { repairGarbledNames(); }); });
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertAction(first, undo);
    menu->insertAction(first, spelling);
    menu->insertAction(first, readableLatin);
    menu->insertAction(first, repair);
    menu->insertSeparator(first);
    // On an uncertain word its other spellings come first (a keyboard's menu comes at the
    // word the cursor is in).
    if (const std::optional<LineListEdit::WordMark> mark = m_convertedList->wordMarkAt(at)) {
        insertWordChoices(*menu, *m_convertedList, *mark, undo);
    }
    menu->popup(m_convertedList->viewport()->mapToGlobal(at));
}

namespace {

// The tips of the spelling's marks: an uncertain word's alternatives, one a line; for a
// changed word, the word the list had before. The marks keep both for the word's menu.
std::vector<LineListEdit::WordMark>
spellingWordMarks(const std::vector<spell::SpellingMark>& marks) {
    std::vector<LineListEdit::WordMark> out;
    out.reserve(marks.size());
    for (const spell::SpellingMark& mark : marks) {
        const bool ambiguous = mark.kind == spell::SpellingMark::Kind::Ambiguous;
        QStringList alternatives;
        for (const std::u16string& alternative : mark.alternatives) {
            alternatives << QString::fromStdU16String(alternative);
        }
        QString replaced = QString::fromStdU16String(mark.replaced);
        out.push_back({static_cast<int>(mark.line), static_cast<int>(mark.column),
                       static_cast<int>(mark.length),
                       ambiguous ? LineListEdit::WordMarkKind::Ambiguous
                                 : LineListEdit::WordMarkKind::Changed,
                       ambiguous ? alternatives.join(u'\n') : replaced, std::move(alternatives),
                       std::move(replaced)});
    }
    return out;
}

} // namespace

bool MainWindow::loadGreekIndex() {
    const std::optional<spell::GreekDictionaryFiles> dictionary = m_context.findGreekDictionary();
    if (!dictionary) {
        platform().showMessage(this, fromU16(spell::noGreekDictionaryMessage()),
                               MessageStyle::Exclamation);
        return false;
    }
    showHourglass();
    m_greekIndex = spell::loadGreekIndex(*dictionary, spell::greekIndexCacheFile(userFolders()),
                                         &m_greekIndex);
    return true;
}

void MainWindow::correctConvertedSpelling() {
    if (m_convertedList->isReadOnly()) {
        return;
    }
    if (direction() != Direction::Forward) {
        platform().showMessage(this,
                               QStringLiteral("Correct Greek Spelling spells Greek words: the "
                                              "converted list is in Latin letters, so nothing "
                                              "changes."),
                               MessageStyle::Information);
        return;
    }
    if (!loadGreekIndex()) {
        return;
    }
    const spell::LoadedGreekIndex& loaded = m_greekIndex;
    spell::SpellingOptions options;
    options.caseMode = caseMode();
    options.latinWords = loaded.latin.get();
    const spell::SpellingResult result =
        spell::correctGreekSpelling(*loaded.index, m_listing.names, convertedText(), options);
    if (result.marks.empty()) {
        m_convertedList->clearWordMarks();
        restoreDefaultPointer();
        return;
    }
    const QString text = toWidgetText(result.text);
    std::vector<LineListEdit::WordMark> marks = spellingWordMarks(result.marks);
    m_convertedList->replaceAllText(text);
    m_convertedList->setWordMarks(std::move(marks));
    m_spellingApplied = true;
    restoreDefaultPointer();
}

void MainWindow::repairGarbledNames() {
    if (m_convertedList->isReadOnly()) {
        return;
    }
    if (!loadGreekIndex()) {
        return;
    }
    const spell::RepairedList result =
        spell::repairGarbledLines(*m_greekIndex.index, m_listing.names, convertedText());
    restoreDefaultPointer();
    if (result.repaired.empty()) {
        platform().showMessage(this,
                               QStringLiteral("No name in the list is garbled Greek that could "
                                              "be repaired: nothing was changed."),
                               MessageStyle::Information);
        return;
    }
    m_convertedList->replaceAllText(toWidgetText(result.text));
    // Each repaired line is marked whole, its tip saying what the name was and how it had
    // been garbled; its menu offers the name as it was.
    std::vector<LineListEdit::WordMark> marks;
    marks.reserve(result.repaired.size());
    for (const spell::RepairedLine& line : result.repaired) {
        const QString was = QString::fromStdU16String(line.was);
        marks.push_back({static_cast<int>(line.line), 0, static_cast<int>(line.length),
                         LineListEdit::WordMarkKind::Changed,
                         QStringLiteral("Was: %1\n(%2)").arg(was, QString::fromStdString(line.how)),
                         QStringList{was}, was});
    }
    m_convertedList->setWordMarks(std::move(marks));
    m_repairApplied = true;
}

void MainWindow::offerUnfinishedUndo() {
    std::optional<RunSummary> run;
    try {
        run = unfinishedRun(defaultJournalFolder());
    } catch (const FileError&) {
        return; // a journal that cannot be read is said when the user asks for an undo
    }
    if (run &&
        platform().askYesNo(this, fromU16(unfinishedRunQuestion(*run, defaultJournalFolder())))) {
        undoRunNow(*run);
    }
}

void MainWindow::undoLastRename() {
    std::optional<RunSummary> run;
    JournalWarnings warnings;
    try {
        run = runToUndo(defaultJournalFolder(), &warnings);
    } catch (const FileError& error) {
        platform().showMessage(this,
                               QStringLiteral("The undo journal cannot be read: %1: %2")
                                   .arg(QString::fromStdString(error.path().string()),
                                        QString::fromStdString(error.description())),
                               MessageStyle::Critical);
        return;
    }
    if (!run) {
        // A journal folder or file refused as not the user's own is why, when there is one.
        QString message = QStringLiteral("There is no rename to undo.");
        for (const std::string& warning : warnings) {
            message += QStringLiteral("\r\n\r\n") + QString::fromStdString(warning);
        }
        platform().showMessage(this, message,
                               warnings.empty() ? MessageStyle::Information
                                                : MessageStyle::Exclamation);
        return;
    }
    const QString folder = QString::fromStdU16String(fileNameToText(run->folder));
    if (!platform().askYesNo(this, QStringLiteral("Undo the last rename: %1 files in %2?")
                                       .arg(filesToUndo(*run))
                                       .arg(folder))) {
        return;
    }
    undoRunNow(*run);
}

void MainWindow::undoRunNow(const RunSummary& run) {
    m_markTimer->stop();
    showHourglass();
    UndoReport report;
    try {
        RenameProgress progress(this, m_progressDelay, QStringLiteral("%1 of %2 files restored"));
        UndoOptions options;
        options.progress = progressCallback(progress, [this] { restoreDefaultPointer(); });
        report = undoRun(run.id, options);
    } catch (const FileError& error) {
        restoreDefaultPointer();
        platform().showMessage(this, fromU16(undoFailureMessage(error)), MessageStyle::Critical);
        return;
    }
    restoreDefaultPointer();
    QString message = fromU16(undoRunMessage(report));
    if (report.failures.empty() && !report.stopped) {
        // Every file back: said as the count, as a report with failures starts, so that the
        // user knows the undo ran (its files may be outside the folder in view).
        QString done = QStringLiteral("%1 Files Restored\r\n").arg(report.restored);
        if (report.alreadyBack == 1) {
            done += QStringLiteral("\r\n1 file was under its old name already.\r\n");
        } else if (report.alreadyBack > 1) {
            done += QStringLiteral("\r\n%1 files were under their old names already.\r\n")
                        .arg(report.alreadyBack);
        }
        if (!message.isEmpty() && !message.startsWith(QStringLiteral("\r\n"))) {
            done += QStringLiteral("\r\n");
        }
        message.prepend(done);
    }
    platform().showMessage(this, message,
                           report.failures.empty() && report.stopReason.empty()
                               ? MessageStyle::Information
                               : MessageStyle::Critical);
    if (!m_folderBox->text().isEmpty() && folderExists(m_folderBox->text())) {
        m_windowTag = WindowTag::Reload;
        loadFolder();
    }
}

NamingOptions MainWindow::namingOptions() const {
    NamingOptions options;
    options.program = "Latin2Hellas";
    options.direction = direction();
    options.caseMode = caseMode();
    options.th = m_options.digraphEnabled(kDigraphFirstSlot);
    options.ks = m_options.digraphEnabled(kDigraphFirstSlot + 1);
    options.ps = m_options.digraphEnabled(kDigraphFirstSlot + 2);
    if (!m_extraBoxes[0]->text().isEmpty()) {
        options.find = m_extraBoxes[0]->text().toStdU16String();
        options.replace = m_extraBoxes[1]->text().toStdU16String();
    }
    if (!m_context.table.isBuiltIn()) {
        options.alphabetFile = m_context.alphabetPath;
    }
    options.spellGreek = m_spellingApplied;
    options.readableLatin = m_options.writesReadableLatin();
    options.repairGreek = m_repairApplied;
    options.filter = m_filterBox->currentText().toStdString();
    options.recursive = m_includeSubFolders;
    return options;
}

PixelSize MainWindow::frameSize() const {
    // The window's own margins, read afresh (on X11 from the manager's _NET_FRAME_EXTENTS);
    // the widget's frame geometry may still hold a reading from the middle of the framing.
    const QWindow* handle = windowHandle();
    const QMargins margins = handle != nullptr ? handle->frameMargins() : QMargins();
    // Before the native window exists the margins are zero, so the outer size equals the client's
    // and the result counts as no frame in applyLayout().
    const PixelSize client{width(), height()};
    return frameOf({client.width + margins.left() + margins.right(),
                    client.height + margins.top() + margins.bottom()},
                   client);
}

void MainWindow::applyLayout() {
    const PixelSize frame = frameSize();
    // A window manager frames the window after its first showing, without a resize, and
    // while it does the sizes read can be of two moments. Until the same frame has been read
    // twice, each new frame keeps the outer size the last pass gave and fits the client area
    // into it. From then on the outer size is the window's own (a user's resize, a maximized
    // window).
    const PixelSize outerNow{width() + frame.width, height() + frame.height};
    const bool noFrame = frame == PixelSize{};
    // Suppose the first pass saw no frame and gave 600 by 400. If the manager then adds 8 by 30,
    // the outer size is held at 600 by 400 and the client is asked to shrink to 592 by 370, within
    // the limits of sizeMainWindow(). Without this the window would grow by its frame.
    const bool framing = m_laidOut && !m_frameSettled && frame != m_frame && !noFrame;
    const PixelSize outer = framing ? m_outer : outerNow;
    // Once settled it stays settled. A missing frame does not count as a repeated one, because the
    // manager may not have got to the window yet.
    m_frameSettled = m_frameSettled || (!noFrame && frame == m_frame);
    const WindowSizing sizing = sizeMainWindow(outer, frame, static_cast<float>(logicalDpiX()),
                                               static_cast<float>(logicalDpiY()), m_layout);
    // The new minimum is set before the resize below, which Qt would otherwise hold to the old
    // one.
    setMinimumSize(sizing.minimumClient.width, sizing.minimumClient.height);
    m_layout = sizing.layout;
    m_frame = frame;
    // Taken from the size asked for and not from width() and height(), which may not have changed
    // yet when the next pass compares.
    m_outer = {sizing.client.width + frame.width, sizing.client.height + frame.height};
    m_laidOut = true;
    // A resize brings another resizeEvent() and with it another pass. Asking only for a size that
    // differs lets the passes come to an end.
    if (sizing.client != PixelSize{width(), height()}) {
        resize(sizing.client.width, sizing.client.height);
    }
    placeAllControls();
    // While a window manager frames the window its sizes can be read between two of its
    // changes; a look once they have settled corrects a frame read that way.
    m_frameCheck->start(kFrameCheckDelayMs);
}

void MainWindow::followFrame() {
    // The frame may come without a resize.
    if (!m_laidOut || isMinimized()) {
        return;
    }
    const PixelSize frame = frameSize();
    // A different frame means a new pass, which starts the check timer again. The same frame seen
    // a second time settles the matter, and no further check is started.
    if (frame != m_frame) {
        applyLayout();
    } else if (frame != PixelSize{}) {
        m_frameSettled = true;
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A manager that puts a frame around the window may only shift its client area, so a move is a
    // sign to read the frame again.
    guarded([&] { followFrame(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isMinimized()) {
        return;
    }
    guarded([&] { applyLayout(); });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing lays out and centres the window; one that is hidden and shown again
    // stays where the user put it.
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    // Before a window manager has framed it, its outer size is its client area's.
    guarded([&] { applyLayout(); });
    centreOnScreen(this);
    // Without a window manager the window may never be activated; the first activation's
    // work (the command line) then still runs once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        // This and the first WindowActivate in event() do the same work, and whichever comes first
        // sets the flag. It is set before activated(), which can open a question whose event loop
        // would let the other one in.
        if (!m_activatedOnce) {
            m_activatedOnce = true;
            guarded([&] { activated(); });
        }
    });
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        guarded([&] { followFrame(); });
        // The window counts as activated when it is first activated and when it comes back
        // from another window of the program, not from a message box, the folder chooser or
        // another application.
        if (!m_activatedOnce || m_leftForProgramWindow) {
            // Both flags change before activated() for the same reason: a question opened there
            // brings activation events of its own.
            m_activatedOnce = true;
            m_leftForProgramWindow = false;
            guarded([&] { activated(); });
        }
        break;
    case QEvent::WindowDeactivate: {
        // The active window is null when another application has taken over, so coming back from
        // there does not count as a return from one of the program's windows.
        QWidget* next = QApplication::activeWindow();
        m_leftForProgramWindow = next != nullptr && next != this &&
                                 qobject_cast<QMessageBox*>(next) == nullptr &&
                                 qobject_cast<QFileDialog*>(next) == nullptr;
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString folder = droppedFolder(drop->mimeData());
        if (!folder.isEmpty()) {
            drop->acceptProposedAction();
            if (type == QEvent::Drop) {
                guarded([&] { loadFolderFromOutside(folder); });
            }
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if ((watched == m_convertedList->viewport() || watched == m_nameList->viewport()) &&
        type == QEvent::ToolTip) {
        LineListEdit* list = watched == m_nameList->viewport() ? m_nameList : m_convertedList;
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto mark = list->wordMarkAt(help->pos()); mark && !mark->toolTip.isEmpty()) {
            return false; // the list shows the word's own tip, which says more than the line's
        }
        const QString tip = lineTipAt(list, help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, list->viewport());
        }
        return true;
    }
    if (watched == m_nameList->viewport() && type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            platform().showMessage(
                this, QStringLiteral("Right-Click disabled\r\n\r\nUse <CTRL + C> for copy"),
                MessageStyle::Critical);
            return true;
        }
        return false;
    }
    if (watched == m_convertedList && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            return true; // no line break can be typed into the converted list
        }
        if (key->key() == Qt::Key_Backspace) {
            // Backspace never joins two lines.
            const LineListEdit::Position cursor = m_convertedList->cursorPosition();
            if (m_convertedList->hasSelection() || (cursor.line > 0 && cursor.column == 0)) {
                return true;
            }
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here brings no drop to the window, so anything but a single
    // local folder is turned away while it still hovers.
    if (!droppedFolder(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    guarded([&] { loadFolderFromOutside(folder); });
}

} // namespace l2h::ui
