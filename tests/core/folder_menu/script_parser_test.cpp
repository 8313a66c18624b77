// Reading registry scripts: what is understood, and every way a script is refused.
#include "core/folder_menu/script_importer.h"
#include "core/folder_menu/script_parser.h"

#include <gtest/gtest.h>

namespace l2h::shellmenu {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Two scripts that differ in one line. The first is refused as a whole, although a well-formed
// value line follows the bad one; the second leaves the bad line out and is read in full.
TEST(RegistryScriptParser, ReadsKeysRemovalsAndDefaultValues) {
    const std::string text = std::string(kHeader) +
                             "; a comment\r\n"
                             "[HKEY_CLASSES_ROOT\\Directory\\shell\\Verb]\r\n"
                             "\r\n"
                             "[HKEY_CLASSES_ROOT\\Directory\\shell\\Verb\\command]\r\n"
                             "  @ = \"x\"\r\n"
                             "@=\"/a b/c \\\"q\\\" \\\\ %1\"\r\n"
                             "[-HKEY_CLASSES_ROOT\\Directory\\shell\\Old]  \r\n";
    const ScriptParseResult parsed = parseRegistryScript(text);
    // "@ =" is not the default value's form.
    EXPECT_FALSE(parsed.script);
    EXPECT_EQ(parsed.error, "line 7: this kind of line is not supported");

    const std::string good = std::string(kHeader) +
                             "; a comment\r\n"
                             "[HKEY_CLASSES_ROOT\\Directory\\shell\\Verb]\r\n"
                             "\r\n"
                             "[HKEY_CLASSES_ROOT\\Directory\\shell\\Verb\\command]\r\n"
                             "@=\"/a b/c \\\"q\\\" \\\\ %1\"\r\n"
                             "[-HKEY_CLASSES_ROOT\\Directory\\shell\\Old]  \r\n";
    const ScriptParseResult ok = parseRegistryScript(good);
    ASSERT_TRUE(ok.script) << ok.error;
    const auto& keys = ok.script->keys;
    // One entry for each key line, removals included, and none for the comment or the empty line.
    // The test must stop here on a wrong count, since the checks below index up to 2.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].path, "HKEY_CLASSES_ROOT\\Directory\\shell\\Verb");
    EXPECT_FALSE(keys[0].remove);
    // No "@" line stands between this key and the next, so its value is unset rather than an empty
    // string.
    EXPECT_FALSE(keys[0].defaultValue);
    EXPECT_EQ(keys[0].line, 4);
    EXPECT_EQ(keys[1].defaultValue, "/a b/c \"q\" \\ %1");
    EXPECT_TRUE(keys[2].remove);
    // The minus sign sets the remove flag and is not part of the path. The two spaces after the
    // closing bracket are dropped.
    EXPECT_EQ(keys[2].path, "HKEY_CLASSES_ROOT\\Directory\\shell\\Old");
}

TEST(RegistryScriptParser, AcceptsLfLineEndsAndAByteOrderMark) {
    // Both texts also do without something: the first has no line end after its last line, the
    // second no empty line after the header. The byte order mark must not count as part of the
    // header.
    for (const char* text :
         {"Windows Registry Editor Version 5.00\n\n[K]\n@=\"v\"",
          "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n[K]\r\n@=\"v\""}) {
        const ScriptParseResult parsed = parseRegistryScript(text);
        ASSERT_TRUE(parsed.script) << parsed.error;
        ASSERT_EQ(parsed.script->keys.size(), 1u);
        EXPECT_EQ(parsed.script->keys[0].defaultValue, "v");
    }
}

// Each case breaks one rule, and the whole message is compared, line number included. Near
// neighbours differ: "[]" fails as a key line, while "[-]" gets past that check and fails on its
// empty name. A value after "[-K]" is refused because a removed key cannot hold one. In the case
// ending in a backslash and a quote, that quote is escaped, so the string never closes.
TEST(RegistryScriptParser, RefusesWhatItDoesNotUnderstand) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: not a registry script (header missing)"},
        {"REGEDIT4\r\n[K]\r\n", "line 1: not a registry script (header missing)"},
        {"\r\nWindows Registry Editor Version 5.00\r\n",
         "line 1: not a registry script (header missing)"},
        {std::string(kHeader) + "[K\r\n", "line 3: a key line must end with \"]\""},
        {std::string(kHeader) + "[]\r\n", "line 3: a key line must end with \"]\""},
        {std::string(kHeader) + "[-]\r\n", "line 3: the key name is not valid"},
        {std::string(kHeader) + "[a]b]\r\n", "line 3: the key name is not valid"},
        {std::string(kHeader) + "[a\tb]\r\n", "line 3: the key name is not valid"},
        {std::string(kHeader) + "@=\"v\"\r\n", "line 3: a value needs a key to belong to"},
        {std::string(kHeader) + "[-K]\r\n@=\"v\"\r\n", "line 4: a value needs a key to belong to"},
        {std::string(kHeader) + "[K]\r\n@=\"v\r\n",
         "line 4: the value is not a well-formed string"},
        {std::string(kHeader) + "[K]\r\n@=v\r\n", "line 4: the value is not a well-formed string"},
        {std::string(kHeader) + "[K]\r\n@=\"a\"b\"\r\n",
         "line 4: the value is not a well-formed string"},
        {std::string(kHeader) + "[K]\r\n@=\"a\\n\"\r\n",
         "line 4: the value is not a well-formed string"},
        {std::string(kHeader) + "[K]\r\n@=\"a\\\"\r\n",
         "line 4: the value is not a well-formed string"},
        {std::string(kHeader) + "[K]\r\n@=\"a\x01\"\r\n",
         "line 4: the value holds a control character"},
        {std::string(kHeader) + "[K]\r\n\"Name\"=\"v\"\r\n",
         "line 4: this kind of line is not supported"},
        {std::string(kHeader) + "[K]\r\n@=hex:00,\\\r\n",
         "line 4: the value is not a well-formed string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParseResult parsed = parseRegistryScript(c.text);
        EXPECT_FALSE(parsed.script);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The match ignores case, and the verb must be the part directly after "shell". Nothing may follow
// it but "command", and nothing may follow that. An empty verb, another class such as "Drive", and
// a path lacking "Classes" under the machine root all give no result.
TEST(FolderVerbKeyName, FindsTheVerbUnderEachClassesRoot) {
    const struct {
        const char* key;
        const char* verb; // nullptr: not a folder verb
        // True for the verb's "command" subkey, false for the verb key itself. It is not compared
        // where no verb is expected.
        bool isCommand;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in Latin2Hellas\\command",
         "Open in Latin2Hellas", true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in Latin2Hellas",
         "Open in Latin2Hellas", false},
        {"hkey_local_machine\\software\\classes\\directory\\SHELL\\V\\Command", "V", true},
        {"HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\V", "V", false},
        {"HKCR\\Directory\\shell\\V\\command", "V", true},
        {"HKEY_CLASSES_ROOT\\Directory\\shell", nullptr, false},
        {"HKEY_CLASSES_ROOT\\Directory\\shell\\\\command", nullptr, false},
        {"HKEY_CLASSES_ROOT\\Directory\\shell\\V\\ddeexec", nullptr, false},
        {"HKEY_CLASSES_ROOT\\Directory\\shell\\V\\command\\x", nullptr, false},
        {"HKEY_CLASSES_ROOT\\Drive\\shell\\V\\command", nullptr, false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Directory\\shell\\V", nullptr, false},
        {"HKEY_USERS\\Software\\Classes\\Directory\\shell\\V", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = folderVerbKey(c.key);
        if (c.verb == nullptr) {
            EXPECT_FALSE(key);
            continue;
        }
        // The next two checks dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(key);
        EXPECT_EQ(key->verb, c.verb);
        EXPECT_EQ(key->isCommand, c.isCommand);
    }
}

// Without quotes, the program is everything before the placeholder, so "/opt/My Tools/latin2hellas
// %1" keeps its space. With quotes, it is what they enclose, and only the placeholder may follow,
// quoted or not. Refused are a missing placeholder, anything after it, an argument before it when
// the program is quoted, an unclosed quote and an empty program.
TEST(FolderVerbCommand, TakesTheProgramBeforeTheFolderPlaceholder) {
    const struct {
        const char* value;
        const char* program; // nullptr: refused
    } cases[] = {
        {"/usr/bin/latin2hellas %1", "/usr/bin/latin2hellas"},
        {"/opt/My Tools/latin2hellas %1", "/opt/My Tools/latin2hellas"},
        {"/opt/x/l2h \"%1\"", "/opt/x/l2h"},
        {"\"/opt/My Tools/l2h\" %1", "/opt/My Tools/l2h"},
        {"\"/opt/My Tools/l2h\" \"%1\"", "/opt/My Tools/l2h"},
        {"/usr/bin/latin2hellas", nullptr},
        {"/usr/bin/latin2hellas %1 --x", nullptr},
        {"%1", nullptr},
        {" %1", nullptr},
        {"\"/opt/l2h %1", nullptr},
        {"\"/opt/l2h\" --x %1", nullptr},
        {"\"\" %1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto program = commandProgram(c.value);
        if (c.program == nullptr) {
            EXPECT_FALSE(program);
        } else {
            ASSERT_TRUE(program);
            // Compared as text, so the surrounding quotes and the space before the placeholder
            // must be gone.
            EXPECT_EQ(program->string(), c.program);
        }
    }
}

} // namespace
} // namespace l2h::shellmenu
