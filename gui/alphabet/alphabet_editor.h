// gui/alphabet: the alphabet editor, where the user names, stores or drops an alphabet of
// their own, and its name box's filter. It reads the table when it opens and, on Save All or
// Store Latin2Hellas, writes the table, the kept record, lng.dat (through the core's
// alphabet/) and the main window's captions and options. It knows the main window only
// through MainWindow's public interface and no other window; it never depends on cli/.
#pragma once

#include <QDialog>

class QLineEdit;

namespace l2h::ui {
class MainWindow;
struct AppContext;

// Shows the editor modally over the main window.
void openAlphabetEditor(MainWindow& mainWindow, AppContext& context);

// The editor. Box pair i (Text1_i, Text2_i) belongs to table slot i + 1; TextName to the
// table's name.
class AlphabetEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPairCount = 41;

    AlphabetEditor(MainWindow& mainWindow, AppContext& context);

    void fillAToZ();
    void clearAll();
    void saveAll();
    void storeLatin2Hellas();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void loadFromTable();
    // Shows the message ("description", CR LF, the file's path, CR LF, CR LF,
    // "Error Code : N") and ends the program.
    void fail(const QString& message);

    MainWindow& m_mainWindow;
    AppContext& m_context;
    QLineEdit* m_foundBoxes[kPairCount] = {};   // Text1_0..Text1_40
    QLineEdit* m_replaceBoxes[kPairCount] = {}; // Text2_0..Text2_40
    QLineEdit* m_nameBox = nullptr;             // TextName
};

} // namespace l2h::ui
