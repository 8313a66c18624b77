// For the screenshot programs: their command line (FOLDER [--dark]), and saving what the user
// sees of a window as a PNG file.
#pragma once

#include "tests/gui/dark_palette.h"

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <optional>

namespace l2h::test {

// Reads FOLDER [--dark] and, with --dark, holds the dark theme for the program's run.
class ShotSession {
public:
    ShotSession(int argc, char** argv) {
        const bool dark = argc == 3 && std::strcmp(argv[2], "--dark") == 0;
        if (argc != 2 && !dark) {
            std::fprintf(stderr, "usage: %s <folder for the PNG files> [--dark]\n", argv[0]);
            return;
        }
        if (dark) {
            m_theme.emplace();
        }
        m_folder = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(m_folder);
        m_ok = true;
    }
    bool ok() const { return m_ok; }
    const QString& folder() const { return m_folder; }

private:
    bool m_ok = false;
    QString m_folder;
    std::optional<DarkTheme> m_theme;
};

inline bool saveWindowShot(QWidget& window, const QString& folder, const char* name) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "%s was not shown\n", name);
        return false;
    }
    QTest::qWait(200);
    const QString file = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

} // namespace l2h::test
