// The context-menu window: its controls, install and remove through the label-buttons, the
// confirmation and its timer, failures shown instead of the confirmation (a uca.xml that is
// a folder among them), the user's own files named as left alone, and the hover marks.
#include "core/folder_menu/folder_menu.h"
#include "core/folder_menu/install.h"
#include "gui/common/app_context.h"
#include "gui/folder_menu/folder_menu_picture.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "tests/gui/dark_palette.h"
#include "tests/support/fake_platform.h"
#include "tests/support/menu_home.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace l2h::ui {
namespace {

namespace fs = std::filesystem;

// Drives the context-menu window with clicks and pointer moves, then checks the entry files under
// a test home, the messages recorded by the fake platform and the state of the labels. Label1
// installs, Label2 removes, Label3 is the confirmation and Timer1 hides it again. Tests that go
// through the fixture call open() first, as control() searches the window it makes. Both open()
// and files() work out the folders from the environment at each call, so a variable changed in a
// test counts from the next call on.
class FolderMenuWindowTest : public ::testing::Test {
protected:
    FolderMenuWindowTest() { context.platform = &platform; }

    // A second call builds a new window and then destroys the old one with its controls and timer,
    // so pointers fetched earlier must not be used after it.
    FolderMenuWindow& open(fs::path program = "/opt/Latin2Hellas/latin2hellas") {
        window = std::make_unique<FolderMenuWindow>(
            context, nullptr, std::move(program), folder_menu::FileManagerDirs::fromEnvironment());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Finds a child by object name and type. When none fits, the failure names the control and
    // null is returned.
    template <typename T = QWidget> T* control(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            ADD_FAILURE() << "no control " << name;
        }
        return widget;
    }
    // A pointer move without buttons, as the pointer gliding over the window sends.
    static void hover(QWidget* widget, QPoint at = QPoint(2, 2)) {
        // Sent straight to the widget, so its handlers have run when hover() returns and the real
        // pointer's place does not matter.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QColor background(const char* name) const {
        return control(name)->palette().color(QPalette::Window);
    }
    QColor text(const char* name) const {
        return control(name)->palette().color(QPalette::WindowText);
    }
    folder_menu::EntryFiles files() const {
        return folder_menu::entryFiles(folder_menu::kVerb,
                                       folder_menu::FileManagerDirs::fromEnvironment());
    }

    // The order matters: members are destroyed from the last to the first, so the window goes
    // while its context, the platform and the home still exist.
    test::MenuHome home;
    test::FakePlatform platform;
    AppContext context;
    std::unique_ptr<FolderMenuWindow> window;
};

TEST_F(FolderMenuWindowTest, ShowsItsControlsAtTheirPlaces) {
    FolderMenuWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "[Settings] -- Explorer contex menu");
    const int dpi = w.logicalDpiX();
    // A twip is 1/1440 inch. At 96 dpi the window's 7830 by 5235 twips become 522 by 349 pixels.
    auto px = [dpi](int twips) { return qRound(twips * dpi / 1440.0); };
    EXPECT_EQ(w.size(), QSize(px(7830), px(5235)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed border";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 255));

    EXPECT_EQ(control("Image1")->geometry(), QRect(px(240), px(120), px(3525), px(4920)));
    EXPECT_FALSE(control<QLabel>("Image1")->pixmap().isNull());

    const struct {
        const char* name;
        QRect place;
        const char* caption;
        QColor text;
        QColor background;
    } labels[] = {
        {"Label1", QRect(px(4080), px(1920), px(3495), px(255)),
         "Yes.. please enable this functionality", QColor(0, 0, 192), Qt::white},
        {"Label2", QRect(px(4200), px(2520), px(3255), px(255)),
         "No... plz if is installed remove it..", QColor(192, 0, 0), Qt::white},
        {"Label3", QRect(px(4200), px(4560), px(3255), px(470)),
         ":) Your command executed... (: Plz... Donate for my work", QColor(255, 255, 0),
         QColor(192, 0, 192)},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = control<QLabel>(l.name);
        EXPECT_EQ(label->geometry(), l.place);
        EXPECT_EQ(label->text(), l.caption);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pointSizeF(), 9.0);
        EXPECT_EQ(text(l.name), l.text);
        EXPECT_EQ(background(l.name), l.background);
    }
    EXPECT_FALSE(control("Label3")->isVisible());
    EXPECT_TRUE(control<QLabel>("Label3")->wordWrap());
    auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 4000);
    EXPECT_FALSE(timer->isActive());
    // Mark 0 belongs to Label1 and mark 1 to Label2; both are off until the pointer reaches their
    // label.
    EXPECT_FALSE(w.highlightMark(0));
    EXPECT_FALSE(w.highlightMark(1));
}

TEST_F(FolderMenuWindowTest, InstallThenRemoveThroughTheLabels) {
    open();
    // mouseClick returns after the label's handler has run, so the files, messages and timer can
    // be checked without waiting.
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(control("Label3")->isVisible());
    auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    EXPECT_TRUE(timer->isActive());
    for (const fs::path& file : {files().dolphin, files().nautilus, files().caja, files().nemo,
                                 files().fileManager, files().thunar}) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    // The quotes keep a program path with spaces in one piece; %f is the desktop entry code for a
    // single chosen file.
    EXPECT_NE(test::MenuHome::read(files().dolphin).find("\"/opt/Latin2Hellas/latin2hellas\" %f"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(home.tmp()));

    // The tick hides the confirmation and stops the timer.
    QMetaObject::invokeMethod(timer, "timeout");
    // The signal was invoked by hand instead of waiting 4000 ms, so it is the slot behind it that
    // hid the label and stopped the timer.
    EXPECT_FALSE(control("Label3")->isVisible());
    EXPECT_FALSE(timer->isActive());

    QTest::mouseClick(control("Label2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(control("Label3")->isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(fs::exists(files().dolphin));
    EXPECT_FALSE(fs::exists(files().nautilus));

    // Removing again, with nothing installed, is no failure.
    QMetaObject::invokeMethod(timer, "timeout");
    QTest::mouseClick(control("Label2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(control("Label3")->isVisible());
}

TEST_F(FolderMenuWindowTest, ASecondClickDoesNotRestartTheConfirmationTimer) {
    open();
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    // The pause makes a restart visible: without one about 3850 of the 4000 ms are left, with one
    // it would be 4000 again, and the limit of 3900 lies between. msleep handles no events, so no
    // tick can come in here.
    QThread::msleep(150);
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    EXPECT_TRUE(control("Label3")->isVisible());
    EXPECT_TRUE(timer->isActive());
    // Not restarted: the first tick, 4000 ms after the first click, hides the confirmation.
    // (A slow machine only makes the time left smaller.)
    EXPECT_LE(timer->remainingTime(), 3900);
}

TEST_F(FolderMenuWindowTest, AFailureIsShownInsteadOfTheConfirmation) {
    // A program path the entries cannot carry.
    open("/opt/100%/latin2hellas");
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
    EXPECT_TRUE(platform.messages[0].text.contains(QStringLiteral("holds \"%\"")))
        << platform.messages[0].text.toStdString();
    EXPECT_FALSE(control("Label3")->isVisible());
    // The path is refused before anything is written: no entry is there afterwards, not even for
    // some of the file managers.
    EXPECT_TRUE(home.filesUnderHome().empty());

    // A data folder that cannot be created: the file's description reaches the user.
    test::MenuHome::write(home.root() / "blocker", "");
    ::setenv("XDG_DATA_HOME", (home.root() / "blocker").c_str(), 1);
    // The window is given its folders when it is built, so the changed variable needs a new window
    // to take effect.
    open();
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    // The platform is shared by both windows, so the message of the first failure is still in the
    // list.
    ASSERT_EQ(platform.messages.size(), 2u);
    // `blocker` is a plain file, so making a folder below it fails in the system, and this is the
    // system's wording.
    EXPECT_TRUE(platform.messages[1].text.contains(QStringLiteral("Not a directory")));
    EXPECT_FALSE(control("Label3")->isVisible());
}

TEST_F(FolderMenuWindowTest, AThunarFileThatIsAFolderIsReportedAndTheRestHandled) {
    const struct {
        const char* what;
        fs::path uca;
        bool removalReads; // the removal reads the user's file only
    } cases[] = {
        {"the user's uca.xml", home.configHome() / "Thunar/uca.xml", true},
        {"the system's, the user has none", home.systemConfig() / "Thunar/uca.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through both cases, so the list is emptied to let the counts start
        // from zero.
        platform.messages.clear();
        // Writing `keep` below the path makes uca.xml itself a folder, and one with content, which
        // neither a rename over it nor a plain remove can take away.
        test::MenuHome::write(c.uca / "keep", "");
        const QString error = QStringLiteral("Could not read %1: Is a directory")
                                  .arg(QString::fromStdString(c.uca.string()));
        // The five entries outside Thunar, which must be written and removed even though uca.xml
        // fails.
        const std::vector<fs::path> others{files().dolphin, files().nautilus, files().caja,
                                           files().nemo, files().fileManager};
        open();
        QTest::mouseClick(control("Label1"), Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, error);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
        EXPECT_FALSE(control("Label3")->isVisible());
        for (const fs::path& file : others) {
            EXPECT_TRUE(fs::exists(file)) << file;
        }

        QTest::mouseClick(control("Label2"), Qt::LeftButton);
        if (c.removalReads) {
            ASSERT_EQ(platform.messages.size(), 2u);
            EXPECT_EQ(platform.messages[1].text, error);
            EXPECT_FALSE(control("Label3")->isVisible());
        } else {
            // Still the one message from the install: the removal does not read the system's file,
            // so it succeeds and confirms.
            EXPECT_EQ(platform.messages.size(), 1u);
            EXPECT_TRUE(control("Label3")->isVisible());
        }
        for (const fs::path& file : others) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
        EXPECT_TRUE(fs::is_directory(c.uca));
        // Cleared for the next round: with this folder left in place, the second case would not be
        // that of a user without a uca.xml.
        fs::remove_all(c.uca);
    }
}

TEST_F(FolderMenuWindowTest, TheUsersOwnFileIsLeftAloneAndNamed) {
    // The user keeps the Nautilus script in dotfiles, linked in under our name.
    const fs::path mine = home.root() / "dotfiles/open-in-l2h";
    test::MenuHome::write(mine, "#!/bin/sh\nexec my-own-l2h \"$@\"\n");
    fs::create_directories(files().nautilus.parent_path());
    fs::create_symlink(mine, files().nautilus);
    const QString leftAlone =
        QStringLiteral("Left alone: %1 is a symbolic link, not an entry this program wrote.")
            .arg(QString::fromStdString(files().nautilus.string()));

    open();
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    // Confirmation and message come together here, unlike after a failure: a file left alone does
    // not stop the command from counting as done, hence the Information style below.
    EXPECT_TRUE(control("Label3")->isVisible()) << "the other entries were written";
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, leftAlone);
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
    EXPECT_TRUE(fs::exists(files().dolphin));
    // Three checks, as each catches another mistake: replacing the entry would lose the link,
    // relinking would change its target, and writing through it would change the user's script.
    EXPECT_TRUE(fs::is_symlink(files().nautilus));
    EXPECT_EQ(fs::read_symlink(files().nautilus), mine);
    EXPECT_EQ(test::MenuHome::read(mine), "#!/bin/sh\nexec my-own-l2h \"$@\"\n");

    QTest::mouseClick(control("Label2"), Qt::LeftButton);
    // The removal finds the link as well and leaves it, which adds a second message with the same
    // text.
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, leftAlone);
    EXPECT_FALSE(fs::exists(files().dolphin));
    EXPECT_TRUE(fs::is_symlink(files().nautilus));
    EXPECT_EQ(test::MenuHome::read(mine), "#!/bin/sh\nexec my-own-l2h \"$@\"\n");
}

TEST_F(FolderMenuWindowTest, HoverMarksAndColours) {
    FolderMenuWindow& w = open();
    const QColor hoverBack(192, 192, 255);
    hover(control("Label1"));
    EXPECT_TRUE(w.highlightMark(0));
    EXPECT_FALSE(w.highlightMark(1));
    EXPECT_EQ(background("Label1"), hoverBack);
    EXPECT_EQ(text("Label1"), QColor(0, 0, 192)) << "the text colour does not change";
    EXPECT_EQ(background("Label2"), QColor(Qt::white));

    hover(control("Label2"));
    // Going straight from one label to the other clears nothing: mark 0 stays set until the
    // pointer reaches the window's background.
    EXPECT_TRUE(w.highlightMark(0));
    EXPECT_TRUE(w.highlightMark(1));
    EXPECT_EQ(background("Label2"), hoverBack);
    EXPECT_EQ(text("Label2"), QColor(192, 0, 0));

    // The background restores both labels.
    hover(&w, QPoint(w.width() - 3, 3));
    EXPECT_FALSE(w.highlightMark(0));
    EXPECT_FALSE(w.highlightMark(1));
    EXPECT_EQ(background("Label1"), QColor(Qt::white));
    EXPECT_EQ(background("Label2"), QColor(Qt::white));
    EXPECT_EQ(text("Label1"), QColor(0, 0, 192));
    EXPECT_EQ(text("Label2"), QColor(192, 0, 0));

    // Again over the background without touching a label: nothing changes.
    const QPalette before = control("Label1")->palette();
    // The point lies clear of the labels: at 96 dpi x is 522 - 3 = 519, while Label1 starts at
    // 272, is 233 wide and so ends before 505.
    hover(&w, QPoint(w.width() - 3, 3));
    EXPECT_EQ(control("Label1")->palette(), before);
    EXPECT_FALSE(w.highlightMark(0));
}

TEST_F(FolderMenuWindowTest, StaysReadableUnderADarkTheme) {
    // In place before open(), so that the window is built under the dark palette.
    const test::DarkTheme dark;
    open();
    // Hover and click come first, so that the colours set while the window is in use are checked
    // too. Label1's blue on its hover background has a contrast of about 6.9, well above the 3
    // that unreadableText asks for.
    hover(control("Label1"));
    QTest::mouseClick(control("Label2"), Qt::LeftButton);
    ASSERT_TRUE(control("Label3")->isVisible());
    const QStringList unreadable = test::unreadableText(*window);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QStringLiteral(", ")).toStdString();
}

TEST_F(FolderMenuWindowTest, OpensModallyAndClosesWithTheCloseBox) {
    bool wasModal = false;
    QString title;
    // Queued before the window opens, because openFolderMenuWindow returns only after it has
    // closed; the lambda runs inside the modal loop, and its close() ends that loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        wasModal = modal->isModal();
        title = modal->windowTitle();
        modal->close();
    });
    // This call makes its own window, so the fixture's `window` stays null and control() cannot be
    // used in this test.
    openFolderMenuWindow(nullptr, context);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(title, "[Settings] -- Explorer contex menu");
    EXPECT_TRUE(home.filesUnderHome().empty()) << "closing changes nothing";
}

TEST(FolderMenuPicture, IsDrawnAtTheAskedSize) {
    // The size of Image1 at 96 dpi: 3525 / 15 = 235 and 4920 / 15 = 328.
    const QPixmap picture = folderMenuPicture(QSize(235, 328));
    EXPECT_EQ(picture.size(), QSize(235, 328));
    const QImage image = picture.toImage();
    // The highlighted verb row is drawn in blue somewhere in the middle band.
    bool sawHighlight = false;
    // Walks down column 150 from y = 100 to 139 and stops at the first hit, so the row may lie
    // anywhere in that band, but its colour must match exactly.
    for (int y = 100; y < 140 && !sawHighlight; ++y) {
        sawHighlight = image.pixelColor(150, y) == QColor(48, 120, 200);
    }
    EXPECT_TRUE(sawHighlight);
}

} // namespace
} // namespace l2h::ui
