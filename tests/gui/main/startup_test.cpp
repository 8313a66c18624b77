/*
 * Exercises program start-up and the hand-over between two copies of the program, both played
 * inside one test process. The first copy holds a lock file and listens on a local socket whose
 * path is derived from the lock's. A later start that finds the lock taken sends its folder and
 * activation token over that socket, shows its own message and gives back no window. Tests must
 * therefore keep the first QLockFile in scope for as long as that copy counts as running, and turn
 * the event loop so the window can act on what arrives. The fixture holds the fake platform,
 * context and temporary folder that the tests share, while the plain tests check the request
 * format and the joining of arguments without a window.
 */
#include "gui/main/startup.h"

#include "core/alphabet/alphabet_file.h"
#include "core/alphabet/alphabet_table.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/support/deny_access.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it) for one test.
class ScopedEnv {
public:
    // The old value is copied because setenv may invalidate the pointer getenv returned. A
    // disengaged value removes the variable, while an empty string leaves it set but empty; the
    // token test relies on the difference. Only the name's pointer is kept, so it must outlive the
    // object, as a string literal does.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again rather than left empty, so a later test
    // sees the same environment.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Gives each test its own temporary folder, so lock, socket and alphabet file never meet those of
// another test. The context points into the fixture, so windows built from it must go first; as
// locals of the test body they do.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        context.platform = &platform;
        // No file is there until writeAlphabet makes one, so a test that skips that call starts
        // without an alphabet file.
        context.alphabetPath = dir.path() / "lng.dat";
    }

    QString lockPath() const { return QString::fromStdString((dir.path() / "run.lock").string()); }
    QString socketPath() const { return ui::instanceSocketPath(lockPath()); }

    // Another window of the program takes the activation from the main window.
    static void activateOther(QWidget& other) {
        // A failed ASSERT returns from this helper only, not from the calling test. The wait is
        // needed because the window system grants activation asynchronously.
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }));
    }

    // A second start of the program in this process, with `commandLine`; it shows its
    // message through `secondPlatform`.
    std::unique_ptr<ui::MainWindow> secondStart(FakePlatform& secondPlatform,
                                                const QString& commandLine) {
        // The context and the lock end with this call. That suits the callers, which each expect
        // null back because another lock already holds the path.
        ui::AppContext second;
        second.platform = &secondPlatform;
        second.alphabetPath = context.alphabetPath;
        second.commandLine = commandLine;
        QLockFile secondLock(lockPath());
        return ui::startApplication(second, secondLock);
    }

    static QString folderBox(const ui::MainWindow& window) {
        return window.findChild<QLineEdit*>(QStringLiteral("Text5"))->text();
    }

    // The lock is released when this function returns, because QLockFile unlocks in its
    // destructor. Tests that need the first copy to go on running create their own lock and call
    // startApplication directly.
    std::unique_ptr<ui::MainWindow> start() {
        QLockFile lock(lockPath());
        auto window = ui::startApplication(context, lock);
        QApplication::processEvents();
        return window;
    }

    // A record named `name` whose slot k holds ("f<k>", "r<k>").
    static AlphabetRecord userRecord(std::u16string name) {
        // Slots count from 1 and the last one carries the table's name, so the loop stops before
        // it. The letter comes from u'@' + k: k = 1 gives "fA" and "rA", k = 2 gives "fB" and
        // "rB". Distinct values per slot make a shifted table show up in comparisons.
        AlphabetRecord record;
        for (int k = 1; k < kRecordEntryCount; ++k) {
            const std::u16string number = std::u16string(1, static_cast<char16_t>(u'@' + k));
            record.entry(k) = {u"f" + number, u"r" + number};
        }
        record.entry(kRecordEntryCount).found = std::move(name);
        return record;
    }

    // Must run before start-up, which reads the file at context.alphabetPath, the same lng.dat.
    void writeAlphabet(const AlphabetRecord& record) {
        dir.write("lng.dat", serializeAlphabetRecord(record));
    }

    // Searches the application's top-level widgets instead of the returned pointer, so a window
    // that was shown but not handed back would be found too.
    static bool anyMainWindowShown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<ui::MainWindow*>(widget) != nullptr && widget->isVisible()) {
                return true;
            }
        }
        return false;
    }

    FakePlatform platform;
    ui::AppContext context;
    TempDir dir;
};

TEST_F(StartupTest, WithoutAnAlphabetFileTheBuiltInTableIsUsed) {
    auto window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(context.table.isBuiltIn());
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Quillmoor.Latin2Hellas v1.6"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Option2_0"))->text(),
              QStringLiteral("Latin2Hellas"));
    EXPECT_TRUE(window->findChild<QGroupBox*>(QStringLiteral("Frame3"))->isVisible());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(platform.endedWith.has_value());
}

// The stored name builds both labels, "English2RU" and "RU2English", and the group box that the
// built-in table shows is hidden. Slot 0 stays an empty entry because the record starts at slot 1.
TEST_F(StartupTest, AUserTableIsLoadedAndLabelsTheWindow) {
    writeAlphabet(userRecord(u"RU"));
    auto window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(context.table.tableName(), u"RU");
    EXPECT_EQ(context.table[0], AlphabetEntry{});
    EXPECT_EQ(context.table[1], (AlphabetEntry{u"fA", u"rA"}));
    EXPECT_EQ(context.table[41], userRecord(u"RU").entry(41));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Option2_0"))->text(),
              QStringLiteral("English2RU"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Option2_1"))->text(),
              QStringLiteral("RU2English"));
    EXPECT_FALSE(window->findChild<QGroupBox*>(QStringLiteral("Frame3"))->isVisible());
    EXPECT_EQ(window->direction(), Direction::Forward);
    EXPECT_EQ(window->caseMode(), CaseMode::Upper);
}

// The name alone decides: the file's own entries such as "fA" are dropped, and the whole table
// must equal a freshly loaded default one. The stored name is lower case here.
TEST_F(StartupTest, AStoredNameGrMeansTheBuiltInTable) {
    writeAlphabet(userRecord(u"gr"));
    auto window = start();
    ASSERT_NE(window, nullptr);
    AlphabetTable builtIn;
    loadDefaultAlphabet(builtIn);
    EXPECT_EQ(context.table, builtIn);
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Option2_1"))->text(),
              QStringLiteral("Hellas2Latin"));
}

TEST_F(StartupTest, ASecondCopySaysSoAndEnds) {
    // A second QLockFile object on the same path is refused even within one process, so no child
    // process is needed to play the first copy. The zero timeout makes tryLock give its answer
    // without waiting.
    QLockFile first(lockPath());
    ASSERT_TRUE(first.tryLock(0));

    auto window = start();
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text,
              QStringLiteral(" Quillmoor.Latin2Hellas v1.6 is running!"));
    EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Critical);
    EXPECT_TRUE(platform.endedWith.has_value());
    EXPECT_TRUE(context.table.tableName().empty()); // nothing else of start-up ran
    EXPECT_FALSE(anyMainWindowShown());
    EXPECT_TRUE(first.isLocked()); // the first copy is left alone
}

TEST_F(StartupTest, ALockLeftByACrashedCopyIsTakenOver) {
    const QString path = lockPath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The crashed copy: takes the lock and dies without releasing it.
        QLockFile lock(path);
        // Leaving through _exit skips the QLockFile destructor, which would remove the file. The
        // exit status tells the parent whether the lock was really taken.
        lock.setStaleLockTime(0);
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // The child must be reaped before the takeover: until then its process id still exists, and
    // the lock could look as if a live process held it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Without this check the test could pass with no leftover lock to take over.
    ASSERT_TRUE(fs::exists(path.toStdString()));

    QLockFile lock(path);
    auto window = ui::startApplication(context, lock);
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(lock.isLocked());
}

TEST_F(StartupTest, TheLockIsHeldForTheWholeRun) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    FakePlatform secondPlatform;
    ui::AppContext second;
    second.platform = &secondPlatform;
    second.alphabetPath = context.alphabetPath;
    // A separate object on the same path, tried while the first lock is still in scope. The start
    // must fail although startApplication has long returned for the first copy.
    QLockFile secondLock(lockPath());
    EXPECT_EQ(ui::startApplication(second, secondLock), nullptr);
    ASSERT_EQ(secondPlatform.messages.size(), 1U);
}

TEST_F(StartupTest, ASecondStartBringsTheRunningWindowToTheFront) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(socketPath(), QString::fromStdString((dir.path() / "run.socket").string()));
    // The socket is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Masks out everything but the group and other bits: mode 0700 leaves 0, while 0755 would
    // leave 055 and fail.
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0U);

    QWidget other;
    // The main window has to lose the activation and be minimized first, or the later checks would
    // hold without any request having worked.
    activateOther(other);
    window->showMinimized();
    QApplication::processEvents();
    ASSERT_FALSE(window->isActiveWindow());

    // Anything but the request is ignored.
    {
        QLocalSocket stranger;
        stranger.connectToServer(socketPath());
        ASSERT_TRUE(stranger.waitForConnected(1000));
        stranger.write("raise\n");
        ASSERT_TRUE(stranger.waitForBytesWritten(1000));
        // Nothing is expected to happen, so there is no condition to poll for. The fixed wait runs
        // the event loop long enough for the window to read the bytes and, if it wrongly obeyed
        // them, to rise.
        QTest::qWait(100);
        EXPECT_FALSE(window->isActiveWindow());
        EXPECT_TRUE(window->isMinimized());
    }

    // The second start, with a folder on its command line as the folder menu gives it.
    const fs::path music = dir.write("music/kalimera.mp3").parent_path();
    // The answer is queued on the first copy's platform, because the running window asks about
    // sub-folders, not the second start.
    platform.yesNoAnswers.push_back(false); // sub-folders: no
    FakePlatform secondPlatform;
    const QString folder = QString::fromStdString(music.string());
    EXPECT_EQ(secondStart(secondPlatform, folder), nullptr);
    ASSERT_EQ(secondPlatform.messages.size(), 1U);
    EXPECT_EQ(secondPlatform.messages[0].text,
              QStringLiteral(" Quillmoor.Latin2Hellas v1.6 is running!"));
    EXPECT_EQ(secondPlatform.messages[0].style, ui::MessageStyle::Critical);
    EXPECT_TRUE(secondPlatform.endedWith.has_value());

    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    // The running window opens the folder as its own command line would.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->namesText().empty(); }));
    EXPECT_EQ(folderBox(*window), folder);
    // The list shows the file name without its extension and ends each name with CR LF, so
    // kalimera.mp3 becomes one line.
    EXPECT_EQ(window->namesText(), u"kalimera\r\n");
    EXPECT_EQ(platform.questions.size(), 1);
    EXPECT_FALSE(window->includeSubFolders());
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(StartupTest, TheSecondStartsFolderIsTakenFromItsOwnWorkingFolder) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    const fs::path music = dir.write("my music/a.mp3").parent_path();
    const fs::path file = dir.write("notes.txt");
    const fs::path link = dir.path() / "linked";
    fs::create_directory_symlink(music, link);
    // The working folder belongs to the whole process, so it is put back after the loop. The loop
    // uses only EXPECT checks, which do not return early; an ASSERT there could leave later tests
    // inside a deleted folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    struct Case {
        QString commandLine;
        QString loaded; // empty: the window only comes to the front
    };
    const QString musicPath = QString::fromStdString(music.string());
    // The link is expected under its own path, not that of its target. A trailing slash may stay
    // or go, as both sides pass through cleanPath before they are compared.
    const Case cases[] = {
        {QStringLiteral("my music"), musicPath}, // relative, with a space
        {QStringLiteral("./my music/"), musicPath + QLatin1Char('/')},
        {QString::fromStdString(link.string()), QString::fromStdString(link.string())},
        {QStringLiteral("notes.txt"), QString()}, // a file: not a folder to open
        {QStringLiteral("missing"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        window->clearLists();
        platform.questions.clear();
        // Queued for every case, though only those that load a folder use it. The clear at the end
        // of the loop keeps an unused answer from reaching the next case.
        platform.yesNoAnswers.push_back(false);
        FakePlatform secondPlatform;
        EXPECT_EQ(secondStart(secondPlatform, c.commandLine), nullptr);
        EXPECT_EQ(secondPlatform.messages.size(), 1U);
        // A fixed wait, because half of the cases expect no folder to be loaded and so offer
        // nothing to poll for.
        QTest::qWait(200);
        if (c.loaded.isEmpty()) {
            EXPECT_TRUE(folderBox(*window).isEmpty());
            EXPECT_TRUE(platform.questions.isEmpty());
        } else {
            // Both copies share one working folder here, so a relative path would open just as
            // well. This check is what shows that the path was made absolute, which the sender
            // must do: parseShowRequest refuses a relative folder.
            EXPECT_TRUE(QFileInfo(folderBox(*window)).isAbsolute());
            EXPECT_EQ(QDir::cleanPath(folderBox(*window)), QDir::cleanPath(c.loaded));
            EXPECT_EQ(window->namesText(), u"a\r\n");
        }
        platform.yesNoAnswers.clear();
    }
    fs::current_path(before);
}

TEST_F(StartupTest, AFolderSentWhileAModalWindowIsOpenWaitsForItToClose) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    const fs::path first = dir.write("first/a.mp3").parent_path();
    const fs::path last = dir.write("last/b.mp3").parent_path();

    // Another window of the program holds the user (the alphabet editor, say).
    QDialog editor(window.get());
    editor.setModal(true);
    editor.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &editor);
    // Two answers are queued although one question is expected, so a second question would also be
    // answered and then show up in the final count.
    platform.yesNoAnswers = {false, false};
    const QString lastPath = QString::fromStdString(last.string());
    EXPECT_TRUE(
        ui::askRunningCopyToShow(socketPath(), {QString::fromStdString(first.string()), {}}));
    // Both requests report success while the dialog is open, so true means the request was
    // delivered, not that the folder has been loaded. The second one replaces the first.
    EXPECT_TRUE(ui::askRunningCopyToShow(socketPath(), {lastPath, {}}));
    QTest::qWait(400);
    EXPECT_TRUE(folderBox(*window).isEmpty());
    EXPECT_TRUE(platform.questions.isEmpty());
    EXPECT_TRUE(editor.isVisible()); // left as it was

    // Once it closes, the last folder sent is loaded, and asked about once.
    editor.accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->namesText().empty(); }));
    EXPECT_EQ(folderBox(*window), lastPath);
    EXPECT_EQ(window->namesText(), u"b\r\n");
    // Keeps the event loop turning after the load, so that a late question about the first folder
    // would still be counted.
    QTest::qWait(300);
    EXPECT_EQ(platform.questions.size(), 1);
}

TEST_F(StartupTest, TheSecondStartsActivationTokenGoesToTheRunningCopy) {
    // A stand-in for the running copy that records what it is sent.
    QLocalServer running;
    ASSERT_TRUE(running.listen(socketPath()));
    QLockFile first(lockPath());
    ASSERT_TRUE(first.tryLock(0));
    const std::string folder = dir.write("music/a.mp3").parent_path().string();

    struct Case {
        std::optional<std::string> token;
        QByteArray sent;
    };
    // Unset and empty tokens both arrive as empty. The 600 characters exceed the longest token the
    // request format takes, which is 512. In each case the folder must still arrive, so a refused
    // token does not spoil the rest of the request.
    const Case cases[] = {
        {"kwin-7a3f-9c21_TIME4711", "kwin-7a3f-9c21_TIME4711"},
        {std::nullopt, ""},
        {"", ""},
        {"two words", ""}, // no token the desktop gives: not passed on
        {std::string(600, 'x'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.value_or("(unset)"));
        // Lives for one pass of the loop: each case starts with its own value, and the earlier one
        // returns before the next case sets its token.
        const ScopedEnv token("XDG_ACTIVATION_TOKEN", c.token);
        FakePlatform secondPlatform;
        EXPECT_EQ(secondStart(secondPlatform, QString::fromStdString(folder)), nullptr);
        // Spent on the running window, not on this start's own message box.
        EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
        EXPECT_EQ(secondPlatform.messages.size(), 1U);

        ASSERT_TRUE(running.waitForNewConnection(1000));
        QLocalSocket* connection = running.nextPendingConnection();
        ASSERT_NE(connection, nullptr);
        connection->waitForReadyRead(1000);
        const auto request = ui::parseShowRequest(connection->readAll());
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->folder.toStdString(), folder);
        EXPECT_EQ(request->activationToken, c.sent);
        // The server owns its pending connections and would free this one only at its own end.
        // Deleting it here closes it before the next case connects.
        delete connection;
    }
}

TEST_F(StartupTest, TheRunningCopyKeepsNoTokenAfterShowing) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QWidget other;
    activateOther(other);
    // Makes sure the variable is absent beforehand, so finding it absent afterwards says something
    // about the running copy and not about the desktop the tests run under.
    const ScopedEnv none("XDG_ACTIVATION_TOKEN", std::nullopt);
    EXPECT_TRUE(ui::askRunningCopyToShow(socketPath(), {QString(), "gnome-shell/l2h/1-2_TIME3"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }));
    // Used for this activation only: a later one must not offer a token already spent.
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
}

TEST_F(StartupTest, TheRunningCopyAnswersOnlyAWholeWellFormedRequest) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    const fs::path music = dir.write("music/a.mp3").parent_path();
    // The path goes in without percent-encoding, so it must hold no character that the format
    // wants encoded, such as a space.
    const QByteArray folderLine =
        "folder " + QFile::encodeName(QString::fromStdString(music.string())) + "\n";
    struct Case {
        const char* what;
        QByteArray sent;
        bool answered;
    };
    // Being answered and loading a folder are separate outcomes: the bare request and the unknown
    // folder both get "ok" but load nothing. The last case is six bytes over the limit, by its
    // "\nshow\n".
    const Case cases[] = {
        {"the bare request of older copies", "show\n", true},
        {"a folder", folderLine + "show\n", true},
        {"not yet ended", folderLine + "sho", false},
        {"an unknown line", "raise\nshow\n", false},
        {"a command", "exec /bin/sh\nshow\n", false},
        {"a folder it does not have", "folder /nowhere/at/all\nshow\n", true},
        {"over the limit", QByteArray(ui::kMaxShowRequestBytes, 'a') + "\nshow\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->clearLists();
        platform.questions.clear();
        platform.yesNoAnswers = {false};
        QLocalSocket peer;
        peer.connectToServer(socketPath());
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(c.sent);
        ASSERT_TRUE(peer.waitForBytesWritten(1000));
        QByteArray answer;
        // Answered at once, or dropped (or left waiting) unanswered.
        (void)QTest::qWaitFor(
            [&] {
                answer += peer.readAll();
                return !answer.isEmpty() || peer.state() == QLocalSocket::UnconnectedState;
            },
            500);
        EXPECT_EQ(answer, c.answered ? QByteArray("ok\n") : QByteArray());
        QTest::qWait(150);
        const bool loaded = c.sent == folderLine + "show\n";
        EXPECT_EQ(platform.questions.size(), loaded ? 1 : 0);
        EXPECT_EQ(window->namesText().empty(), !loaded);
    }
}

// The folder line is whole, but the closing "show" never comes. The running copy must hang up by
// itself; the limit of 6000 ms is given because qWaitFor would otherwise stop after 5000.
TEST_F(StartupTest, AConnectionThatSendsNoWholeRequestIsClosed) {
    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QLocalSocket idle;
    idle.connectToServer(socketPath());
    ASSERT_TRUE(idle.waitForConnected(1000));
    idle.write("folder /tmp\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }, 6000));
}

TEST(ShowRequest, ReadsBackWhatASecondStartSends) {
    // The second folder holds Greek letters, a line break, spaces and a literal "%41". The percent
    // sign must itself be encoded, or reading back would turn "%41" into "A". The last token has
    // the greatest length accepted, 512 bytes.
    const ui::ShowRequest requests[] = {
        {},
        {QStringLiteral("/home/eleni/Μουσική/new\nline %41 folder"), {}},
        {QStringLiteral("/"), "kwin-0d9e_TIME1"},
        {QString(), QByteArray(512, '~')},
    };
    for (const ui::ShowRequest& request : requests) {
        const QByteArray bytes = ui::encodeShowRequest(request);
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_TRUE(bytes.endsWith("show\n"));
        // One line for "show" and one more for each part that is not empty: an empty request has
        // 1, a folder alone 2. The folder with a line break must also give 2, which proves that
        // the break was encoded.
        EXPECT_EQ(bytes.count('\n'),
                  1 + !request.folder.isEmpty() + !request.activationToken.isEmpty());
        EXPECT_EQ(ui::parseShowRequest(bytes), request);
    }
}

TEST(ShowRequest, AnythingElseIsRefused) {
    // The slash and 4095 letters make 4096 bytes, one more than the longest path Linux opens,
    // whose limit of 4096 includes the closing NUL. The accepted path at the end of the test has
    // 4095.
    const QByteArray longFolder = "folder /" + QByteArray(4095, 'a') + "\nshow\n";
    // The format is strict: lower-case keywords, "show" once and as the last line, each other line
    // at most once and never empty, and a line feed alone as the ending.
    const QByteArray refused[] = {
        "",
        "show",
        "show\nshow\n",
        "show \n",
        "SHOW\n",
        "show\nfolder /tmp\n",
        "folder tmp\nshow\n",           // not absolute
        "folder \nshow\n",              // empty
        "folder /a b\nshow\n",          // a space is always encoded
        "folder /a%00b\nshow\n",        // a NUL byte
        "folder /a\nfolder /b\nshow\n", // twice
        "token a\ntoken b\nshow\n",
        "token \nshow\n",
        "token a\tb\nshow\n",
        "token " + QByteArray(513, 't') + "\nshow\n",
        "folder /a\r\nshow\n",
        "run /bin/sh\nshow\n",
        longFolder,
    };
    for (const QByteArray& bytes : refused) {
        SCOPED_TRACE(bytes.left(80).toStdString());
        EXPECT_FALSE(ui::parseShowRequest(bytes).has_value());
    }
    // The longest path that can be opened still is one.
    EXPECT_TRUE(ui::parseShowRequest("folder /" + QByteArray(4094, 'a') + "\nshow\n"));
}

TEST_F(StartupTest, WithoutARunningCopyNoOneIsAskedToShow) {
    // Nothing listens (a copy killed before it listened, or an older one): the request
    // finds no one and the second start goes on to its message.
    EXPECT_FALSE(ui::askRunningCopyToShow(socketPath()));
}

TEST_F(StartupTest, ASocketLeftByAKilledCopyIsReplaced) {
    // The killed copy's lock and socket: a socket file that nothing listens on any more.
    const pid_t child = ::fork();
    // The child cannot use gtest checks, as a failure recorded there would never reach the parent.
    // It folds its steps into one exit status instead.
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath());
        lock.setStaleLockTime(0);
        // A raw socket is bound because its file stays on disk when the process dies. Together
        // with _exit, which skips the lock's destructor, this leaves both files behind.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const bool made = lock.tryLock(0) && fd >= 0 &&
                          ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          ::listen(fd, 1) == 0;
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(socketPath().toStdString()));
    // The socket file exists, but connecting to it is refused because no process listens, so this
    // counts as finding no running copy.
    EXPECT_FALSE(ui::askRunningCopyToShow(socketPath()));

    QLockFile lock(lockPath());
    auto window = ui::startApplication(context, lock);
    ASSERT_NE(window, nullptr);
    QWidget other;
    activateOther(other);
    // Succeeds only if start-up replaced the dead socket file and listens on the same path.
    EXPECT_TRUE(ui::askRunningCopyToShow(socketPath()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }));
}

TEST_F(StartupTest, WithoutAUsableRuntimeFolderOnlyAFolderOfTheUsersOwnServes) {
    // Another user made the runtime folder Qt falls back on, and then the program's own.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "SKIPPED LOUDLY: making folders owned by another user needs root";
    }
    TempDir temporary;
    // The same mode as a usual /tmp: anyone may create entries, but the sticky bit lets only their
    // owners remove them.
    fs::permissions(temporary.path(), fs::perms::all | fs::perms::sticky_bit);
    // With XDG_RUNTIME_DIR gone, Qt falls back on "runtime-" plus the user name in the temporary
    // folder, which TMPDIR moves into this test's own. Giving that folder to another user makes Qt
    // reject it.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmp("TMPDIR", temporary.path().string());
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const fs::path qtFolder =
        temporary.path() / ("runtime-" + std::string(::getpwuid(::getuid())->pw_name));
    fs::create_directory(qtFolder);
    ASSERT_EQ(::chown(qtFolder.c_str(), nobody->pw_uid, 0), 0);

    const fs::path own = temporary.path() / ("latin2hellas-" + std::to_string(::getuid()));
    // Asking for the path also creates the folder, which is why it can be examined right after.
    // lstat does not follow a link, so the owner and mode are those of the entry itself.
    EXPECT_EQ(ui::instanceLockPath().toStdString(), (own / "latin2hellas.lock").string());
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    // Made first by another user, or open to others: no lock at all (the program then runs).
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    EXPECT_TRUE(ui::instanceLockPath().isEmpty());
    // The mode goes back to 0700 first, so that in the next check the foreign owner is the only
    // reason for refusal.
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, 0), 0);
    EXPECT_TRUE(ui::instanceLockPath().isEmpty());
    // An empty path means that no lock can be taken. Start-up must still give a window and no
    // message, unlike the case where another copy holds the lock.
    QLockFile lock(ui::instanceLockPath());
    auto window = ui::startApplication(context, lock);
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(platform.messages.empty());
}

// Reading at offset 0 of this file fails with EIO, which is 5 on Linux, the code the message must
// end with. The description comes from the system, so only its presence is checked.
TEST_F(StartupTest, AnUnreadableAlphabetFileEndsWithItsErrorCode) {
    // /proc/self/mem is a regular file that opens but whose first bytes cannot be read,
    // also for root.
    context.alphabetPath = "/proc/self/mem";
    auto window = start();
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(platform.messages.size(), 1U);
    const QString text = platform.messages[0].text;
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\nError Code : 5"))) << text.toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("\r\n\r\nError Code : ")), 0); // a description
    EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Exclamation);
    EXPECT_TRUE(platform.endedWith.has_value());
    EXPECT_FALSE(anyMainWindowShown());
}

TEST_F(StartupTest, AnAlphabetFileWithoutReadPermissionEndsWithItsErrorCode) {
    writeAlphabet(userRecord(u"RU"));
    // Made after the file is written and kept in scope during start-up, so the refusal is in force
    // when the file is opened. The expected code 13 is EACCES.
    const DenyAccess denied(context.alphabetPath);
    auto window = start();
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(platform.messages.size(), 1U);
    // The file is named between the description and the error code.
    EXPECT_EQ(platform.messages[0].text.toStdString(),
              "Permission denied\r\n" + context.alphabetPath.string() + "\r\n\r\nError Code : 13");
    EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Exclamation);
    EXPECT_TRUE(platform.endedWith.has_value());
    EXPECT_FALSE(anyMainWindowShown());
}

TEST(CommandLine, AllArgumentsJoinedBySingleSpaces) {
    // The first argument is the program's name and is left out, so a start without arguments gives
    // an empty string. A path with spaces that arrived as several arguments is put together again,
    // as in "/my old music".
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas")}), QString());
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas"), QStringLiteral("/m")}),
              QStringLiteral("/m"));
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas"), QStringLiteral("/my"),
                                   QStringLiteral("old"), QStringLiteral("music")}),
              QStringLiteral("/my old music"));
}

} // namespace
} // namespace l2h::test
