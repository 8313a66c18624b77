// Installing and removing the folder menu entries in a home of the test's own: the files
// each file manager reads, a hostile program path, install twice, remove, Thunar's uca.xml
// kept intact around our action, the user's own files at our paths left alone, the entries
// of older versions recognised, and the scripts' message once the program is gone.
#include "core/folder_menu/folder_menu.h"
#include "core/folder_menu/thunar_actions.h"
#include "tests/support/menu_home.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>

// POSIX leaves this declaration to the program. run copies the child's environment from it, so
// variables the tests change with setenv or ScopedVariable reach the child too.
extern char** environ;

namespace l2h::folder_menu {
namespace {

namespace fs = std::filesystem;
using test::MenuHome;

// The expected paths are worked out from this label, while installFolderMenu and removeFolderMenu
// take no label. The tests hold only as long as those two use kVerb as well.
const std::string kLabel(kVerb);

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type. If
// stat fails, the zeroed struct makes the result 0, so a later check for S_IXUSR fails as well.
mode_t modeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// Runs argv with `extraEnv` added to the environment (replacing variables of the same
// name), its standard error into `errorFile` when one is given; returns the exit status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
        const fs::path& errorFile = {}) {
    // The overrides go in first, and inherited variables follow only if no override has their
    // name. The child therefore gets one value for each overridden name.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // The name keeps its "=", so an override "PATH=/x" replaces "PATH=..." but not a longer
        // name such as "PATHS=...". An entry with no "=" gives an empty name, because npos + 1
        // wraps to 0; it then matches the first override, if there is one, and is dropped.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extraEnv.begin(), extraEnv.end(),
                         [&](const std::string& extra) { return extra.rfind(name, 0) == 0; })) {
            env.push_back(entry);
        }
    }
    // posix_spawn wants arrays of char* but does not change the strings, hence the casts. The
    // pointers refer to the caller's strings, which outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // Both arrays must end with a null pointer, as that is how posix_spawn finds their length.
    args.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers are taken only once env is complete. A push_back after this point could move
    // the strings and leave the pointers dangling.
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    // Standard input comes from /dev/null, so a child that reads it gets end of file at once
    // instead of waiting on the terminal. Standard output is inherited from the test.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With no errorFile the child shares the test's standard error, so its messages show up in the
    // test log.
    if (!errorFile.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path such as "/bin/sh". It returns
    // the error number itself, and 0 means the child was started.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, like one that never started. A real exit status lies
    // between 0 and 255, so the two cannot be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of `key` in `group` of a desktop-style file, with the key-file escapes undone.
std::string desktopValue(const std::string& text, const std::string& group,
                         const std::string& key) {
    // The scan goes line by line and returns the first match. Comment lines need no special
    // handling, since a line starting with "#" is neither a group header nor a match for the keys
    // asked for here.
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            // Any header line switches the flag, so the next group's header also ends the current
            // group. That keeps the "Name=" under [Desktop Entry] apart from the one under
            // [Desktop Action openFolder].
            inGroup = line == "[" + group + "]";
            continue;
        }
        // The key must stand at the start of the line with its "=" right after it, so asking for
        // "Name" does not pick up "Icon-Name=folder".
        if (inGroup && line.rfind(key + "=", 0) == 0) {
            const std::string raw = line.substr(key.size() + 1);
            std::string out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    const char n = raw[++i];
                    // Only s, n, t and r have a meaning of their own; any other escaped character
                    // stands for itself. The file text \\"old\\" becomes \"old\" here, and
                    // execWords then takes off the second layer. A lone backslash at the end of
                    // the value is kept.
                    out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
                } else {
                    out += raw[i];
                }
            }
            return out;
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on with an
    // empty value.
    ADD_FAILURE() << "no " << key << " in [" << group << "]";
    return {};
}

// A string-list value split at the ";" that are not escaped, each item unescaped.
std::vector<std::string> desktopList(const std::string& text, const std::string& group,
                                     const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[" + group + "]";
        } else if (inGroup && line.rfind(key + "=", 0) == 0) {
            std::vector<std::string> items;
            std::string item;
            // Splitting and unescaping happen in one pass, because after unescaping a "\;" could
            // no longer be told from a separator. The value "a\;b;c;" gives the items "a;b" and
            // "c".
            for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char n = line[++i];
                    item += n == 's' ? ' ' : n;
                } else if (line[i] == ';') {
                    items.push_back(item);
                    item.clear();
                } else {
                    item += line[i];
                }
            }
            // An item is stored only when its ";" is reached. Text after the last ";" is therefore
            // missing from the result, and this check reports it.
            EXPECT_TRUE(item.empty()) << "the list ends with \";\"";
            return items;
        }
    }
    ADD_FAILURE() << "no " << key << " in [" << group << "]";
    return {};
}

// An Exec line split by the freedesktop rules: words, double quotes, backslash escapes
// inside them.
std::vector<std::string> execWords(const std::string& exec) {
    // The input must already have its key-file escapes undone by desktopValue or xmlElement, since
    // Exec quoting is the inner layer. The words come back without quotes, ready to compare with
    // the plain path.
    std::vector<std::string> words;
    std::string word;
    // This is kept apart from word.empty() so that an empty quoted argument "" still counts as a
    // word.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // The backslash escapes only inside double quotes; outside them it falls through to
            // the last branch and is an ordinary character. So "a\$b" in quotes gives a$b.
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
            // Several spaces in a row end at most one word, so they add no empty words to the
            // list.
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
    // The last word has no space after it and would be lost without this step.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// The search goes on after the inserted text, so a replacement that contains the pattern is not
// replaced again: "%" to "%%" turns "a%b" into "a%%b" and resumes at the b. `from` must not be
// empty, as an empty pattern matches at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Returns the text of the first element with this name, with the five predefined XML entities
// undone. The opening tag must have no attributes. A missing element and an empty one both give an
// empty string.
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
    // The ampersand must come last. Undone first, "&amp;lt;" would become "&lt;" and then "<",
    // although the text it stands for is "&lt;".
    return replaceAll(text, "&amp;", "&");
}

// Matches are counted without overlap, and `what` must not be empty or the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
        ++n;
    }
    return n;
}

// Sets a variable while it lives, and puts back what was there.
class ScopedVariable {
public:
    // The name is kept as a bare pointer, so it must outlive the object; the callers pass string
    // literals. The old value is copied into m_old before anything is set, because a later setenv
    // or unsetenv may invalidate what getenv returned.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    // A variable that did not exist before is unset again, not left behind as an empty one. Nested
    // objects for the same variable unwind in the right order, because locals and members are
    // destroyed in reverse order of construction.
    ~ScopedVariable() { set(m_old); }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // No value means the variable is unset, while an empty string sets it to "". The third
    // argument of setenv makes it overwrite a value that is already there.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

// The words of an action's Exec line once the file manager has put in the folder: "%%" is
// "%", the placeholder the folder quoted for sh, read left to right as the file managers do.
std::string expandedExec(const std::string& exec, char placeholder, const fs::path& folder) {
    // The string is read once from left to right and each "%" is consumed together with the
    // character after it. So "%%f" comes out as the text "%f" and not as the folder.
    std::string out;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            // The folder goes in already quoted for sh, so an entry must leave its placeholder
            // outside quotes of its own. A code other than the asked one expands to nothing, so a
            // wrong placeholder shows up as a missing argument.
            out += code == '%'           ? std::string("%")
                   : code == placeholder ? quoteShellWord(folder.string())
                                         : std::string();
        } else {
            out += exec[i];
        }
    }
    return out;
}

// The members depend on one another in the order they are declared: the home comes first, then the
// variable that points into it, then the directories read from the environment, then the file
// paths built from those. Moving one would initialise it from something not yet set up.
class FolderMenuTest : public ::testing::Test {
protected:
    MenuHome home;
    // The install record goes beside the home, so the checks of what lies in the home see the
    // entries only; the test of the record puts it back under the home.
    ScopedVariable state{"XDG_STATE_HOME", (home.root() / "state").string()};
    // This is a snapshot of the environment at the start of the test. A test that changes the XDG
    // variables later has to call fromEnvironment again to see the effect.
    FileManagerDirs dirs = FileManagerDirs::fromEnvironment();
    // These are the paths where the entries are expected. They are computed without touching the
    // disk contents the tests compare, so they also serve before an install and after a removal.
    EntryFiles files = entryFiles(kLabel, dirs);

    // The order matters: the reports' written and removed lists are compared with this list
    // element by element, so it has to match the order in which the entries are handled, with
    // Thunar last.
    std::vector<fs::path> allFiles() const {
        return {files.dolphin, files.nautilus,    files.caja,
                files.nemo,    files.fileManager, files.thunar};
    }
    // Checks for temporary files left over from an install or removal. fs::is_empty throws if the
    // folder itself is gone, which also fails the test.
    bool tmpIsEmpty() const { return fs::is_empty(home.tmp()); }
};

TEST_F(FolderMenuTest, DirectoriesFollowTheXdgVariables) {
    EXPECT_EQ(dirs.dataHome, home.dataHome());
    EXPECT_EQ(dirs.configHome, home.configHome());
    // ASSERT stops the test here, because the next line indexes the vector.
    ASSERT_EQ(dirs.systemConfigs.size(), 1u);
    EXPECT_EQ(dirs.systemConfigs[0], home.systemConfig());

    // Relative XDG values do not count; the defaults under HOME stand in.
    ::setenv("XDG_DATA_HOME", "relative/share", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_DIRS", "relative:/etc/a::/etc/b", 1);
    // A second reading is needed, since dirs still holds the values from before the variables were
    // changed.
    const FileManagerDirs fallback = FileManagerDirs::fromEnvironment();
    EXPECT_EQ(fallback.dataHome, home.home() / ".local" / "share");
    EXPECT_EQ(fallback.configHome, home.home() / ".config");
    // From "relative:/etc/a::/etc/b" both the relative item and the empty one between the two
    // colons are dropped, and the other two keep their order.
    EXPECT_EQ(fallback.systemConfigs, (std::vector<fs::path>{"/etc/a", "/etc/b"}));
    ::unsetenv("XDG_CONFIG_DIRS");
    // With the variable unset, the list falls back to the single folder /etc/xdg.
    EXPECT_EQ(FileManagerDirs::fromEnvironment().systemConfigs,
              (std::vector<fs::path>{"/etc/xdg"}));
}

TEST_F(FolderMenuTest, InstallWritesEveryEntryReadBackExactly) {
    const fs::path program = "/opt/Latin2Hellas/latin2hellas";
    const InstallReport report = installFolderMenu(program, dirs);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    // Comparing the whole list checks the order too, and shows that no entry was skipped or
    // written twice.
    EXPECT_EQ(report.written, allFiles());
    EXPECT_TRUE(tmpIsEmpty()) << "nothing is left in the temporary folder";

    // The mark is spelled out here and not taken from entryMark, so a change to its wording fails
    // this test. The wording matters beyond looks, because carriesEntryMark recognises an entry by
    // it.
    const std::string mark = "# Written by Latin2Hellas (l2h-open-in-latin2hellas); its \"Explorer "
                             "contex menu\" window replaces or removes it.\n";
    // The file name comes from the label: lower case, spaces turned into hyphens, and "l2h-" in
    // front.
    EXPECT_EQ(files.dolphin, home.dataHome() / "kio/servicemenus/l2h-open-in-latin2hellas.desktop");
    // TryExec holds the bare path while Exec holds it in double quotes, because Exec is a command
    // line to be split into words and TryExec is a single path.
    EXPECT_EQ(MenuHome::read(files.dolphin), mark + "[Desktop Entry]\n"
                                                    "Type=Service\n"
                                                    "Name=Open in Latin2Hellas\n"
                                                    "MimeType=inode/directory;\n"
                                                    "Actions=openFolder;\n"
                                                    "X-KDE-Priority=TopLevel\n"
                                                    "TryExec=/opt/Latin2Hellas/latin2hellas\n"
                                                    "\n"
                                                    "[Desktop Action openFolder]\n"
                                                    "Name=Open in Latin2Hellas\n"
                                                    "Icon=folder\n"
                                                    "Exec=\"/opt/Latin2Hellas/latin2hellas\" %f\n");
    EXPECT_TRUE(modeOf(files.dolphin) & S_IXUSR) << "Dolphin runs only executable menus";

    EXPECT_EQ(files.nemo, home.dataHome() / "nemo/actions/l2h-open-in-latin2hellas.nemo_action");
    // Nemo's placeholder is the capital %F, unlike the %f of the other entries. Expanding this
    // line with 'f' would drop the folder.
    EXPECT_EQ(MenuHome::read(files.nemo), mark + "[Nemo Action]\n"
                                                 "Name=Open in Latin2Hellas\n"
                                                 "Comment=Open in Latin2Hellas\n"
                                                 "Exec=\"/opt/Latin2Hellas/latin2hellas\" %F\n"
                                                 "Icon-Name=folder\n"
                                                 "Selection=s\n"
                                                 "Extensions=dir;\n"
                                                 "Dependencies=/opt/Latin2Hellas/latin2hellas;\n");

    EXPECT_EQ(files.fileManager,
              home.dataHome() / "file-manager/actions/l2h-open-in-latin2hellas.desktop");
    // The action runs the program through sh, which says so once the program is gone; no
    // TryExec, which hides the action in PCManFM even while the program is there.
    const std::string action = MenuHome::read(files.fileManager);
    // rfind with position 0 is a test for a prefix. The text is compared only up to "Exec=", since
    // the value after it is long and escaped and is checked below in its decoded form.
    EXPECT_EQ(action.rfind(mark + "[Desktop Entry]\n"
                                  "Type=Action\n"
                                  "Name=Open in Latin2Hellas\n"
                                  "Icon=folder\n"
                                  "Profiles=folder;\n"
                                  "\n"
                                  "[X-Action-Profile folder]\n"
                                  "MimeTypes=inode/directory;\n"
                                  "Exec=",
                           0),
              0u)
        << action;
    EXPECT_EQ(action.find("TryExec"), std::string::npos);
    // Two layers are undone here: desktopValue removes the key-file escapes and execWords the Exec
    // quoting. Each "%" of the shell text is doubled in the file, because the file manager reads
    // "%" as the start of a code. Of the words after the shell text, sh takes the entry's own path
    // as $0, the program as $1 and the folder as $2.
    EXPECT_EQ(execWords(desktopValue(action, "X-Action-Profile folder", "Exec")),
              (std::vector<std::string>{
                  "/bin/sh", "-c", replaceAll(fileManagerActionShellText(), "%", "%%"),
                  files.fileManager.string(), "/opt/Latin2Hellas/latin2hellas", "%f"}));

    EXPECT_EQ(files.nautilus, home.dataHome() / "nautilus/scripts/Open in Latin2Hellas");
    EXPECT_EQ(files.caja, home.configHome() / "caja/scripts/Open in Latin2Hellas");
    // The two scripts differ in the variable their file manager sets, so the same checks run for
    // both.
    for (const auto& [file, variable] :
         {std::pair{files.nautilus, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"},
          std::pair{files.caja, "CAJA_SCRIPT_SELECTED_FILE_PATHS"}}) {
        const std::string script = MenuHome::read(file);
        EXPECT_EQ(script.rfind("#!/bin/sh\n" + mark, 0), 0u);
        // The %% cuts the longest tail that starts with a line break, which leaves the first
        // selected path. A selection of "/a", "/b" on two lines gives "/a".
        EXPECT_NE(script.find("folder=${" + std::string(variable) + "%%\"$nl\"*}\n"),
                  std::string::npos);
        EXPECT_NE(script.find("\nprogram='/opt/Latin2Hellas/latin2hellas'\n"), std::string::npos);
        EXPECT_NE(script.find("\nexec \"$program\" \"$folder\"\n"), std::string::npos);
        EXPECT_EQ(script.find("$1"), std::string::npos) << "arguments are never used";
        EXPECT_TRUE(modeOf(file) & S_IXUSR);
    }

    EXPECT_EQ(files.thunar, home.configHome() / "Thunar/uca.xml");
    // The quotes around the program become &quot; because the command sits in XML text. Thunar
    // sees the same quoted path and %f as in the other formats once the XML is read.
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
    // The handler could also be registered in a file outside the entries, so the two places where
    // that would happen are checked as well.
    EXPECT_FALSE(fs::exists(home.configHome() / "mimeapps.list"));
    EXPECT_FALSE(fs::exists(home.dataHome() / "applications"));
}

TEST_F(FolderMenuTest, DolphinServiceMenuPassesDesktopFileValidate) {
    // system gives a nonzero status when the tool is not found, and the test is then skipped
    // instead of failed.
    if (::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    // The path holds a space, double quotes, a dollar sign and a backslash, so both the Exec
    // quoting and the key-file escaping are put before the validator.
    ASSERT_TRUE(installFolderMenu("/opt/My \"Tools\"/$HOME/a\\b/latin2hellas", dirs).ok());
    // The log lies outside the home, so it cannot be mistaken for something the install wrote.
    const fs::path log = home.root() / "validate.log";
    const std::string command =
        "desktop-file-validate '" + files.dolphin.string() + "' > '" + log.string() + "' 2>&1";
    (void)::system(command.c_str());
    // The validator knows application entries only; the keys a service menu adds are all it
    // may complain about. Any error in the Exec line, quoting or escaping would show here.
    std::istringstream lines(MenuHome::read(log));
    std::string line;
    // The validator's exit status is ignored, because the expected complaints may make it fail.
    // Each line it prints must be one of those complaints, and no output at all passes too.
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
    // The fake program writes the number of its arguments and then each one in brackets on its own
    // line. A folder split in two would show as a count of 2 and two bracketed parts.
    MenuHome::write(program, "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' "
                             "\"$a\"; done; } > \"$L2H_ARGS_OUT\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // The folder chosen in the file manager is just as hostile.
    const fs::path folder = home.root() / "My Music $(touch PWNED) 'it''s' \"x\" `touch PWNED`";
    fs::create_directories(folder);
    // One argument, and that argument is the folder unchanged. Every way of starting the program
    // below is held to this same text.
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
        // The old record is deleted before each start, so a run that fails to start the program
        // cannot pass on the result of the one before.
        fs::remove(argsOut);
        // The argument would create PWNED if it were run as code. The variable lists two paths, so
        // this also checks that only the first is used.
        EXPECT_EQ(run({script.string(), "relative name; touch PWNED"},
                      {outEnv, std::string(variable) + folder.string() + "\n/second\n"}),
                  0);
        EXPECT_EQ(MenuHome::read(argsOut), expected);
    }
    // Without an absolute selected path the script starts nothing.
    fs::remove(argsOut);
    // Here the argument is a real folder with an absolute path while the variable holds a relative
    // one. The script must not fall back to the argument, and it still ends with status 0.
    EXPECT_EQ(run({files.nautilus.string(), folder.string()},
                  {outEnv, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=relative/dir\n"}),
              0);
    EXPECT_FALSE(fs::exists(argsOut));

    // Exec lines: split by the freedesktop rules the program is one word; and run through
    // sh the way GLib-based managers run them (the placeholder replaced by the quoted
    // folder), it is started with the folder as its one argument.
    for (const auto& [file, group, placeholder] :
         {std::tuple{files.dolphin, std::string("Desktop Action openFolder"), 'f'},
          std::tuple{files.nemo, std::string("Nemo Action"), 'F'},
          std::tuple{files.fileManager, std::string("X-Action-Profile folder"), 'f'}}) {
        SCOPED_TRACE(file.string());
        const std::string text = MenuHome::read(file);
        const std::string exec = desktopValue(text, group, "Exec");
        const std::vector<std::string> words = execWords(exec);
        // ASSERT guards the index size() - 2 below, which would wrap around for a shorter list.
        ASSERT_GE(words.size(), 2u);
        // The program is looked up from the end because the file-manager action puts /bin/sh, its
        // text and the entry's path in front of it, while the other two lines start with the
        // program.
        EXPECT_EQ(words[words.size() - 2], program.string());
        EXPECT_EQ(words.back(), std::string("%") + placeholder);
        // The format's own test for a missing program names the same path.
        if (file == files.nemo) {
            // Dependencies is a list separated by ";", so the ";" in the path needs an escape
            // there that the plain TryExec value does not. That is why the two are read with
            // different helpers.
            EXPECT_EQ(desktopList(text, group, "Dependencies"),
                      std::vector<std::string>{program.string()});
        } else if (file == files.dolphin) {
            EXPECT_EQ(desktopValue(text, "Desktop Entry", "TryExec"), program.string());
        }
        fs::remove(argsOut);
        // The whole chain is run: key-file escapes undone, placeholder filled in, and the result
        // read by a real shell.
        EXPECT_EQ(run({"/bin/sh", "-c", expandedExec(exec, placeholder, folder)}, {outEnv}), 0);
        EXPECT_EQ(MenuHome::read(argsOut), expected);
    }
    // The install created this uca.xml, so the first <command> in it is ours.
    const std::string command = xmlElement(MenuHome::read(files.thunar), "command");
    fs::remove(argsOut);
    EXPECT_EQ(run({"/bin/sh", "-c", expandedExec(command, 'f', folder)}, {outEnv}), 0);
    EXPECT_EQ(MenuHome::read(argsOut), expected);

    EXPECT_FALSE(fs::exists(home.root() / "PWNED"));
    // The started shells inherit the test's working directory, so a stray "touch PWNED" would
    // leave its file here.
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

TEST_F(FolderMenuTest, PathsTheEntriesCannotCarryAreRefusedBeforeAnythingIsWritten) {
    // reasonPart is only a piece of the message, so the rest of the wording can change without
    // breaking the test.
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
        // A path that cannot be carried gives one error for the whole install and not one per
        // entry, because it is checked before the entries are handled one by one.
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_NE(report.errors[0].find(c.reasonPart), std::string::npos) << report.errors[0];
        EXPECT_TRUE(report.written.empty());
        EXPECT_TRUE(home.filesUnderHome().empty());
        EXPECT_TRUE(tmpIsEmpty());
    }
}

TEST_F(FolderMenuTest, InstallTwiceLeavesOneOfEach) {
    // The two installs use different program paths, so the checks below can tell a replaced entry
    // from one that was left or added to.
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
    // The XML comment near the top holds our unique-id on purpose. A plain text search would take
    // it for our action, so both the install and the removal have to tell comments from elements.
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
                                // Ours is known by its unique-id alone, not by its name.
                                "<action>\n"
                                "\t<name>Open in Latin2Hellas</name>\n"
                                "\t<unique-id>1700000000000000-2</unique-id>\n"
                                "\t<command>my-own-latin2hellas %f</command>\n"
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
    // The 11 bytes cut off are "</actions>" and its line break, 10 + 1. Everything before the
    // closing tag must come first in the new file, and our action follows it.
    EXPECT_EQ(installed.rfind(userUca.substr(0, userUca.size() - 11), 0), 0u)
        << "the user's actions stay in front, byte for byte";
    // Two actions of the user's and ours make three. The XML comment does not count, since it
    // holds no <action> tag.
    EXPECT_EQ(count(installed, "<action>"), 3u);

    const InstallReport removed = removeFolderMenu(dirs);
    ASSERT_TRUE(removed.ok()) << removed.errors.front();
    // uca.xml is listed as removed although the file stays, because our action was taken out of
    // it. The check of its bytes below shows that nothing else went.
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

// Every folder (with a "/" after it) and file (with its bytes) under `root`.
std::vector<std::string> treeOf(const fs::path& root) {
    // Folders are listed even when empty, so one that a removal leaves behind shows up as a
    // difference. File contents are part of the text, so a changed file does too.
    std::vector<std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).string();
        tree.push_back(item.is_directory() ? name + "/" : name + ": " + MenuHome::read(item));
    }
    // Directory iteration has no fixed order, so the list is sorted to make two trees comparable.
    std::sort(tree.begin(), tree.end());
    return tree;
}

TEST_F(FolderMenuTest, RemoveLeavesTheHomeAsTheInstallFoundIt) {
    // The record under the home, where it goes by default.
    ScopedVariable defaultState("XDG_STATE_HOME", std::nullopt);
    const std::string usersUca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n"
                                 "<action><name>Mine</name><unique-id>1-1</unique-id>"
                                 "</action>\n</actions>\n";
    const std::string theirAction =
        "<action><name>Added in Thunar</name><unique-id>2-2</unique-id></action>\n";
    // This is the file the install would make for an empty home, with only the user's action in
    // it. It is what should remain when our action is taken out again.
    std::string theirUca = emptyThunarActions();
    theirUca.insert(theirUca.find("</actions>"), theirAction);
    const struct {
        const char* what;
        std::function<void()> before;   // the home before the install
        std::function<void()> since;    // what the user did between install and removal
        std::vector<std::string> after; // what the removal leaves beyond the home before
    } cases[] = {
        {"an empty home", [] {}, [] {}, {}},
        {"a home with the usual folders",
         [&] {
             // These folders exist before the install, so the removal has to keep them even if
             // they are empty afterwards. Only folders the install made may go.
             fs::create_directories(home.dataHome() / "applications");
             fs::create_directories(home.configHome() / "Thunar");
             fs::create_directories(home.home() / ".local/state/latin2hellas");
         },
         [] {},
         {}},
        {"a uca.xml of the user's", [&] { MenuHome::write(files.thunar, usersUca); }, [] {}, {}},
        {"a file added beside an entry",
         [] {},
         [&] { MenuHome::write(files.nemo.parent_path() / "mine.nemo_action", "m"); },
         {".local/", ".local/share/", ".local/share/nemo/", ".local/share/nemo/actions/",
          ".local/share/nemo/actions/mine.nemo_action: m"}},
        {"an action added in Thunar to the uca.xml the install made",
         [] {},
         [&] {
             std::string uca = MenuHome::read(files.thunar);
             // The action goes in before the closing tag, so after ours. Since it belongs to the
             // user, the removal must keep a uca.xml that it would otherwise delete as the
             // install's own.
             uca.insert(uca.find("</actions>"), theirAction);
             MenuHome::write(files.thunar, uca);
         },
         {".config/", ".config/Thunar/", ".config/Thunar/uca.xml: " + theirUca}},
        {"a journal beside the record",
         [] {},
         [&] { MenuHome::write(home.home() / ".local/state/latin2hellas/journal", "j"); },
         {".local/", ".local/state/", ".local/state/latin2hellas/",
          ".local/state/latin2hellas/journal: j"}},
    };
    for (const auto& c : cases) {
        // The second install finds every folder and file already there, made by the first. If it
        // recorded them as existing before, the removal would leave them behind, so the record of
        // the first has to survive.
        for (const int installs : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", installed " + std::to_string(installs) +
                         " times");
            // Every round starts from an empty home, so nothing from an earlier case counts as
            // part of the state before.
            fs::remove_all(home.home());
            fs::create_directories(home.home());
            c.before();
            const std::vector<std::string> before = treeOf(home.home());
            for (int i = 0; i < installs; ++i) {
                const InstallReport installed = installFolderMenu("/opt/l2h/latin2hellas", dirs);
                ASSERT_TRUE(installed.ok()) << testing::PrintToString(installed.errors);
            }
            EXPECT_TRUE(fs::exists(installRecordFile(kLabel, dirs)));
            // The user's changes are made after the last install, so they cannot be in the install
            // record.
            c.since();
            const InstallReport removed = removeFolderMenu(dirs);
            ASSERT_TRUE(removed.ok()) << testing::PrintToString(removed.errors);
            EXPECT_EQ(removed.removed, allFiles());
            // The expected tree is the one from before plus what the case adds. It is sorted first
            // because std::unique only drops equal neighbours, and it removes a path that is in
            // both lists.
            std::vector<std::string> expected = before;
            expected.insert(expected.end(), c.after.begin(), c.after.end());
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            EXPECT_EQ(treeOf(home.home()), expected);
        }
    }
}

TEST_F(FolderMenuTest, WithoutARecordTheRemovalLeavesTheFolders) {
    // An install by a version that kept no record, or a record that is gone.
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    // Without the record the removal cannot tell which folders the install made, so it takes out
    // the entries and keeps the folders and the emptied uca.xml.
    fs::remove(installRecordFile(kLabel, dirs));
    ASSERT_TRUE(removeFolderMenu(dirs).ok());
    EXPECT_TRUE(home.filesUnderHome() == std::vector<std::string>{".config/Thunar/uca.xml"});
    EXPECT_TRUE(fs::is_directory(files.nemo.parent_path()));

    // An entry that could not be removed keeps the record for the next removal.
    fs::remove_all(home.home());
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    // A folder in place of uca.xml makes the Thunar part of the removal fail while the others can
    // still succeed.
    fs::remove(files.thunar);
    fs::create_directory(files.thunar); // unreadable as a list of actions
    EXPECT_FALSE(removeFolderMenu(dirs).ok());
    EXPECT_TRUE(fs::exists(installRecordFile(kLabel, dirs)));
    // The folder stays even though its own entry is gone: as long as one entry fails, no folder is
    // cleaned up and the record is kept.
    EXPECT_TRUE(fs::is_directory(files.nemo.parent_path()));
    fs::remove(files.thunar);
    // With uca.xml gone there is nothing left to fail, so this second removal can use the kept
    // record to delete the folders and then the record itself.
    ASSERT_TRUE(removeFolderMenu(dirs).ok());
    EXPECT_FALSE(fs::exists(installRecordFile(kLabel, dirs)));
    EXPECT_TRUE(fs::is_empty(home.home()));
}

TEST_F(FolderMenuTest, RemoveWhenNothingIsInstalledChangesNothing) {
    const InstallReport report = removeFolderMenu(dirs);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(report.removed.empty());
    EXPECT_TRUE(home.filesUnderHome().empty());
    EXPECT_TRUE(tmpIsEmpty());

    // A uca.xml without our action is not rewritten at all.
    MenuHome::write(files.thunar, "<actions>\n</actions>");
    // The time is compared as well as the text, because a rewrite with the same bytes would not
    // show in the contents.
    const auto before = fs::last_write_time(files.thunar);
    EXPECT_TRUE(removeFolderMenu(dirs).removed.empty());
    EXPECT_EQ(MenuHome::read(files.thunar), "<actions>\n</actions>");
    EXPECT_EQ(fs::last_write_time(files.thunar), before);
}

TEST_F(FolderMenuTest, ThunarStartsFromTheSystemDefaultsWhenTheUserHasNone) {
    // The new file of the user's must take over the system's actions and add ours to them, so this
    // one has an action to look for afterwards.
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
    // The system's file is only a source to copy from and must keep its bytes.
    EXPECT_EQ(MenuHome::read(home.systemConfig() / "Thunar/uca.xml"), system);
}

TEST_F(FolderMenuTest, ThunarFileThatCannotBeReadIsLeftAloneAndReported) {
    // Each text breaks the format in a different way: a wrong root element, unclosed elements, an
    // open comment, malformed tags, and an end tag that matches nothing. All must be refused,
    // since editing a file that was not understood could destroy the user's actions.
    for (const char* text :
         {"<notactions/>", "<actions><action>", "<!-- open", "just text", "<actions////>",
          "<actions x <actions//>", "<actions x=1/>", "<actions></actions x>",
          "<actions><action></actions>", "<actions><action></s></action></actions>"}) {
        SCOPED_TRACE(text);
        MenuHome::write(files.thunar, text);
        const InstallReport report = installFolderMenu("/opt/l2h/latin2hellas", dirs);
        // Only the Thunar part fails. The other entries are still handled and add no errors of
        // their own.
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_NE(report.errors[0].find("left unchanged"), std::string::npos);
        EXPECT_EQ(MenuHome::read(files.thunar), text);
        EXPECT_FALSE(removeFolderMenu(dirs).ok());
        EXPECT_EQ(MenuHome::read(files.thunar), text);
    }
}

TEST_F(FolderMenuTest, ThunarFileThroughALinkIsWrittenThroughIt) {
    const fs::path real = home.root() / "dotfiles/uca.xml";
    // The self-closing form has no closing tag to insert before, so the install has to open the
    // element first.
    MenuHome::write(real, "<actions/>\n");
    fs::create_directories(files.thunar.parent_path());
    fs::create_symlink(real, files.thunar);
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    // Writing a new file and renaming it over this path would replace the link with a plain file,
    // so the write has to go to the link's target.
    EXPECT_TRUE(fs::is_symlink(files.thunar));
    EXPECT_NE(MenuHome::read(real).find("<unique-id>l2h-open-in-latin2hellas</unique-id>"),
              std::string::npos);
    ASSERT_TRUE(removeFolderMenu(dirs).ok());
    EXPECT_TRUE(fs::is_symlink(files.thunar));
    // The removal takes out our action but does not restore the self-closing form, so the file
    // ends as an empty pair of tags.
    EXPECT_EQ(MenuHome::read(real), "<actions>\n</actions>\n");
}

TEST_F(FolderMenuTest, AnotherLabelNamesItsOwnEntriesBesideOurs) {
    ASSERT_TRUE(installFolderMenu("/opt/l2h/latin2hellas", dirs).ok());
    // The path has a space, so the Exec check below also covers quoting for a label other than the
    // default.
    const FolderMenuEntry other{"Rename here", "/opt/x y/l2h"};
    const EntryFiles otherFiles = entryFiles(other.label, dirs);
    const InstallReport installed = installFolderMenuEntry(other, dirs);
    ASSERT_TRUE(installed.ok()) << installed.errors.front();
    EXPECT_EQ(otherFiles.nautilus, home.dataHome() / "nautilus/scripts/Rename here");
    EXPECT_NE(MenuHome::read(otherFiles.dolphin).find("Name=Rename here\n"), std::string::npos);
    EXPECT_NE(MenuHome::read(otherFiles.dolphin).find("Exec=\"/opt/x y/l2h\" %f\n"),
              std::string::npos);
    // uca.xml is shared by all labels, so this is where two entries meet in one file and where a
    // removal could take the wrong one.
    EXPECT_EQ(count(MenuHome::read(files.thunar), "<action>"), 2u);

    // Removing the other label leaves ours, in uca.xml too.
    const InstallReport removed = removeFolderMenuEntry(other.label, dirs);
    ASSERT_TRUE(removed.ok()) << removed.errors.front();
    // Five files of its own and one action in the shared uca.xml.
    EXPECT_EQ(removed.removed.size(), 6u);
    EXPECT_FALSE(fs::exists(otherFiles.dolphin));
    EXPECT_TRUE(fs::exists(files.dolphin));
    const std::string uca = MenuHome::read(files.thunar);
    EXPECT_EQ(count(uca, "<action>"), 1u);
    EXPECT_EQ(count(uca, "<unique-id>l2h-open-in-latin2hellas</unique-id>"), 1u);
}

TEST_F(FolderMenuTest, LabelsThatCannotNameAFileAreRefusedBeforeAnythingIsWritten) {
    const struct {
        // The label is a std::string because the 201-character case is built at run time. Together
        // with the install of 200 characters after the loop it pins the limit from both sides.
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
        // The removal applies the same check as the install. Otherwise a label such as "../up"
        // would name a file outside the script folder and could lead to its deletion.
        const InstallReport removed = removeFolderMenuEntry(c.label, dirs);
        ASSERT_EQ(removed.errors.size(), 1u);
        EXPECT_EQ(removed.errors[0].rfind("The folder menu entry was not removed: ", 0), 0u);
        EXPECT_TRUE(home.filesUnderHome().empty());
        // The line above looks for files only; this one also catches an empty folder made before
        // the label was refused.
        EXPECT_TRUE(fs::is_empty(home.home())); // no folder made either
    }
    // The longest label that still names a file.
    EXPECT_TRUE(installFolderMenuEntry({std::string(200, 'a'), "/opt/l2h"}, dirs).ok());
}

TEST_F(FolderMenuTest, FailuresAreReportedNotSwallowed) {
    // A data folder that cannot be created (its parent is a file): even root gets ENOTDIR.
    MenuHome::write(home.root() / "blocker", "");
    FileManagerDirs broken = dirs;
    // Only the data folder is broken. The configuration folder still works, so the test can show
    // that a failing entry does not stop the others.
    broken.dataHome = home.root() / "blocker" / "share";
    const InstallReport report = installFolderMenu("/opt/l2h/latin2hellas", broken);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.errors.size(), 4u); // Dolphin, Nautilus, Nemo, file-manager actions
    EXPECT_NE(report.errors[0].find("Not a directory"), std::string::npos) << report.errors[0];
    // Four errors and two written files together account for all six entries.
    EXPECT_EQ(report.written.size(), 2u); // Caja and Thunar live in the configuration folder
}

// What lies at a path, for "left exactly as it was" checks: a link and its target, a
// file's bytes, a folder's names.
std::string describe(const fs::path& path) {
    // The error code keeps symlink_status from throwing. For a missing path the status is then
    // "not found", which ends up as "nothing" below.
    std::error_code ec;
    // symlink_status does not follow the link, so a link is seen as one even when its target is a
    // file or a folder.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status)) {
        const fs::path target = fs::read_symlink(path);
        // A relative target counts from the link's own folder; if it is absolute, the "/" operator
        // drops the left side. What lies behind the link is described too, so a write through it
        // would show. A loop of links must not be passed in, as the recursion would not end.
        return "link to " + target.string() + ": " + describe(path.parent_path() / target);
    }
    if (fs::is_directory(status)) {
        std::string names = "folder:";
        // Only the names are listed, not sorted and without their contents. That is enough to
        // compare one untouched folder with itself.
        for (const auto& item : fs::directory_iterator(path)) {
            names += " " + item.path().filename().string();
        }
        return names;
    }
    if (fs::is_regular_file(status)) {
        return "file: " + MenuHome::read(path);
    }
    return fs::exists(status) ? "something else" : "nothing";
}

TEST_F(FolderMenuTest, TheUsersOwnThingsAtOurPathsAreLeftAlone) {
    // This is the real text of an entry with our mark. A link to such a file shows that the link
    // alone decides, before the contents are considered.
    const std::string ours = dolphinServiceMenuText({kLabel, "/opt/l2h/latin2hellas"});
    const struct {
        const char* what;
        const char* reason;
        // Builds the obstacle at the path it is given, including the folders above it, so one case
        // works for each of the five entry paths.
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a link to a script of the user's", "is a symbolic link",
         [&](const fs::path& at) {
             MenuHome::write(home.root() / "dotfiles/mine", "#!/bin/sh\necho mine\n");
             fs::create_directories(at.parent_path());
             fs::create_symlink(home.root() / "dotfiles/mine", at);
         }},
        // A link is never followed, not even to a file that carries our mark.
        {"a link to a marked entry", "is a symbolic link",
         [&](const fs::path& at) {
             MenuHome::write(home.root() / "dotfiles/copy", ours);
             fs::create_directories(at.parent_path());
             fs::create_symlink("../../../../../dotfiles/copy", at);
         }},
        {"a dangling link", "is a symbolic link",
         [&](const fs::path& at) {
             fs::create_directories(at.parent_path());
             fs::create_symlink(home.root() / "nowhere", at);
         }},
        {"a file of the user's", "is a file of your own",
         [&](const fs::path& at) { MenuHome::write(at, "#!/bin/sh\necho mine\n"); }},
        {"a large file of the user's", "is a file of your own",
         [&](const fs::path& at) { MenuHome::write(at, std::string(100000, '#') + "\n"); }},
        {"a folder", "is a folder", [&](const fs::path& at) { MenuHome::write(at / "keep", "k"); }},
    };
    for (const auto& c : cases) {
        // Thunar's file is not in this list because it is shared with the user by design: our
        // action is added to it, and it is not owned as a whole.
        for (const fs::path& at :
             {files.dolphin, files.nautilus, files.caja, files.nemo, files.fileManager}) {
            SCOPED_TRACE(std::string(c.what) + " at " + at.string());
            c.make(at);
            const std::string before = describe(at);
            std::vector<fs::path> others = allFiles();
            // Erasing one path keeps the order of the rest, which the comparisons with written and
            // removed depend on.
            std::erase(others, at);

            const InstallReport installed = installFolderMenu("/opt/l2h/latin2hellas", dirs);
            // Leaving something alone is not an error: ok() stays true and the path is reported in
            // leftAlone instead.
            EXPECT_TRUE(installed.ok()) << testing::PrintToString(installed.errors);
            EXPECT_EQ(installed.written, others);
            ASSERT_EQ(installed.leftAlone.size(), 1u);
            EXPECT_EQ(installed.leftAlone[0].path, at);
            EXPECT_EQ(leftAloneText(installed.leftAlone[0]),
                      "Left alone: " + at.string() + " " + c.reason +
                          ", not an entry this program wrote.");
            EXPECT_EQ(describe(at), before);

            const InstallReport removed = removeFolderMenu(dirs);
            EXPECT_TRUE(removed.ok()) << testing::PrintToString(removed.errors);
            EXPECT_EQ(removed.removed, others);
            ASSERT_EQ(removed.leftAlone.size(), 1u) << "reported once";
            EXPECT_EQ(removed.leftAlone[0].path, at);
            EXPECT_EQ(removed.leftAlone[0].reason, c.reason);
            EXPECT_EQ(describe(at), before);

            // If the path is a link, remove_all deletes the link and not its target, so the
            // dotfiles folder is cleared separately.
            fs::remove_all(at);
            fs::remove_all(home.root() / "dotfiles");
        }
    }
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(FolderMenuTest, EntriesWrittenBeforeTheMarkAreStillOurs) {
    // Byte for byte what the versions before the mark wrote, for a program whose path needs
    // every kind of quoting.
    const std::string older[] = {
        R"([Desktop Entry]
Type=Service
Name=Open in Latin2Hellas
MimeType=inode/directory;
Actions=openFolder;
X-KDE-Priority=TopLevel

[Desktop Action openFolder]
Name=Open in Latin2Hellas
Icon=folder
Exec="/opt/it's \\"old\\" \\$x\\\\l2h;/latin2hellas" %f
)",
        R"(#!/bin/sh
# Open in Latin2Hellas: opens the chosen folder in the program below.
# The folder comes from the file manager's list of selected paths (absolute, one
# a line), never from the arguments, which are names relative to the current
# folder. It is passed on as one quoted argument and never read as shell text.
nl='
'
folder=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%"$nl"*}
case $folder in
/*) ;;
*) exit 0 ;;
esac
[ -d "$folder" ] || exit 0
exec '/opt/it'\''s "old" $x\l2h;/latin2hellas' "$folder"
)",
        R"(#!/bin/sh
# Open in Latin2Hellas: opens the chosen folder in the program below.
# The folder comes from the file manager's list of selected paths (absolute, one
# a line), never from the arguments, which are names relative to the current
# folder. It is passed on as one quoted argument and never read as shell text.
nl='
'
folder=${CAJA_SCRIPT_SELECTED_FILE_PATHS%%"$nl"*}
case $folder in
/*) ;;
*) exit 0 ;;
esac
[ -d "$folder" ] || exit 0
exec '/opt/it'\''s "old" $x\l2h;/latin2hellas' "$folder"
)",
        R"([Nemo Action]
Name=Open in Latin2Hellas
Comment=Open in Latin2Hellas
Exec="/opt/it's \\"old\\" \\$x\\\\l2h;/latin2hellas" %F
Icon-Name=folder
Selection=s
Extensions=dir;
)",
        R"([Desktop Entry]
Type=Action
Name=Open in Latin2Hellas
Icon=folder
Profiles=folder;

[X-Action-Profile folder]
MimeTypes=inode/directory;
Exec="/opt/it's \\"old\\" \\$x\\\\l2h;/latin2hellas" %f
)",
    };
    const fs::path paths[] = {files.dolphin, files.nautilus, files.caja, files.nemo,
                              files.fileManager};
    // The edit changes each text before it is written; one that returns its input restores the
    // older entries as they were.
    const auto writeOlder = [&](const std::function<std::string(std::string)>& edit) {
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            MenuHome::write(paths[i], edit(older[i]));
        }
    };

    writeOlder([](std::string text) { return text; });
    const InstallReport installed = installFolderMenu("/opt/new/latin2hellas", dirs);
    EXPECT_TRUE(installed.ok());
    // The message is evaluated only if the check fails, and then the list is not empty, so front()
    // is valid.
    EXPECT_TRUE(installed.leftAlone.empty()) << leftAloneText(installed.leftAlone.front());
    EXPECT_EQ(installed.written, allFiles());
    for (const fs::path& file : paths) {
        // The new entries carry the mark even though the files they replaced did not.
        EXPECT_TRUE(carriesEntryMark(MenuHome::read(file), kLabel)) << file;
    }

    // The older files are put back, so the removal is tested on them directly and not on what the
    // install has just written.
    writeOlder([](std::string text) { return text; });
    const InstallReport removed = removeFolderMenu(dirs);
    EXPECT_TRUE(removed.ok());
    EXPECT_TRUE(removed.leftAlone.empty());
    EXPECT_EQ(removed.removed, allFiles());
    for (const fs::path& file : paths) {
        // symlink_status also notices a dangling link left at the path, which a plain exists would
        // report as missing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    }

    // Anything else without the mark is the user's, however close to ours.
    const std::function<std::string(std::string)> nearMisses[] = {
        [](std::string text) { return text + "# mine\n"; },
        [](std::string text) { return "\n" + text; },
        [](std::string text) { return replaceAll(text, "Name=Open", "Name=Opne"); },
        [](std::string text) { return replaceAll(text, "exit 0", "exit 1"); },
        // A program path the entries could not carry was never written by us.
        [](std::string text) { return replaceAll(text, "/opt/it", "opt/it"); },
        [](std::string text) { return replaceAll(text, "'\\''", "'"); },
    };
    for (const auto& edit : nearMisses) {
        writeOlder(edit);
        const InstallReport kept = installFolderMenu("/opt/new/latin2hellas", dirs);
        const InstallReport keptAgain = removeFolderMenu(dirs);
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            // Not every edit touches every file: "Name=Open" is not in the scripts, and "exit 0"
            // is in the scripts only. A file the edit does not change is still an older entry of
            // ours and has to be replaced and then removed.
            const bool changed = edit(older[i]) != older[i];
            SCOPED_TRACE(paths[i].string() + "\n" + edit(older[i]));
            // The entries that were ours have been replaced by the install and deleted by the
            // removal, so reading them gives an empty string. The changed ones must still hold the
            // edited text after both calls.
            EXPECT_EQ(MenuHome::read(paths[i]), changed ? edit(older[i]) : std::string());
            const auto names = [&](const std::vector<LeftAlone>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const LeftAlone& l) { return l.path == paths[i]; });
            };
            // The file must be reported by both the install and the removal if it was changed, and
            // by neither if it was not.
            EXPECT_EQ(names(kept.leftAlone), changed);
            EXPECT_EQ(names(keptAgain.leftAlone), changed);
        }
        for (const fs::path& file : paths) {
            // fs::remove returns false for a file that is already gone and does not throw, so it
            // can run over all the paths.
            fs::remove(file);
        }
    }

    // A file with our mark is ours, whatever the user changed around it.
    MenuHome::write(files.nautilus, "#!/bin/sh\n" + entryMark(kLabel) + "\necho edited\n");
    ASSERT_TRUE(installFolderMenu("/opt/new/latin2hellas", dirs).ok());
    // The edited script is replaced as a whole: the mark alone is enough to count as ours, unlike
    // the texts without it, which must match exactly.
    EXPECT_NE(MenuHome::read(files.nautilus).find("program='/opt/new/latin2hellas'"),
              std::string::npos);
}

TEST_F(FolderMenuTest, AThunarFileThatIsNoFileIsReportedAndTheOtherEntriesHandled) {
    const struct {
        const char* what;
        fs::path uca;
        bool fifo;
        const char* description;
        bool removalFails; // the removal reads the user's file only
    } cases[] = {
        {"the user's uca.xml is a folder", files.thunar, false, "Is a directory", true},
        {"the system's uca.xml is a folder, the user has none",
         home.systemConfig() / "Thunar/uca.xml", false, "Is a directory", false},
        {"the user's uca.xml is a FIFO", files.thunar, true, "it is not a regular file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fifo) {
            fs::create_directories(c.uca.parent_path());
            // Opening a FIFO for reading normally waits until someone writes to it, so code that
            // did not check the file type first would hang here instead of failing.
            ASSERT_EQ(::mkfifo(c.uca.c_str(), 0644), 0);
        } else {
            // Writing a file below the path makes the path itself a folder.
            MenuHome::write(c.uca / "keep", "");
        }
        // This is allFiles without Thunar, in the same order.
        const std::vector<fs::path> others{files.dolphin, files.nautilus, files.caja, files.nemo,
                                           files.fileManager};
        const std::string error = "Could not read " + c.uca.string() + ": " + c.description;

        const InstallReport installed = installFolderMenu("/opt/l2h/latin2hellas", dirs);
        EXPECT_EQ(installed.errors, std::vector<std::string>{error});
        EXPECT_EQ(installed.written, others);

        const InstallReport removed = removeFolderMenu(dirs);
        // In the system case the install wrote no uca.xml for the user, so the removal finds none
        // and has nothing to report.
        EXPECT_EQ(removed.errors,
                  c.removalFails ? std::vector<std::string>{error} : std::vector<std::string>{});
        EXPECT_EQ(removed.removed, others);
        for (const fs::path& file : others) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
        // Whatever stood in the way must still be there; reporting it does not mean clearing it.
        EXPECT_TRUE(fs::exists(c.uca));
        fs::remove_all(c.uca);
    }
}

TEST_F(FolderMenuTest, TheScriptsAndTheActionSayWhenTheProgramIsGone) {
    // A program that is not there (any more), at a path the shell must not read.
    const fs::path program = home.root() / "gone $HOME `touch PWNED` 'q' &<b>/latin2hellas";
    // The install succeeds although there is no program at the path: it checks the form of the
    // path, not whether the file exists.
    ASSERT_TRUE(installFolderMenu(program, dirs).ok());
    fs::create_directories(home.root() / "music");

    // The tools the desktop may have, as fakes that record how they were called; the
    // search path holds nothing else but what the scripts and the fakes use.
    const fs::path bin = home.root() / "bin";
    const fs::path toolOut = home.root() / "tool.txt";
    const fs::path errors = home.root() / "stderr.txt";
    // This is how "&<b>" has to look where the message is read as markup.
    const std::string escaped = "&amp;&lt;b&gt;";
    struct Case {
        std::vector<const char*> tools;
        std::string called; // what the first tool found recorded, with {} for the message
    };
    // The cases drop one tool at a time and so fix the order of preference: zenity, then
    // notify-send, then xmessage, then none. In the expected text {} stands for the plain message
    // and {&} for the message with its markup escaped. Notify-send needs the escaped form, while
    // zenity is told not to read markup and xmessage gets the text on its standard input.
    const Case cases[] = {
        {{"zenity", "notify-send", "xmessage"},
         "zenity\n[--error]\n[--no-markup]\n[--title=Latin2Hellas]\n[--text={}]\n"},
        {{"notify-send", "xmessage"}, "notify-send\n[--]\n[Latin2Hellas]\n[{&}]\n"},
        {{"xmessage"}, "xmessage\n[-file]\n[-]\n{}\n"},
        {{}, ""},
    };
    // The scripts as Nautilus and Caja start them, and the file-manager action's Exec line
    // as PCManFM runs it.
    const fs::path music = home.root() / "music";
    // The Exec line is decoded and the folder filled in once, since neither depends on the tools
    // tried below.
    const std::string actionExec = expandedExec(
        desktopValue(MenuHome::read(files.fileManager), "X-Action-Profile folder", "Exec"), 'f',
        music);
    // The three launchers differ in how the folder arrives: in a variable for the scripts, in the
    // command line for the action. L2H_UNUSED only fills the place of the variable there.
    const struct {
        fs::path entry;
        std::vector<std::string> argv;
        std::string env;
    } launchers[] = {
        {files.nautilus,
         {files.nautilus.string()},
         "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=" + music.string()},
        {files.caja, {files.caja.string()}, "CAJA_SCRIPT_SELECTED_FILE_PATHS=" + music.string()},
        {files.fileManager, {"/bin/sh", "-c", actionExec}, "L2H_UNUSED="},
    };
    for (const auto& [script, argv, variable] : launchers) {
        // The message names the missing program and the very file to delete, so each launcher has
        // its own text.
        const std::string message = "Latin2Hellas is missing: " + program.string() +
                                    " cannot be found. Delete " + script.string() +
                                    " to remove this menu entry.";
        for (const Case& c : cases) {
            SCOPED_TRACE(script.string() + " with " + testing::PrintToString(c.tools));
            fs::remove_all(bin);
            fs::create_directories(bin);
            // PATH is replaced altogether for the child, so helpers the scripts and the fakes call
            // by name have to be linked in. /bin/sh is started by its full path and needs no link.
            for (const char* helper : {"sed", "cat"}) {
                fs::create_symlink(fs::path("/bin") / helper, bin / helper);
            }
            for (const char* tool : c.tools) {
                // The fake writes its own name without the folder and then its arguments in
                // brackets. As xmessage it also copies its standard input, because the message
                // comes that way.
                MenuHome::write(bin / tool,
                                "#!/bin/sh\n{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do "
                                "printf '[%s]\\n' \"$a\"; done; [ \"${0##*/}\" != xmessage ] || "
                                "cat; } > \"$L2H_TOOL_OUT\"\n");
                fs::permissions(bin / tool, fs::perms::owner_all);
            }
            fs::remove(toolOut);
            // 127 is the status a shell gives for a command it cannot find, so the caller sees the
            // same result as for a failed start. It is expected whether or not a tool showed the
            // message.
            EXPECT_EQ(run(argv,
                          {"PATH=" + bin.string(), "L2H_TOOL_OUT=" + toolOut.string(), variable},
                          errors),
                      127);
            // The message goes to standard error in every case, also when a tool has shown it.
            EXPECT_EQ(MenuHome::read(errors), message + "\n");
            // Both placeholders are first made the same, and the original text then tells which
            // form of the message to insert.
            std::string called = replaceAll(c.called, "{&}", "{}");
            const bool markup = c.called.find("{&}") != std::string::npos;
            called =
                replaceAll(called, "{}", markup ? replaceAll(message, "&<b>", escaped) : message);
            // With no tool nothing is recorded, and reading the missing file gives an empty
            // string, which matches the empty expectation of the last case.
            EXPECT_EQ(MenuHome::read(toolOut), called);
        }
    }
    EXPECT_FALSE(fs::exists(home.root() / "PWNED"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

TEST(RunningExecutable, IsThisTestProgram) {
    const fs::path self = runningExecutable();
    EXPECT_TRUE(self.is_absolute());
    // This is the name the test program is built under, so renaming the build target means
    // changing it here.
    EXPECT_EQ(self.filename(), "core_folder_menu_test");
    // fs::equivalent compares the files themselves and not their names, so it holds even if the
    // two paths are spelled differently. /proc/self/exe ties the test to Linux.
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

} // namespace
} // namespace l2h::folder_menu
