// lng.dat on disk: the existence test, loading (also of a file the user names), writing,
// deleting, their errors and the message the windows make of them.
#include "build_settings.h"
#include "core/alphabet/alphabet_file.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"
#include "tests/support/deny_access.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unwritable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {
namespace {

namespace fs = std::filesystem;

// Loads, writes and deletes alphabet files in a temporary folder and compares the results with the
// raw bytes on disk and with records built by hand. The helpers make the inputs: field and text
// spell out the stored bytes, userRecord gives a record with known pairs, and usedTable gives a
// table already altered, so a load shows what it replaces. Failures pass through expectFileError,
// which checks code, description and path together. The default loader falls back to the built-in
// table when no regular file is there, while the loader for a named file throws. The last tests
// cover error texts and the choice of folder.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A string's length as two bytes, low byte first: 60000 is 0xEA60 and gives 60 EA. The braces
// build the string from a list of characters, so zero bytes are kept. Only the low 16 bits count,
// hence 0xFFFF is the largest length it can express.
std::string field(std::size_t length) {
    return {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF)};
}

// One stored string: its length, then its bytes without a terminator. text("ch") gives 02 00 63
// 68.
std::string text(std::string_view bytes) {
    return field(bytes.size()) + std::string(bytes);
}

AlphabetTable builtInTable() {
    AlphabetTable table;
    loadDefaultAlphabet(table);
    return table;
}

// A user record as the editor stores it: pairs in rows 1..41, a name in entry 42.
AlphabetRecord userRecord(std::u16string name) {
    AlphabetRecord record;
    // The two sides cycle with different periods, 26 and 24, so no two of the 41 pairs are equal
    // and a pair loaded into the wrong slot shows up. Row 1 is a and α; row 27 has a again, but
    // with γ.
    for (int k = 1; k <= 41; ++k) {
        record.entry(k) = {std::u16string(1, static_cast<char16_t>(u'a' + (k - 1) % 26)),
                           std::u16string(1, static_cast<char16_t>(u'α' + (k - 1) % 24))};
    }
    record.entry(42).found = std::move(name);
    return record;
}

// A table as the main window leaves it: options filled in, so loading must show what it
// touches and what it leaves alone.
AlphabetTable usedTable() {
    // The changed slots behave differently on loading. Slots 6 and 35 are overwritten by any load,
    // slot 0 is reset only with the built-in table, and the replace side of slot 42 survives both
    // kinds.
    AlphabetTable table = builtInTable();
    table[0] = {u"extra", u"insert"};
    table[6] = {u"th", u"θ"};
    table[35] = {u"a", u"ά"};
    table[42].replace = u"slot 42 replace";
    return table;
}

// Takes the call as a function so that the throw happens inside the try. An exception that is not
// a FileError passes through and fails the test by itself. The description must be exactly
// strerror's text, so errors with wording of their own need a different check.
void expectFileError(const std::function<void()>& action, int expectedErrno,
                     const fs::path& expectedPath) {
    try {
        action();
        ADD_FAILURE() << "no FileError thrown";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), expectedErrno) << error.description();
        EXPECT_EQ(error.description(), std::strerror(expectedErrno));
        EXPECT_EQ(error.path(), expectedPath);
    }
}

class AlphabetFileTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    // Initialised from m_dir, so it has to be declared after it. Only the path is set here; a test
    // starts with no such file.
    fs::path m_file = m_dir.path() / "lng.dat";
};

TEST_F(AlphabetFileTest, ExistsOnlyAsARegularFile) {
    EXPECT_FALSE(alphabetFileExists(m_file));
    m_dir.write("lng.dat", "x");
    EXPECT_TRUE(alphabetFileExists(m_file));

    // The same path is now a folder: existing is not enough, the entry has to be a regular file.
    fs::remove(m_file);
    fs::create_directory(m_file);
    EXPECT_FALSE(alphabetFileExists(m_file));

    // No hidden-file rule on this system: a dot file is an ordinary file.
    m_dir.write(".lng.dat", "x");
    EXPECT_TRUE(alphabetFileExists(m_dir.path() / ".lng.dat"));
}

TEST_F(AlphabetFileTest, NoFileLoadsTheBuiltInTableAndLeavesTheRecord) {
    // Both arguments start out with other contents, which shows the difference: the table is reset
    // to the built-in one, while the record is not touched because nothing was read.
    AlphabetTable table = usedTable();
    AlphabetRecord record = userRecord(u"OLD");
    loadAlphabetFile(table, record, m_file);

    AlphabetTable expected = builtInTable();
    expected[42].replace = u"slot 42 replace";
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table.tableName(), u"gr");
    EXPECT_EQ(record, userRecord(u"OLD"));
}

TEST_F(AlphabetFileTest, FolderNamedLikeTheFileCountsAsAbsent) {
    fs::create_directory(m_file);
    AlphabetTable table;
    AlphabetRecord record;
    loadAlphabetFile(table, record, m_file);
    EXPECT_TRUE(table.isBuiltIn());

    // Deleting follows the same rule as loading: a folder is no alphabet file, so it is left in
    // place and no error is raised.
    deleteAlphabetFile(m_file);
    EXPECT_TRUE(fs::is_directory(m_file));
}

TEST_F(AlphabetFileTest, StoredNameGrSelectsTheBuiltInTableWhateverThePairs) {
    m_dir.write("lng.dat", serializeAlphabetRecord(userRecord(u"gr")));
    AlphabetTable table = usedTable();
    AlphabetRecord record;
    loadAlphabetFile(table, record, m_file);

    // The stored pairs are ignored for this name: slots 1 to 41 hold the built-in pairs, although
    // the record received the ones from the file.
    AlphabetTable expected = builtInTable();
    expected[42].replace = u"slot 42 replace";
    EXPECT_EQ(table, expected);
    EXPECT_EQ(record, userRecord(u"gr")); // the file was read all the same
}

TEST_F(AlphabetFileTest, OtherNamesLoadTheStoredPairsInOrder) {
    // The comparison with gr is exact, so the other spellings in capitals are ordinary user
    // tables, just as RU and A are.
    for (const std::u16string name : {u"GR", u"Gr", u"gR", u"RU", u"A"}) {
        // Copying each char16_t into a char is enough for the trace, as these names are plain
        // ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        AlphabetRecord stored = userRecord(name);
        // This string must reach the record but not the table, whose own slot 42 replace text is
        // checked at the end of the loop.
        stored.entry(42).replace = u"reserved";
        m_dir.write("lng.dat", serializeAlphabetRecord(stored));

        AlphabetTable table = usedTable();
        AlphabetRecord record;
        loadAlphabetFile(table, record, m_file);

        EXPECT_EQ(record, stored);
        for (int k = 1; k <= 41; ++k) {
            EXPECT_EQ(table[k], stored.entry(k)) << "slot " << k;
        }
        EXPECT_EQ(table.tableName(), name);
        EXPECT_FALSE(table.isBuiltIn());
        // Slot 0 and slot 42's replace side are not part of the file.
        EXPECT_EQ(table[0], (AlphabetEntry{u"extra", u"insert"}));
        EXPECT_EQ(table[42].replace, u"slot 42 replace");
    }
}

TEST_F(AlphabetFileTest, ReadingClearsTheRecordFirst) {
    // A cut file: only entry 1's found string is there; all the rest must read empty, not
    // keep what the record held before.
    m_dir.write("lng.dat", text("ch"));
    AlphabetTable table;
    AlphabetRecord record = userRecord(u"OLD");
    record.entry(42).replace = u"old reserved";
    loadAlphabetFile(table, record, m_file);

    AlphabetRecord expected;
    expected.entry(1).found = u"ch";
    EXPECT_EQ(record, expected);
    // The missing name reads as an empty string, which is not gr, so the table is filled from the
    // record instead of the built-in pairs: slot 1 gets ch with an empty replacement and slot 2 is
    // empty.
    EXPECT_EQ(table[1], expected.entry(1));
    EXPECT_EQ(table[2], AlphabetEntry{});
    EXPECT_EQ(table.tableName(), u"");
}

TEST_F(AlphabetFileTest, EmptyAndDamagedFilesLoadWithoutError) {
    // In order: no bytes at all, half of a length field, a length of 65535 with two bytes behind
    // it, and a complete string followed by a length of 60000 with nothing behind it.
    const std::string cases[] = {"", "\x07", field(0xFFFF) + "ab", text("x") + field(60000)};
    for (const std::string& bytes : cases) {
        m_dir.write("lng.dat", bytes);
        AlphabetTable table;
        AlphabetRecord record;
        EXPECT_NO_THROW(loadAlphabetFile(table, record, m_file));
        // Sets no result of its own for damaged data; it only requires the loader to agree with
        // the parser given the same bytes.
        EXPECT_EQ(record, parseAlphabetRecord(bytes));
    }
}

TEST_F(AlphabetFileTest, LoadReadsPastTheFirstChunkAndStopsAtTheRecordEnd) {
    // A record larger than one read, followed by a tail that must not be taken for data.
    AlphabetRecord stored = userRecord(u"BIG");
    // Together the two long strings hold 14,000 characters. The tail is made of FF bytes, so a
    // length field wrongly read from it would claim 65535 bytes.
    stored.entry(20).found = std::u16string(9000, u'λ');
    stored.entry(42).replace = std::u16string(5000, u'r');
    m_dir.write("lng.dat", serializeAlphabetRecord(stored) + std::string(100000, '\xFF'));

    AlphabetTable table;
    AlphabetRecord record;
    loadAlphabetFile(table, record, m_file);
    EXPECT_EQ(record, stored);
}

TEST_F(AlphabetFileTest, WriteCreatesTheFileWithTheRecordBytes) {
    const AlphabetRecord record = userRecord(u"RU");
    writeAlphabetFile(record, m_file);
    EXPECT_EQ(readBytes(m_file), serializeAlphabetRecord(record));

    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask 0133 joins the execute bits of all users (0111) with the write bits of group and
    // others (0022), so the check holds under any umask.
    EXPECT_EQ(info.st_mode & 0133, 0u); // 0644 less the umask: never executable
}

// Writing does not truncate: the new record replaces the first bytes and the old ones stay behind
// it. That is harmless only because loading stops where the record ends, so the two behaviours
// have to be kept together.
TEST_F(AlphabetFileTest, WriteOverALongerFileKeepsItsLengthAndReadsBackTheNewRecord) {
    const std::string old(1000, 'Z');
    m_dir.write("lng.dat", old);
    const AlphabetRecord record = userRecord(u"RU");
    const std::string bytes = serializeAlphabetRecord(record);
    // Guards the setup: without a longer old file there would be no tail to examine.
    ASSERT_LT(bytes.size(), old.size());

    writeAlphabetFile(record, m_file);
    const std::string onDisk = readBytes(m_file);
    ASSERT_EQ(onDisk.size(), old.size());
    EXPECT_EQ(onDisk.substr(0, bytes.size()), bytes);
    EXPECT_EQ(onDisk.substr(bytes.size()), old.substr(bytes.size()));

    AlphabetTable table;
    AlphabetRecord back;
    loadAlphabetFile(table, back, m_file);
    EXPECT_EQ(back, record);
}

// An editor has to load the record, change it and write the same object back. Building a new
// record instead would lose the replace string of entry 42, which the table does not carry.
TEST_F(AlphabetFileTest, ReservedStringSurvivesLoadAndSave) {
    AlphabetRecord stored = userRecord(u"RU");
    stored.entry(42).replace = u"κρατημένο";
    m_dir.write("lng.dat", serializeAlphabetRecord(stored));

    AlphabetTable table;
    AlphabetRecord record;
    loadAlphabetFile(table, record, m_file);
    // What the editor's Save All does: new pairs and name, entry 42's replace untouched.
    for (int k = 1; k <= 41; ++k) {
        record.entry(k) = {u"x", u"χ"};
    }
    record.entry(42).found = u"XY";
    writeAlphabetFile(record, m_file);

    AlphabetRecord back;
    loadAlphabetFile(table, back, m_file);
    EXPECT_EQ(back.entry(42).replace, u"κρατημένο");
    EXPECT_EQ(back.entry(42).found, u"XY");
    EXPECT_EQ(back.entry(7), (AlphabetEntry{u"x", u"χ"}));
}

TEST_F(AlphabetFileTest, DeleteRemovesTheFileAndIgnoresAMissingOne) {
    // Deleting is idempotent: it succeeds before the file exists and again after it has been
    // removed.
    EXPECT_NO_THROW(deleteAlphabetFile(m_file));

    m_dir.write("lng.dat", "x");
    deleteAlphabetFile(m_file);
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_NO_THROW(deleteAlphabetFile(m_file));
}

TEST_F(AlphabetFileTest, ErrorsCarryErrnoAndTheSystemsDescription) {
    // Writing does not create missing folders; that is left to createFolders, tested further down.
    const fs::path missing = m_dir.path() / "no such folder" / "lng.dat";
    expectFileError([&] { writeAlphabetFile(userRecord(u"RU"), missing); }, ENOENT, missing);

    fs::create_directory(m_file);
    expectFileError([&] { writeAlphabetFile(userRecord(u"RU"), m_file); }, EISDIR, m_file);

    // A regular file stands where a folder is needed in the path, which the system reports as
    // ENOTDIR and not as a missing file.
    const fs::path underAFile = m_dir.write("plain") / "lng.dat";
    expectFileError([&] { writeAlphabetFile(userRecord(u"RU"), underAFile); }, ENOTDIR, underAFile);
}

TEST_F(AlphabetFileTest, WriteAndDeleteOfAReadOnlyFileFail) {
    const std::string old = serializeAlphabetRecord(userRecord(u"OLD"));
    m_dir.write("lng.dat", old);
    // The file is protected as long as this guard lives. Where protection cannot be set up the
    // test is skipped, and the error code comes from the guard because it depends on how the file
    // was protected.
    const test::Unwritable guard(m_file);
    if (!guard.active()) {
        GTEST_SKIP() << test::Unwritable::skipReason();
    }
    expectFileError([&] { writeAlphabetFile(userRecord(u"RU"), m_file); }, guard.expectedErrno(),
                    m_file);
    EXPECT_EQ(readBytes(m_file), old);

    // Root is not held back by permission bits, so taking write access from the folder works only
    // for other users. For root the guard's own protection makes the deletion fail, with EPERM.
    if (::geteuid() != 0) {
        // Deleting needs a writable folder, not a writable file.
        fs::permissions(m_dir.path(), fs::perms::owner_write, fs::perm_options::remove);
        expectFileError([&] { deleteAlphabetFile(m_file); }, EACCES, m_file);
        // Gives the folder its write permission back before the test ends, as nothing could be
        // removed from it otherwise.
        fs::permissions(m_dir.path(), fs::perms::owner_write, fs::perm_options::add);
    } else {
        expectFileError([&] { deleteAlphabetFile(m_file); }, EPERM, m_file);
    }
    EXPECT_TRUE(fs::exists(m_file));
}

TEST_F(AlphabetFileTest, UnreadableFileFailsToLoad) {
    m_dir.write("lng.dat", serializeAlphabetRecord(userRecord(u"RU")));
    // A file that is there but cannot be read is an error; treating it like a missing one would
    // silently replace the user's table with the built-in one.
    const test::DenyAccess denied(m_file);
    AlphabetTable table;
    AlphabetRecord record;
    expectFileError([&] { loadAlphabetFile(table, record, m_file); }, EACCES, m_file);
}

// What is at the named path, and what the error says about it.
TEST_F(AlphabetFileTest, ANamedFileMustBeThereAndRegular) {
    AlphabetTable table = usedTable();
    AlphabetRecord record;
    // Here a missing file is an error, unlike at the default place, where it selects the built-in
    // table.
    expectFileError([&] { loadNamedAlphabetFile(table, record, m_file); }, ENOENT, m_file);

    const fs::path fifo = m_dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = m_dir.path() / "folder";
    fs::create_directory(folder);
    // The descriptions are not strerror's texts, so expectFileError would reject them and the loop
    // compares the values itself.
    const struct {
        fs::path path;
        int code;
        const char* description;
    } cases[] = {
        {fifo, EINVAL, "is a FIFO, not a regular file"},
        {"/dev/null", EINVAL, "is a character device, not a regular file"},
        {folder, EISDIR, "is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // On a worker, so that a FIFO opened for reading (which waits for a writer) fails the
        // test instead of hanging it.
        auto load = std::async(std::launch::async, [&] {
            // The worker loads into objects of its own, so it shares no table or record with the
            // test thread while it may still be running.
            AlphabetTable t;
            AlphabetRecord r;
            try {
                loadNamedAlphabetFile(t, r, c.path);
            } catch (const NotRegularFileError& error) {
                return std::make_tuple(true, error.code(), error.description(), error.path());
            } catch (const FileError& error) {
                return std::make_tuple(false, error.code(), error.description(), error.path());
            }
            // Reached only if the load succeeds, which then fails the checks below. The string and
            // the path are spelled out as types because all returns of the lambda must have the
            // same tuple type.
            return std::make_tuple(false, 0, std::string("loaded"), fs::path());
        });
        // A future from std::async waits for its worker when destroyed, so merely leaving the loop
        // would hang on a blocked load. Opening the FIFO's other end first releases it, and
        // O_NONBLOCK keeps that open from waiting in turn.
        if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the blocked open go before failing.
            UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the load waited on " << c.path;
            load.wait();
            continue;
        }
        const auto [notRegular, code, description, path] = load.get();
        EXPECT_TRUE(notRegular);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(path, c.path);
        // The default place keeps its rule: what is not a regular file is no lng.dat.
        AlphabetTable fallback = usedTable();
        loadAlphabetFile(fallback, record, c.path);
        EXPECT_TRUE(fallback.isBuiltIn());
    }

    m_dir.write("lng.dat", serializeAlphabetRecord(userRecord(u"RU")));
    loadNamedAlphabetFile(table, record, m_file);
    EXPECT_EQ(table.tableName(), u"RU");
    EXPECT_EQ(record, userRecord(u"RU"));
    {
        // The inner block ends the denial together with the guard.
        const test::DenyAccess denied(m_file);
        expectFileError([&] { loadNamedAlphabetFile(table, record, m_file); }, EACCES, m_file);
    }
}

TEST(AlphabetFileErrorMessage, NamesTheFileAboveTheErrorCode) {
    // The layout is description, path, an empty line and the code, with CR LF line ends. EACCES is
    // 13 on Linux.
    EXPECT_EQ(alphabetFileErrorMessage(FileError::fromErrno(EACCES, "/home/u/lng.dat")),
              u"Permission denied\r\n/home/u/lng.dat\r\n\r\nError Code : 13");
    // A legacy Greek folder name is shown as its letters.
    EXPECT_EQ(alphabetFileErrorMessage(FileError::fromErrno(ENOSPC, "/\xe1/lng.dat")),
              u"No space left on device\r\n/α/lng.dat\r\n\r\nError Code : 28");
    // With no path in the error its line is dropped altogether, and only the empty line separates
    // the text from the code.
    EXPECT_EQ(alphabetFileErrorMessage(FileError(ENOENT, "No home folder")),
              u"No home folder\r\n\r\nError Code : 2");
}

TEST(FileErrorTest, DescriptionComesFromTheSystem) {
    struct Case {
        int code;
        const char* text;
    };
    for (const Case& c : {Case{ENOENT, "No such file or directory"},
                          Case{EACCES, "Permission denied"}, Case{EISDIR, "Is a directory"}}) {
        const FileError error = FileError::fromErrno(c.code, "/x/lng.dat");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description(), c.text);
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.path(), "/x/lng.dat");
    }
    // A number the system does not know must still give some text, so that a message is never
    // blank.
    EXPECT_FALSE(errnoDescription(123456).empty());

    // This overload takes the code from errno at the time of the call, so nothing that may change
    // errno should come between the failed operation and it.
    errno = ENOSPC;
    EXPECT_EQ(FileError::fromErrno("/y").code(), ENOSPC);
}

TEST(AlphabetPathTest, ExecutableFolderHoldsThisTest) {
    const fs::path folder = executableFolder();
    EXPECT_TRUE(folder.is_absolute());
    // Ties the test to the name of its own executable: renaming the build target means changing it
    // here too.
    EXPECT_TRUE(fs::is_regular_file(folder / "core_alphabet_test"));
    // In a packaged build the default path depends on the user's configuration folder, so this
    // check applies only to the other kind; the next test covers both.
    if (!build::kPackaged) {
        EXPECT_EQ(defaultAlphabetFilePath(), folder / "lng.dat");
    }
}

TEST(AlphabetPathTest, PackagedBuildUsesTheConfigurationFolder) {
    struct Case {
        bool packaged;
        const char* configHome;
        const char* expected;
    };
    const Case cases[] = {
        {false, "/cfg", "/opt/l2h/lng.dat"},
        {false, "", "/opt/l2h/lng.dat"},
        {true, "/cfg", "/cfg/latin2hellas/lng.dat"},
        {true, "/home/u/.config", "/home/u/.config/latin2hellas/lng.dat"},
        {true, "", ""}, // no home folder at all
    };
    for (const Case& c : cases) {
        // Everything the choice depends on is passed in, so either build can test both rules. With
        // no configuration folder a packaged build gets an empty path, not a relative
        // latin2hellas/lng.dat.
        EXPECT_EQ(detail::alphabetFilePathFor(c.packaged, "/opt/l2h", c.configHome),
                  fs::path(c.expected))
            << c.packaged << " " << c.configHome;
    }
}

TEST_F(AlphabetFileTest, CreateFoldersMakesPrivateMissingFolders) {
    const fs::path folder = m_dir.path() / "config" / "latin2hellas";
    detail::createFolders(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    // Exactly 0700. The mask leaves out special bits such as setgid, which a folder may inherit
    // from its parent.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NO_THROW(detail::createFolders(folder)); // already there

    writeAlphabetFile(userRecord(u"RU"), folder / "lng.dat");
    EXPECT_TRUE(alphabetFileExists(folder / "lng.dat"));

    const fs::path underAFile = m_dir.write("plain") / "sub";
    // The error names the folder that was asked for, not the regular file in its way.
    expectFileError([&] { detail::createFolders(underAFile); }, ENOTDIR, underAFile);
}

} // namespace
} // namespace l2h
