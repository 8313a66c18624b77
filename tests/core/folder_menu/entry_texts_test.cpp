// The quoting rules of each entry format and the ids the entries are named by.
#include "core/folder_menu/entry_texts.h"

#include <gtest/gtest.h>

namespace l2h::folder_menu {
namespace {

TEST(FolderMenuQuoting, EachFormatsRules) {
    EXPECT_EQ(quoteExecArgument("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(quoteExecArgument("\"`$\\'"), "\"\\\"\\`\\$\\\\'\"");
    EXPECT_EQ(escapeDesktopValue("\"a\\\\b\""), "\"a\\\\\\\\b\"");
    EXPECT_EQ(escapeDesktopValue(" lead"), "\\slead");
    EXPECT_EQ(quoteShellWord("it's"), "'it'\\''s'");
    EXPECT_EQ(escapeXml("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&apos;");
    EXPECT_EQ(entryId("Open in Latin2Hellas"), "l2h-open-in-latin2hellas");
    EXPECT_EQ(entryId("  Hello,  World! "), "l2h-hello-world");
    EXPECT_EQ(entryId("\xce\xb1"), "l2h-ceb1");
}

} // namespace
} // namespace l2h::folder_menu
