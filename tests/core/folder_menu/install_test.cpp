// Installing and removing the folder menu entries in a home of the test's own: the files
// each file manager reads, a hostile program path, install twice, remove, and Thunar's
// uca.xml kept intact around our action.
#include "core/folder_menu/folder_menu.h"
#include "tests/support/menu_home.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sstream>

extern char** environ;

namespace l2h::folder_menu {
namespace {

namespace fs = std::filesystem;
using test::MenuHome;

const std::string kLabel(kVerb);

mode_t modeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// Runs argv with `extraEnv` added to the environment; returns the exit status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of `key` in `group` of a desktop-style file, with the key-file escapes undone.
std::string desktopValue(const std::string& text, const std::string& group,
                         const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (inGroup && line.rfind(key + "=", 0) == 0) {
            const std::string raw = line.substr(key.size() + 1);
            std::string out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    const char n = raw[++i];
                    out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
                } else {
                    out += raw[i];
                }
            }
            return out;
        }
    }
    ADD_FAILURE() << "no " << key << " in [" << group << "]";
    return {};
}

// An Exec line split by the freedesktop rules: words, double quotes, backslash escapes
// inside them.
std::vector<std::string> execWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string xmlElement(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::size_t b = xml.find(open);
    const std::size_t e = xml.find("</" + name + ">", b);
    if (b == std::string::npos || e == std::string::npos) {
        return {};
    }
    std::string text = xml.substr(b + open.size(), e - b - open.size());
    text = replaceAll(text, "&quot;", "\"");
    text = replaceAll(text, "&apos;", "'");
    text = replaceAll(text, "&lt;", "<");
    text = replaceAll(text, "&gt;", ">");
    return replaceAll(text, "&amp;", "&");
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
        ++n;
    }
    return n;
}

class FolderMenuTest : public ::testing::Test {
protected:
    MenuHome home;
    FileManagerDirs dirs = FileManagerDirs::fromEnvironment();
    EntryFiles files = entryFiles(kLabel, dirs);

    std::vector<fs::path> allFiles() const {
        return {files.dolphin, files.nautilus,    files.caja,
                files.nemo,    files.fileManager, files.thunar};
    }
    bool tmpIsEmpty() const { return fs::is_empty(home.tmp()); }
};

TEST_F(FolderMenuTest, DirectoriesFollowTheXdgVariables) {
    EXPECT_EQ(dirs.dataHome, home.dataHome());
    EXPECT_EQ(dirs.configHome, home.configHome());
    ASSERT_EQ(dirs.systemConfigs.size(), 1u);
    EXPECT_EQ(dirs.systemConfigs[0], home.systemConfig());

    // Relative XDG values do not count; the defaults under HOME stand in.
    ::setenv("XDG_DATA_HOME", "relative/share", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_DIRS", "relative:/etc/a::/etc/b", 1);
    const FileManagerDirs fallback = FileManagerDirs::fromEnvironment();
    EXPECT_EQ(fallback.dataHome, home.home() / ".local" / "share");
    EXPECT_EQ(fallback.configHome, home.home() / ".config");
    EXPECT_EQ(fallback.systemConfigs, (std::vector<fs::path>{"/etc/a", "/etc/b"}));
    ::unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(FileManagerDirs::fromEnvironment().systemConfigs,
              (std::vector<fs::path>{"/etc/xdg"}));
}

TEST_F(FolderMenuTest, InstallWritesEveryEntryReadBackExactly) {
    const fs::path program = "/opt/Latin2Hellas/latin2hellas";
    const InstallReport report = installFolderMenu(program, dirs);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    EXPECT_EQ(report.written, allFiles());
    EXPECT_TRUE(tmpIsEmpty()) << "nothing is left in the temporary folder";

    EXPECT_EQ(files.dolphin, home.dataHome() / "kio/servicemenus/l2h-open-in-latin2hellas.desktop");
    EXPECT_EQ(MenuHome::read(files.dolphin), "[Desktop Entry]\n"
                                             "Type=Service\n"
                                             "Name=Open in Latin2Hellas\n"
                                             "MimeType=inode/directory;\n"
                                             "Actions=openFolder;\n"
                                             "X-KDE-Priority=TopLevel\n"
                                             "\n"
                                             "[Desktop Action openFolder]\n"
                                             "Name=Open in Latin2Hellas\n"
                                             "Icon=folder\n"
                                             "Exec=\"/opt/Latin2Hellas/latin2hellas\" %f\n");
    EXPECT_TRUE(modeOf(files.dolphin) & S_IXUSR) << "Dolphin runs only executable menus";

    EXPECT_EQ(files.nemo, home.dataHome() / "nemo/actions/l2h-open-in-latin2hellas.nemo_action");
    EXPECT_EQ(MenuHome::read(files.nemo), "[Nemo Action]\n"
                                          "Name=Open in Latin2Hellas\n"
                                          "Comment=Open in Latin2Hellas\n"
                                          "Exec=\"/opt/Latin2Hellas/latin2hellas\" %F\n"
                                          "Icon-Name=folder\n"
                                          "Selection=s\n"
                                          "Extensions=dir;\n");

    EXPECT_EQ(files.fileManager,
              home.dataHome() / "file-manager/actions/l2h-open-in-latin2hellas.desktop");
    EXPECT_EQ(MenuHome::read(files.fileManager), "[Desktop Entry]\n"
                                                 "Type=Action\n"
                                                 "Name=Open in Latin2Hellas\n"
                                                 "Icon=folder\n"
                                                 "Profiles=folder;\n"
                                                 "\n"
                                                 "[X-Action-Profile folder]\n"
                                                 "MimeTypes=inode/directory;\n"
                                                 "Exec=\"/opt/Latin2Hellas/latin2hellas\" %f\n");

    EXPECT_EQ(files.nautilus, home.dataHome() / "nautilus/scripts/Open in Latin2Hellas");
    EXPECT_EQ(files.caja, home.configHome() / "caja/scripts/Open in Latin2Hellas");
    for (const auto& [file, variable] :
         {std::pair{files.nautilus, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"},
          std::pair{files.caja, "CAJA_SCRIPT_SELECTED_FILE_PATHS"}}) {
        const std::string script = MenuHome::read(file);
        EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_NE(script.find("folder=${" + std::string(variable) + "%%\"$nl\"*}\n"),
                  std::string::npos);
        EXPECT_NE(script.find("exec '/opt/Latin2Hellas/latin2hellas' \"$folder\"\n"),
                  std::string::npos);
        EXPECT_EQ(script.find("$1"), std::string::npos) << "arguments are never used";
        EXPECT_TRUE(modeOf(file) & S_IXUSR);
    }

    EXPECT_EQ(files.thunar, home.configHome() / "Thunar/uca.xml");
    EXPECT_EQ(MenuHome::read(files.thunar),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<actions>\n"
              "<action>\n"
              "\t<icon>folder</icon>\n"
              "\t<name>Open in Latin2Hellas</name>\n"
              "\t<submenu></submenu>\n"
              "\t<unique-id>l2h-open-in-latin2hellas</unique-id>\n"
              "\t<command>&quot;/opt/Latin2Hellas/latin2hellas&quot; %f</command>\n"
              "\t<description>Open in Latin2Hellas</description>\n"
              "\t<range></range>\n"
              "\t<patterns>*</patterns>\n"
              "\t<directories/>\n"
              "</action>\n"
              "</actions>\n");

    // Nothing anywhere registers a MIME handler (that would make us the folder default).
    for (const fs::path& file : allFiles()) {
        const std::string text = MenuHome::read(file);
        EXPECT_EQ(text.find("Type=Application"), std::string::npos) << file;
        EXPECT_EQ(text.find("mimeapps"), std::string::npos) << file;
    }
    EXPECT_FALSE(fs::exists(home.configHome() / "mimeapps.list"));
    EXPECT_FALSE(fs::exists(home.dataHome() / "applications"));
}

TEST_F(FolderMenuTest, DolphinServiceMenuPassesDesktopFileValidate) {
    if (::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    ASSERT_TRUE(installFolderMenu("/opt/My \"Tools\"/$HOME/a\\b/latin2hellas", dirs).ok());
    const fs::path log = home.root() / "validate.log";
    const std::string command =
        "desktop-file-validate '" + files.dolphin.string() + "' > '" + log.string() + "' 2>&1";
    (void)::system(command.c_str());
    // The validator knows application entries only; the keys a service menu adds are all it
    // may complain about. Any error in the Exec line, quoting or escaping would show here.
    std::istringstream lines(MenuHome::read(log));
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find("but the type is \"Service\" while this key is only valid for type "
                            "\"Application\""),
                  std::string::npos)
            << line;
    }
}

TEST_F(FolderMenuTest, HostileProgramPathStaysOneWordInEveryFormat) {
    // A real program at a path full of shell and Exec syntax; it records its arguments.
    const fs::path binDir = home.root() / "bin $HOME `id` 'q' \"dq\" \\back; &|<>*?#()~ x";
    const fs::path program = binDir / "latin2hellas";
    const fs::path argsOut = home.root() / "args.txt";
    MenuHome::write(program, "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' "
                             "\"$a\"; done; } > \"$L2H_ARGS_OUT\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // The folder chosen in the file manager is just as hostile.
    const fs::path folder = home.root() / "My Music $(touch PWNED) 'it''s' \"x\" `touch PWNED`";
    fs::create_directories(folder);
    const std::string expected = "1\n[" + folder.string() + "]\n";
    const std::string outEnv = "L2H_ARGS_OUT=" + argsOut.string();

    const InstallReport report = installFolderMenu(program, dirs);
    ASSERT_TRUE(report.ok()) << report.errors.front();

    // Nautilus and Caja: the folder comes from the selection variable, the relative
    // argument is ignored.
    for (const auto& [script, variable] :
         {std::pair{files.nautilus, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="},
          std::pair{files.caja, "CAJA_SCRIPT_SELECTED_FILE_PATHS="}}) {
        SCOPED_TRACE(script.string());
        fs::remove(argsOut);
        EXPECT_EQ(run({script.string(), "relative name; touch PWNED"},
                      {outEnv, std::string(variable) + folder.string() + "\n/second\n"}),
                  0);
        EXPECT_EQ(MenuHome::read(argsOut), expected);
    }
    // Without an absolute selected path the script starts nothing.
    fs::remove(argsOut);
    EXPECT_EQ(run({files.nautilus.string(), folder.string()},
                  {outEnv, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=relative/dir\n"}),
              0);
    EXPECT_FALSE(fs::exists(argsOut));

    // Exec lines: split by the freedesktop rules the program is one word; and run through
    // sh the way GLib-based managers run them (the placeholder replaced by the quoted
    // folder), it is started with the folder as its one argument.
    const std::string shellFolder = quoteShellWord(folder.string());
    for (const auto& [file, group, placeholder] :
         {std::tuple{files.dolphin, std::string("Desktop Action openFolder"), "%f"},
          std::tuple{files.nemo, std::string("Nemo Action"), "%F"},
          std::tuple{files.fileManager, std::string("X-Action-Profile folder"), "%f"}}) {
        SCOPED_TRACE(file.string());
        const std::string exec = desktopValue(MenuHome::read(file), group, "Exec");
        EXPECT_EQ(execWords(exec), (std::vector<std::string>{program.string(), placeholder}));
        fs::remove(argsOut);
        EXPECT_EQ(run({"/bin/sh", "-c", replaceAll(exec, placeholder, shellFolder)}, {outEnv}), 0);
        EXPECT_EQ(MenuHome::read(argsOut), expected);
    }
    const std::string command = xmlElement(MenuHome::read(files.thunar), "command");
    fs::remove(argsOut);
    EXPECT_EQ(run({"/bin/sh", "-c", replaceAll(command, "%f", shellFolder)}, {outEnv}), 0);
    EXPECT_EQ(MenuHome::read(argsOut), expected);

    EXPECT_FALSE(fs::exists(home.root() / "PWNED"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

TEST_F(FolderMenuTest, PathsTheEntriesCannotCarryAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* program;
        const char* reasonPart;
    } cases[] = {
        {"/opt/100%/latin2hellas", "holds \"%\""},
        {"/opt/a\nb/latin2hellas", "line break"},
        {"/opt/a\tb/latin2hellas", "control character"},
        {"/opt/\xff\xfe/latin2hellas", "not valid UTF-8"},
        {"relative/latin2hellas", "not absolute"},
        {"", "not absolute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const InstallReport report = installFolderMenu(c.program, dirs);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_NE(report.errors[0].find(c.reasonPart), std::string::npos) << report.errors[0];
        EXPECT_TRUE(report.written.empty());
        EXPECT_TRUE(home.filesUnderHome().empty());
        EXPECT_TRUE(tmpIsEmpty());
    }
}

TEST_F(FolderMenuTest, InstallTwiceLeavesOneOfEach) {
    ASSERT_TRUE(installFolderMenu("/opt/old/latin2hellas", dirs).ok());
    const InstallReport again = installFolderMenu("/opt/new/latin2hellas", dirs);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.written, allFiles());
    const std::string uca = MenuHome::read(files.thunar);
    EXPECT_EQ(count(uca, "<unique-id>l2h-open-in-latin2hellas</unique-id>"), 1u);
    EXPECT_EQ(count(uca, "/opt/new/latin2hellas"), 1u);
    EXPECT_EQ(count(uca, "/opt/old/"), 0u);
    EXPECT_NE(MenuHome::read(files.dolphin).find("/opt/new/"), std::string::npos);
    // No leftovers of the replace-in-one-step writes.
    EXPECT_EQ(home.filesUnderHome().size(), 6u);
}

TEST_F(FolderMenuTest, RemoveDeletesExactlyWhatInstallWrote) {
    const std::string userUca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<actions>\n"
                                "<!-- <unique-id>l2h-open-in-latin2hellas</unique-id> -->\n"
                                "<action>\n"
                                "\t<icon>utilities-terminal</icon>\n"
                                "\t<name>Open Terminal Here</name>\n"
                                "\t<unique-id>1700000000000000-1</unique-id>\n"
                                "\t<command>exo-open --working-directory %f --launch "
                                "TerminalEmulator</command>\n"
                                "\t<description>Example for a custom action</description>\n"
                                "\t<patterns>*</patterns>\n"
                                "\t<startup-notify/>\n"
                                "\t<directories/>\n"
                                "</action>\n"
                                "</actions>\n";
    MenuHome::write(files.thunar, userUca);
    // Other service menus, scripts and actions of the user's stay.
    const fs::path otherMenu = home.dataHome() / "kio/servicemenus/other.desktop";
    const fs::path otherScript = home.dataHome() / "nautilus/scripts/Other";
    MenuHome::write(otherMenu, "x");
    MenuHome::write(otherScript, "y");

    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    const std::string installed = MenuHome::read(files.thunar);
    EXPECT_EQ(installed.rfind(userUca.substr(0, userUca.size() - 11), 0), 0u)
        << "the user's actions stay in front, byte for byte";
    EXPECT_EQ(count(installed, "<action>"), 2u);

    const InstallReport removed = removeFolderMenu(dirs);
    ASSERT_TRUE(removed.ok()) << removed.errors.front();
    EXPECT_EQ(removed.removed, allFiles());
    EXPECT_TRUE(tmpIsEmpty());
    EXPECT_EQ(MenuHome::read(files.thunar), userUca);
    for (const fs::path& file :
         {files.dolphin, files.nautilus, files.caja, files.nemo, files.fileManager}) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_EQ(MenuHome::read(otherMenu), "x");
    EXPECT_EQ(MenuHome::read(otherScript), "y");
}

TEST_F(FolderMenuTest, RemoveWhenNothingIsInstalledChangesNothing) {
    const InstallReport report = removeFolderMenu(dirs);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(report.removed.empty());
    EXPECT_TRUE(home.filesUnderHome().empty());
    EXPECT_TRUE(tmpIsEmpty());

    // A uca.xml without our action is not rewritten at all.
    MenuHome::write(files.thunar, "<actions>\n</actions>");
    const auto before = fs::last_write_time(files.thunar);
    EXPECT_TRUE(removeFolderMenu(dirs).removed.empty());
    EXPECT_EQ(MenuHome::read(files.thunar), "<actions>\n</actions>");
    EXPECT_EQ(fs::last_write_time(files.thunar), before);
}

TEST_F(FolderMenuTest, ThunarStartsFromTheSystemDefaultsWhenTheUserHasNone) {
    const std::string system = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<actions>\n"
                               "<action><name>Open Terminal Here</name>"
                               "<unique-id>1-1</unique-id></action>\n"
                               "</actions>\n";
    MenuHome::write(home.systemConfig() / "Thunar/uca.xml", system);
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    const std::string uca = MenuHome::read(files.thunar);
    EXPECT_NE(uca.find("<name>Open Terminal Here</name>"), std::string::npos);
    EXPECT_NE(uca.find("<unique-id>l2h-open-in-latin2hellas</unique-id>"), std::string::npos);
    EXPECT_EQ(MenuHome::read(home.systemConfig() / "Thunar/uca.xml"), system);
}

TEST_F(FolderMenuTest, ThunarFileThatCannotBeReadIsLeftAloneAndReported) {
    for (const char* text :
         {"<notactions/>", "<actions><action>", "<!-- open", "just text", "<actions////>",
          "<actions x <actions//>", "<actions x=1/>", "<actions></actions x>",
          "<actions><action></actions>", "<actions><action></s></action></actions>"}) {
        SCOPED_TRACE(text);
        MenuHome::write(files.thunar, text);
        const InstallReport report = installFolderMenu("/opt/l2h/latin2hellas", dirs);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_NE(report.errors[0].find("left unchanged"), std::string::npos);
        EXPECT_EQ(MenuHome::read(files.thunar), text);
        EXPECT_FALSE(removeFolderMenu(dirs).ok());
        EXPECT_EQ(MenuHome::read(files.thunar), text);
    }
}

TEST_F(FolderMenuTest, ThunarFileThroughALinkIsWrittenThroughIt) {
    const fs::path real = home.root() / "dotfiles/uca.xml";
    MenuHome::write(real, "<actions/>\n");
    fs::create_directories(files.thunar.parent_path());
    fs::create_symlink(real, files.thunar);
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    EXPECT_TRUE(fs::is_symlink(files.thunar));
    EXPECT_NE(MenuHome::read(real).find("<unique-id>l2h-open-in-latin2hellas</unique-id>"),
              std::string::npos);
    ASSERT_TRUE(removeFolderMenu(dirs).ok());
    EXPECT_TRUE(fs::is_symlink(files.thunar));
    EXPECT_EQ(MenuHome::read(real), "<actions>\n</actions>\n");
}

TEST_F(FolderMenuTest, AnotherLabelNamesItsOwnEntriesBesideOurs) {
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    const FolderMenuEntry other{"Rename here", "/opt/x y/l2h"};
    const EntryFiles otherFiles = entryFiles(other.label, dirs);
    const InstallReport installed = installFolderMenuEntry(other, dirs);
    ASSERT_TRUE(installed.ok()) << installed.errors.front();
    EXPECT_EQ(otherFiles.nautilus, home.dataHome() / "nautilus/scripts/Rename here");
    EXPECT_NE(MenuHome::read(otherFiles.dolphin).find("Name=Rename here\n"), std::string::npos);
    EXPECT_NE(MenuHome::read(otherFiles.dolphin).find("Exec=\"/opt/x y/l2h\" %f\n"),
              std::string::npos);
    EXPECT_EQ(count(MenuHome::read(files.thunar), "<action>"), 2u);

    // Removing the other label leaves ours, in uca.xml too.
    const InstallReport removed = removeFolderMenuEntry(other.label, dirs);
    ASSERT_TRUE(removed.ok()) << removed.errors.front();
    EXPECT_EQ(removed.removed.size(), 6u);
    EXPECT_FALSE(fs::exists(otherFiles.dolphin));
    EXPECT_TRUE(fs::exists(files.dolphin));
    const std::string uca = MenuHome::read(files.thunar);
    EXPECT_EQ(count(uca, "<action>"), 1u);
    EXPECT_EQ(count(uca, "<unique-id>l2h-open-in-latin2hellas</unique-id>"), 1u);
}

TEST_F(FolderMenuTest, LabelsThatCannotNameAFileAreRefusedBeforeAnythingIsWritten) {
    const struct {
        std::string label;
        const char* reasonPart;
    } cases[] = {
        {"", "has no label"},
        {".", "cannot name a file"},
        {"..", "cannot name a file"},
        {"../up", "cannot name a file"},
        {"a/b", "cannot name a file"},
        {"50%", "cannot name a file"},
        {std::string(201, 'a'), "cannot name a file"},
        {"a\nb", "not plain UTF-8 text"},
        {"a\x7f", "not plain UTF-8 text"},
        {"\xff\xfe", "not plain UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const InstallReport installed = installFolderMenuEntry({c.label, "/opt/l2h"}, dirs);
        ASSERT_EQ(installed.errors.size(), 1u);
        EXPECT_EQ(installed.errors[0].rfind("The folder menu entry was not installed: ", 0), 0u);
        EXPECT_NE(installed.errors[0].find(c.reasonPart), std::string::npos) << installed.errors[0];
        const InstallReport removed = removeFolderMenuEntry(c.label, dirs);
        ASSERT_EQ(removed.errors.size(), 1u);
        EXPECT_EQ(removed.errors[0].rfind("The folder menu entry was not removed: ", 0), 0u);
        EXPECT_TRUE(home.filesUnderHome().empty());
        EXPECT_TRUE(fs::is_empty(home.home())); // no folder made either
    }
    // The longest label that still names a file.
    EXPECT_TRUE(installFolderMenuEntry({std::string(200, 'a'), "/opt/l2h"}, dirs).ok());
}

TEST_F(FolderMenuTest, FailuresAreReportedNotSwallowed) {
    // A data folder that cannot be created (its parent is a file): even root gets ENOTDIR.
    MenuHome::write(home.root() / "blocker", "");
    FileManagerDirs broken = dirs;
    broken.dataHome = home.root() / "blocker" / "share";
    const InstallReport report = installFolderMenu("/opt/l2h/latin2hellas", broken);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.errors.size(), 4u); // Dolphin, Nautilus, Nemo, file-manager actions
    EXPECT_NE(report.errors[0].find("Not a directory"), std::string::npos) << report.errors[0];
    EXPECT_EQ(report.written.size(), 2u); // Caja and Thunar live in the configuration folder
}

TEST_F(FolderMenuTest, ARemovalFailureIsReportedOnce) {
    // An entry that cannot be removed: a folder (with something in it) stands in its place.
    const fs::path entry = dirs.dataHome / "kio/servicemenus/l2h-open-in-latin2hellas.desktop";
    MenuHome::write(entry / "keep", "");
    const InstallReport report = removeFolderMenu(dirs);
    ASSERT_FALSE(report.ok());
    std::vector<std::string> errors = report.errors;
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(std::adjacent_find(errors.begin(), errors.end()), errors.end())
        << "reported twice: " << *std::adjacent_find(errors.begin(), errors.end());
}

TEST(RunningExecutable, IsThisTestProgram) {
    const fs::path self = runningExecutable();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_EQ(self.filename(), "core_folder_menu_test");
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

} // namespace
} // namespace l2h::folder_menu
