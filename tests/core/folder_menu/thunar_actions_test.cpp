// The uca.xml rewrites: our action added and removed around the user's own text, byte for
// byte, and only our action at the place Thunar reads it.
#include "core/folder_menu/folder_menu.h"
#include "core/folder_menu/thunar_actions.h"

#include <gtest/gtest.h>

namespace l2h::folder_menu {
namespace {

const std::string kLabel(kVerb);

TEST(ThunarActions, InsertsAndRemovesAroundTheUsersText) {
    const FolderMenuEntry entry{kLabel, "/opt/l2h"};
    const std::string action = thunarActionXml(entry);
    const struct {
        const char* before;
        std::string withOurs;
        const char* afterRemoval;
    } cases[] = {
        {"<actions/>", "<actions>\n" + action + "</actions>", "<actions>\n</actions>"},
        {"<actions  />\n", "<actions>\n" + action + "</actions>\n", "<actions>\n</actions>\n"},
        {"<actions></actions>", "<actions>\n" + action + "</actions>", "<actions>\n</actions>"},
        {"<?xml version=\"1.0\"?>\r\n<actions>\r\n  </actions>\r\n",
         "<?xml version=\"1.0\"?>\r\n<actions>\r\n" + action + "  </actions>\r\n",
         "<?xml version=\"1.0\"?>\r\n<actions>\r\n  </actions>\r\n"},
        // An action of the user with an attribute holding ">" and a CDATA "</action>".
        {"<actions><action a=\"x>y\"><![CDATA[</action>]]><unique-id>u</unique-id></action>"
         "</actions>",
         "<actions><action a=\"x>y\"><![CDATA[</action>]]><unique-id>u</unique-id></action>\n" +
             action + "</actions>",
         "<actions><action a=\"x>y\"><![CDATA[</action>]]><unique-id>u</unique-id></action>\n"
         "</actions>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const auto added = withThunarAction(c.before, entry);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added, c.withOurs);
        const auto removed = withoutThunarAction(*added, entryId(kLabel));
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, c.afterRemoval);
    }
    // Our id nested deeper, or in another element, is not our action.
    const std::string nested =
        "<actions><group><action><unique-id>l2h-open-in-latin2hellas</unique-id></action>"
        "</group><action><name>l2h-open-in-latin2hellas</name></action></actions>";
    EXPECT_EQ(withoutThunarAction(nested, entryId(kLabel)), nested);
    // Every copy of ours goes, whitespace around the id or not.
    const std::string twice =
        "<actions>\n<action><unique-id> l2h-open-in-latin2hellas\n</unique-id></action>\n"
        "<action><unique-id>l2h-open-in-latin2hellas</unique-id></action>\n</actions>\n";
    EXPECT_EQ(withoutThunarAction(twice, entryId(kLabel)), "<actions>\n</actions>\n");
}

} // namespace
} // namespace l2h::folder_menu
