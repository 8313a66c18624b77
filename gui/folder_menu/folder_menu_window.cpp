#include "gui/folder_menu/folder_menu_window.h"

#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/clickable_label.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/twips.h"
#include "gui/folder_menu/folder_menu_picture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <exception>

#include <dlfcn.h>

namespace l2h::ui {

namespace {

// The window cannot be moved by the user. Qt always offers the window manager a move, so on
// X11 the window's _MOTIF_WM_HINTS are written again with close as the only function; the
// window managers that read them (openbox among them) then refuse a drag of the
// title bar and Alt+drag alike. libxcb is in the process already (Qt's xcb platform uses it):
// its functions are looked up there rather than linked, so a build without X11 headers
// works and a Wayland session skips this.
void offerNoMove(QWidget* window) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (xcb == nullptr) {
        return;
    }
    // The few protocol structures used here, as xcb.h and xproto.h declare them.
    struct Cookie {
        unsigned int sequence;
    };
    struct AtomReply {
        std::uint8_t responseType;
        std::uint8_t pad;
        std::uint16_t sequence;
        std::uint32_t length;
        std::uint32_t atom;
    };
    using InternAtom = Cookie (*)(void*, std::uint8_t, std::uint16_t, const char*);
    using InternAtomReply = AtomReply* (*)(void*, Cookie, void**);
    using ChangeProperty = Cookie (*)(void*, std::uint8_t, std::uint32_t, std::uint32_t,
                                      std::uint32_t, std::uint8_t, std::uint32_t, const void*);
    using Flush = int (*)(void*);
    const auto internAtom = reinterpret_cast<InternAtom>(::dlsym(xcb, "xcb_intern_atom"));
    const auto internAtomReply =
        reinterpret_cast<InternAtomReply>(::dlsym(xcb, "xcb_intern_atom_reply"));
    const auto changeProperty =
        reinterpret_cast<ChangeProperty>(::dlsym(xcb, "xcb_change_property"));
    const auto flush = reinterpret_cast<Flush>(::dlsym(xcb, "xcb_flush"));
    if (internAtom != nullptr && internAtomReply != nullptr && changeProperty != nullptr &&
        flush != nullptr) {
        void* connection = x11->connection();
        static constexpr char kName[] = "_MOTIF_WM_HINTS";
        AtomReply* reply = internAtomReply(
            connection, internAtom(connection, 0, sizeof kName - 1, kName), nullptr);
        if (reply != nullptr) {
            // flags: functions and decorations; functions: close; decorations: border, title.
            constexpr std::uint32_t kFunctions = 1U << 0, kDecorations = 1U << 1;
            constexpr std::uint32_t kClose = 1U << 5;
            constexpr std::uint32_t kBorder = 1U << 1, kTitle = 1U << 3;
            const std::uint32_t hints[5] = {kFunctions | kDecorations, kClose, kBorder | kTitle, 0,
                                            0};
            constexpr std::uint8_t kReplace = 0;
            changeProperty(connection, kReplace, static_cast<std::uint32_t>(window->winId()),
                           reply->atom, reply->atom, 32, 5, hints);
            flush(connection);
            std::free(reply);
        }
    }
    ::dlclose(xcb);
#else
    (void)window;
#endif
}

// White is the window's background and also a label's background at rest, so a label shows as a
// box only while it is highlighted.
const QColor kWhite(255, 255, 255);
const QColor kHoverBackground(192, 192, 255);
const QColor kInstallText(0, 0, 192);
const QColor kRemoveText(192, 0, 0);

QFont labelFont() {
    return designFont(QStringLiteral("Tahoma"), 9, true);
}

} // namespace

FolderMenuWindow::FolderMenuWindow(AppContext& context, QWidget* parent,
                                   std::filesystem::path executable,
                                   folder_menu::FileManagerDirs dirs)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_context(context), m_executable(std::move(executable)), m_dirs(std::move(dirs)) {
    setObjectName(QStringLiteral("ContexPreview"));
    setWindowTitle(QStringLiteral("[Settings] -- Explorer contex menu"));
    setFixedColours(this, Qt::black, kWhite, Fill::Own);
    setFixedSize(twipsX(this, 7830), twipsY(this, 5235));
    // Without tracking, Qt sends move events only while a button is held down, and
    // hoverBackground() would not run when the pointer merely leaves a label.
    setMouseTracking(true);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(twipsRect(this, 240, 120, 3525, 4920));
    // The picture is drawn at the label's own size, so the geometry has to be set first.
    image->setPixmap(folderMenuPicture(image->size(), devicePixelRatioF()));

    const struct {
        const char* name;
        const char* text;
        QRect place;
    } buttons[2] = {
        {"Label1", "Yes.. please enable this functionality",
         twipsRect(this, 4080, 1920, 3495, 255)},
        {"Label2", "No... plz if is installed remove it..", twipsRect(this, 4200, 2520, 3255, 255)},
    };
    for (int i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(QString::fromLatin1(buttons[i].text), this);
        label->setObjectName(QString::fromLatin1(buttons[i].name));
        label->setGeometry(buttons[i].place);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(labelFont());
        // Stored before paintLabel(), which reaches the label through this array.
        m_menuButtons[i] = label;
        paintLabel(i, false);
        // The index is captured by value, since the loop variable is gone by the time the pointer
        // enters a label.
        connect(label, &ClickableLabel::hovered, this, [this, i] { hoverLabel(i); });
    }
    connect(m_menuButtons[0], &ClickableLabel::clicked, this, &FolderMenuWindow::install);
    connect(m_menuButtons[1], &ClickableLabel::clicked, this, &FolderMenuWindow::remove);

    m_confirmation = new QLabel(
        QStringLiteral(":) Your command executed... (: Plz... Donate for my work"), this);
    m_confirmation->setObjectName(QStringLiteral("Label3"));
    m_confirmation->setGeometry(twipsRect(this, 4200, 4560, 3255, 470));
    m_confirmation->setAlignment(Qt::AlignCenter);
    m_confirmation->setWordWrap(true);
    m_confirmation->setFont(labelFont());
    setFixedColours(m_confirmation, QColor(255, 255, 0), QColor(192, 0, 192), Fill::Own);
    m_confirmation->hide();

    m_confirmationTimer = new QTimer(this);
    m_confirmationTimer->setObjectName(QStringLiteral("Timer1"));
    m_confirmationTimer->setInterval(4000);
    m_confirmationTimer->setTimerType(Qt::PreciseTimer);
    // A QTimer repeats unless told otherwise, so the handler stops it after one tick. That also
    // makes isActive() false again, which lets the next success in finish() start a new four
    // seconds.
    connect(m_confirmationTimer, &QTimer::timeout, this, [this] {
        m_confirmation->hide();
        m_confirmationTimer->stop();
    });
}

void FolderMenuWindow::paintLabel(int index, bool highlighted) {
    setFixedColours(m_menuButtons[index], index == 0 ? kInstallText : kRemoveText,
                    highlighted ? kHoverBackground : kWhite, Fill::Own);
}

void FolderMenuWindow::hoverLabel(int index) {
    // The text colour stays; only the background and the mark change.
    m_highlightMarks[index] = true;
    paintLabel(index, true);
}

void FolderMenuWindow::hoverBackground() {
    // Moves arrive in a stream while the pointer crosses the window; with neither label marked
    // there is nothing to repaint.
    if (!m_highlightMarks[0] && !m_highlightMarks[1]) {
        return;
    }
    m_highlightMarks[0] = false;
    m_highlightMarks[1] = false;
    paintLabel(0, false);
    paintLabel(1, false);
}

void FolderMenuWindow::mouseMoveEvent(QMouseEvent* event) {
    hoverBackground();
    QDialog::mouseMoveEvent(event);
}

void FolderMenuWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Before the window is mapped, so that the window manager reads the hints as it frames it.
    offerNoMove(this);
    centreOnScreen(this);
}

void FolderMenuWindow::install() {
    run([this] { return folder_menu::installFolderMenu(m_executable, m_dirs); });
}

void FolderMenuWindow::remove() {
    run([this] { return folder_menu::removeFolderMenu(m_dirs); });
}

void FolderMenuWindow::run(const std::function<folder_menu::InstallReport()>& step) {
    // A click handler: nothing may leave it, or Qt ends the program.
    try {
        // finish() runs inside the try as well, so a failure while the report's texts are put
        // together is reported like a failure of the step itself.
        finish(step());
    } catch (const std::exception& e) {
        reportUnexpected(e.what());
    } catch (...) {
        reportUnexpected("unknown error");
    }
}

void FolderMenuWindow::reportUnexpected(const char* what) noexcept {
    // Building the text can itself throw, and an exception leaving a noexcept function would end
    // the program, hence the catch-all below.
    try {
        if (m_context.platform != nullptr) {
            m_context.platform->showMessage(
                this,
                QStringLiteral("The folder menu entry could not be changed: ") +
                    QString::fromLocal8Bit(what),
                MessageStyle::Exclamation);
        }
    } catch (...) {
        // Nothing more can be said when even the message cannot be made.
    }
}

void FolderMenuWindow::finish(const folder_menu::InstallReport& report) {
    QStringList lines;
    for (const std::string& error : report.errors) {
        lines << QString::fromStdString(error);
    }
    for (const folder_menu::LeftAlone& entry : report.leftAlone) {
        lines << QString::fromStdString(folder_menu::leftAloneText(entry));
    }
    if (report.ok()) {
        m_confirmation->show();
        // Enabling a running timer does not restart it: the first tick hides the confirmation.
        if (!m_confirmationTimer->isActive()) {
            // A second success 3 seconds after the first leaves the timer running, so the
            // confirmation goes 4 seconds after the first click and 1 second after the second.
            m_confirmationTimer->start();
        }
    }
    // A failure is never shown as "executed": say what went wrong instead. The user's own
    // files that stood in the way are named after a success too.
    if (!lines.isEmpty() && m_context.platform != nullptr) {
        m_context.platform->showMessage(this, lines.join(QStringLiteral("\r\n")),
                                        report.ok() ? MessageStyle::Information
                                                    : MessageStyle::Exclamation);
    }
}

void openFolderMenuWindow(QWidget* parent, AppContext& context) {
    std::filesystem::path executable;
    folder_menu::FileManagerDirs dirs;
    try {
        // Both values are worked out here rather than by the constructor's default arguments, so
        // that a failure is caught before there is a window.
        executable = folder_menu::runningExecutable();
        dirs = folder_menu::FileManagerDirs::fromEnvironment();
    } catch (const std::exception&) {
        // Only an allocation can fail here, and it must not leave the main window's click.
        if (context.platform != nullptr) {
            context.platform->showMessage(
                parent, QStringLiteral("The folder menu window could not be opened."),
                MessageStyle::Exclamation);
        }
        return;
    }
    FolderMenuWindow window(context, parent, std::move(executable), std::move(dirs));
    // exec() returns only when the dialog is closed, so the window can live on the stack and refer
    // to the caller's context.
    window.exec();
}

} // namespace l2h::ui
