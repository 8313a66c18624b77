#include "gui/main/startup.h"

#include "core/alphabet/alphabet_file.h"
#include "core/alphabet/alphabet_table.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/support/deny_access.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QGroupBox>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        context.platform = &platform;
        context.alphabetPath = dir.path() / "lng.dat";
    }

    QString lockPath() const { return QString::fromStdString((dir.path() / "run.lock").string()); }

    std::unique_ptr<ui::MainWindow> start() {
        QLockFile lock(lockPath());
        auto window = ui::startApplication(context, lock);
        QApplication::processEvents();
        return window;
    }

    // A record named `name` whose slot k holds ("f<k>", "r<k>").
    static AlphabetRecord userRecord(std::u16string name) {
        AlphabetRecord record;
        for (int k = 1; k < kRecordEntryCount; ++k) {
            const std::u16string number = std::u16string(1, static_cast<char16_t>(u'@' + k));
            record.entry(k) = {u"f" + number, u"r" + number};
        }
        record.entry(kRecordEntryCount).found = std::move(name);
        return record;
    }

    void writeAlphabet(const AlphabetRecord& record) {
        dir.write("lng.dat", serializeAlphabetRecord(record));
    }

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
        lock.setStaleLockTime(0);
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    QLockFile secondLock(lockPath());
    EXPECT_EQ(ui::startApplication(second, secondLock), nullptr);
    ASSERT_EQ(secondPlatform.messages.size(), 1U);
}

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
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas")}), QString());
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas"), QStringLiteral("/m")}),
              QStringLiteral("/m"));
    EXPECT_EQ(ui::joinCommandLine({QStringLiteral("latin2hellas"), QStringLiteral("/my"),
                                   QStringLiteral("old"), QStringLiteral("music")}),
              QStringLiteral("/my old music"));
}

} // namespace
} // namespace l2h::test
