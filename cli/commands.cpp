#include "cli/commands.h"

#include "cli/json.h"
#include "cli/ordered_blocks.h"

#include "core/alphabet/alphabet_file.h"
#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "core/convert/option_model.h"
#include "core/convert/text.h"
#include "core/files/collect_files.h"
#include "core/files/listing.h"
#include "core/files/rename_files.h"
#include "core/files/undo.h"
#include "core/spell/greek_index_store.h"
#include "core/spell/greek_repair.h"
#include "core/spell/greek_spelling.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace l2h::cli {

namespace {

// The documents' first member. It goes up only when a key of theirs is removed or renamed or
// a value changes its meaning; new keys and new outcome words leave it as it is.
constexpr const char* kJsonSchema = "\"schema_version\": 1, ";

std::string shown(const std::filesystem::path& path) {
    return toUtf8(pathToText(path));
}

void loadAlphabet(const ConversionOptions& options, AlphabetTable& table) {
    AlphabetRecord record;
    switch (options.alphabetSource) {
    case AlphabetSource::BuiltIn:
        loadDefaultAlphabet(table);
        return;
    case AlphabetSource::File:
        try {
            loadNamedAlphabetFile(table, record, options.alphabetFile);
        } catch (const NotRegularFileError& error) {
            throw UsageError(shown(options.alphabetFile) + ": " + error.description());
        } catch (const FileError& error) {
            if (error.code() == ENOENT) {
                throw UsageError(shown(options.alphabetFile) + ": no such alphabet file");
            }
            throw UsageError(shown(options.alphabetFile) + ": " + error.description());
        }
        return;
    case AlphabetSource::Default: {
        std::filesystem::path path;
        try {
            path = defaultAlphabetFilePath();
        } catch (const FileError&) {
            // No home folder, so no lng.dat can exist: the built-in table it is.
            loadDefaultAlphabet(table);
            return;
        }
        try {
            loadAlphabetFile(table, record, path);
        } catch (const FileError& error) {
            throw UsageError(shown(path) + ": " + error.description());
        }
        return;
    }
    }
}

void applyOptions(const ConversionOptions& options, OptionModel& model, Direction direction) {
    // The window hides the digraph boxes while a user alphabet is in use.
    if ((options.th || options.ks || options.ps) && !model.table().isBuiltIn()) {
        const char* flag = options.th ? "--th" : options.ks ? "--ks" : "--ps";
        throw UsageError(std::string(flag) + " works with the built-in table only (alphabet '" +
                         toUtf8(model.table().tableName()) + "' is in use)");
    }
    // The window offers it only in Hellas2Latin with the built-in table.
    if (options.readableLatin && !model.table().isBuiltIn()) {
        throw UsageError("--readable-latin works with the built-in table only (alphabet '" +
                         toUtf8(model.table().tableName()) + "' is in use)");
    }
    model.changeDirection(direction);
    model.setCaseMode(options.caseMode);
    model.setDigraph(kDigraphFirstSlot, options.th);
    model.setDigraph(kDigraphFirstSlot + 1, options.ks);
    model.setDigraph(kDigraphFirstSlot + 2, options.ps);
    model.setExtraStrings(options.find, options.replace);
    model.setReadableLatin(options.readableLatin);
}

void requireFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status)) {
        throw UsageError(shown(folder) + ": no such folder");
    }
    if (!std::filesystem::is_directory(status)) {
        throw UsageError(shown(folder) + ": not a folder");
    }
    // The collector passes unreadable folders over in silence; the one asked for by name
    // deserves a word.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        throw UsageError(shown(folder) + ": " + errnoDescription(errno));
    }
    ::closedir(dir);
}

// The listing a rename runs on: its pairs go by entry, so without the path list.
Listing listFolder(const Invocation& invocation) {
    requireFolder(invocation.folder);
    return listFiles(invocation.folder, invocation.filter, invocation.recursive, LineBreaks::Kept,
                     false);
}

std::string readAll(int fd) {
    std::string bytes;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw UsageError("cannot read standard input: " + errnoDescription(errno));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// One warning per folder the walk could not read; true when there was any.
bool warnSkipped(const std::vector<SkippedFolder>& skipped) {
    if (skipped.empty()) {
        return false;
    }
    Output err(STDERR_FILENO);
    for (const SkippedFolder& folder : skipped) {
        const std::string path = shown(folder.path);
        const std::string message =
            folder.inPart ? "folder '" + path + "' read only in part: " + folder.reason
                          : "skipped folder '" + path + "': " + folder.reason;
        err.write("l2h: " + escapedForTerminal(message) + "\n");
    }
    return true;
}

// The parts of convert's input (its lines, records or NAMEs) that are not UTF-8 and so were
// read as Windows-1253, as the listing reads such names: noted block by block, in any order
// and from any thread, and said once on standard error when the input is used up.
class NotUtf8Input {
public:
    NotUtf8Input(std::string one, std::string many, std::string where)
        : m_one(std::move(one)), m_many(std::move(many)), m_where(std::move(where)) {}

    // Block `index` of the input, whole lines (the last may lack its LF). With `utf8` known it
    // is only counted; otherwise each of its lines is looked at.
    void noteBlock(std::size_t index, std::string_view block, bool utf8) {
        Block counted;
        counted.parts = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) +
                        (!block.empty() && block.back() != '\n' ? 1 : 0);
        if (!utf8 && !validUtf8(block)) {
            std::size_t line = 0;
            while (!block.empty()) {
                const std::size_t lf = block.find('\n');
                std::string_view text = block.substr(0, lf);
                block = lf == std::string_view::npos ? std::string_view() : block.substr(lf + 1);
                if (!text.empty() && text.back() == '\r') {
                    text.remove_suffix(1);
                }
                counted.note(line++, validUtf8(text));
            }
        }
        store(index, std::move(counted));
    }
    // The next part of the input, a record or a NAME: those come one by one, in order.
    void notePart(std::string_view bytes) {
        const std::lock_guard lock(m_mutex);
        m_parts.note(m_parts.parts++, validUtf8(bytes));
    }

    // "l2h: lines 2, 9 and 4 more of standard input are not UTF-8: read as Windows-1253".
    void warn() const {
        const std::lock_guard lock(m_mutex);
        std::vector<std::size_t> shown;
        std::size_t total = m_parts.notUtf8;
        for (const std::size_t at : m_parts.first) {
            shown.push_back(at + 1);
        }
        std::size_t before = 0;
        for (const Block& block : m_blocks) {
            for (const std::size_t at : block.first) {
                if (shown.size() < kShown) {
                    shown.push_back(before + at + 1);
                }
            }
            total += block.notUtf8;
            before += block.parts;
        }
        if (total == 0) {
            return;
        }
        std::string list;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const bool last = i + 1 == shown.size() && total == shown.size();
            list += i == 0 ? "" : last ? " and " : ", ";
            list += std::to_string(shown[i]);
        }
        if (total > shown.size()) {
            list += " and " + std::to_string(total - shown.size()) + " more";
        }
        const std::string message = (total == 1 ? m_one : m_many) + " " + list + m_where +
                                    (total == 1 ? " is" : " are") +
                                    " not UTF-8: read as Windows-1253";
        writeAll(STDERR_FILENO, "l2h: " + message + "\n");
    }

private:
    static constexpr std::size_t kShown = 5;

    struct Block {
        std::size_t parts = 0;
        std::size_t notUtf8 = 0;
        std::vector<std::size_t> first; // at most kShown, counted in the block
        void note(std::size_t at, bool utf8) {
            if (!utf8 && notUtf8++ < kShown) {
                first.push_back(at);
            }
        }
    };

    void store(std::size_t index, Block block) {
        const std::lock_guard lock(m_mutex);
        if (m_blocks.size() <= index) {
            m_blocks.resize(index + 1);
        }
        m_blocks[index] = std::move(block);
    }

    std::string m_one;
    std::string m_many;
    std::string m_where;
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks; // the lines of standard input, a block each
    Block m_parts;               // or the records or NAMEs, all in one
};

// NUL-ended records (a last one without its NUL still counts), each decoded as a name.
std::vector<std::u16string> recordsFromInput(std::string_view input, NotUtf8Input& notUtf8) {
    std::vector<std::u16string> records;
    while (!input.empty()) {
        const std::size_t end = input.find('\0');
        const std::string_view record = input.substr(0, end);
        notUtf8.notePart(record);
        records.push_back(fileNameToText(record));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    return records;
}

// The folders the walk could not read, as the documents' "skipped_folders".
std::string jsonSkipped(const std::vector<SkippedFolder>& skipped) {
    std::string text = "[";
    for (const SkippedFolder& folder : skipped) {
        text += text.size() > 1 ? ",\n" : "\n";
        text += "{\"path\": " + jsonName(folder.path) + ", \"reason\": " + jsonName(folder.reason) +
                ", \"in_part\": " + (folder.inPart ? "true" : "false") + "}";
    }
    return text + "]";
}

// The stage after the table that --spell-greek asks for, or in its place --repair-greek's
// repair of garbled Greek names. Without the Greek dictionary, or when the names go to Latin
// letters and are to be spelled, it says why on standard error and changes nothing.
class GreekSpeller {
public:
    GreekSpeller(const ConversionOptions& options, Direction direction, bool namesHaveExtensions) {
        m_repair = options.repairGreek;
        if (!options.spellGreek && !m_repair) {
            return;
        }
        if (!m_repair && direction != Direction::Forward) {
            warn("--spell-greek spells Greek words; converting to Latin letters, it changes "
                 "nothing");
            return;
        }
        const auto files = spell::findGreekDictionary();
        if (!files) {
            warn(toUtf8(spell::noGreekDictionaryMessage()));
            return;
        }
        try {
            spell::LoadedGreekIndex loaded =
                spell::loadGreekIndex(*files, spell::greekIndexCacheFile(userFolders()));
            m_index = std::move(loaded.index);
            m_latin = std::move(loaded.latin);
        } catch (const FileError& error) {
            throw UsageError(shown(error.path()) + ": " + error.description());
        }
        m_options.caseMode = options.caseMode;
        m_options.namesHaveExtensions = namesHaveExtensions;
        m_options.latinWords = m_latin.get();
    }

    bool active() const { return m_index != nullptr; }

    // `converted`, the table's lines for `latin`, with the Greek words spelled right; for
    // --repair-greek, the lines of `latin` with the garbled Greek names repaired instead.
    void apply(std::u16string_view latin, std::u16string& converted) const {
        if (!active()) {
            if (m_repair) {
                converted = latin; // no dictionary to tell garbled names by: none is changed
            }
            return;
        }
        converted = m_repair
                        ? spell::repairGarbledLines(*m_index, latin).text
                        : spell::correctGreekSpelling(*m_index, latin, converted, m_options).text;
    }

private:
    static void warn(const std::string& message) {
        Output err(STDERR_FILENO);
        err.write("l2h: " + message + "\n");
    }

    std::shared_ptr<const spell::GreeklishIndex> m_index;
    std::shared_ptr<const spell::LatinWords> m_latin;
    spell::SpellingOptions m_options;
    bool m_repair = false;
};

} // namespace

std::u16string convertList(const ConversionOptions& options, std::u16string_view names) {
    AlphabetTable table;
    loadAlphabet(options, table);
    OptionModel model(table);
    const Direction direction = options.direction.value_or(guessDirection(names));
    applyOptions(options, model, direction);
    std::u16string converted = model.convert(names);
    GreekSpeller(options, direction, true).apply(names, converted);
    return converted;
}

namespace {

std::vector<std::u16string_view> linesOf(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    for (std::size_t end; (end = text.find(kLineEnd)) != std::u16string_view::npos;) {
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + kLineEnd.size());
    }
    return lines;
}

// The new name of each listed file, converted as the window converts its list. A name with
// a line break in it would be two lines of the list: it is converted on its own, so that it
// is renamed or refused by itself and every other pair stays its own file's.
struct ConvertedNames {
    std::u16string text;              // the list, converted in one pass
    std::deque<std::u16string> apart; // the names converted one by one
    std::vector<std::u16string_view> names;
};

void convertEntries(const ConversionOptions& options, const Listing& listing, ConvertedNames& out) {
    AlphabetTable table;
    loadAlphabet(options, table);
    OptionModel model(table);
    const Direction direction = options.direction.value_or(guessDirection(listing.names));
    applyOptions(options, model, direction);
    const GreekSpeller speller(options, direction, false);

    out.text = model.convert(listing.names);
    speller.apply(listing.names, out.text);
    out.names = linesOf(out.text);
    if (out.names.size() == listing.paths.size()) {
        return; // one line per file, as the lists have when no name holds a line break
    }
    out.names.assign(listing.paths.size(), {});
    std::u16string together;
    std::vector<std::size_t> inTogether;
    for (std::size_t i = 0; i < listing.paths.size(); ++i) {
        std::u16string name = splitFileName(listing.paths[i]).listed;
        if (name.find(kLineEnd) == std::u16string::npos) {
            together.append(name).append(kLineEnd);
            inTogether.push_back(i);
            continue;
        }
        name += kLineEnd;
        std::u16string converted = model.convert(name);
        speller.apply(name, converted);
        if (converted.ends_with(kLineEnd)) {
            converted.resize(converted.size() - kLineEnd.size());
        }
        out.names[i] = out.apart.emplace_back(std::move(converted));
    }
    out.text = model.convert(together);
    speller.apply(together, out.text);
    const auto lines = linesOf(out.text);
    if (lines.size() != inTogether.size()) {
        throw UsageError("the converted list lost or gained a line");
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        out.names[inTogether[k]] = lines[k];
    }
}

// Each record converted as a line of one list; a record holding a line break would be two
// lines, so it is converted on its own (with the direction guessed from the whole list).
std::vector<std::u16string> convertRecords(const ConversionOptions& options,
                                           const std::vector<std::u16string>& records) {
    std::u16string together;
    for (const std::u16string& record : records) {
        together.append(record).append(kLineEnd);
    }
    AlphabetTable table;
    loadAlphabet(options, table);
    OptionModel model(table);
    const Direction direction = options.direction.value_or(guessDirection(together));
    applyOptions(options, model, direction);
    const GreekSpeller speller(options, direction, true);

    together.clear();
    std::vector<std::size_t> inTogether;
    std::vector<std::u16string> converted(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].find(kLineEnd) == std::u16string::npos) {
            together.append(records[i]).append(kLineEnd);
            inTogether.push_back(i);
            continue;
        }
        const std::u16string record = records[i] + std::u16string(kLineEnd);
        converted[i] = model.convert(record);
        speller.apply(record, converted[i]);
        if (converted[i].ends_with(kLineEnd)) {
            converted[i].resize(converted[i].size() - kLineEnd.size());
        }
    }
    std::u16string text = model.convert(together);
    speller.apply(together, text);
    const auto lines = linesOf(text);
    if (lines.size() != inTogether.size()) {
        throw UsageError("the converted list lost or gained a line");
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        converted[inTogether[k]] = lines[k];
    }
    return converted;
}

// The word and reason a dry run prints after a pair that would not simply be renamed.
std::string statusOf(const RenamePair& pair) {
    switch (pair.outcome) {
    case PairOutcome::Rename:
        return {};
    case PairOutcome::Unchanged:
        return "  (unchanged)";
    case PairOutcome::Refused:
        return "  (refused: " + pair.reason + ")";
    default:
        return "  (fails: " + pair.reason + ")";
    }
}

} // namespace

namespace {

// Standard input a block of whole lines at a time, so that a long list is converted with
// memory of a block's size. A block is at least kBlockBytes long while the input lasts, so
// that the conversion's fixed cost per call stays small; a longer line makes a longer block.
class LineBlocks {
public:
    explicit LineBlocks(int fd) : m_fd(fd), m_data(new char[kStartBytes]) {}

    // The next block: whole lines, each ended by LF, or at the end of the input all that is
    // left (a last line without its LF included). Empty once the input is used up; valid
    // until the next call.
    std::string_view next() {
        // The line the last block stopped before moves to the front.
        std::copy(m_data.get() + m_handed, m_data.get() + m_size, m_data.get());
        m_size -= m_handed;
        m_handed = 0;
        std::size_t lineEnd = 0; // one past the last LF read so far; the leftover has none
        while (!m_ended && (m_size < kBlockBytes || lineEnd == 0)) {
            if (m_size == m_capacity) {
                std::unique_ptr<char[]> larger(new char[2 * m_capacity]);
                std::copy(m_data.get(), m_data.get() + m_size, larger.get());
                m_data = std::move(larger);
                m_capacity *= 2;
            }
            const ssize_t got = ::read(m_fd, m_data.get() + m_size, m_capacity - m_size);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw UsageError("cannot read standard input: " + errnoDescription(errno));
            }
            if (got == 0) {
                m_ended = true;
                break;
            }
            const std::string_view read(m_data.get() + m_size, static_cast<std::size_t>(got));
            const std::size_t lf = read.rfind('\n');
            if (lf != std::string_view::npos) {
                lineEnd = m_size + lf + 1;
            }
            m_size += read.size();
        }
        m_handed = m_ended ? m_size : lineEnd;
        return {m_data.get(), m_handed};
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
    static constexpr std::size_t kStartBytes = 2 * kBlockBytes;

    int m_fd;
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = kStartBytes;
    std::size_t m_size = 0;   // bytes read into m_data
    std::size_t m_handed = 0; // of them, those the last block handed out
    bool m_ended = false;
};

// A block's lines as text, as appendLinesAsText gives them: decoded straight into `buffer`
// when the block is UTF-8 and ends with its LF, as a block but the last does. `buffer` only
// grows, since growing a string zeroes what it adds (twice the block's bytes in units,
// every block); else into `fallback`. The block, the input's `index`th, is noted in
// `notUtf8`.
std::u16string_view blockAsText(std::size_t index, std::string_view block, std::u16string& buffer,
                                std::u16string& fallback, NotUtf8Input& notUtf8) {
    if (block.ends_with('\n')) {
        const std::size_t room = utf16LinesRoom(block.size());
        if (buffer.size() < room) {
            buffer.resize(room);
        }
        const std::size_t units = decodeUtf8Lines(block, buffer.data());
        if (units != kNotUtf8) {
            notUtf8.noteBlock(index, block, true);
            return {buffer.data(), units};
        }
    }
    notUtf8.noteBlock(index, block, false);
    fallback.clear();
    appendLinesAsText(block, fallback);
    return fallback;
}

// Converts standard input's lines as one list, a block of lines at a time where the table
// allows it (see convertsInBlocks), and otherwise all of it at once.
void convertInput(const ConversionOptions& options, Output& out, NotUtf8Input& notUtf8) {
    LineBlocks input(STDIN_FILENO);
    std::u16string names;
    std::size_t blocks = 0;
    const auto append = [&](std::string_view block) {
        notUtf8.noteBlock(blocks++, block, false);
        appendLinesAsText(block, names);
    };
    // The direction is guessed from the list's fourth character: read on until it is there.
    for (std::string_view block; names.size() < 4 && !(block = input.next()).empty();) {
        append(block);
    }
    AlphabetTable table;
    loadAlphabet(options, table);
    OptionModel model(table);
    const Direction direction = options.direction.value_or(guessDirection(names));
    applyOptions(options, model, direction);
    const GreekSpeller speller(options, direction, true);
    if (!model.convertsInBlocks()) {
        for (std::string_view block; !(block = input.next()).empty();) {
            append(block);
        }
        std::u16string converted = model.convert(names);
        speller.apply(names, converted);
        out.writeLines(converted);
        return;
    }
    std::u16string converted;
    const unsigned threads = orderedBlockThreads();
    if (threads > 1 && !out.escapesNames()) {
        model.convert(names, converted);
        speller.apply(names, converted);
        out.writeLines(converted);
        // The conversion and the spelling share only what they read; each thread keeps
        // its own buffers.
        const std::size_t blocksBefore = blocks;
        const auto convertBlock = [&](std::size_t index, std::string_view block,
                                      std::string& result) {
            thread_local std::u16string text;
            thread_local std::u16string fallback;
            thread_local std::u16string lines;
            const std::u16string_view blockText =
                blockAsText(blocksBefore + index, block, text, fallback, notUtf8);
            model.convert(blockText, lines);
            speller.apply(blockText, lines);
            const std::size_t room = utf8Room(lines.size()) + 1;
            if (result.size() < room) {
                result.resize(room);
            }
            std::size_t used = encodeUtf8Lines(lines, '\n', result.data());
            // As writeLines: a last line without its line end still gets one.
            if (!lines.empty() && !lines.ends_with(kLineEnd)) {
                result[used++] = '\n';
            }
            return used;
        };
        runOrderedBlocks(
            threads, [&] { return input.next(); }, convertBlock,
            [&](std::string_view bytes) { out.write(bytes); });
        return;
    }
    std::u16string buffer;
    std::u16string_view text = names;
    for (;;) {
        model.convert(text, converted);
        speller.apply(text, converted);
        out.writeLines(converted);
        const std::string_view block = input.next();
        if (block.empty()) {
            return;
        }
        text = blockAsText(blocks++, block, buffer, names, notUtf8);
    }
}

} // namespace

Outcome runConvert(const Invocation& invocation, Output& out) {
    const bool fromInput = invocation.names.empty();
    NotUtf8Input notUtf8 = !fromInput ? NotUtf8Input("NAME", "NAMEs", "")
                           : invocation.null
                               ? NotUtf8Input("record", "records", " of standard input")
                               : NotUtf8Input("line", "lines", " of standard input");
    if (invocation.null) {
        std::vector<std::u16string> records;
        if (fromInput) {
            records = recordsFromInput(readAll(STDIN_FILENO), notUtf8);
        } else {
            for (const std::string& name : invocation.names) {
                notUtf8.notePart(name);
                records.push_back(fileNameToText(name));
            }
        }
        for (const std::u16string& converted : convertRecords(invocation.conversion, records)) {
            out.writeName(toUtf8(converted));
            out.write('\0');
        }
    } else if (fromInput) {
        convertInput(invocation.conversion, out, notUtf8);
    } else {
        std::u16string names;
        for (const std::string& name : invocation.names) {
            notUtf8.notePart(name);
            names += fileNameToText(name);
            names += kLineEnd;
        }
        out.writeLines(convertList(invocation.conversion, names));
    }
    notUtf8.warn();
    return {};
}

namespace {

// list --json: every file's path and listed name, one file a line.
Outcome listJson(const Invocation& invocation, Output& out) {
    const Listing listing = listFiles(invocation.folder, invocation.filter, invocation.recursive);
    warnSkipped(listing.skippedFolders);
    out.write(std::string("{") + kJsonSchema + "\"command\": \"list\", \"folder\": " +
              jsonName(invocation.folder.native()) + ",\n\"files\": [");
    for (std::size_t i = 0; i < listing.paths.size(); ++i) {
        const auto& path = listing.paths[i];
        out.write(i == 0 ? "\n" : ",\n");
        out.write("{\"path\": " + jsonName(path.native()) +
                  ", \"name\": " + jsonString(toUtf8(splitFileName(path).listed)) + "}");
    }
    out.write("],\n\"skipped_folders\": " + jsonSkipped(listing.skippedFolders) +
              ",\n\"counts\": {\"files\": " + std::to_string(listing.paths.size()) +
              ", \"skipped_folders\": " + std::to_string(listing.skippedFolders.size()) + "}}\n");
    return {listing.skippedFolders.empty() ? kExitOk : kExitSkippedFolders, {}};
}

} // namespace

Outcome runList(const Invocation& invocation, Output& out) {
    requireFolder(invocation.folder);
    if (invocation.json) {
        return listJson(invocation, out);
    }
    const char end = invocation.null ? '\0' : '\n';
    // Nothing is renamed: the names or paths straight from the walk's bytes, no text, no path
    // object per file. Each is written whole, a CR or LF in it as it is; paths as their bytes,
    // what a script needs to reach the files.
    const ListedNames listing =
        collectListedNames(invocation.folder, invocation.filter, invocation.recursive);
    warnSkipped(listing.skippedFolders);
    std::string scratch;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        out.writeName(invocation.paths ? listing.path(i) : listing.name(i, scratch));
        out.write(end);
    }
    return {listing.skippedFolders.empty() ? kExitOk : kExitSkippedFolders, {}};
}

namespace {

// How the names were made, for the journal's header.
NamingOptions namingOptions(const Invocation& invocation) {
    const ConversionOptions& c = invocation.conversion;
    NamingOptions options;
    options.program = "l2h rename";
    options.direction = c.direction;
    options.caseMode = c.caseMode;
    options.th = c.th;
    options.ks = c.ks;
    options.ps = c.ps;
    options.find = c.find;
    options.replace = c.replace;
    options.builtInAlphabet = c.alphabetSource == AlphabetSource::BuiltIn;
    options.spellGreek = c.spellGreek;
    options.readableLatin = c.readableLatin;
    options.repairGreek = c.repairGreek;
    if (c.alphabetSource == AlphabetSource::File) {
        options.alphabetFile = c.alphabetFile;
    }
    options.filter = invocation.filter;
    options.recursive = invocation.recursive;
    return options;
}

// "renaming N of M" (or another verb) on standard error while a long run goes on, when that is a
// terminal.
class ProgressLine {
public:
    ProgressLine(std::size_t total, std::string verb)
        : m_verb(std::move(verb)), m_enabled(total > 0 && ::isatty(STDERR_FILENO) == 1),
          m_start(std::chrono::steady_clock::now()) {}
    void show(std::size_t done, std::size_t total) {
        if (!m_enabled || std::chrono::steady_clock::now() - m_start < std::chrono::seconds(1)) {
            return;
        }
        const std::string line =
            "\rl2h: " + m_verb + " " + std::to_string(done) + " of " + std::to_string(total) + " ";
        writeAll(STDERR_FILENO, line);
        m_shown = true;
    }
    void clear() {
        if (m_shown) {
            writeAll(STDERR_FILENO, "\r\033[K");
        }
    }

private:
    std::string m_verb;
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
};

// SIGINT during the renaming stops it after the present file, so that the journal and the
// report are complete; the previous handler comes back afterwards.
class InterruptGuard {
public:
    InterruptGuard() {
        s_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { s_interrupted = 1; };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptGuard() { ::sigaction(SIGINT, &m_previous, nullptr); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool interrupted() { return s_interrupted != 0; }

private:
    static inline volatile std::sig_atomic_t s_interrupted = 0;
    struct sigaction m_previous {};
};

} // namespace

namespace {

// The word the documents give a predicted outcome.
const char* outcomeWord(PairOutcome outcome) {
    switch (outcome) {
    case PairOutcome::Rename:
        return "rename";
    case PairOutcome::Unchanged:
        return "unchanged";
    case PairOutcome::Refused:
        return "refused";
    case PairOutcome::TargetExists:
        return "target_exists";
    case PairOutcome::SameTargetAsEarlier:
        return "same_target_as_earlier";
    case PairOutcome::TargetOfLaterFile:
        return "target_of_later_file";
    case PairOutcome::NameTooLong:
        return "name_too_long";
    case PairOutcome::FileGone:
        return "file_gone";
    case PairOutcome::NotAFile:
        return "not_a_file";
    case PairOutcome::FolderChanged:
        return "folder_changed";
    case PairOutcome::AlreadyThere:
        return "already_there";
    case PairOutcome::NotTheFile:
        return "not_the_file";
    }
    return "unknown";
}

std::string jsonText(const std::string& text) {
    return text.empty() ? "null" : jsonName(text);
}

// A pair's paths and new name, the start of its object in a rename document.
std::string jsonPairStart(const RenamePair& pair) {
    const std::string& from = pair.from.native();
    const std::string& to = pair.to.native();
    // The new path is the old one's folder followed by the new name.
    const std::size_t slash = from.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return "{\"old_path\": " + jsonName(from) + ", \"new_path\": " + jsonName(to) +
           ", \"new_name\": " + jsonName(std::string_view(to).substr(nameStart));
}

// The rename document around its pairs: what comes before them, and after.
std::string jsonRenameStart(const Invocation& invocation) {
    return std::string("{") + kJsonSchema +
           "\"command\": \"rename\", \"dry_run\": " + (invocation.dryRun ? "true" : "false") +
           ", \"folder\": " + jsonName(invocation.folder.native()) + ",\n\"pairs\": [";
}

std::string jsonRenameEnd(const std::vector<SkippedFolder>& skipped, const std::string& counts,
                          const std::string& stopped, std::u16string_view message) {
    return "],\n\"skipped_folders\": " + jsonSkipped(skipped) + ",\n\"counts\": {" + counts +
           "},\n\"stopped\": " + jsonText(stopped) + ", \"message\": " + jsonText(toUtf8(message)) +
           "}\n";
}

std::string count(const char* name, std::size_t value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
}

// "old -> new", and what stopped it in parentheses: the dry run's and --verbose's line.
void writePairLine(Output& out, const RenamePair& pair, std::string_view status) {
    out.writeName(shown(pair.from));
    out.write(" -> ");
    out.writeName(shown(pair.to));
    out.write(status);
    out.write('\n');
}

Outcome dryRun(const Invocation& invocation, const RenamePlan& plan,
               const std::vector<SkippedFolder>& skipped, Output& out) {
    std::size_t failing = 0;
    std::size_t unchanged = 0;
    if (invocation.json) {
        out.write(jsonRenameStart(invocation));
    }
    Output err(STDERR_FILENO);
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        const RenamePair& pair = plan.pairs[i];
        failing += pair.willFail() ? 1 : 0;
        unchanged += pair.outcome == PairOutcome::Unchanged ? 1 : 0;
        if (invocation.json) {
            out.write(i == 0 ? "\n" : ",\n");
            out.write(jsonPairStart(pair) + ", \"outcome\": \"" + outcomeWord(pair.outcome) +
                      "\", \"reason\": " + jsonText(pair.reason) + "}");
        } else if (!invocation.quiet) {
            writePairLine(out, pair, statusOf(pair));
        } else if (pair.willFail()) {
            err.write("l2h: " + escapedForTerminal(shown(pair.from)) + " -> " +
                      escapedForTerminal(shown(pair.to)) + escapedForTerminal(statusOf(pair)) +
                      "\n");
        }
    }
    if (invocation.json) {
        const std::size_t total = plan.pairs.size();
        out.write(jsonRenameEnd(
            skipped,
            count("pairs", total) + ", " + count("rename", total - failing - unchanged) + ", " +
                count("unchanged", unchanged) + ", " + count("failing", failing),
            {}, {}));
    }
    if (failing == 0) {
        return {};
    }
    return {kExitRenameFailed, std::to_string(failing) + " of " +
                                   std::to_string(plan.pairs.size()) + " renames would fail"};
}

// What became of each pair of a run, in the document: renamed, unchanged, failed or (after a
// stop) not tried.
void writeRunJson(const Invocation& invocation, const RenamePlan& plan, const RenameReport& report,
                  const std::vector<SkippedFolder>& skipped, const std::string& stopped,
                  Output& out) {
    std::vector<const RenameFailure*> failureOf(plan.pairs.size(), nullptr);
    for (const RenameFailure& failure : report.failures) {
        failureOf[failure.pair] = &failure;
    }
    std::size_t renamed = 0;
    std::size_t unchanged = 0;
    out.write(jsonRenameStart(invocation));
    for (std::size_t i = 0; i < plan.pairs.size(); ++i) {
        const RenamePair& pair = plan.pairs[i];
        std::string reason;
        const char* outcome = "not_tried";
        if (failureOf[i] != nullptr) {
            outcome = "failed";
            reason = failureOf[i]->description;
        } else if (i < report.pairsDone) {
            const bool same = pair.unchanged();
            outcome = same ? "unchanged" : "renamed";
            (same ? unchanged : renamed) += 1;
        }
        out.write(i == 0 ? "\n" : ",\n");
        out.write(jsonPairStart(pair) + ", \"outcome\": \"" + outcome + "\", \"reason\": " +
                  jsonText(reason) + ", \"predicted\": \"" + outcomeWord(pair.outcome) + "\"}");
    }
    const std::size_t failed = report.failures.size();
    out.write(
        jsonRenameEnd(skipped,
                      count("pairs", plan.pairs.size()) + ", " + count("renamed", renamed) + ", " +
                          count("unchanged", unchanged) + ", " + count("failed", failed) + ", " +
                          count("not_tried", plan.pairs.size() - renamed - unchanged - failed),
                      stopped, {}));
}

Outcome renameListed(const Invocation& invocation, Listing listing, Output& out) {
    const std::vector<SkippedFolder> skipped = listing.skippedFolders;
    // The run needs neither of the listing's texts past the conversion, nor the converted
    // names past the plan: over a million files the memory is better given back.
    std::u16string().swap(listing.pathList);
    RenamePlan plan;
    {
        ConvertedNames converted;
        convertEntries(invocation.conversion, listing, converted);
        std::u16string().swap(listing.names);
        plan = planRenames(std::move(listing), converted.names);
        listing = Listing();
    }
    switch (plan.stop) {
    case RenameStop::NothingToDo:
        if (invocation.json) {
            const std::string zero = invocation.dryRun
                                         ? "\"pairs\": 0, \"rename\": 0, \"unchanged\": 0, "
                                           "\"failing\": 0"
                                         : "\"pairs\": 0, \"renamed\": 0, \"unchanged\": 0, "
                                           "\"failed\": 0, \"not_tried\": 0";
            out.write(jsonRenameStart(invocation) + jsonRenameEnd(skipped, zero, {}, kNothingToDo));
        } else if (!invocation.quiet) {
            out.writeLines(std::u16string(kNothingToDo).append(kLineEnd));
        }
        return {};
    case RenameStop::LineCountMismatch: {
        // The window's two-line notice; its second line (press R) has no meaning here.
        const std::u16string_view firstLine =
            kLineCountMessage.substr(0, kLineCountMessage.find(kLineEnd));
        return {kExitUsage, toUtf8(firstLine)};
    }
    case RenameStop::None:
        break;
    }

    if (invocation.dryRun) {
        return dryRun(invocation, plan, skipped, out);
    }

    // Every run that renames anything is journaled first, so that `l2h undo` can take it back
    // even after a crash; without a journal nothing is renamed.
    // From here on an interrupt stops the run after the present file instead of ending the
    // program, so that the journal and the report come out whole.
    const InterruptGuard interrupt;
    RunCallbacks callbacks;
    // --quiet: nothing but errors on standard error, not even the progress; --verbose: each
    // line goes out as its file is renamed, with no progress line between them.
    ProgressLine progress(invocation.quiet || invocation.verbose ? 0 : plan.pairs.size(),
                          "renaming");
    if (invocation.verbose) {
        callbacks.pairDone = [&](std::size_t i, const RenameFailure* failure) {
            const RenamePair& pair = plan.pairs[i];
            writePairLine(out, pair,
                          failure != nullptr ? "  (failed: " + failure->description + ")"
                          : pair.unchanged() ? "  (unchanged)"
                                             : "");
            out.flush();
            return !InterruptGuard::interrupted();
        };
    } else {
        callbacks.progress = [&](std::size_t done, std::size_t total) {
            progress.show(done, total);
            return !InterruptGuard::interrupted();
        };
    }
    const RunResult run = runRename(plan, namingOptions(invocation), callbacks);
    progress.clear();
    if (!run.notStarted.empty()) {
        return {kExitUsage, run.notStarted};
    }
    const RenameReport& report = run.report;
    std::string stopped;
    if (report.stopped && report.stopReason.empty()) {
        stopped = "stopped by an interrupt after " + std::to_string(report.pairsDone) + " of " +
                  std::to_string(plan.pairs.size()) + " files";
    } else {
        stopped = run.notice;
    }
    if (invocation.json) {
        writeRunJson(invocation, plan, report, skipped, stopped, out);
    } else if (invocation.quiet) {
        Output err(STDERR_FILENO);
        for (const RenameFailure& failure : report.failures) {
            err.write(
                "l2h: " + escapedForTerminal(shown(failure.from) + " -- " + failure.description) +
                "\n");
        }
    } else if (report.failures.empty()) {
        out.write(std::to_string(report.renamed) + " Files Renamed\n");
    } else {
        out.writeLines(reportMessage(report));
    }
    if (report.failures.empty()) {
        if (stopped.empty()) {
            return {};
        }
        return {kExitRenameFailed, stopped};
    }
    const std::size_t total = static_cast<std::size_t>(report.renamed) + report.failures.size();
    std::string message =
        std::to_string(report.failures.size()) + " of " + std::to_string(total) + " renames failed";
    if (!stopped.empty()) {
        message += "; " + stopped;
    }
    return {kExitRenameFailed, message};
}

} // namespace

Outcome runRename(const Invocation& invocation, Output& out) {
    Listing listing = listFolder(invocation);
    const bool skipped = warnSkipped(listing.skippedFolders);
    Outcome outcome = renameListed(invocation, std::move(listing), out);
    if (outcome.exitCode == kExitOk && skipped) {
        outcome.exitCode = kExitSkippedFolders;
    }
    return outcome;
}

namespace {

std::string localTime(std::int64_t micros) {
    const auto seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The journal reader's warnings (files and folders refused as not the user's) on standard
// error.
void warn(const JournalWarnings& warnings) {
    for (const std::string& warning : warnings) {
        writeAll(STDERR_FILENO, "l2h: warning: " + escapedForTerminal(warning) + "\n");
    }
}

std::string stillRunning(const std::string& runId) {
    return "the rename " + runId + " is still running; undo it once it has finished";
}

// How a run ended, as the list shows it.
const char* endOf(const RunSummary& run) {
    if (run.live) {
        return "  running";
    }
    if (!run.endedCleanly) {
        return "  unfinished";
    }
    return run.complete ? "  ended" : "  stopped";
}

// One line per run, newest first; the folder last, as it may hold spaces.
Outcome listJournal(Output& out, const std::filesystem::path& journalFolder) {
    JournalWarnings warnings;
    const std::vector<RunSummary> runs = listRuns(journalFolder, &warnings);
    warn(warnings);
    for (const RunSummary& run : runs) {
        const bool isUndo = run.kind == RunKind::Undo;
        out.write(run.id);
        out.write("  " + localTime(run.timeMicros));
        out.write(isUndo ? "  undo  " : "  rename  ");
        out.write(std::to_string(run.done) + (isUndo ? " restored" : " renamed"));
        out.write(endOf(run));
        if (isUndo) {
            out.write("  undoes " + run.undoes);
        } else {
            out.write(wasUndone(run, runs) ? "  undone" : "  not undone");
        }
        out.write("  ");
        out.writeName(shown(run.folder));
        out.write('\n');
    }
    return {};
}

// The word and reason a dry run prints after a step that would not simply move back.
std::string statusOf(const UndoStepResult& step) {
    switch (step.outcome) {
    case UndoOutcome::MoveBack:
        return {};
    case UndoOutcome::AlreadyBack:
        return "  (already back)";
    case UndoOutcome::NotRenamed:
        return "  (not renamed by the run)";
    case UndoOutcome::Fails:
        return "  (fails: " + step.reason + ")";
    }
    return {};
}

} // namespace

Outcome runUndo(const Invocation& invocation, Output& out) {
    const std::filesystem::path journalFolder = defaultJournalFolder();
    if (journalFolder.empty()) {
        return {kExitUsage, "no undo journal: there is no home folder to keep it in"};
    }
    if (invocation.listRuns) {
        return listJournal(out, journalFolder);
    }
    // The run is looked up first, so that what is not a rename run gets its own word and any
    // failure of undoRun itself is the undo's journal.
    std::string runId = invocation.runId;
    JournalWarnings warnings;
    const std::vector<RunSummary> runs = listRuns(journalFolder, &warnings);
    warn(warnings);
    if (runId.empty()) {
        const std::optional<RunSummary> last = runToUndo(runs);
        if (!last) {
            return {kExitUsage, "nothing to undo: no rename run in the journal is left undone"};
        }
        runId = last->id;
    }
    const auto run = std::find_if(runs.begin(), runs.end(),
                                  [&runId](const RunSummary& r) { return r.id == runId; });
    if (run == runs.end()) {
        return {kExitUsage, "no run " + runId + " in the journal (try 'l2h undo --list')"};
    }
    if (run->kind != RunKind::Rename) {
        return {kExitUsage, runId + " is an undo run; only rename runs are undone"};
    }
    if (run->live) {
        return {kExitUsage, stillRunning(runId)};
    }

    UndoOptions options;
    options.journalFolder = journalFolder;
    options.dryRun = invocation.dryRun;
    options.keepSteps = invocation.dryRun; // only a dry run lists them
    ProgressLine progress(invocation.dryRun ? 0 : 1, "restoring");
    const InterruptGuard interrupt;
    options.progress = [&](std::size_t done, std::size_t total) {
        progress.show(done, total);
        return !InterruptGuard::interrupted();
    };
    UndoReport report;
    try {
        report = undoRun(runId, options);
    } catch (const FileError& error) {
        if (error.code() == EBUSY) {
            return {kExitUsage, stillRunning(runId)};
        }
        return {kExitUsage, journalFailureMessage(error.path(), error.description(), "restored")};
    }
    progress.clear();

    if (invocation.dryRun) {
        std::size_t failing = 0;
        for (const UndoStepResult& step : report.steps) {
            out.writeName(shown(step.from));
            out.write(" -> ");
            out.writeName(shown(step.to));
            out.write(statusOf(step));
            out.write('\n');
            failing += step.outcome == UndoOutcome::Fails ? 1 : 0;
        }
        if (failing == 0) {
            return {};
        }
        return {kExitRenameFailed, std::to_string(failing) + " of " +
                                       std::to_string(report.steps.size()) +
                                       " moves back would fail"};
    }

    std::string stopped;
    if (report.stopped) {
        stopped = report.stopReason.empty()
                      ? "stopped by an interrupt after " + std::to_string(report.looked) +
                            " files; 'l2h undo' again goes on"
                      : report.stopReason;
    } else if (!report.stopReason.empty()) {
        stopped = report.stopReason;
    }
    if (report.failures.empty()) {
        out.write(std::to_string(report.restored) + " Files Restored\n");
    } else {
        out.writeLines(undoReportMessage(report));
    }
    if (report.alreadyBack > 0) {
        out.write(std::to_string(report.alreadyBack) + " already back\n");
    }
    if (report.failures.empty() && stopped.empty()) {
        return {};
    }
    std::string message;
    if (!report.failures.empty()) {
        const std::size_t tried = static_cast<std::size_t>(report.restored) +
                                  static_cast<std::size_t>(report.alreadyBack) +
                                  report.failures.size();
        message = std::to_string(report.failures.size()) + " of " + std::to_string(tried) +
                  " moves back failed";
    }
    if (!stopped.empty()) {
        message += message.empty() ? stopped : "; " + stopped;
    }
    return {kExitRenameFailed, message};
}

} // namespace l2h::cli
