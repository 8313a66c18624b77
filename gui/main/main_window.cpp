#include "gui/main/main_window.h"

#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/system/file_error.h"
#include "gui/about/about_box.h"
#include "gui/alphabet/alphabet_editor.h"
#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/clickable_label.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/platform.h"
#include "gui/common/text_lines.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "gui/spell/spell_command.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include <sys/stat.h>

// Resources of a static library are registered by name, outside any namespace.
static void initMainWindowResources() {
    Q_INIT_RESOURCE(icons);
}

namespace l2h::ui {

namespace {

const QString kOnLoad = QStringLiteral("ONLOAD");
const QString kReload = QStringLiteral("Reload");
const QColor kBackground(187, 206, 230);

QString fromU16(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text));
}

// Removes leading and trailing spaces only (tabs and other blanks stay).
QString trimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) {
        ++begin;
    }
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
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
    return QFileInfo(path).isDir() ? path : QString();
}

} // namespace

MainWindow::MainWindow(AppContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_options(context.table), m_layout(designLayout()) {
    initMainWindowResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/l2h/icons/latin2hellas.svg")));
    // The frames, labels, option buttons and check boxes share the window's colours.
    setFixedColours(this, Qt::black, kBackground, Fill::Own);
    setAcceptDrops(true);
    // The design's sizes were made for the classic 8-point dialog font; the toolkit's larger
    // default would cut captions such as "Capitalize".
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, false));

    createControls();
    connectHandlers();
    resize(twipsToPixels(kDesignOuterWidth, static_cast<float>(logicalDpiX())),
           twipsToPixels(kDesignOuterHeight, static_cast<float>(logicalDpiY())));
    runCreation();
}

MainWindow::~MainWindow() {
    restoreDefaultPointer();
}

Platform& MainWindow::platform() const {
    return *m_context.platform;
}

void MainWindow::placeControl(QWidget* widget, const TwipRect& rect) {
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
        m_directionGroup->addButton(button, d);
        m_option2[d] = button;
    }
    m_option2[0]->setText(QStringLiteral("Latin2Hellas"));
    m_option2[1]->setText(QStringLiteral("Hellas2Latin"));
    placeControl(m_option2[0], {840, 50, 1575, 350});
    placeControl(m_option2[1], {2640, 50, 1575, 350});

    m_command5 = new QPushButton(QStringLiteral("Explorer contex menu"), this);
    named(m_command5, "Command5");
    m_command4 = new QPushButton(QStringLiteral("Multilanguage Option"), this);
    named(m_command4, "Command4");

    m_image2 = new ClickableLabel(this);
    named(m_image2, "Image2");
    m_image2->setToolTip(QStringLiteral("About"));
    m_image1 = new ClickableLabel(this);
    named(m_image1, "Image1");
    m_image1->setToolTip(QStringLiteral("Select a Folder"));
    placeControl(m_image1, {120, 360, 480, 480});
    m_image1->setPicture(QStringLiteral(":/l2h/icons/folder.svg"));

    m_text5 = new QLineEdit(this);
    named(m_text5, "Text5");
    m_text5->setEnabled(false);

    m_label2 = new QLabel(QStringLiteral("Scan for :"), this);
    named(m_label2, "Label2");
    m_label2->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    setFixedColours(m_label2, QColor(0, 0, 192), kBackground);

    m_combo1 = new QComboBox(this);
    named(m_combo1, "Combo1");
    m_combo1->setEditable(false);
    m_combo1->addItems({QStringLiteral("*.mp3"), QStringLiteral("*.wma"), QStringLiteral("*.ogg"),
                        QStringLiteral("*.*")});

    m_command3 = new QPushButton(QStringLiteral("R"), this);
    named(m_command3, "Command3");
    m_command3->setToolTip(QStringLiteral("Reload"));
    m_command3->setEnabled(false);

    auto makeList = [this](const char* name, bool readOnly) {
        auto* list = new QPlainTextEdit(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setReadOnly(readOnly);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // One file per line, so that line n on the left faces line n on the right.
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setUndoRedoEnabled(!readOnly);
        return list;
    };
    m_text1 = makeList("Text1", true);
    setFixedTextBoxColours(m_text1, Qt::black, Qt::white);
    m_text1->setContextMenuPolicy(Qt::NoContextMenu);
    m_text2 = makeList("Text2", false);
    setFixedTextBoxColours(m_text2, Qt::black, QColor(192, 192, 255));

    m_frame1 = new QGroupBox(QStringLiteral("Extra Replace String : "), this);
    named(m_frame1, "Frame1");
    m_frame1->setFont(tahomaBold);
    const char* labelNames[2] = {"Label1_0", "Label1_1"};
    const char* labelTexts[2] = {"Found String :", "Replace String :"};
    const char* boxNames[2] = {"text3_0", "text3_1"};
    const TwipRect labelPlaces[2] = {{240, 360, 1095, 255}, {240, 720, 1215, 255}};
    const TwipRect boxPlaces[2] = {{1440, 360, 3495, 285}, {1440, 720, 3495, 285}};
    for (int i = 0; i < 2; ++i) {
        m_label1[i] = new QLabel(QString::fromLatin1(labelTexts[i]), m_frame1);
        named(m_label1[i], labelNames[i]);
        m_label1[i]->setFont(tahoma);
        placeControl(m_label1[i], labelPlaces[i]);
        m_text3[i] = new QLineEdit(m_frame1);
        named(m_text3[i], boxNames[i]);
        m_text3[i]->setMaxLength(20);
        m_text3[i]->setFont(defaultFont);
        placeControl(m_text3[i], boxPlaces[i]);
    }

    m_frame2 = new QGroupBox(QStringLiteral("Change Case : "), this);
    named(m_frame2, "Frame2");
    m_frame2->setFont(tahomaBold);
    m_caseGroup = new QButtonGroup(this);
    m_caseGroup->setExclusive(true);
    const char* caseNames[4] = {nullptr, "Option1_1", "Option1_2", "Option1_3"};
    const char* caseTexts[4] = {nullptr, "UpperCase", "Lower", "Capitalize"};
    const TwipRect casePlaces[4] = {
        {}, {240, 240, 1095, 375}, {240, 580, 735, 255}, {240, 840, 975, 315}};
    for (int k = 1; k <= 3; ++k) {
        m_option1[k] = new QRadioButton(QString::fromLatin1(caseTexts[k]), m_frame2);
        named(m_option1[k], caseNames[k]);
        m_option1[k]->setFont(defaultFont);
        placeControl(m_option1[k], casePlaces[k]);
        m_caseGroup->addButton(m_option1[k], k);
    }

    m_frame3 = new QGroupBox(QStringLiteral("Enable :"), this);
    named(m_frame3, "Frame3");
    m_frame3->setFont(tahomaBold);
    const char* checkNames[3] = {"Check1", "Check2", "Check3"};
    const TwipRect checkPlaces[3] = {
        {240, 280, 855, 255}, {240, 600, 855, 255}, {240, 930, 855, 255}};
    for (int i = 0; i < 3; ++i) {
        m_check[i] = new QCheckBox(
            fromU16(digraphCaption(kDigraphFirstSlot + i, Direction::Forward)), m_frame3);
        named(m_check[i], checkNames[i]);
        m_check[i]->setFont(tahoma);
        placeControl(m_check[i], checkPlaces[i]);
    }

    m_command6 = new QToolButton(this);
    named(m_command6, "Command6");
    m_command6->setText(QStringLiteral("Spell Check"));
    m_command6->setIcon(QIcon(QStringLiteral(":/l2h/icons/spell_check.svg")));
    m_command6->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_command6->setEnabled(false);

    m_command2 = new QPushButton(QStringLiteral("Rename"), this);
    named(m_command2, "Command2");
    m_command1 = new QPushButton(QStringLiteral("Exit"), this);
    named(m_command1, "Command1");

    m_text4 = makeList("Text4", true);
    placeControl(m_text4, {9360, 6120, 5055, 3975});
    m_text4->setVisible(false);

    m_image2->setPicture(QStringLiteral(":/l2h/icons/about.svg"));

    // Drops of a folder onto the lists or the text boxes load it instead of pasting its
    // address as text.
    m_text1->viewport()->installEventFilter(this);
    m_text2->viewport()->installEventFilter(this);
    m_text2->installEventFilter(this);
    m_text3[0]->installEventFilter(this);
    m_text3[1]->installEventFilter(this);

    placeAllControls();
    fitCaptions();
}

void MainWindow::fitCaptions() {
    // Where the stand-in font is wider than the design's, a caption gets the room left in its
    // frame, and the small picture button a smaller caption, rather than being cut.
    for (int k = 1; k <= 3; ++k) {
        QRadioButton* option = m_option1[k];
        const int room = m_frame2->width() - option->x() - 2;
        option->resize(std::clamp(option->sizeHint().width(), option->width(), room),
                       option->height());
    }
    QFont caption = m_command6->font();
    const int room = m_command6->width() - 6;
    while (caption.pointSizeF() > 6.0 &&
           QFontMetrics(caption).horizontalAdvance(m_command6->text()) > room) {
        caption.setPointSizeF(caption.pointSizeF() - 0.25);
    }
    m_command6->setFont(caption);
}

void MainWindow::placeAllControls() {
    const MainLayout& l = m_layout;
    placeControl(m_text1, l.text1);
    placeControl(m_text2, l.text2);
    placeControl(m_text5, l.text5);
    placeControl(m_frame1, l.frame1);
    placeControl(m_frame2, l.frame2);
    placeControl(m_frame3, l.frame3);
    placeControl(m_command1, l.command1);
    placeControl(m_command2, l.command2);
    placeControl(m_command3, l.command3);
    placeControl(m_command4, l.command4);
    placeControl(m_command5, l.command5);
    placeControl(m_command6, l.command6);
    placeControl(m_image2, l.image2);
    placeControl(m_combo1, l.combo1);
    // The label sizes itself to its text; only its place follows the rules.
    m_label2->adjustSize();
    m_label2->move(twipsToPixels(l.label2.left, static_cast<float>(logicalDpiX())),
                   twipsToPixels(l.label2.top, static_cast<float>(logicalDpiY())));
    const int iconSide =
        std::max(16, m_command6->height() - m_command6->fontMetrics().height() - 10);
    m_command6->setIconSize(QSize(iconSide, iconSide));
}

void MainWindow::connectHandlers() {
    connect(m_directionGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            directionClicked(id);
        }
    });
    connect(m_caseGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            caseClicked(id);
        }
    });
    for (int i = 0; i < 3; ++i) {
        connect(m_check[i], &QCheckBox::toggled, this,
                [this, i](bool ticked) { digraphClicked(kDigraphFirstSlot + i, ticked); });
    }
    for (auto* box : m_text3) {
        connect(box, &QLineEdit::textChanged, this, [this] { extraStringChanged(); });
    }
    connect(m_image1, &ClickableLabel::clicked, this, [this] { loadFolder(); });
    connect(m_image2, &ClickableLabel::clicked, this, [this] { openAboutBox(this, m_context); });
    connect(m_command3, &QPushButton::clicked, this, [this] { reloadClicked(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { renameClicked(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { close(); });
    connect(m_command4, &QPushButton::clicked, this,
            [this] { openAlphabetEditor(*this, m_context); });
    connect(m_command5, &QPushButton::clicked, this,
            [this] { openContextMenuWindow(this, m_context); });
    connect(m_command6, &QToolButton::clicked, this,
            [this] { spellCheckClicked(this, m_text2, m_context); });
}

void MainWindow::runCreation() {
    setWindowTitle(titleString());
    if (!m_context.table.isBuiltIn()) {
        applyTableCaptions();
    }
    m_windowTag = kOnLoad;
    m_option2[0]->setChecked(true);
    m_option1[1]->setChecked(true);
    m_windowTag.clear();
}

void MainWindow::applyTableCaptions() {
    m_option2[0]->setText(fromU16(directionCaption(m_context.table, Direction::Forward)));
    m_option2[1]->setText(fromU16(directionCaption(m_context.table, Direction::Reverse)));
    m_frame3->setHidden(!m_context.table.isBuiltIn());
}

void MainWindow::resetOptions() {
    m_text3[0]->clear();
    m_text3[1]->clear();
    m_options.clearExtraSlot();
    m_option1[1]->setChecked(true);
    m_check[0]->setChecked(false);
    m_option1[2]->setChecked(false);
    m_check[1]->setChecked(false);
    m_option1[3]->setChecked(false);
    m_check[2]->setChecked(false);
}

void MainWindow::directionClicked(int index) {
    if (m_windowTag == kOnLoad) {
        return;
    }
    resetOptions();
    const auto direction = static_cast<Direction>(index);
    m_options.setDirection(direction);
    if (m_context.table.isBuiltIn()) {
        for (int i = 0; i < 3; ++i) {
            m_check[i]->setText(fromU16(digraphCaption(kDigraphFirstSlot + i, direction)));
        }
    }
    convertNames();
}

void MainWindow::caseClicked(int index) {
    m_options.setCaseMode(static_cast<CaseMode>(index));
    convertNames();
}

void MainWindow::digraphClicked(int slot, bool ticked) {
    m_options.setDigraph(slot, ticked);
    convertNames();
}

void MainWindow::extraStringChanged() {
    m_options.setExtraStrings(m_text3[0]->text().toStdU16String(),
                              m_text3[1]->text().toStdU16String());
    convertNames();
}

void MainWindow::convertNames() {
    const std::u16string converted = m_options.convert(m_names);
    m_text2->setPlainText(toWidgetText(QString::fromStdU16String(converted)));
}

std::u16string MainWindow::convertedText() const {
    return toProgramText(m_text2->toPlainText()).toStdU16String();
}

bool MainWindow::folderExists(const QString& folder) const {
    if (folder.isEmpty()) {
        return false;
    }
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0;
}

void MainWindow::showHourglass() {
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

bool MainWindow::askIncludeSubFolders() {
    // The question gets the normal pointer; the hourglass comes back for the scan.
    const bool busy = m_hourglass;
    restoreDefaultPointer();
    const bool yes = platform().askYesNo(this, QStringLiteral("Include sub-folders??"));
    if (busy) {
        showHourglass();
    }
    return yes;
}

void MainWindow::setNameLists(std::u16string names, std::u16string pathList,
                              std::vector<std::filesystem::path> paths) {
    m_names = std::move(names);
    m_pathList = std::move(pathList);
    m_paths = std::move(paths);
    m_text1->setPlainText(toWidgetText(QString::fromStdU16String(m_names)));
    m_text4->setPlainText(toWidgetText(QString::fromStdU16String(m_pathList)));
}

void MainWindow::clearLists() {
    setNameLists({}, {}, {});
    m_text2->clear();
    m_text5->clear();
    m_command6->setEnabled(false);
    m_command3->setEnabled(false);
    restoreDefaultPointer();
}

void MainWindow::loadFolder() {
    showHourglass();
    try {
        if (m_windowTag != kReload) {
            m_windowTag.clear();
            restoreDefaultPointer();
            const QString folder =
                trimSpaces(platform().chooseFolder(this, QStringLiteral("Select a Folder")));
            showHourglass();
            if (folder.isEmpty() || !folderExists(folder)) {
                clearLists();
                return;
            }
            m_text5->setText(folder);
            m_includeSubFolders = askIncludeSubFolders();
        }
        m_windowTag.clear();
        setNameLists({}, {}, {});
        m_text2->clear();

        Listing listing = buildListing(collectFiles(
            toPath(m_text5->text()), m_combo1->currentText().toStdString(), m_includeSubFolders));
        const bool listed = !listing.paths.empty();
        setNameLists(std::move(listing.names), std::move(listing.pathList),
                     std::move(listing.paths));
        if (listed) {
            // Selecting the option that is already selected changes nothing; the
            // conversion below runs in either case.
            m_option2[static_cast<int>(guessDirection(m_names))]->setChecked(true);
        }
        m_command3->setEnabled(true);
        m_command6->setEnabled(true);
        convertNames();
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
    restoreDefaultPointer();
    platform().showMessage(this, QStringLiteral("Error %1 (%2)").arg(code).arg(description),
                           MessageStyle::Exclamation);
    platform().endProgram(1);
}

void MainWindow::loadFolderFromOutside(const QString& folder) {
    m_text5->setText(folder);
    m_windowTag = kReload;
    m_includeSubFolders = askIncludeSubFolders();
    showHourglass();
    loadFolder();
}

void MainWindow::activated() {
    m_combo1->setCurrentIndex(0);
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
    if (m_text5->text().isEmpty() || !folderExists(m_text5->text())) {
        platform().showMessage(this, fromU16(kNothingToDo), MessageStyle::Information);
        return;
    }
    m_windowTag = kReload;
    loadFolder();
}

void MainWindow::renameClicked() {
    const RenamePlan plan = planRenames(m_paths, m_pathList, convertedText());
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
    showHourglass();
    const RenameReport report = executeRenames(plan);
    restoreDefaultPointer();
    const std::u16string message = reportMessage(report);
    if (!message.empty()) {
        platform().showMessage(this, fromU16(message), MessageStyle::Critical);
    }
    m_windowTag = kReload;
    loadFolder();
}

void MainWindow::applyLayout() {
    const auto dpiX = static_cast<float>(logicalDpiX());
    const auto dpiY = static_cast<float>(logicalDpiY());
    const QRect outer = frameGeometry();
    const int frameWidth = outer.width() - width();
    const int frameHeight = outer.height() - height();
    setMinimumSize(twipsToPixelsAtLeast(kMinimumOuterWidth, dpiX) - frameWidth,
                   twipsToPixelsAtLeast(kMinimumOuterHeight, dpiY) - frameHeight);

    const float outerWidth = pixelsToTwips(outer.width(), dpiX);
    const float outerHeight = pixelsToTwips(outer.height(), dpiY);
    m_layout = layoutMainWindow(outerWidth, outerHeight, m_layout);
    if (m_layout.outerWidth != outerWidth || m_layout.outerHeight != outerHeight) {
        const int newWidth = m_layout.outerWidth != outerWidth
                                 ? twipsToPixelsAtLeast(m_layout.outerWidth, dpiX) - frameWidth
                                 : width();
        const int newHeight = m_layout.outerHeight != outerHeight
                                  ? twipsToPixelsAtLeast(m_layout.outerHeight, dpiY) - frameHeight
                                  : height();
        resize(newWidth, newHeight);
    }
    placeAllControls();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isMinimized()) {
        return;
    }
    applyLayout();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    applyLayout();
    centreOnScreen(this);
    // Without a window manager the window may never be activated; the first activation's
    // work (the command line) then still runs once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        if (!m_activatedOnce) {
            m_activatedOnce = true;
            activated();
        }
    });
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The window counts as activated when it is first activated and when it comes back
        // from another window of the program, not from a message box, the folder chooser or
        // another application.
        if (!m_activatedOnce || m_leftForProgramWindow) {
            m_activatedOnce = true;
            m_leftForProgramWindow = false;
            activated();
        }
        break;
    case QEvent::WindowDeactivate: {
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
                loadFolderFromOutside(folder);
            }
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_text1->viewport() && type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            platform().showMessage(
                this, QStringLiteral("Right-Click disabled\r\n\r\nUse <CTRL + C> for copy"),
                MessageStyle::Critical);
            return true;
        }
        return false;
    }
    if (watched == m_text2 && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            return true; // no line break can be typed into the converted list
        }
        if (key->key() == Qt::Key_Backspace) {
            // Backspace never joins two lines.
            const QTextCursor cursor = m_text2->textCursor();
            if (cursor.hasSelection() || (cursor.position() > 0 && cursor.positionInBlock() == 0)) {
                return true;
            }
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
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
    loadFolderFromOutside(folder);
}

} // namespace l2h::ui
