// The real desktop's message boxes: wide enough for their whole caption, however short their
// text.
#include "gui/common/platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace l2h::ui {
namespace {

// Opens real message boxes through DesktopPlatform and compares the width each one gets with the
// width messageBoxWidth gives for its caption. seeBox queues a reader, runs the call that blocks
// in the box, and hands back a Seen for the tests to compare.
struct Seen {
    QString title;
    int width = 0;
    int needed = 0;
};

// Runs `show` and reads the message box it opens, then closes it with its last button.
template <typename Show> Seen seeBox(Show show) {
    Seen seen;
    // Queued before show(), which does not return until the box closes: the timer fires inside the
    // box's own event loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box";
            return;
        }
        seen.title = box->windowTitle();
        seen.width = box->width();
        seen.needed = messageBoxWidth(box->windowTitle(), box);
        box->buttons().last()->click();
    });
    show();
    return seen;
}

TEST(DesktopMessages, AShortMessageIsWideEnoughForTheWholeCaption) {
    DesktopPlatform platform;
    for (const QString& text : {QStringLiteral("x"), QStringLiteral("Nothing to do!")}) {
        for (const auto style : {MessageStyle::Critical, MessageStyle::Information}) {
            const Seen seen = seeBox([&] { platform.showMessage(nullptr, text, style); });
            EXPECT_EQ(seen.title, titleString());
            EXPECT_GT(seen.needed, 160) << "the caption's text counts";
            EXPECT_GE(seen.width, seen.needed) << text.toStdString();
        }
        const Seen question = seeBox([&] { platform.askYesNo(nullptr, text); });
        EXPECT_GE(question.width, question.needed) << text.toStdString();
    }
}

TEST(DesktopMessages, ALongMessageKeepsItsOwnWidth) {
    DesktopPlatform platform;
    // Six copies of 24 characters make one line of 144, so the text and not the caption decides
    // the width.
    const QString line(QStringLiteral("a long line of a report ").repeated(6));
    const Seen seen =
        seeBox([&] { platform.showMessage(nullptr, line, MessageStyle::Information); });
    EXPECT_GT(seen.width, seen.needed);
}

} // namespace
} // namespace l2h::ui
