// The packages' files as dpkg lists them, what kind of text each path holds, and the readers
// of dictionaries and of Tesseract's word list.
#include "tests/support/temp_dir.h"
#include "tests/tools/greek_corpus/source_writers.h"
#include "tools/greek_corpus/sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace l2h::corpus {
namespace {

namespace fs = std::filesystem;

// Checks the path from installed packages to Greek text: which files a package's dpkg list names,
// what kind of text a path holds, and how the gzip, dictionary and Tesseract readers turn bytes
// into entries or words. The tests share no state; inputs are built in a temporary folder or in
// memory by the writers of source_writers.h, so a change to a format there must match its reader.
// Damaged input has to yield no result or skip the bad entry.
TEST(PackageFiles, ReadsTheListsOfEitherNameAndKeepsRegularFilesOnly) {
    test::TempDir dir;
    const auto info = dir.path() / "info";
    const auto mo = dir.write("usr/share/locale/el/LC_MESSAGES/b.mo", "x");
    const auto other = dir.write("usr/share/locale/el/LC_MESSAGES/a.mo", "x");
    const auto page = dir.write("usr/share/help/el/page.html", "x");
    // The link's target is a regular file, so a file check that follows links would wrongly keep
    // this path.
    fs::create_symlink(page, dir.path() / "usr/share/help/el/link.html");
    // Folders, a link, a path that does not exist and a repeated path: only the page and one copy
    // of the catalogue may come back.
    writeDpkgList(info, "texts",
                  {dir.path() / "usr", dir.path() / "usr/share/locale", mo, page,
                   dir.path() / "usr/share/help/el/link.html", dir.path() / "usr/share/gone.mo",
                   mo});
    writeDpkgList(info, "arch-only:amd64", {other});
    // Another package whose name starts alike is not this one.
    writeDpkgList(info, "texts-extra", {other});

    EXPECT_EQ(packageFiles(info, "texts"), (std::vector<fs::path>{page, mo})); // by path
    EXPECT_EQ(packageFiles(info, "arch-only"), (std::vector<fs::path>{other}));
    // No list gives nullopt rather than an empty vector, and so does a missing info folder.
    EXPECT_EQ(packageFiles(info, "missing"), std::nullopt);
    EXPECT_EQ(packageFiles(dir.path() / "no-info", "texts"), std::nullopt);
}

TEST(SourceKind, GoesByThePath) {
    // Near misses sit beside the matches: another language, another extension, or a package name
    // in a doc path. In a dictionary's name the place of "ell" decides: first means Greek
    // headwords, second Greek translations.
    const struct {
        const char* path;
        SourceKind kind;
    } cases[] = {
        {"/usr/share/locale/el/LC_MESSAGES/gtk30.mo", SourceKind::Catalogue},
        {"/usr/share/locale/de/LC_MESSAGES/gtk30.mo", SourceKind::None},
        {"/usr/share/locale/el/LC_MESSAGES/gtk30.po", SourceKind::None},
        {"/usr/lib/libreoffice/program/resource/el/LC_MESSAGES/sw.mo",
         SourceKind::FrequencyCatalogue},
        {"/usr/share/libreoffice/help/el/text/swriter/main.html", SourceKind::Page},
        {"/usr/share/libreoffice/help/el/page.xhtml", SourceKind::Page},
        {"/usr/share/libreoffice/help/de/text/swriter/main.html", SourceKind::None},
        {"/usr/share/doc/libreoffice-help-el/index.html", SourceKind::None},
        {"/usr/share/dictd/freedict-ell-eng.dict.dz", SourceKind::GreekHeadwords},
        {"/usr/share/dictd/freedict-eng-ell.dict.dz", SourceKind::GreekTranslations},
        {"/usr/share/dictd/freedict-eng-deu.dict.dz", SourceKind::None},
        {"/usr/share/dictd/freedict-ell-eng.index", SourceKind::None},
        {"/usr/share/tesseract-ocr/5/tessdata/ell.traineddata", SourceKind::WordList},
        {"/usr/share/tesseract-ocr/5/tessdata/grc.traineddata", SourceKind::None},
        {"/usr/share/doc/tesseract-ocr-ell/copyright", SourceKind::None},
    };
    // None of these files is created, so the answer must come from the path's text.
    for (const auto& c : cases) {
        EXPECT_EQ(sourceKind(c.path), c.kind) << c.path;
    }
}

TEST(Gunzip, UndoesGzipAndRefusesACutStream) {
    std::string text;
    // Nearly 290 kB of text, enough to make a reader that inflates in small pieces go round its
    // loop.
    for (int i = 0; i < 20000; ++i) {
        text += "λέξη " + std::to_string(i) + "\n";
    }
    const std::string packed = gzip(text);
    std::string error;
    EXPECT_EQ(gunzip(packed, error), text) << error;
    EXPECT_EQ(gunzip(packed.substr(0, packed.size() / 2), error), std::nullopt);
    EXPECT_FALSE(error.empty());
    // The error still holds the cut stream's message, so only the result is checked here.
    EXPECT_EQ(gunzip("not gzip", error), std::nullopt);
}

TEST(DictEntries, FollowsTheIndexAndSkipsTheDatabaseEntries) {
    auto dictd = writeDictd({{"λαός", "λαός /laˈos/ <n>\npeople\n"}, {"νησί", "νησί\nisland\n"}});
    // An entry past the end, a line without numbers and a bad digit are skipped.
    dictd.index += "πέρα\tBAAA\tB\nχωρίς αριθμούς\nκακό\t!\tB\n";
    // BAAA is 1 * 64^3 = 262144 in the index's base-64 digits, far past this short text; "!" is
    // not such a digit.
    const auto entries = dictEntries(dictd.index, dictd.dict);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "λαός /laˈos/ <n>\npeople\n");
    EXPECT_EQ(entries[1], "νησί\nisland\n");
}

TEST(DictionaryWords, LeavesOutPronunciationsMarksAndNames) {
    // The pronunciation holds a Greek θ, which would count as a word if the slashed part were not
    // cut first.
    EXPECT_EQ(dictionaryWords("θεραπεία /θˌerapˈia/ <n, fem>\ntherapy\n"),
              (std::vector<std::string>{"θεραπεία"}));
    // A capital starts a name; capitals alone say nothing of the accents.
    EXPECT_EQ(dictionaryWords("Laos\nΛάος, λαός ΛΑΟΣ Νέα Υόρκη\n"),
              (std::vector<std::string>{"λαός"}));
    // A slash that closes nothing on its line is no pronunciation.
    EXPECT_EQ(dictionaryWords("και/ή\nand/or\n"), (std::vector<std::string>{"και", "ή"}));
    EXPECT_EQ(dictionaryWords("στο κρεβάτι\n"), (std::vector<std::string>{"στο", "κρεβάτι"}));
}

TEST(TesseractWords, ReadsTheWordDawgInItsOrder) {
    const std::vector<std::string> words = {"και", "καλά", "καλός", "κα", "Σταμάτα", "ω"};
    std::string error;
    // "κα" is listed after "καλός" but read first: its α edge both ends a word and leads on to ι
    // and λ.
    const auto read = tesseractWords(writeTraineddata(words), error);
    EXPECT_EQ(error, "");
    // Depth first, each node's edges by character number (the order they first appeared).
    EXPECT_EQ(read, (std::vector<std::string>{"κα", "και", "καλά", "καλός", "Σταμάτα", "ω"}));
}

TEST(TesseractWords, RefusesOtherFiles) {
    std::string error;
    EXPECT_TRUE(tesseractWords("", error).empty());
    EXPECT_FALSE(error.empty());
    // Cleared so that the next check proves the next call set a message.
    error.clear();
    std::string data = writeTraineddata({"λέξη"});
    data[4 + 8 * 24] = 7; // the DAWG's magic number
    EXPECT_TRUE(tesseractWords(data, error).empty());
    EXPECT_FALSE(error.empty());
    error.clear();
    // Cut inside the edges.
    EXPECT_TRUE(
        tesseractWords(writeTraineddata({"λέξη"}).substr(0, 4 + 8 * 24 + 14), error).empty());
    // The edges start after a 10-byte header, so 14 bytes leave half of the first 8-byte edge.
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace l2h::corpus
