// The text helpers the core shares.
#include "core/convert/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace l2h {
namespace {

TEST(TrimSpaces, TrimsSpacesOnlyAtBothEnds) {
    struct Case {
        std::u16string text, expected;
    };
    const std::vector<Case> cases = {
        {u"", u""},
        {u"   ", u""},
        {u"a", u"a"},
        {u"  a b  ", u"a b"},
        // only U+0020: a blank list of line ends or tabs is not blank here
        {u"\r\n", u"\r\n"},
        {u" \ta\t ", u"\ta\t"},
        {u"\u00A0a\u00A0", u"\u00A0a\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimSpaces(c.text), c.expected);
    }
}

} // namespace
} // namespace l2h
