// folder_menu: the folder context-menu entry "Open in Latin2Hellas". The core half (Qt-free)
// writes the file managers' per-user entries and removes them again; the window ContexPreview
// offers install and removal. Nothing here depends on the main window.
#pragma once

#include "core/folder_menu/folder_menu.h"

#include <QDialog>
#include <QLabel>
#include <filesystem>

class QTimer;

namespace l2h::ui {
struct AppContext;

// Shows the context-menu window modally over `parent`.
void openContextMenuWindow(QWidget* parent, AppContext& context);

// A label that acts as a button: it reports clicks and pointer moves over it.
class MenuButtonLabel : public QLabel {
    Q_OBJECT
public:
    explicit MenuButtonLabel(const QString& text, QWidget* parent);
Q_SIGNALS:
    void clicked();
    void hovered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

class ContexPreview : public QDialog {
    Q_OBJECT
public:
    ContexPreview(
        AppContext& context, QWidget* parent,
        std::filesystem::path executable = folder_menu::runningExecutable(),
        folder_menu::FileManagerDirs dirs = folder_menu::FileManagerDirs::fromEnvironment());

    // The highlight mark of Label1 (index 0) or Label2 (index 1).
    bool highlightMark(int index) const { return m_marks[index]; }

    void install();
    void remove();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void hoverLabel(int index);
    void hoverBackground();
    void finish(const folder_menu::ImportReport& report);
    void paintLabel(int index, bool highlighted);

    AppContext& m_context;
    std::filesystem::path m_executable;
    folder_menu::FileManagerDirs m_dirs;
    MenuButtonLabel* m_labels[2] = {nullptr, nullptr};
    QLabel* m_confirmation = nullptr;
    QTimer* m_timer = nullptr;
    bool m_marks[2] = {false, false};
};

// The picture of a file manager's folder menu with the verb highlighted, drawn at `size`.
QPixmap folderMenuPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace l2h::ui
