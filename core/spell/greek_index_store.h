// The Greek dictionary's GreeklishIndex kept in the user's cache folder, so that the spelling
// stage starts in well under a second: built once from hunspell-el's el_GR (every form its
// affix rules make), the user's Enchant personal word lists and the installed word
// frequencies, and built again when any of them changes. The English words of
// hunspell-en-us's en_US, which the stage leaves in Latin letters, are kept beside it.
#pragma once

#include "core/spell/hunspell_lexicon.h"
#include "core/system/user_folders.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace l2h::spell {

class GreeklishIndex;
class LatinWords;

// What the index is made of.
struct GreekDictionaryFiles {
    std::filesystem::path aff;         // el_GR.aff
    std::filesystem::path dic;         // el_GR.dic
    PersonalWordFiles personal;        // the user's additions and exclusions (may be missing)
    std::filesystem::path frequencies; // greek-words.tsv (may be empty: no frequencies)
    std::filesystem::path englishAff;  // en_US.aff (both empty: no English dictionary)
    std::filesystem::path englishDic;  // en_US.dic
};

// el_GR where Enchant's Hunspell provider finds it (the user's data folder's
// "enchant/hunspell", then each data folder's "hunspell", /usr/share/hunspell last), with the
// personal lists, the installed frequencies and en_US found the same way (when there is one);
// nothing when no el_GR dictionary is there.
std::optional<GreekDictionaryFiles> findGreekDictionary();
std::optional<GreekDictionaryFiles> findGreekDictionary(const EnvironmentLookup& lookup,
                                                        const UserFolders& folders);
// The frequencies are looked for beside `programFolder` (the running executable's folder in
// the others): its "../share/latin2hellas", as installed, and its "../data", as built; then
// in each data folder's "latin2hellas".
std::optional<GreekDictionaryFiles> findGreekDictionary(const EnvironmentLookup& lookup,
                                                        const UserFolders& folders,
                                                        const std::filesystem::path& programFolder);

// The cache file: `cacheHome`/latin2hellas/greek-index.
std::filesystem::path greekIndexCacheFile(const UserFolders& folders);

struct LoadedGreekIndex {
    std::shared_ptr<const GreeklishIndex> index;
    bool built = false; // built from the dictionary now, not read from the cache
    std::string stamp;  // what its files were as it was made
    // The English dictionary's words; empty when there is none, or it cannot be read.
    std::shared_ptr<const LatinWords> latin;
};

// The index of `files`: read from `cacheFile` when it was built from these very files (each
// one's presence, size, modification and change times, inode and device) in this format's
// version; otherwise built, and written there for the next time (atomically, in a folder
// made for the user alone; a cache that cannot be written is no error). A cache file that
// is damaged or of another version is built again, never trusted. A Greek dictionary that
// cannot be read is a FileError; a personal list or an English dictionary that cannot be read
// is left out. An empty
// `cacheFile` means no cache: always built. `kept`, an index loaded before, is given back as
// it is when its files are still what they were, without reading the cache again.
LoadedGreekIndex loadGreekIndex(const GreekDictionaryFiles& files,
                                const std::filesystem::path& cacheFile,
                                const LoadedGreekIndex* kept = nullptr);

// What the option says when hunspell-el is not installed (the spelling is then unchanged).
std::u16string noGreekDictionaryMessage();

} // namespace l2h::spell
