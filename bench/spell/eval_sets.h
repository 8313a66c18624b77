// bench_greek_spelling's sets of names besides the catalogues' (their Greeklish, the right
// Greek), the table and the spelling stage run over one, and the score of its words against
// the right ones. A set's lines are names; its words are the runs of letters and digits that
// hold a letter, so that a digit written for a letter (8 for θ, 3 for ξ) stays in its word.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/convert/convert_names.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {
class GreeklishIndex;
class LatinWords;
} // namespace l2h::spell

namespace l2h::bench {

struct EvalLine {
    std::u16string latin;     // as people type it
    std::u16string reference; // the right Greek; a word that is not Greek stays in Latin
    bool extension = false;   // a file name: the part after its last dot is no word to score
    std::size_t count = 1;    // how often the text uses it (the general set's words)
};

// "greek TAB greeklish" lines of `path`, UTF-8; a line that starts with '#' or has no tab is
// a comment. A line whose Greeklish ends in a media file's extension (.mp3, .flac ...) is
// a file name. Nothing when the file cannot be read.
std::vector<EvalLine> readNamesSet(const std::string& path);

// Running text drawn from a list of "word count" lines (commonest first): `tokens` words,
// each drawn with the chance of its count, in Greeklish by a GreeklishWriter that changes
// every `wordsPerWriter` words (one writer's text). Only words all of Greek letters are
// drawn (the list has Latin look-alikes, English and stray marks); an elided word (σ', απ')
// gets its apostrophe in both spellings, as text writes it. Deterministic for a seed.
//
// Subtitles are typed in haste: αυτο, ειναι, τί, ποιός stand beside αυτό, είναι, τι, ποιος.
// With `isWord` (the speller's check), a word it rejects whose accents alone set it apart from
// words it accepts counts as the commonest of those, so that a reference is never a slip.
struct RunningText {
    std::vector<EvalLine> words;       // one word a line, in the order drawn
    std::vector<std::size_t> distinct; // the first line of each distinct word
    std::vector<std::size_t> uses;     // how often each of those was drawn
    std::size_t listWords = 0;         // the list's words
    std::size_t leftOutWords = 0;      // of those, not all Greek letters
    double leftOutShare = 0;           // their share of the list's counts, in %
    std::size_t slips = 0;             // words counted as the word they misspell
    double slipShare = 0;              // their share of the Greek words' counts, in %
    std::size_t writers = 0;
};
RunningText sampleRunningText(const std::string& path, std::size_t tokens, std::uint64_t seed,
                              std::size_t wordsPerWriter,
                              const std::function<bool(std::u16string_view)>& isWord = {});

// Greek prose from a file of passages (a blank line between them; a line that starts with '#'
// is a comment), each passage typed by its own GreeklishWriter, drawn from `seed`: a sentence a
// line, as a list of names is given to the stage, so that a word's neighbours are those its
// sentence gives it. A sentence ends at . ! ; (the Greek question mark) or an ellipsis before a
// space, and at the end of a line of the file (a song's verse). The writer keeps the
// punctuation, typed on a Latin keyboard (; as ?, the raised dot as ;, « » as "). Each writer,
// by an even chance, capitalises as the Greek does (a sentence's start, names) or types
// everything in lower case. Deterministic for a seed; nothing when the file cannot be read.
struct ProseText {
    std::vector<EvalLine> lines; // one sentence each, in the file's order
    std::size_t passages = 0;
    std::size_t capitalising = 0; // passages whose writer capitalises
};
ProseText readProse(const std::string& path, std::uint64_t seed);

// The table's lines and the stage's for a set, in the set's order, in `caseMode`, with the
// English words the program gives the stage (none when null). File names and the others are
// spelled as two lists, with and without their extensions.
struct SpelledSet {
    std::vector<std::u16string> table;
    std::vector<std::u16string> stage;
};
SpelledSet spellSet(const spell::GreeklishIndex& index, const spell::LatinWords* latinWords,
                    const AlphabetTable& table, const std::vector<EvalLine>& lines,
                    CaseMode caseMode);

// The stage's speed over a set in `caseMode`, the table's work apart: names a second, the
// median of `runs` runs over the set `copies` times over.
double stageNamesPerSecond(const spell::GreeklishIndex& index, const spell::LatinWords* latinWords,
                           const AlphabetTable& table, const std::vector<EvalLine>& lines,
                           CaseMode caseMode, std::size_t copies, int runs);

// A line's words to score (see above), without the extension of a file name.
std::vector<std::u16string> wordsOf(std::u16string_view line, bool extension);

// In lower case, and in capitals as Greek writes them (no accents, the diaeresis kept).
std::u16string lowerCase(std::u16string_view text);
std::u16string upperCase(std::u16string_view text);
std::u16string withoutAccents(std::u16string_view word);

struct Tally {
    std::size_t words = 0;
    std::size_t exact = 0;
    std::size_t unaccented = 0; // right but for the accents
    std::size_t lines = 0;
    std::size_t linesExact = 0;

    // `want` against `got`, word by word; when their counts differ every word of the line is
    // wrong. Each word counts `weight` times.
    void add(const std::vector<std::u16string>& want, const std::vector<std::u16string>& got,
             std::size_t weight = 1);
    double exactPercent() const;
    double unaccentedPercent() const;
    double linesPercent() const;
};

// The set's lines whose reference is put in `caseMode` (Lower or Upper) and scored against
// the stage's: by the line, and each line `count` times when `byCount`.
Tally score(const std::vector<EvalLine>& lines, const std::vector<std::u16string>& got,
            CaseMode caseMode, bool byCount = false);

// Each distinct word of the lines' references, in `caseMode`, scored once: right when the
// stage has it right where the text first uses it (and wrong when that line's words do not pair
// up with the stage's).
Tally scoreDistinct(const std::vector<EvalLine>& lines, const std::vector<std::u16string>& got,
                    CaseMode caseMode);

// The first `limit` wrong words of the lines as "greeklish TAB table TAB stage TAB right",
// indented; a line whose words do not pair up is shown whole. With `byCount`, the lines in
// the order of their counts, commonest first, each with its count.
void printErrors(const std::vector<EvalLine>& lines, const SpelledSet& spelled, CaseMode caseMode,
                 std::size_t limit, bool byCount = false);

} // namespace l2h::bench
