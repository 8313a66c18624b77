// The Greek index kept in the cache folder: a small el_GR fixture built, read back, built
// again when any of its files changes or the cache is damaged; the surnames counted below the
// words in use written alike; the English words kept beside it, and none without an English
// dictionary; where el_GR and en_US are looked for; then the installed dictionaries.
#include "core/spell/greek_index_store.h"

#include "core/alphabet/codepage.h"
#include "core/spell/greek_first_names.h"
#include "core/spell/greek_surnames.h"
#include "core/spell/greeklish_index.h"
#include "core/spell/latin_words.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::spell {
namespace {

namespace fs = std::filesystem;

// A suffix for the genitive, so that the index holds forms the .dic does not list.
constexpr const char* kAff = "SET UTF-8\nSFX A Y 1\nSFX A α ας α\n";
constexpr const char* kDic = "4\nκαλημέρα/A\nκαλήμερα\nπότε\nποτέ\n";
// A small en_US: a suffix, a name and a form that is not letters alone.
constexpr const char* kEnglishAff = "SET UTF-8\nSFX S Y 1\nSFX S 0 es .\n";
constexpr const char* kEnglishDic = "3\nremix/S\nLondon\ndon't\n";

std::vector<std::u16string> candidatesOf(const GreeklishIndex& index, const char16_t* latin) {
    const auto choice = index.choose(latin);
    std::vector<std::u16string> words;
    if (choice) {
        for (const GreekCandidate& candidate : choice->candidates) {
            words.push_back(candidate.word);
        }
    }
    return words;
}

// Each test gets a folder of its own with a dictionary and a frequency list, and no cache yet.
// Tests change the files or the paths in m_files and m_cache, then call load(), which reads both
// anew.
class GreekIndexStoreTest : public ::testing::Test {
protected:
    GreekIndexStoreTest() {
        m_files.aff = m_dir.write("dict/el_GR.aff", kAff);
        m_files.dic = m_dir.write("dict/el_GR.dic", kDic);
        // These two are only named, not written: a user without personal words is the usual start,
        // and a test that needs them creates them later.
        m_files.personal = {m_dir.path() / "enchant/el_GR.dic", m_dir.path() / "enchant/el_GR.exc"};
        // The count puts καλημέρα ahead of καλήμερα for "kalimera". πότε and ποτέ have none, so
        // their order in the .dic decides.
        m_files.frequencies = m_dir.write("greek-words.tsv", "καλημέρα\t7\n");
        // Neither folder above the file exists yet, so the first load has to make them.
        m_cache = m_dir.path() / "cache/latin2hellas/greek-index";
    }

    // No kept index is passed, so the result comes from the cache or from a build, and its built
    // flag tells which.
    LoadedGreekIndex load() { return loadGreekIndex(m_files, m_cache); }

    // Sets a file's modification time apart from what it was, as a later edit would.
    static void touchLater(const fs::path& path) {
        // Two writes in quick succession may get the same time from the file system. A whole hour
        // makes the change certain to show, even where the size stays the same.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
    }

    test::TempDir m_dir;
    GreekDictionaryFiles m_files;
    fs::path m_cache;
};

TEST_F(GreekIndexStoreTest, APersonalWordCountsAsAWordInUse) {
    // πότε comes first by the dictionary's order; the user's own ποτέ is a word in use.
    EXPECT_EQ(load().index->choose(u"pote")->word, std::u16string(u"πότε"));
    m_dir.write("enchant/el_GR.dic", "ποτέ\n");
    EXPECT_EQ(load().index->choose(u"pote")->word, std::u16string(u"ποτέ"));
}

TEST_F(GreekIndexStoreTest, BuiltOnceThenReadFromTheCache) {
    const LoadedGreekIndex first = load();
    EXPECT_TRUE(first.built);
    ASSERT_TRUE(first.index);
    // The dictionary's five forms, the first names people go by and the surnames.
    EXPECT_EQ(first.index->size(), 5U + std::size(kGreekFirstNames) + std::size(kGreekSurnames));
    EXPECT_EQ(first.index->choose(u"Kaiti")->word, std::u16string(u"Καίτη"));
    EXPECT_EQ(first.index->choose(u"kalimera")->word, std::u16string(u"καλημέρα"));
    EXPECT_EQ(first.index->choose(u"kalimeras")->word, std::u16string(u"καλημέρας"));
    ASSERT_TRUE(fs::is_regular_file(m_cache));
    struct stat status {};
    ASSERT_EQ(::stat(m_cache.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U) << "the cache folder is the user's alone";

    const LoadedGreekIndex second = load();
    EXPECT_FALSE(second.built);
    for (const char16_t* latin : {u"kalimera", u"kalimeras", u"pote", u"thalassa"}) {
        EXPECT_EQ(candidatesOf(*second.index, latin), candidatesOf(*first.index, latin));
    }
    EXPECT_EQ(second.index->choose(u"pote")->ambiguous, true);
}

TEST_F(GreekIndexStoreTest, AKeptIndexServesWhileItsFilesStayAsTheyWere) {
    const LoadedGreekIndex first = load();
    const LoadedGreekIndex again = loadGreekIndex(m_files, m_cache, &first);
    // The pointers are compared, not the contents: an equal index read from the cache would be
    // another object and fail here.
    EXPECT_EQ(again.index, first.index) << "the same index, not the cache read again";
    EXPECT_FALSE(again.built);
    // Even without a cache that can be written: no build each time.
    const LoadedGreekIndex uncached = loadGreekIndex(m_files, {}, &first);
    EXPECT_EQ(uncached.index, first.index);
    // Only the time changes, the contents stay. That is enough to make both the kept index and the
    // cache file out of date, so a build must follow.
    touchLater(m_files.frequencies);
    const LoadedGreekIndex changed = loadGreekIndex(m_files, m_cache, &first);
    EXPECT_NE(changed.index, first.index);
    EXPECT_TRUE(changed.built);
    // An empty kept index is no index.
    const LoadedGreekIndex none;
    EXPECT_TRUE(loadGreekIndex(m_files, {}, &none).index);
}

// Each case starts from a cache known to be good, changes one file, and expects a build whose
// candidates show the change. A rebuilt index with the old answers would fail as well as a cache
// wrongly taken for current.
TEST_F(GreekIndexStoreTest, BuiltAgainWhenAnyOfItsFilesChanges) {
    const struct {
        const char* name;
        std::function<void()> change;
        const char16_t* latin;
        std::vector<std::u16string> candidates; // after the change
    } cases[] = {
        {"the .dic rewritten in the same size (its order changed)",
         [this] {
             // The two last words change places, so the size is the same to the byte and only the
             // time can give the change away. Neither has a count, so ποτέ now comes first.
             m_dir.write("dict/el_GR.dic", "4\nκαλημέρα/A\nκαλήμερα\nποτέ\nπότε\n");
             touchLater(m_files.dic);
         },
         u"pote",
         {u"ποτέ", u"πότε"}},
        {"a personal word added",
         [this] { m_dir.write("enchant/el_GR.dic", "θάλασσα\n"); },
         u"thalassa",
         {u"θάλασσα"}},
        {"a word excluded",
         [this] { m_dir.write("enchant/el_GR.exc", "καλήμερα\n"); },
         u"kalimera",
         {u"καλημέρα"}},
        {"the frequencies changed",
         [this] {
             // ποτέ now has a count and πότε none, so ποτέ goes first although the .dic still
             // lists it second.
             m_dir.write("greek-words.tsv", "ποτέ\t9\n");
             touchLater(m_files.frequencies);
         },
         u"pote",
         {u"ποτέ", u"πότε"}},
        {"the .aff changed",
         [this] { m_dir.write("dict/el_GR.aff", "SET UTF-8\n"); },
         u"kalimeras",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the case before left must go: a personal word or an excluded one would otherwise
        // change the answers of the cases that follow.
        fs::remove_all(m_dir.path() / "cache");
        fs::remove_all(m_dir.path() / "enchant");
        m_dir.write("dict/el_GR.aff", kAff);
        m_dir.write("dict/el_GR.dic", kDic);
        m_dir.write("greek-words.tsv", "καλημέρα\t7\n");
        // The first load builds and the second reads the cache. Only when both hold does a build
        // after the change prove that the change caused it.
        ASSERT_TRUE(load().built);
        ASSERT_FALSE(load().built);
        c.change();
        const LoadedGreekIndex changed = load();
        EXPECT_TRUE(changed.built);
        EXPECT_EQ(candidatesOf(*changed.index, c.latin), c.candidates);
        // The build must also have replaced the old cache file: this load reads it and has to give
        // the new candidates.
        const LoadedGreekIndex again = load();
        EXPECT_FALSE(again.built);
        EXPECT_EQ(candidatesOf(*again.index, c.latin), c.candidates);
    }
}

TEST_F(GreekIndexStoreTest, ADamagedCacheIsBuiltAgain) {
    const auto rewrite = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&, std::string)> damage;
        bool rewritten; // the next load finds a good cache again
    } cases[] = {
        {"empty", [&](const fs::path& p, const std::string&) { rewrite(p, ""); }, true},
        {"cut in the header",
         [&](const fs::path& p, const std::string& b) { rewrite(p, b.substr(0, 20)); }, true},
        {"cut after the header",
         [&](const fs::path& p, const std::string& b) { rewrite(p, b.substr(0, 40)); }, true},
        {"cut in the middle",
         [&](const fs::path& p, const std::string& b) { rewrite(p, b.substr(0, b.size() / 2)); },
         true},
        {"its last byte missing",
         [&](const fs::path& p, const std::string& b) { rewrite(p, b.substr(0, b.size() - 1)); },
         true},
        {"a byte after the end",
         [&](const fs::path& p, const std::string& b) { rewrite(p, b + "x"); }, true},
        {"a byte flipped",
         [&](const fs::path& p, std::string b) {
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10);
             rewrite(p, b);
         },
         true},
        {"a letter of a word changed (the index itself still whole)",
         [&](const fs::path& p, std::string b) {
             // The header is 40 bytes, the stamp's size at 16; after the stamp and zeros to
             // eight bytes the index's size, then its arrays, each a count, its elements and
             // zeros to eight bytes: the word count, 256 units, the blocks, the coded words,
             // whose first byte is the first word's length.
             std::uint64_t stampSize = 0;
             std::memcpy(&stampSize, b.data() + 16, sizeof stampSize);
             std::size_t at = (40 + stampSize + 7) / 8 * 8 + 8 + 16 + 8 + 512;
             std::uint64_t blocks = 0;
             std::memcpy(&blocks, b.data() + at, sizeof blocks);
             at += 8 + (blocks * 4 + 7) / 8 * 8;
             const std::size_t firstUnit = at + 8 + 1;
             b[firstUnit] = static_cast<char>(b[firstUnit] ^ 0x01);
             rewrite(p, b);
         },
         true},
        {"the English words' last byte changed",
         [&](const fs::path& p, std::string b) {
             b.back() = static_cast<char>(b.back() ^ 0x01);
             rewrite(p, b);
         },
         true},
        {"another version",
         [&](const fs::path& p, std::string b) {
             b[8] = static_cast<char>(b[8] + 1); // the version follows the 8-byte magic
             rewrite(p, b);
         },
         true},
        {"a folder in its place",
         [](const fs::path& p, const std::string&) {
             fs::remove(p);
             fs::create_directory(p);
         },
         false},
    };
    // With English words, so that the damage may fall in them too.
    m_files.englishAff = m_dir.write("dict/en_US.aff", kEnglishAff);
    m_files.englishDic = m_dir.write("dict/en_US.dic", kEnglishDic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.path() / "cache");
        const LoadedGreekIndex good = load();
        ASSERT_TRUE(good.built);
        ASSERT_TRUE(good.latin);
        std::ifstream in(m_cache, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        c.damage(m_cache, bytes);
        const LoadedGreekIndex again = load();
        EXPECT_TRUE(again.built);
        EXPECT_EQ(candidatesOf(*again.index, u"kalimera"), candidatesOf(*good.index, u"kalimera"));
        ASSERT_TRUE(again.latin);
        EXPECT_TRUE(again.latin->contains(u"remixes"));
        EXPECT_EQ(load().built, !c.rewritten);
    }
}

TEST_F(GreekIndexStoreTest, TheEnglishWordsAreKeptBesideTheIndex) {
    m_files.englishAff = m_dir.write("dict/en_US.aff", kEnglishAff);
    m_files.englishDic = m_dir.write("dict/en_US.dic", kEnglishDic);
    const LoadedGreekIndex built = load();
    const LoadedGreekIndex cached = load();
    EXPECT_TRUE(built.built);
    EXPECT_FALSE(cached.built);
    for (const LoadedGreekIndex* loaded : {&built, &cached}) {
        ASSERT_TRUE(loaded->latin);
        const LatinWords& words = *loaded->latin;
        EXPECT_EQ(words.size(), 3U); // remix, remixes, london
        EXPECT_TRUE(words.contains(u"Remixes"));
        EXPECT_TRUE(words.isName(u"LONDON"));
        EXPECT_FALSE(words.isName(u"remix"));
        EXPECT_FALSE(words.contains(u"don't"));
        EXPECT_FALSE(words.contains(u"kalimera"));
        EXPECT_EQ(loaded->index->choose(u"kalimera")->word, std::u16string(u"καλημέρα"));
    }
    const LoadedGreekIndex kept = loadGreekIndex(m_files, m_cache, &cached);
    EXPECT_EQ(kept.latin, cached.latin) << "kept with the index";

    // Built again when the English dictionary changes, as for the Greek one's files.
    m_dir.write("dict/en_US.dic", "2\nlive\nfeat\n");
    touchLater(m_files.englishDic);
    const LoadedGreekIndex changed = loadGreekIndex(m_files, m_cache, &cached);
    EXPECT_TRUE(changed.built);
    ASSERT_TRUE(changed.latin);
    EXPECT_TRUE(changed.latin->contains(u"feat"));
    EXPECT_FALSE(changed.latin->contains(u"remix"));
    EXPECT_TRUE(load().latin->contains(u"feat"));
}

TEST_F(GreekIndexStoreTest, WithoutAReadableEnglishDictionaryThereAreNoLatinWords) {
    const struct {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"none found", [this] { m_files.englishAff = m_files.englishDic = fs::path(); }},
        {"its files gone",
         [this] {
             m_files.englishAff = m_dir.path() / "gone/en_US.aff";
             m_files.englishDic = m_dir.path() / "gone/en_US.dic";
         }},
        {"its .dic broken",
         [this] {
             m_files.englishAff = m_dir.write("dict/en_US.aff", kEnglishAff);
             m_files.englishDic = m_dir.write("dict/en_US.dic", "not a count\nremix\n");
         }},
        {"a folder in place of its .dic",
         [this] {
             m_files.englishAff = m_dir.write("dict/en_US.aff", kEnglishAff);
             fs::remove_all(m_dir.path() / "dict/en_US.dic");
             fs::create_directory(m_dir.path() / "dict/en_US.dic");
             m_files.englishDic = m_dir.path() / "dict/en_US.dic";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.path() / "cache");
        c.setUp();
        const LoadedGreekIndex built = load();
        const LoadedGreekIndex cached = load();
        EXPECT_TRUE(built.built);
        EXPECT_FALSE(cached.built) << "no Latin words is cached too";
        for (const LoadedGreekIndex* loaded : {&built, &cached}) {
            EXPECT_FALSE(loaded->latin);
            EXPECT_EQ(loaded->index->choose(u"kalimera")->word, std::u16string(u"καλημέρα"));
        }
    }
    // Once there, it is read.
    fs::remove_all(m_dir.path() / "dict/en_US.dic");
    m_dir.write("dict/en_US.dic", kEnglishDic);
    const LoadedGreekIndex installed = load();
    EXPECT_TRUE(installed.built);
    ASSERT_TRUE(installed.latin);
    EXPECT_TRUE(installed.latin->contains(u"remix"));
}

TEST_F(GreekIndexStoreTest, ACacheFolderThatCannotBeMadeStillGivesTheIndex) {
    // A plain file stands where a folder is needed, so creating the folders below it fails.
    m_dir.write("not-a-folder", "a file");
    m_cache = m_dir.path() / "not-a-folder/latin2hellas/greek-index";
    // The second run must build again, since the first could leave nothing behind to read.
    for (int run = 0; run < 2; ++run) {
        const LoadedGreekIndex loaded = load();
        EXPECT_TRUE(loaded.built);
        EXPECT_EQ(loaded.index->choose(u"kalimera")->word, std::u16string(u"καλημέρα"));
    }
    // A cache file that is not there is no error either, nor a frequency list that is not.
    m_files.frequencies = m_dir.path() / "missing.tsv";
    // An empty path means no cache file at all.
    m_cache.clear();
    EXPECT_TRUE(load().built);
}

TEST_F(GreekIndexStoreTest, TheCacheHomeAndEveryFolderAboveItAreMadeWhenMissing) {
    // $XDG_CACHE_HOME set to a folder whose parent does not exist yet.
    m_cache = m_dir.path() / "new/home/.cache/latin2hellas/greek-index";
    EXPECT_TRUE(load().built);
    ASSERT_TRUE(fs::is_regular_file(m_cache));
    for (fs::path folder = m_cache.parent_path(); folder != m_dir.path();
         folder = folder.parent_path()) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700U) << folder;
    }
    EXPECT_FALSE(load().built) << "the second start reads the cache";
}

TEST_F(GreekIndexStoreTest, AFifoInPlaceOfTheCacheOrTheFrequenciesDoesNotHoldTheLoad) {
    // Either would hold the open until something wrote to it.
    const fs::path fifos[] = {m_cache, m_files.frequencies};
    for (const fs::path& fifo : fifos) {
        SCOPED_TRACE(fifo.filename().string());
        fs::create_directories(fifo.parent_path());
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto loading = std::async(std::launch::async, [this] { return load(); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer lets the blocked open go on, so that the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the load waits on the FIFO";
            loading.wait();
            ::close(writer);
            continue;
        }
        const LoadedGreekIndex loaded = loading.get();
        EXPECT_TRUE(loaded.built);
        EXPECT_EQ(loaded.index->choose(u"kalimera")->word, std::u16string(u"καλημέρα"));
        fs::remove(fifo);
    }
}

TEST_F(GreekIndexStoreTest, BadFrequencyLinesAreSkipped) {
    // The bad lines have no tab, no word, no count, letters after the number, a number too large,
    // and bytes that are not UTF-8. Were "12x" read as 12, or the long number accepted, πότε would
    // pass the 5 of ποτέ, so the first check below catches both. The last line ends in "\r\n" and
    // is good: its 8 puts καλήμερα before καλημέρα.
    m_dir.write("greek-words.tsv", "ποτέ\t5\nno tab\n\t3\nπότε\t\nπότε\t12x\nπότε\t99999999999\n"
                                   "\xFF\xFE\t4\nκαλήμερα\t8\r\n");
    const LoadedGreekIndex loaded = load();
    EXPECT_EQ(loaded.index->choose(u"pote")->word, std::u16string(u"ποτέ"));
    EXPECT_EQ(loaded.index->choose(u"kalimera")->word, std::u16string(u"καλήμερα"));
}

TEST_F(GreekIndexStoreTest, TheRunningTextsWordsFillKeysTheDictionaryLacks) {
    // εικονοστοιχεία and εικονοστοιχειά, of a key of their own, are indexed with their counts;
    // ποτε, of the key of πότε and ποτέ, never outranks the dictionary, however often it is
    // met; an excluded word stays out.
    m_dir.write("greek-words.tsv",
                "ποτε\t50\nεικονοστοιχεία\t2\nεικονοστοιχειά\t1\nθάλασσα\t3\nκαλημέρα\t7\n");
    m_dir.write("enchant/el_GR.exc", "θάλασσα\n");
    const LoadedGreekIndex loaded = load();
    EXPECT_EQ(loaded.index->size(), 7U + std::size(kGreekFirstNames) + std::size(kGreekSurnames));
    EXPECT_EQ(candidatesOf(*loaded.index, u"ikonostixia"),
              (std::vector<std::u16string>{u"εικονοστοιχεία", u"εικονοστοιχειά"}));
    EXPECT_EQ(candidatesOf(*loaded.index, u"pote"),
              (std::vector<std::u16string>{u"πότε", u"ποτέ"}));
    EXPECT_TRUE(candidatesOf(*loaded.index, u"thalassa").empty());
    // And the same from the cache.
    EXPECT_EQ(candidatesOf(*load().index, u"ikonostixia"),
              (std::vector<std::u16string>{u"εικονοστοιχεία", u"εικονοστοιχειά"}));
}

TEST_F(GreekIndexStoreTest, ASurnameCountsLessThanTheWordsInUseWrittenAlike) {
    // Καλός, Μαύρος, Ρώτας, Κάππου, Γαλάνη and Νταλάρας are on the list of surnames.
    m_dir.write("dict/el_GR.dic", "5\nκαλός\nμαύρος\nρωτάς\nκάπου\nγαλανή\n");
    m_dir.write("greek-words.tsv", "καλός\t50\nμαύρος\t7\nρωτάς\t1\nκάπου\t22\n");
    const struct {
        const char16_t* latin;
        const char16_t* chosen;
    } cases[] = {
        // The word in use, and not the surname spelled as it is.
        {u"kalos", u"καλός"},
        {u"mavros", u"μαύρος"},
        {u"rotas", u"ρωτάς"},
        // With a capital, as every word of a title has, the surname counts less than the word
        // still: nothing beside a word used once, its count beside one used more.
        {u"Rotas", u"ρωτάς"},
        {u"Kapou", u"κάπου"},
        {u"kapou", u"κάπου"},
        // A word nobody uses gives way to the surname, as a key no word has.
        {u"galani", u"Γαλάνη"},
        {u"Galani", u"Γαλάνη"},
        {u"ntalaras", u"Νταλάρας"},
        {u"Ntalara", u"Νταλάρα"},
    };
    for (const bool cached : {false, true}) {
        const LoadedGreekIndex loaded = load();
        EXPECT_EQ(loaded.built, !cached);
        for (const auto& c : cases) {
            const auto choice = loaded.index->choose(c.latin);
            ASSERT_TRUE(choice) << toUtf8(c.latin);
            EXPECT_EQ(choice->word, std::u16string(c.chosen)) << toUtf8(c.latin);
        }
    }
}

TEST_F(GreekIndexStoreTest, TheListsPairsOfWordsAreKeptAndCached) {
    // After the words, two words and how often the second follows the first; a pair of a word
    // the index lacks, or of three words, counts for nothing.
    m_dir.write("greek-words.tsv", "καλημέρα\t7\nπότε καλημέρα\t4\nποτέ θάλασσα\t3\n"
                                   "πότε ποτέ καλημέρα\t9\nποτέ  καλημέρα\t2\n");
    for (const bool cached : {false, true}) {
        const LoadedGreekIndex loaded = load();
        EXPECT_EQ(loaded.built, !cached);
        const GreeklishIndex& index = *loaded.index;
        EXPECT_EQ(index.pairs(), 1U);
        const auto pote = index.choose(u"pote");
        const auto kalimera = index.choose(u"kalimera");
        ASSERT_TRUE(pote && kalimera);
        ASSERT_EQ(pote->candidates.front().word, u"πότε");
        const std::uint32_t poteNumber = pote->candidates[0].number;
        const std::uint32_t kalimeraNumber = kalimera->candidates[0].number;
        EXPECT_EQ(index.pairCount(poteNumber, kalimeraNumber), 4U);
        EXPECT_EQ(index.pairCount(kalimeraNumber, poteNumber), 0U);
        EXPECT_EQ(index.pairCount(pote->candidates[1].number, kalimeraNumber), 0U);
    }
}

TEST(FindGreekDictionaryTest, LooksWhereEnchantLooksInItsOrder) {
    const test::TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "second";
    std::map<std::string, std::string> environment = {
        {"XDG_DATA_DIRS", first.string() + ":relative:" + second.string()},
        {"ENCHANT_CONFIG_DIR", (dir.path() / "words").string()}};
    const EnvironmentLookup lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    UserFolders folders;
    folders.dataHome = home;
    folders.configHome = home / "config";
    const fs::path program = dir.path() / "build/cli";

    const auto found = [&] { return findGreekDictionary(lookup, folders, program); };
    // The system's own folder comes last: without it installed there, nothing is found.
    const bool installed =
        fs::exists("/usr/share/hunspell/el_GR.aff") && fs::exists("/usr/share/hunspell/el_GR.dic");
    if (installed) {
        EXPECT_EQ(found()->dic, "/usr/share/hunspell/el_GR.dic");
    } else {
        std::printf("*** el_GR is not installed: the missing dictionary is checked ***\n");
        EXPECT_FALSE(found().has_value());
        EXPECT_EQ(noGreekDictionaryMessage(),
                  std::u16string(u"Greek spelling needs the Greek dictionary el_GR, which is not "
                                 u"installed: install the package hunspell-el."));
    }
    dir.write("first/hunspell/el_GR.aff", kAff); // not the .dic: not this folder
    dir.write("second/hunspell/el_GR.aff", kAff);
    dir.write("second/hunspell/el_GR.dic", kDic);
    EXPECT_EQ(found()->dic, second / "hunspell/el_GR.dic");
    dir.write("first/hunspell/el_GR.dic", kDic);
    EXPECT_EQ(found()->aff, first / "hunspell/el_GR.aff");
    dir.write("home/enchant/hunspell/el_GR.aff", kAff);
    dir.write("home/enchant/hunspell/el_GR.dic", kDic);
    const auto files = found();
    EXPECT_EQ(files->aff, home / "enchant/hunspell/el_GR.aff");
    EXPECT_EQ(files->dic, home / "enchant/hunspell/el_GR.dic");
    EXPECT_EQ(files->personal.words, dir.path() / "words/el_GR.dic");
    EXPECT_EQ(files->personal.excluded, dir.path() / "words/el_GR.exc");

    // en_US where Enchant finds it, whichever folder el_GR is in; none is no error.
    const bool englishInstalled =
        fs::exists("/usr/share/hunspell/en_US.aff") && fs::exists("/usr/share/hunspell/en_US.dic");
    EXPECT_EQ(found()->englishDic,
              englishInstalled ? fs::path("/usr/share/hunspell/en_US.dic") : fs::path());
    EXPECT_EQ(found()->englishAff,
              englishInstalled ? fs::path("/usr/share/hunspell/en_US.aff") : fs::path());
    dir.write("first/hunspell/en_US.dic", "1\nremix\n"); // not the .aff: not this folder
    dir.write("second/hunspell/en_US.aff", "SET UTF-8\n");
    dir.write("second/hunspell/en_US.dic", "1\nremix\n");
    EXPECT_EQ(found()->englishAff, second / "hunspell/en_US.aff");
    EXPECT_EQ(found()->englishDic, second / "hunspell/en_US.dic");
    EXPECT_EQ(found()->dic, home / "enchant/hunspell/el_GR.dic");
    dir.write("home/enchant/hunspell/en_US.aff", "SET UTF-8\n");
    dir.write("home/enchant/hunspell/en_US.dic", "1\nremix\n");
    EXPECT_EQ(found()->englishDic, home / "enchant/hunspell/en_US.dic");

    // The frequencies: installed beside the program, then the build tree's, then the data
    // folders' in their order; none at all is no error.
    EXPECT_TRUE(found()->frequencies.empty());
    const struct {
        const char* file;
        fs::path found;
    } lists[] = {
        {"second/latin2hellas/greek-words.tsv", second / "latin2hellas/greek-words.tsv"},
        {"first/latin2hellas/greek-words.tsv", first / "latin2hellas/greek-words.tsv"},
        {"build/data/greek-words.tsv", dir.path() / "build/data/greek-words.tsv"},
        {"build/share/latin2hellas/greek-words.tsv",
         dir.path() / "build/share/latin2hellas/greek-words.tsv"},
    };
    for (const auto& list : lists) {
        dir.write(list.file, "καλημέρα\t1\n");
        EXPECT_EQ(found()->frequencies, list.found) << list.file;
    }

    folders.cacheHome = "/home/u/.cache";
    EXPECT_EQ(greekIndexCacheFile(folders), "/home/u/.cache/latin2hellas/greek-index");
}

TEST(InstalledGreekIndexTest, BuildsAndReadsBackTheRealDictionary) {
    auto files = findGreekDictionary();
    if (!files) {
        std::printf("*** NOT CHECKED: hunspell-el is not installed ***\n");
        GTEST_SKIP();
    }
    // The build tree's frequencies, which the tests' folder is too deep to find.
    const fs::path counted = fs::path(L2H_BINARY_DIR) / "data/greek-words.tsv";
    if (files->frequencies.empty() && fs::is_regular_file(counted)) {
        files->frequencies = counted;
    }
    const test::TempDir dir;
    const fs::path cache = dir.path() / "latin2hellas/greek-index";
    const LoadedGreekIndex built = loadGreekIndex(*files, cache);
    EXPECT_TRUE(built.built);
    EXPECT_GT(built.index->size(), 800000U);
    const LoadedGreekIndex read = loadGreekIndex(*files, cache);
    EXPECT_FALSE(read.built);
    EXPECT_EQ(read.index->size(), built.index->size());
    EXPECT_EQ(read.index->choose(u"thalassa")->word, std::u16string(u"θάλασσα"));
    const auto kalimera = candidatesOf(*read.index, u"kalimera");
    EXPECT_NE(std::find(kalimera.begin(), kalimera.end(), u"καλημέρα"), kalimera.end());
    for (const char16_t* latin : {u"kalimera", u"thalassa", u"xronia", u"pote", u"giorgos",
                                  u"paragwgh", u"dedomenwn", u"geros", u"Giorgos"}) {
        EXPECT_EQ(candidatesOf(*read.index, latin), candidatesOf(*built.index, latin));
    }
    if (files->englishDic.empty()) {
        // Where the package must be had (as root, which CI is, or whenever CI is set).
        const char* ci = std::getenv("CI");
        ASSERT_FALSE(::geteuid() == 0 || (ci != nullptr && *ci != 0))
            << "hunspell-en-us is not installed, and this machine must have it (root or CI)";
        std::fprintf(stderr, "\n*** NOT CHECKED: hunspell-en-us is not installed ***\n\n");
        EXPECT_FALSE(read.latin);
        return;
    }
    ASSERT_TRUE(built.latin && read.latin);
    EXPECT_GT(read.latin->size(), 100000U);
    EXPECT_EQ(read.latin->size(), built.latin->size());
    for (const char16_t* word : {u"remix", u"Live", u"feat", u"SUPER", u"love"}) {
        EXPECT_TRUE(read.latin->contains(word));
        EXPECT_FALSE(read.latin->isName(word));
    }
    EXPECT_TRUE(read.latin->isName(u"London"));
    EXPECT_FALSE(read.latin->contains(u"kalimera"));
}

} // namespace
} // namespace l2h::spell
