// The registry scripts, byte for byte, and the script string escaping.
#include "core/folder_menu/registry_script.h"
#include "core/folder_menu/script_importer.h"
#include "core/folder_menu/script_parser.h"

#include <gtest/gtest.h>

namespace l2h::shellmenu {
namespace {

TEST(RegistryScriptText, InstallScriptIsHeaderEmptyLineKeyAndValue) {
    EXPECT_EQ(installScriptText("/opt/Latin 2 Hellas/latin2hellas"),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in "
              "Latin2Hellas\\command]\r\n"
              "@=\"/opt/Latin 2 Hellas/latin2hellas %1\"\r\n");
}

TEST(RegistryScriptText, RemovalScriptEndsWithTwoLineEnds) {
    EXPECT_EQ(removalScriptText(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in "
              "Latin2Hellas\\command]\r\n"
              "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell\\Open in "
              "Latin2Hellas]\r\n"
              "\r\n");
}

// The value line for a program path, and what the importer reads back from it.
TEST(RegistryScriptText, ValueLineEscapesAndReadsBack) {
    const struct {
        const char* program;
        const char* valueLine;
    } cases[] = {
        {"/usr/bin/latin2hellas", "@=\"/usr/bin/latin2hellas %1\""},
        // The classic form: every backslash doubled, the value reads back as the path.
        {"C:\\Tools\\Rename\\prog.exe", "@=\"C:\\\\Tools\\\\Rename\\\\prog.exe %1\""},
        // A quote in the path is escaped, so it cannot end the string early.
        {"/opt/a\"b/l2h", "@=\"/opt/a\\\"b/l2h %1\""},
        {"/opt/x\\\"y/l2h", "@=\"/opt/x\\\\\\\"y/l2h %1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string script = installScriptText(c.program);
        const std::size_t line4 = script.rfind("\r\n", script.size() - 3) + 2;
        EXPECT_EQ(script.substr(line4), std::string(c.valueLine) + "\r\n");

        const ScriptParseResult parsed = parseRegistryScript(script);
        ASSERT_TRUE(parsed.script) << parsed.error;
        ASSERT_EQ(parsed.script->keys.size(), 1u);
        EXPECT_EQ(parsed.script->keys[0].path, kCommandKey);
        EXPECT_EQ(parsed.script->keys[0].defaultValue, std::string(c.program) + " %1");
    }
}

TEST(RegistryScriptText, EscapingDoublesBackslashesAndEscapesQuotesOnly) {
    EXPECT_EQ(escapeScriptString(""), "");
    EXPECT_EQ(escapeScriptString("a/b c%1"), "a/b c%1");
    EXPECT_EQ(escapeScriptString("\\\\"), "\\\\\\\\");
    EXPECT_EQ(escapeScriptString("\""), "\\\"");
}

} // namespace
} // namespace l2h::shellmenu
