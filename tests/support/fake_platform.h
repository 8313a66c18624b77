// A scripted desktop for window tests: records every message and answers questions, folder
// choices and "end the program" from what the test put in.
#pragma once

#include "gui/common/platform.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>
#include <vector>

namespace l2h::test {

// Stands in for ui::Platform with all its state in public members: messages, questions, chooser
// calls and URLs are appended to lists, and answers are taken from the front of queues the test
// fills beforehand. An empty queue neither blocks nor fails the test but gives the negative
// answer. The widget arguments are ignored.
struct ShownMessage {
    QString text;
    ui::MessageStyle style;
};

class FakePlatform : public ui::Platform {
public:
    void showMessage(QWidget*, const QString& text, ui::MessageStyle style) override {
        messages.push_back({text, style});
    }
    // With yesNoAnswers {true, false}, three questions get true, false, false; the third is still
    // recorded.
    bool askYesNo(QWidget*, const QString& text) override {
        questions.push_back(text);
        if (yesNoAnswers.empty()) {
            return false;
        }
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    // Title and start folder are pushed together, so one index in both lists belongs to one call.
    QString chooseFolder(QWidget*, const QString& title, const QString& startFolder) override {
        folderChooserTitles.push_back(title);
        folderChooserStarts.push_back(startFolder);
        if (folderChoices.empty()) {
            return QString();
        }
        QString choice = folderChoices.front();
        folderChoices.pop_front();
        return choice;
    }
    // Returns to the caller, so code after the call keeps running; a second call overwrites the
    // first code.
    void endProgram(int exitCode) override { endedWith = exitCode; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    QString clipboardText() override { return clipboard; }
    bool openUrl(const QUrl& url) override {
        openedUrls.push_back(url);
        return openUrlSucceeds;
    }
    QString userLocaleName() override { return localeName; }

    std::vector<ShownMessage> messages;
    QStringList questions;
    std::deque<bool> yesNoAnswers;
    QStringList folderChooserTitles;
    QStringList folderChooserStarts; // the folder each chooser opened in
    std::deque<QString> folderChoices;
    // Empty until endProgram() is called, which tells "never called" from an exit code of 0.
    std::optional<int> endedWith;
    QString clipboard;
    std::vector<QUrl> openedUrls;
    bool openUrlSucceeds = true;
    QString localeName = QStringLiteral("C");
};

} // namespace l2h::test
