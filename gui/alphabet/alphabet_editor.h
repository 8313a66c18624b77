// ui/alphabet: the alphabet editor, where the user names, stores or drops an alphabet of
// their own. It reads the table when it opens and, on Save All or Store Latin2Hellas, writes
// the table, the kept record, lng.dat and the main window's captions and options; it knows
// the main window only through MainWindow's public interface.
#pragma once

#include <QDialog>
#include <QValidator>

class QLineEdit;

namespace l2h::ui {
class MainWindow;
struct AppContext;

// Shows the editor modally over the main window.
void openAlphabetEditor(MainWindow& mainWindow, AppContext& context);

// The name box's filter: a typed letter becomes its capital; anything but A to Z is refused.
// Pasted text goes through the same filter.
class AlphabetNameValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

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
    // Shows "description", CR LF, CR LF, "Error Code : N" and ends the program.
    void fail(int code, const QString& description);

    MainWindow& m_mainWindow;
    AppContext& m_context;
    QLineEdit* m_found[kPairCount] = {};
    QLineEdit* m_replace[kPairCount] = {};
    QLineEdit* m_name = nullptr;
};

} // namespace l2h::ui
