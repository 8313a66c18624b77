// gui/main: the program's start-up (startup.h) and its main window: the name lists, the folder
// box and filter, the conversion options, folder loading, renaming and the layout on resize.
// The window is thin: it reads its controls, calls the core (convert/, files/, the Qt-free
// layout rules of layout/) and writes its controls. It opens the other windows, so it is the
// one folder that includes gui/alphabet, gui/spell, gui/folder_menu and gui/about; only the
// alphabet editor reaches back, through this window's public interface. Like all of gui/, it
// never depends on cli/.
#pragma once

#include "core/convert/option_model.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/layout/layout_rules.h"
#include "core/spell/greek_index_store.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace l2h::ui {

struct AppContext;
class ClickableLabel;
class LineListEdit;
class Platform;

// The design's WindowTag: what the direction handling and the next folder load are to do.
enum class WindowTag {
    None,   // ""
    OnLoad, // "ONLOAD": the window is being created; the direction handling does nothing
    Reload, // "Reload": the next folder load rescans the folder box without asking
};

// The main window. Its creation handling (caption, direction captions, the default options
// under "ONLOAD") runs in the constructor; the first layout runs when it is first shown.
// Every control's objectName is its design name (Text1, Option2_1, text3_0, Command2, ...).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The option reset, through the controls so that each change runs its handler: empty
    // text3_0 and text3_1, empty slot 0, select Option1_1, untick Check1, Check2, Check3.
    void resetOptions();
    // Direction captions from the table; Frame3 shown only for the built-in table; Text2
    // converted again under the table. The alphabet editor calls it after every change of
    // the table.
    void applyTableCaptions();

    // Recomputes Text2 from the name list under the current options (once, at the end, while
    // several options change together).
    void convertNames();
    // The folder load: asks for a folder unless the window tag is "Reload".
    void loadFolder();
    // Empties the lists and the folder box and disables "R" and "Spell Check".
    void clearLists();
    // Loads `folder` as the command line does: the folder box, the sub-folder question, the
    // load. Used by the command line and by a folder dropped onto the window.
    void loadFolderFromOutside(const QString& folder);
    // "Undo Last Rename" (Ctrl+Alt+Z, in Text2's menu): asks, takes the last journaled rename
    // back, reports and reloads.
    void undoLastRename();
    // At start: a rename that did not finish (the program killed, the machine down) is
    // offered for undo.
    void offerUnfinishedUndo();
    void undoRunNow(const RunSummary& run);
    // Shows the window in front and activates it, as a second start asks: out of the task
    // bar if minimized; a modal window of the program in front of it keeps its place on top.
    void bringToFront();

    // State, for the other windows and for tests.
    Direction direction() const { return m_options.direction(); }
    CaseMode caseMode() const { return m_options.caseMode(); }
    WindowTag windowTag() const { return m_windowTag; }
    bool includeSubFolders() const { return m_includeSubFolders; }
    bool commandLineHandled() const { return m_commandLineHandled; }
    // The lists as the program holds them: every line ended by CR LF.
    const std::u16string& namesText() const { return m_listing.names; }
    const std::u16string& pathListText() const { return m_listing.pathList; }
    const std::vector<FilePath>& listedPaths() const { return m_listing.paths; }
    // Text2 read back from the widget, as program text, valid until the next call.
    const std::u16string& convertedText() const;
    OptionModel& options() { return m_options; }
    // How long a rename runs before its progress dialog appears (half a second; tests
    // shorten it).
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Platform& platform() const;
    void createControls();
    // Focus, Tab order, accessible names and label buddies.
    void setKeyboardAccess();
    void placeAllControls();
    void fitCaptions();
    void connectHandlers();
    // Runs a handler's work so that nothing it throws leaves the handler: the failure is
    // shown in a message box, with the normal pointer.
    template <typename Work> void guarded(Work&& work);
    // Runs `changes` (option controls set one by one, each through its handler) and converts
    // the names once at the end if any of them asked for it: each conversion rebuilds Text2.
    template <typename Changes> void convertOnceAfter(Changes&& changes);
    void runCreation();
    // One layout pass for the window's outer size (frame included).
    void applyLayout();
    // The outer size less the client area, as the window manager frames the window now.
    PixelSize frameSize() const;
    void followFrame();
    void placeControl(QWidget* widget, const TwipRect& rect);

    // Handlers.
    void directionClicked(int index);
    void caseClicked(int index);
    void digraphClicked(int slot, bool ticked);
    void extraStringChanged();
    void activated();
    void reloadClicked();
    void renameClicked();
    void showConvertedListMenu(const QPoint& at);
    // "Correct Greek Spelling" (Ctrl+Shift+G, in Text2's menu): Text2's words spelled as the
    // Greek dictionary has them, as one undo step, the changed and the uncertain ones marked.
    void correctConvertedSpelling();
    // "Repair Garbled Greek" (Ctrl+Shift+R, in Text2's menu): each name of Text1 garbled by a
    // wrong code page put into Text2 as it was, as one undo step; other lines stay.
    void repairGarbledNames();
    // The Greek index both of them use, loaded (or kept) with the hourglass up; false, the
    // user told which package brings the dictionary, when there is none.
    bool loadGreekIndex();
    // The text of the run's undo journal header: how the names were made.
    NamingOptions namingOptions() const;
    // Marks the lines of Text2 whose rename is predicted to fail, with their reasons.
    void markFailingLines();
    // The tip of the line under a point of a list's viewport: for Text2 the predicted failure
    // and its reason; for either list the line's folder when the sub-folders were listed.
    QString lineTipAt(const LineListEdit* list, const QPoint& position) const;
    void failLoad(int code, const QString& description);

    bool folderExists(const QString& folder) const;
    // Where the folder chooser opens: the loaded folder (or the nearest folder above it that
    // is still there), else the user's home folder.
    QString chooserStartFolder() const;
    // Line n of Text1 stays beside line n of Text2: each list follows the other's scrolling.
    void scrollListsTogether();
    // The keys for the main actions: Ctrl+O chooses a folder, F5 is "R", Ctrl+Enter Rename.
    void addShortcuts();
    bool askIncludeSubFolders();
    void showHourglass();
    void restoreDefaultPointer();
    // Shows the listing's texts in the lists and keeps it, with its folder handles.
    void setNameLists(Listing listing);

    AppContext& m_context;
    OptionModel m_options;
    bool m_includeSubFolders = false;
    bool m_listedSubFolders = false; // the lists were loaded with the sub-folders
    bool m_commandLineHandled = false;
    bool m_unfinishedRunOffered = false;
    WindowTag m_windowTag = WindowTag::None;

    Listing m_listing; // the lists as the program holds them, every line ended by CR LF
    // Text2's lines predicted to fail (line, reason), in line order; recomputed shortly after
    // each change of Text2 by m_markTimer.
    std::vector<std::pair<int, QString>> m_failureMarks;
    PlanCache m_planCache; // the listed folders as loaded, for the marks only
    // The converted list holds Correct Greek Spelling's words: a run says so in its journal.
    bool m_spellingApplied = false;
    bool m_repairApplied = false; // ... or garbled names repaired
    // The Greek spelling's index once loaded, used again while its files stay as they were.
    spell::LoadedGreekIndex m_greekIndex;
    // Text2 as program text, read again for every mark and Rename: the buffer is kept so
    // that a million names are not written into fresh pages each time.
    mutable std::u16string m_convertedText;
    QTimer* m_markTimer = nullptr;
    std::chrono::milliseconds m_progressDelay{500};

    MainLayout m_layout;
    bool m_laidOut = false;      // a layout pass has run
    bool m_frameSettled = false; // the window manager's frame has been read twice the same
    PixelSize m_frame;           // the frame of the last layout pass
    PixelSize m_outer;           // the outer size the last layout pass gave
    QTimer* m_frameCheck = nullptr;
    bool m_hourglass = false;
    bool m_shownOnce = false;
    bool m_activatedOnce = false;
    // True when the window lost activation to another window of this program (not a
    // message box, the folder chooser or another application).
    bool m_leftForProgramWindow = false;
    // One list is being scrolled to follow the other: its own scrolling is not passed back.
    bool m_scrollingTogether = false;
    // Inside convertOnceAfter: conversions wait for its end.
    int m_conversionHold = 0;
    bool m_conversionPending = false;

    // The controls, with their design names.
    QButtonGroup* m_directionGroup = nullptr;
    QPushButton* m_directionButtons[2] = {};   // Option2_0, Option2_1
    QPushButton* m_folderMenuButton = nullptr; // Command5
    QPushButton* m_alphabetButton = nullptr;   // Command4
    ClickableLabel* m_aboutPicture = nullptr;  // Image2
    ClickableLabel* m_folderPicture = nullptr; // Image1
    QLineEdit* m_folderBox = nullptr;          // Text5
    QLabel* m_filterLabel = nullptr;           // Label2
    QComboBox* m_filterBox = nullptr;          // Combo1
    QPushButton* m_reloadButton = nullptr;     // Command3
    LineListEdit* m_nameList = nullptr;        // Text1
    LineListEdit* m_convertedList = nullptr;   // Text2
    QGroupBox* m_extraFrame = nullptr;         // Frame1
    QLabel* m_extraLabels[2] = {};             // Label1_0, Label1_1
    QLineEdit* m_extraBoxes[2] = {};           // text3_0 (found), text3_1 (replace)
    QGroupBox* m_caseFrame = nullptr;          // Frame2
    QButtonGroup* m_caseGroup = nullptr;
    QRadioButton* m_caseButtons[4] = {};   // Option1_1..Option1_3 at indices 1..3
    QGroupBox* m_digraphFrame = nullptr;   // Frame3
    QCheckBox* m_digraphBoxes[3] = {};     // Check1..Check3: slots 6..8
    QToolButton* m_spellButton = nullptr;  // Command6
    QPushButton* m_renameButton = nullptr; // Command2
    QPushButton* m_exitButton = nullptr;   // Command1
    // The hidden path list of the design (Text4) is m_listing.pathList: nothing shows or
    // edits it, so it is not a widget.
};

} // namespace l2h::ui
