// Faults and hostile names through the windows: the main window's Rename after someone else
// changed the folder, names that would leave the folder or that the file system refuses,
// names with control characters, and lng.dat that cannot be saved. Each gives its message
// and loses nothing.
#include "core/alphabet/alphabet_file.h"
#include "core/alphabet/codepage.h"
#include "gui/alphabet/alphabet_editor.h"
#include "tests/gui/main/main_window_fixture.h"
#include "tests/reliability/folder_snapshot.h"
#include "tests/support/unwritable.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

// The messages are compared as whole strings, so this wording and its line breaks are part of what
// is tested. With the count line in front, a report has four lines before its first failure:
// count, blank, this heading, blank.
const QString kReportHead = QStringLiteral("The following error(s) occur :\r\n\r\n");

class WindowFaults : public MainWindowTest {
protected:
    // Files holding their own names, listed in the window.
    void load(const std::vector<std::string>& names) {
        // The content is the name the file started with, so a snapshot entry such as {"ΑΓΑΠΙ.mp3",
        // "agapi.mp3"} tells which file ended up under which name.
        for (const auto& name : names) {
            dir.write(name, name);
        }
        show();
        loadFromPicture(dir.path());
        // Loading has to be silent because the callers later expect exactly one message, the
        // rename report. Callers that load repeatedly must clear the old messages first.
        ASSERT_TRUE(platform.messages.empty());
    }
    // The full path as a report line prints it, in front of " -- " and the reason.
    QString at(const std::string& name) const {
        return QString::fromStdU16String(pathToText(dir.path() / name));
    }
    void clickRename() { QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton); }
    // The reload lists exactly the listed files that are there now.
    void expectReloadMatchesTheFolder() {
        // Directory iteration has no fixed order, so the set sorts the lines by their UTF-8 bytes.
        // Greek letters start at byte 0xCE and come after ASCII: "nikos (2).mp3" is expected
        // before "ΑΓΑΠΙ.mp3".
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".mp3") {
                present.insert(toUtf8(pathToText(entry.path())) + "\r\n");
            }
        }
        std::string expected;
        for (const auto& line : present) {
            expected += line;
        }
        EXPECT_EQ(pathList().toStdString(), expected);
    }
};

// One row of the table: a change made between loading and renaming, and what must come of it. The
// lock is handed to apply by reference so that it outlives the call and still holds while the
// rename runs.
struct Interference {
    const char* what;
    // Changes the loaded folder; returns the report lines it must cause, or nullopt to skip.
    std::function<std::optional<QString>(std::unique_ptr<Unwritable>&)> apply;
    int renamed;
    // The whole folder afterwards, new names mapped to original contents, including files the
    // window never listed.
    Snapshot after;
};

TEST_F(WindowFaults, RenameAfterSomeoneElseChangedTheFolderReportsAndLosesNothing) {
    // Taken from the system, so the expected text does not depend on the platform's wording of the
    // error.
    const auto noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    const Interference cases[] = {
        {"a listed file removed",
         [&](auto&) -> std::optional<QString> {
             // Only this pair may fail; the files before and after it in the list are still
             // renamed, hence the count of 2.
             fs::remove(dir.path() / "kalimera.mp3");
             return at("kalimera.mp3") + QStringLiteral(" -- ") + noSuchFile +
                    QStringLiteral("\r\n");
         },
         2,
         {{"ΑΓΑΠΙ.mp3", "agapi.mp3"}, {"ΝΙΚΟΣ.mp3", "nikos.mp3"}}},
        {"a listed file renamed",
         [&](auto&) -> std::optional<QString> {
             // The listing still holds "nikos.mp3", which is gone. The file under its new name was
             // never listed and must stay as the other party left it.
             fs::rename(dir.path() / "nikos.mp3", dir.path() / "nikos (2).mp3");
             return at("nikos.mp3") + QStringLiteral(" -- ") + noSuchFile + QStringLiteral("\r\n");
         },
         2,
         {{"ΑΓΑΠΙ.mp3", "agapi.mp3"},
          {"ΚΑΛΙΜΕΡΑ.mp3", "kalimera.mp3"},
          {"nikos (2).mp3", "nikos.mp3"}}},
        {"a new name taken in between",
         [&](auto&) -> std::optional<QString> {
             // This is the very name kalimera.mp3 converts to. The content "theirs" differs from
             // any listed name, so an overwrite would show in the snapshot.
             dir.write("ΚΑΛΙΜΕΡΑ.mp3", "theirs");
             return at("kalimera.mp3") + QStringLiteral(" -- ") +
                    QString::fromLocal8Bit(std::strerror(EEXIST)) + QStringLiteral("\r\n");
         },
         2,
         {{"ΑΓΑΠΙ.mp3", "agapi.mp3"},
          {"kalimera.mp3", "kalimera.mp3"},
          {"ΚΑΛΙΜΕΡΑ.mp3", "theirs"},
          {"ΝΙΚΟΣ.mp3", "nikos.mp3"}}},
        {"the folder made read-only",
         [&](auto& lock) -> std::optional<QString> {
             lock = std::make_unique<Unwritable>(dir.path());
             // Where the lock has no effect the renames would succeed, so the expected failures
             // could not be met and the case is skipped.
             if (!lock->active()) {
                 return std::nullopt;
             }
             QString lines;
             // Failures are reported in list order, so the names here must stay in the order the
             // window lists them.
             for (const char* name : {"agapi.mp3", "kalimera.mp3", "nikos.mp3"}) {
                 lines += at(name) + QStringLiteral(" -- ") +
                          QString::fromLocal8Bit(std::strerror(lock->expectedErrno())) +
                          QStringLiteral("\r\n");
             }
             return lines;
         },
         0,
         {{"agapi.mp3", "agapi.mp3"},
          {"kalimera.mp3", "kalimera.mp3"},
          {"nikos.mp3", "nikos.mp3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds share one folder. A leftover such as "nikos (2).mp3" would be listed in the
        // next round and spoil its count and snapshot.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        // Must come before load, which fails if the previous round's report is still recorded.
        platform.messages.clear();
        load({"agapi.mp3", "kalimera.mp3", "nikos.mp3"});
        // Declared inside the loop so that it is held through the rename and the checks, then
        // released before another round touches the folder.
        std::unique_ptr<Unwritable> lock;
        // Runs after the load and before the click, so the window works from a list that no longer
        // matches the folder.
        const auto lines = c.apply(lock);
        if (!lines) {
            std::cout << "skipped \"" << c.what << "\": " << Unwritable::skipReason() << "\n";
            continue;
        }
        clickRename();
        // Fatal rather than an expectation, because the next lines index the first message.
        ASSERT_EQ(platform.messages.size(), 1U);
        EXPECT_EQ(platform.messages[0].text.toStdString(),
                  (QString::number(c.renamed) + QStringLiteral(" Files Renamed\r\n\r\n") +
                   kReportHead + *lines)
                      .toStdString());
        EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Critical);
        // A failed rename is reported but does not end the program, unlike a failed save of
        // lng.dat, which ends it with 1.
        EXPECT_FALSE(platform.endedWith);
        EXPECT_EQ(snapshotOf(dir.path()), c.after);
        expectReloadMatchesTheFolder();
        window.reset();
    }
}

// A row gets its bad name in by one of two routes: a find and replace pair, or text that replaces
// the whole converted list.
struct HostileEdit {
    const char* what;
    QString find, replace; // the extra pair, or empty
    QString text2;         // Text2 as typed (LF lines), or empty to keep the conversion
    const char* refusedFile;
    int code;
};

TEST_F(WindowFaults, HostileNewNamesAreRefusedOrFailAndStayInTheFolder) {
    // Each edit spoils just the second of three names. "lim" occurs in kalimera but not in agapi
    // or nikos, and typed lists have the bad name on line two. The long name is 130 letters of two
    // bytes each, 260 bytes before its extension, so it passes 255 only when bytes are counted,
    // not characters.
    const HostileEdit cases[] = {
        {"\"/\" from the extra pair",
         QStringLiteral("lim"),
         QStringLiteral("/"),
         {},
         "kalimera.mp3",
         EINVAL},
        {"a climb out typed into the list",
         {},
         {},
         QStringLiteral("ΑΓΑΠΙ\n../../x\nΝΙΚΟΣ\n"),
         "kalimera.mp3",
         EINVAL},
        {"NUL typed into the list",
         {},
         {},
         QStringLiteral("ΑΓΑΠΙ\nΚΑ") + QChar(0) + QStringLiteral("Λ\nΝΙΚΟΣ\n"),
         "kalimera.mp3",
         EINVAL},
        {"\"..\" typed into the list",
         {},
         {},
         QStringLiteral("ΑΓΑΠΙ\n..\nΝΙΚΟΣ\n"),
         "kalimera.mp3",
         EINVAL},
        {"a name beyond 255 bytes",
         {},
         {},
         QStringLiteral("ΑΓΑΠΙ\n") + QString(130, QChar(0x3bb)) + QStringLiteral("\nΝΙΚΟΣ\n"),
         "kalimera.mp3",
         ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The music folder sits inside a root of its own, so a file that climbs one level out can
        // be seen there.
        TempDir root;
        const fs::path folder = root.path() / "music";
        for (const char* name : {"agapi.mp3", "kalimera.mp3", "nikos.mp3"}) {
            root.write(std::string("music/") + name, name);
        }
        platform.messages.clear();
        show();
        loadFromPicture(folder);
        if (!c.find.isEmpty()) {
            control<QLineEdit>("text3_0")->setText(c.find);
            control<QLineEdit>("text3_1")->setText(c.replace);
        }
        // The text replaces all lines at once, so it needs one line per listed file, in list
        // order.
        if (!c.text2.isEmpty()) {
            control<ui::LineListEdit>("Text2")->setPlainText(c.text2);
        }
        clickRename();
        ASSERT_EQ(platform.messages.size(), 1U);
        // EINVAL has a fixed wording in the report; other codes show the system's text.
        const QString description = c.code == EINVAL
                                        ? QStringLiteral("Invalid file name")
                                        : QString::fromLocal8Bit(std::strerror(c.code));
        EXPECT_EQ(platform.messages[0].text.toStdString(),
                  (QStringLiteral("2 Files Renamed\r\n\r\n") + kReportHead +
                   QString::fromStdU16String(pathToText(folder / c.refusedFile)) +
                   QStringLiteral(" -- ") + description + QStringLiteral("\r\n"))
                      .toStdString());
        // Catches a file landing beside the folder. "../../x" would climb above root as well, and
        // that would show as a file missing from the snapshot below.
        EXPECT_EQ(namesIn(root.path()), std::set<std::string>{"music"});
        EXPECT_EQ(snapshotOf(folder), (Snapshot{{"ΑΓΑΠΙ.mp3", "agapi.mp3"},
                                                {c.refusedFile, c.refusedFile},
                                                {"ΝΙΚΟΣ.mp3", "nikos.mp3"}}));
        window.reset();
    }
}

TEST_F(WindowFaults, NamesWithControlCharactersStayInTheFolderAndNoneIsLeftSilently) {
    // The second name is split into two literals because a hex escape takes in every hex digit
    // that follows: "\x01d" would be the single character 0x1d. The names with "\n" and "\r" are
    // the ones that can upset the pairing of lines.
    const std::vector<std::string> names = {"a\tb.mp3",
                                            "c\x01"
                                            "d.mp3",
                                            "e\x1b[31mf.mp3",
                                            "i\nj.mp3",
                                            "k\rl.mp3",
                                            "kalimera.mp3"};
    for (const auto& name : names) {
        dir.write(name, name);
    }
    const Snapshot before = snapshotOf(dir.path());
    show();
    loadFromPicture(dir.path());
    clickRename();
    const Snapshot after = snapshotOf(dir.path());
    ASSERT_EQ(after.size(), before.size());
    // Contents are the original names and all differ, so looking up a content gives the name that
    // file has now.
    const auto contents = byContent(after);
    QString shown;
    for (const auto& message : platform.messages) {
        shown += message.text;
    }
    // A name holding a line break splits its line in the lists; the lines no longer pair up
    // and nothing at all is renamed. Otherwise every name changes or the report says why.
    const bool linesRefused = shown.startsWith(QStringLiteral("Something Going Wrong"));
    for (const auto& name : names) {
        ASSERT_EQ(contents.count(name), 1U) << name;
        const std::string now = contents.find(name)->second;
        // Snapshot names are relative to the folder, so a slash would mean the file had moved into
        // a sub-folder.
        EXPECT_EQ(now.find('/'), std::string::npos);
        if (linesRefused) {
            EXPECT_EQ(now, name);
        } else if (now == name) {
            EXPECT_TRUE(shown.contains(at(name) + QStringLiteral(" -- "))) << name;
        }
    }
    EXPECT_FALSE(platform.endedWith);
}

class LngDatFaults : public MainWindowTest {
protected:
    // Set before the test body runs, so loading and saving both use the temporary folder's
    // lng.dat.
    LngDatFaults() { context.alphabetPath = dir.path() / "lng.dat"; }
    void saveAllNamed(const QString& name) {
        ui::AlphabetEditor editor(*window, context);
        editor.show();
        editor.findChild<QLineEdit*>(QStringLiteral("TextName"))->setText(name);
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("Command3")),
                          Qt::LeftButton);
    }
    // Checks the whole fatal path: one message with the system's text, the path and the number,
    // then an exit code of 1. On Linux, EISDIR ends the text with "Error Code : 21".
    void expectFatal(int code) {
        ASSERT_EQ(platform.messages.size(), 1U);
        EXPECT_EQ(platform.messages[0].text.toStdString(),
                  std::string(std::strerror(code)) + "\r\n" + context.alphabetPath.string() +
                      "\r\n\r\nError Code : " + std::to_string(code));
        EXPECT_EQ(platform.messages[0].style, ui::MessageStyle::Exclamation);
        EXPECT_EQ(platform.endedWith, 1);
    }
};

TEST_F(LngDatFaults, AFolderNamedLngDatIsAbsentAtStartAndFatalOnSaveAndKeepsItsFiles) {
    dir.write("lng.dat/keep.txt", "mine");
    // A folder in the file's place must not stop the start: the built-in table stays in use, and
    // the error comes only when saving.
    loadAlphabetFile(context.table, context.record, context.alphabetPath);
    EXPECT_TRUE(context.table.isBuiltIn());
    show();
    saveAllNamed(QStringLiteral("RU"));
    expectFatal(EISDIR);
    EXPECT_EQ(snapshotOf(dir.path()),
              (Snapshot{{"lng.dat", "<folder>"}, {"lng.dat/keep.txt", "mine"}}));
}

TEST_F(LngDatFaults, AReadOnlyLngDatIsFatalOnSaveAndKeepsItsBytes) {
    AlphabetRecord stored;
    stored.entry(1) = {u"ch", u"x"};
    stored.entry(kRecordEntryCount).found = u"RU";
    // The extra bytes after the record make a truncated or rewritten file differ from the
    // original, even if the record itself came out the same.
    const std::string bytes = serializeAlphabetRecord(stored) + "tail kept";
    dir.write("lng.dat", bytes);
    loadAlphabetFile(context.table, context.record, context.alphabetPath);
    show();
    // Locked only after the file has been written and loaded, and held until the end of the test,
    // so the save is the step that meets the lock.
    Unwritable locked(context.alphabetPath);
    if (!locked.active()) {
        GTEST_SKIP() << Unwritable::skipReason();
    }
    // The name differs from the stored "RU", so a save that got through would change the bytes
    // compared below.
    saveAllNamed(QStringLiteral("GR"));
    expectFatal(locked.expectedErrno());
    EXPECT_EQ(readContent(context.alphabetPath), bytes);
}

} // namespace
} // namespace l2h::test
