// Greek names garbled by a wrong code page, repaired. A name that went through a Greek
// Windows machine, a zip archive or a share with the wrong character set arrives as valid
// UTF-8 of the wrong letters: θάλασσα as "èÜëáóóá" (Windows-1253 read as Windows-1252 or
// Latin-1), "ƒßóÿ⌐⌐ÿ" (DOS 737 read as DOS 437), "Î¸Î¬Î»Î±ÏƒÏƒÎ±" (UTF-8 read as Windows-1252)
// or "ΞΈΞ¬Ξ»Ξ±ΟƒΟƒΞ±" (UTF-8 read as Windows-1253), or several of these one after another.
//
// Each way back is tried on the name (the code pages are ICU's), and a result counts only
// when every word it changes is Greek, the Greek dictionary knows most of its letters, and it
// is more Greek than the name was. Any other name, a Latin one with accents (Motörhead, Sigur
// Rós) or sound Greek, is left exactly as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

class GreeklishIndex;

struct RepairedName {
    std::u16string name; // in Greek letters
    // How the name had been garbled, in the order it happened ("Windows-1253 read as
    // Windows-1252", "UTF-8 read as Windows-1252, twice").
    std::string how;
};

// The Greek name `name` was before a wrong code page garbled it; nothing when it is not
// garbled Greek.
std::optional<RepairedName> repairGarbledGreek(const GreeklishIndex& index,
                                               std::u16string_view name);

struct RepairedLine {
    std::size_t line = 0;
    std::size_t length = 0; // of the repaired name, in UTF-16 units
    std::u16string was;     // the garbled name
    std::string how;
};

struct RepairedList {
    std::u16string text; // every line ended by CR LF
    std::vector<RepairedLine> repaired;
};

// Each line of `names` (ended by CR LF, a last line without it counts) repaired. A line that is
// not garbled Greek is line n of `others` when it has as many lines, else the name itself:
// the window keeps its converted line, l2h prints the name.
RepairedList repairGarbledLines(const GreeklishIndex& index, std::u16string_view names,
                                std::u16string_view others = {});

} // namespace l2h::spell
