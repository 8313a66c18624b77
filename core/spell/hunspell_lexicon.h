// Every word form a Hunspell dictionary accepts, expanded from its .aff rules and .dic stems,
// for the stage that picks correctly spelled Greek words for Greeklish ones. Only what that
// needs is read: the encoding, the flag type, the prefix and suffix groups, NEEDAFFIX,
// FORBIDDENWORD, ONLYINCOMPOUND, KEEPCASE and AF; compounding, IGNORE and ICONV are not.
// A file that cannot be read, or a line that breaks the format, is a FileError naming the
// file and the line.
#pragma once

#include "core/system/user_folders.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

// The forms packed into one buffer, in the dictionary's order: the stems as the .dic lists
// them, each followed by its affixed forms in the order of the .aff's rules. A form met again
// keeps its first place, so that the order can serve as the last tie-break.
struct Lexicon {
    std::u16string units;            // every form, one after another
    std::vector<std::uint32_t> ends; // where each form ends in `units`
    std::size_t stemCount = 0;       // the .dic's entries read

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::u16string_view operator[](std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends[index - 1];
        return std::u16string_view(units).substr(begin, ends[index] - begin);
    }
    // The heap memory the forms take.
    std::size_t memoryBytes() const {
        return units.capacity() * sizeof(char16_t) + ends.capacity() * sizeof(std::uint32_t);
    }
};

// Reads the dictionary `affPath` + `dicPath` and expands every entry.
Lexicon readHunspellLexicon(const std::filesystem::path& affPath,
                            const std::filesystem::path& dicPath);

// Enchant's personal word lists for a dictionary tag ("el_GR"): `<tag>.dic`, the words the
// user added, and `<tag>.exc`, the words the user wants taken as wrong, both plain UTF-8 with
// one word per line. They live in $ENCHANT_CONFIG_DIR when it is set, else in the user's
// configuration folder's "enchant".
struct PersonalWordFiles {
    std::filesystem::path words;
    std::filesystem::path excluded;
};
PersonalWordFiles personalWordFiles(const std::string& tag);
PersonalWordFiles personalWordFiles(const std::string& tag, const EnvironmentLookup& lookup,
                                    const UserFolders& folders);

// Appends the words of a personal list after the dictionary's forms, skipping those already
// there. Read as Enchant reads it: lines ending in LF or CR LF, "#" lines and lines that are
// not UTF-8 skipped. A missing file adds nothing.
void appendPersonalWords(Lexicon& lexicon, const std::filesystem::path& path);
// Takes the words of an exclude list out of the lexicon, keeping the order of the rest.
void removeExcludedWords(Lexicon& lexicon, const std::filesystem::path& path);

} // namespace l2h::spell
