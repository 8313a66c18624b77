// A main window on the offscreen screen with a scripted desktop and a temporary folder.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "gui/common/app_context.h"
#include "gui/common/line_list_edit.h"
#include "gui/common/text_lines.h"
#include "gui/main/main_window.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace l2h::test {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        loadDefaultAlphabet(context.table);
        context.platform = &platform;
    }
    ~MainWindowTest() override {
        window.reset();
        QApplication::processEvents();
    }

    // Creates the window and shows it, as start-up does.
    ui::MainWindow& show() {
        window = std::make_unique<ui::MainWindow>(context);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        return *window;
    }

    template <typename T> T* control(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            ADD_FAILURE() << "no control " << name;
        }
        return widget;
    }

    // A list's text as the program holds it (CR LF per line).
    QString listText(const char* name) const {
        return ui::toProgramText(control<ui::LineListEdit>(name)->toPlainText());
    }

    // The hidden path list (the design's Text4), which the window holds as data.
    QString pathList() const { return QString::fromStdU16String(window->pathListText()); }

    // Clicks the folder picture; the chooser returns `folder`, the question gets `subFolders`.
    void loadFromPicture(const std::filesystem::path& folder, bool subFolders = false) {
        platform.folderChoices.push_back(QString::fromStdString(folder.string()));
        platform.yesNoAnswers.push_back(subFolders);
        QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& message : platform.messages) {
            texts << message.text;
        }
        return texts;
    }

    FakePlatform platform;
    ui::AppContext context;
    TempDir dir;
    std::unique_ptr<ui::MainWindow> window;
};

inline QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Types `text` key by key; unlike QTest::keyClicks it takes letters outside ASCII.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace l2h::test
