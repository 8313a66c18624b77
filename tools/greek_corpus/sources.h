// Where the Greek text comes from: the files of named Debian packages, as dpkg lists them, and
// what each kind of file holds (message catalogues, help pages, bilingual dictionaries,
// Tesseract's word list). Nothing here looks at a folder: a file no named package owns is
// never read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::corpus {

// The files of an installed package, from dpkg's list of them in `infoFolder` (dpkg -L reads
// the same lists): NAME.list, or NAME:ARCH.list for a package of several architectures.
// Folders and paths that are no regular file are left out; sorted, each once. nullopt when
// the package is not installed.
std::optional<std::vector<std::filesystem::path>>
packageFiles(const std::filesystem::path& infoFolder, std::string_view package);

enum class SourceKind {
    None,               // not Greek text, or text of another language
    Catalogue,          // a program's Greek messages, split between the two halves
    FrequencyCatalogue, // more Greek messages (LibreOffice's), for the frequencies only
    Page,               // a Greek help page (HTML)
    GreekHeadwords,     // a dictionary from Greek (dictd's .dict.dz)
    GreekTranslations,  // a dictionary into Greek
    WordList,           // Tesseract's Greek language data
};

// What a file of a package holds, by its path: .mo files in an el/LC_MESSAGES folder (under
// locale/ the system's own catalogues, elsewhere another program's), .html and .xhtml files
// under a folder named el, FreeDict's dictionaries whose name ends in ell-XXX or XXX-ell, and
// ell.traineddata.
SourceKind sourceKind(const std::filesystem::path& path);

// The bytes of a gzip file (a dictzip .dict.dz is one), or nullopt with the reason in `error`.
std::optional<std::string> gunzip(std::string_view bytes, std::string& error);

// The entries of a dictd dictionary: the texts that its index (lines of "headword TAB offset
// TAB length", the numbers in dictd's base 64) points to in the uncompressed .dict, less
// the dictionary's own 00-database entries. An entry outside the text or a line that is no
// entry is skipped.
std::vector<std::string_view> dictEntries(std::string_view index, std::string_view dict);

// The Greek words of a dictionary entry written in small letters: its pronunciations
// (/.../) and grammar marks (<...>) left out, and a word that starts with a capital too,
// which in a dictionary is a name (Αθήνα, Λάος), not a sentence's first word.
std::vector<std::string> dictionaryWords(std::string_view entry);

// The words of the word dictionary in Tesseract's language data (.traineddata: its LSTM
// unicharset and word DAWG), in the DAWG's order; empty with the reason in `error` on a
// file of another layout.
std::vector<std::string> tesseractWords(std::string_view traineddata, std::string& error);

} // namespace l2h::corpus
