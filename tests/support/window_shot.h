// For the screenshot programs: shows a window, waits until it is on screen and saves what
// the user sees of it as a PNG file in `folder`.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace l2h::test {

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
