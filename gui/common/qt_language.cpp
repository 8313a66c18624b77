/*
 * Chooses one translator for Qt's own dialog texts and keeps it installed for as long as a
 * QtDialogLanguage lives. The constructor looks for a Qt catalogue first; if none loads and the
 * language is Greek, it falls back to GreekQtTexts, which answers from the kGreek table copied
 * into a hash. m_source records which of them was taken and stays empty when neither was. The
 * application object must exist before construction, since the translator is installed into it.
 */
#include "gui/common/qt_language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <utility>

namespace l2h::ui {

namespace {

// One row of the table. The context and source must match byte for byte what Qt passes to
// translate(), including the & mnemonics and a trailing space such as the one in "Show "; a row
// that differs is not found.
struct Text {
    const char* context;
    const char* source;
    const char16_t* greek;
};

// Qt's texts in the windows the program shows (the message boxes, the folder chooser and its
// menus, the edit menu of the lists), as Greek desktops word them.
constexpr Text kGreek[] = {
    {"QPlatformTheme", "OK", u"Εντάξει"},
    {"QPlatformTheme", "Cancel", u"Άκυρο"},
    {"QPlatformTheme", "&Yes", u"&Ναι"},
    {"QPlatformTheme", "&No", u"Ό&χι"},
    {"QPlatformTheme", "Yes to &All", u"Ναι σε ό&λα"},
    {"QPlatformTheme", "N&o to All", u"Όχι σε ό&λα"},
    {"QPlatformTheme", "Open", u"Άνοιγμα"},
    {"QPlatformTheme", "Save", u"Αποθήκευση"},
    {"QPlatformTheme", "Save All", u"Αποθήκευση όλων"},
    {"QPlatformTheme", "Close", u"Κλείσιμο"},
    {"QPlatformTheme", "Apply", u"Εφαρμογή"},
    {"QPlatformTheme", "Reset", u"Επαναφορά"},
    {"QPlatformTheme", "Restore Defaults", u"Επαναφορά προεπιλογών"},
    {"QPlatformTheme", "Help", u"Βοήθεια"},
    {"QPlatformTheme", "Abort", u"Ματαίωση"},
    {"QPlatformTheme", "Retry", u"Επανάληψη"},
    {"QPlatformTheme", "Ignore", u"Παράβλεψη"},
    {"QPlatformTheme", "Discard", u"Απόρριψη"},
    {"QPlatformTheme", "Don't Save", u"Χωρίς αποθήκευση"},
    {"QFileDialog", "&Choose", u"&Επιλογή"},
    {"QFileDialog", "&Open", u"Ά&νοιγμα"},
    {"QFileDialog", "Look in:", u"Αναζήτηση σε:"},
    {"QFileDialog", "Directory:", u"Φάκελος:"},
    {"QFileDialog", "File &name:", u"Ό&νομα αρχείου:"},
    {"QFileDialog", "Files of type:", u"Αρχεία τύπου:"},
    {"QFileDialog", "Directories", u"Φάκελοι"},
    {"QFileDialog", "Files", u"Αρχεία"},
    {"QFileDialog", "All Files (*)", u"Όλα τα αρχεία (*)"},
    {"QFileDialog", "Back", u"Πίσω"},
    {"QFileDialog", "Forward", u"Εμπρός"},
    {"QFileDialog", "Go back", u"Μετάβαση πίσω"},
    {"QFileDialog", "Go forward", u"Μετάβαση εμπρός"},
    {"QFileDialog", "Parent Directory", u"Γονικός φάκελος"},
    {"QFileDialog", "Go to the parent directory", u"Μετάβαση στον γονικό φάκελο"},
    {"QFileDialog", "Create New Folder", u"Δημιουργία νέου φακέλου"},
    {"QFileDialog", "Create a New Folder", u"Δημιουργία νέου φακέλου"},
    {"QFileDialog", "New Folder", u"Νέος φάκελος"},
    {"QFileDialog", "&New Folder", u"&Νέος φάκελος"},
    {"QFileDialog", "&Rename", u"&Μετονομασία"},
    {"QFileDialog", "&Delete", u"&Διαγραφή"},
    {"QFileDialog", "Show &hidden files", u"Εμφάνιση &κρυφών αρχείων"},
    {"QFileDialog", "Show ", u"Εμφάνιση "},
    {"QFileDialog", "List View", u"Λίστα"},
    {"QFileDialog", "Detail View", u"Λεπτομέρειες"},
    {"QFileDialog", "Change to list view mode", u"Προβολή λίστας"},
    {"QFileDialog", "Change to detail view mode", u"Προβολή λεπτομερειών"},
    {"QFileDialog", "List of places and bookmarks", u"Τοποθεσίες και σελιδοδείκτες"},
    {"QFileDialog", "Sidebar", u"Πλευρική στήλη"},
    {"QFileSystemModel", "Name", u"Όνομα"},
    {"QFileSystemModel", "Size", u"Μέγεθος"},
    {"QFileSystemModel", "Type", u"Τύπος"},
    {"QFileSystemModel", "Date Modified", u"Τροποποίηση"},
    {"QFileSystemModel", "Computer", u"Υπολογιστής"},
    {"QAbstractFileIconProvider", "Folder", u"Φάκελος"},
    {"QAbstractFileIconProvider", "Drive", u"Μονάδα δίσκου"},
    {"QAbstractFileIconProvider", "Unknown", u"Άγνωστο"},
    {"QAbstractFileIconProvider", "%1 File", u"Αρχείο %1"},
    {"QWidgetTextControl", "&Undo", u"&Αναίρεση"},
    {"QWidgetTextControl", "&Redo", u"Α&κύρωση αναίρεσης"},
    {"QWidgetTextControl", "Cu&t", u"Απο&κοπή"},
    {"QWidgetTextControl", "&Copy", u"Αντι&γραφή"},
    {"QWidgetTextControl", "&Paste", u"&Επικόλληση"},
    {"QWidgetTextControl", "Delete", u"Διαγραφή"},
    {"QWidgetTextControl", "Select All", u"Επιλογή όλων"},
    {"QLineEdit", "&Undo", u"&Αναίρεση"},
    {"QLineEdit", "&Redo", u"Α&κύρωση αναίρεσης"},
    {"QLineEdit", "Cu&t", u"Απο&κοπή"},
    {"QLineEdit", "&Copy", u"Αντι&γραφή"},
    {"QLineEdit", "&Paste", u"&Επικόλληση"},
    {"QLineEdit", "Delete", u"Διαγραφή"},
    {"QLineEdit", "Select All", u"Επιλογή όλων"},
};

// The Greek above as a translator: looked up by context and text, whatever the
// disambiguation, as the texts above are each one meaning in their context.
class GreekQtTexts : public QTranslator {
public:
    // Rows with the same source text, such as "Delete" for QLineEdit and QWidgetTextControl, stay
    // apart because the context is part of the key. A repeated pair would overwrite the earlier
    // row.
    GreekQtTexts() {
        for (const Text& text : kGreek) {
            m_texts.insert(key(text.context, text.source), QString::fromUtf16(text.greek));
        }
    }

    // A null string for a text outside the table tells Qt to try the next translator and finally
    // to show the source text, so an unlisted text appears untranslated rather than blank.
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (context == nullptr || source == nullptr) {
            return QString();
        }
        return m_texts.value(key(context, source));
    }
    // A QTranslator counts as empty until a catalogue is loaded into it, and this class loads
    // none. Without the override Qt would announce no language change on installing it.
    bool isEmpty() const override { return false; }

private:
    // The zero byte cannot occur inside either C string, so it marks the border between them: "ab"
    // with "c" and "a" with "bc" give different keys.
    static QByteArray key(const char* context, const char* source) {
        return QByteArray(context) + '\0' + QByteArray(source);
    }

    QHash<QByteArray, QString> m_texts;
};

} // namespace

QtDialogLanguage::QtDialogLanguage(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qt"}) {
        // A fresh translator for each name; one that fails to load is destroyed at the end of its
        // round.
        auto translator = std::make_unique<QTranslator>();
        // Tries each of the locale's interface languages in turn (el_GR, then el).
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            // Read the path before the move, which leaves the local pointer null.
            m_source = translator->filePath();
            m_translator = std::move(translator);
            break;
        }
    }
    // Any catalogue that loaded wins, even for Greek; the built-in table does not fill gaps in it.
    if (!m_translator && locale.language() == QLocale::Greek) {
        m_translator = std::make_unique<GreekQtTexts>();
        m_source = QStringLiteral(":greek");
    }
    // Qt keeps only the raw pointer; ownership stays with m_translator.
    if (m_translator) {
        QCoreApplication::installTranslator(m_translator.get());
    }
}

// The body runs before the members are destroyed, so Qt lets go of the translator while it still
// exists.
QtDialogLanguage::~QtDialogLanguage() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

} // namespace l2h::ui
