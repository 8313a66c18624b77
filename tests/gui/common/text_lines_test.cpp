// The crossing between the program's CR LF lines and the widgets' LF lines.
#include "gui/common/text_lines.h"

#include <QString>
#include <gtest/gtest.h>

namespace l2h::ui {
namespace {

QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(TextLines, EachLineEndCrossesAndEveryOtherCharacterStays) {
    const struct {
        const char16_t* program;
        const char16_t* widget;
    } cases[] = {
        {u"", u""},
        {u"one", u"one"},
        {u"one\r\ntwo\r\n", u"one\ntwo\n"},
        {u"\r\n\r\n", u"\n\n"},
        {u"α\r\nβ ␍␊\r\n", u"α\nβ ␍␊\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWidgetText(q(c.program)), q(c.widget))
            << QString::fromUtf16(c.program).toStdString();
        EXPECT_EQ(toProgramText(q(c.widget)), q(c.program))
            << QString::fromUtf16(c.widget).toStdString();
        EXPECT_EQ(toProgramString(q(c.widget)), std::u16string(c.program))
            << QString::fromUtf16(c.widget).toStdString();
    }
}

TEST(TextLines, TheReusedBufferHoldsExactlyTheLatestText) {
    std::u16string text;
    toProgramString(q(u"one\ntwo\nthree\n"), text);
    EXPECT_EQ(text, u"one\r\ntwo\r\nthree\r\n");
    toProgramString(q(u"α\n"), text);
    EXPECT_EQ(text, u"α\r\n");
    toProgramString(q(u""), text);
    EXPECT_EQ(text, u"");
}

TEST(TextLines, ACarriageReturnOutsideALineEndIsKept) {
    // To the widget only CR LF pairs become LF; back, an LF gains a CR unless it has one.
    EXPECT_EQ(toWidgetText(q(u"a\rb\r\r\nc\r")), q(u"a\rb\r\nc\r"));
    EXPECT_EQ(toProgramText(q(u"a\rb\r\nc\n\r")), q(u"a\rb\r\nc\r\n\r"));
    EXPECT_EQ(toProgramString(q(u"a\rb\r\nc\n\r")), std::u16string(u"a\rb\r\nc\r\n\r"));
    EXPECT_EQ(toProgramString(q(u"\n")), std::u16string(u"\r\n"));
}

} // namespace
} // namespace l2h::ui
