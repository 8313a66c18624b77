// gui/common: what every window shares: the state of one run (here), the desktop seam
// (platform.h), the title, twips, the crossing between CR LF and widget text, and the look
// of the design's windows (the clickable label, design fonts, fixed colours, centring). It
// may use the core and Qt, and includes no other gui/ folder; nothing in gui/ depends on cli/.
//
// AppContext: the state one run of the program shares between its windows: the table, the
// kept record, where lng.dat lives, the desktop seam and the command line. Made in main,
// passed by reference; a test makes its own.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/spell/greek_index_store.h"
#include "gui/common/platform.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace l2h::ui {

struct AppContext {
    AlphabetTable table;
    AlphabetRecord record;
    std::filesystem::path alphabetPath;
    Platform* platform = nullptr;
    // All arguments joined by single spaces: the folder to open, or empty.
    QString commandLine;
    // Where the Greek spelling finds hunspell-el's el_GR (a test stands in for a machine
    // without it).
    std::function<std::optional<spell::GreekDictionaryFiles>()> findGreekDictionary = [] {
        return spell::findGreekDictionary();
    };
};

} // namespace l2h::ui
