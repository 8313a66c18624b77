// gui/folder_menu: the window that installs and removes the folder context-menu entry "Open in
// Latin2Hellas", and the picture it shows (folder_menu_picture.h). What the entries are and
// where each file manager keeps them is the core's folder_menu/; this folder offers the two
// label-buttons, the confirmation and its timer. It knows no other window, not even the main
// window, and never depends on cli/.
#pragma once

#include "core/folder_menu/folder_menu.h"

#include <QDialog>
#include <filesystem>
#include <functional>

class QLabel;
class QTimer;

namespace l2h::ui {
class ClickableLabel;
struct AppContext;

// Shows the folder-menu window modally over `parent`.
void openFolderMenuWindow(QWidget* parent, AppContext& context);

class FolderMenuWindow : public QDialog {
    Q_OBJECT
public:
    FolderMenuWindow(
        AppContext& context, QWidget* parent,
        std::filesystem::path executable = folder_menu::runningExecutable(),
        folder_menu::FileManagerDirs dirs = folder_menu::FileManagerDirs::fromEnvironment());

    // The highlight mark of Label1 (index 0) or Label2 (index 1).
    bool highlightMark(int index) const { return m_highlightMarks[index]; }

    // The label-buttons' actions; a failure, or a file of the user's left alone, is shown
    // in a message.
    void install();
    void remove();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void hoverLabel(int index);
    void hoverBackground();
    void run(const std::function<folder_menu::InstallReport()>& step);
    void reportUnexpected(const char* what) noexcept;
    void finish(const folder_menu::InstallReport& report);
    void paintLabel(int index, bool highlighted);

    AppContext& m_context;
    std::filesystem::path m_executable;
    folder_menu::FileManagerDirs m_dirs;
    ClickableLabel* m_menuButtons[2] = {nullptr, nullptr}; // Label1 (install), Label2 (remove)
    QLabel* m_confirmation = nullptr;                      // Label3
    QTimer* m_confirmationTimer = nullptr;                 // Timer1
    bool m_highlightMarks[2] = {false, false};
};

} // namespace l2h::ui
