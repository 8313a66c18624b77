// Draws the lists' text box with file names that hold CR and LF, shown as their boxed marks,
// and saves it as a PNG file in the folder given on the command line: as the main window's
// two lists colour it and in the desktop theme's own colours, with a selection across marks,
// a word mark and a line marked to fail. Run under a real display server (xvfb-run) to look
// at; with --dark, under a dark desktop theme. Not a test.
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/line_list_edit.h"
#include "tests/gui/window_shot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

namespace {

const char16_t kNames[] = u"Icon\u240D\n"
                          u"first line\u240Asecond line\n"
                          u"dos\u240D\u240Aended\n"
                          u"\u240Aleading break\n"
                          u"καλημέρα\u240Dκόσμε\n"
                          u"plain name\n"
                          u"03 to treno";

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Line break marks"));
    // The main window's font, which its lists inherit.
    window.setFont(l2h::ui::designFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    auto* row = new QHBoxLayout(&window);
    const auto addList = [&](const char* name) {
        auto* list = new l2h::ui::LineListEdit(&window);
        list->setObjectName(QString::fromLatin1(name));
        list->setPlainText(QString::fromUtf16(kNames));
        list->setFixedSize(220, 150);
        row->addWidget(list);
        return list;
    };
    // The main window's two lists, and one in the theme's colours.
    auto* names = addList("names");
    l2h::ui::setFixedTextBoxColours(names, Qt::black, Qt::white);
    auto* converted = addList("converted");
    l2h::ui::setFixedTextBoxColours(converted, Qt::black, QColor(192, 192, 255));
    auto* themed = addList("themed");
    for (auto* list : {names, converted, themed}) {
        list->setLineMarks({3}, QColor(255, 160, 160));
        list->setWordMarks({{4, 0, 14, l2h::ui::LineListEdit::WordMarkKind::Ambiguous, {}}});
        // From inside "first line" to inside "ended": the marks between are selected.
        list->setCursorPosition({1, 6});
        list->setCursorPosition({2, 5}, true);
    }
    themed->setFocus();
    return l2h::test::saveWindowShot(window, shots.folder(), "line-break-marks.png") ? 0 : 1;
}
