// Readable Latin: Greek in the Latin letters of ELOT 743, the Greek standard the UN uses for
// Greek names (Θεσσαλονίκη -> Thessaloniki, ευχαριστώ -> efcharisto, Αυγή -> Avgi), for the
// places that want plain Latin letters (a car stereo, a web address) rather than the
// Greeklish the built-in table writes (καλημέρα -> kalhmera). It is a choice of Hellas2Latin
// with the built-in table (OptionModel::setReadableLatin). The table's slots take no part:
// the digraph boxes and the extra find/replace pair change nothing while it is on.
#pragma once

#include "core/convert/convert_names.h"

#include <string>
#include <string_view>

namespace l2h {

// As convertNames goes: the text lowered, then each run of Greek letters (with the combining
// marks on them) written in ELOT 743's letters, without accents, and every other character
// copied as it is (a Latin "café" stays "café"), then `caseMode` applied. No character is
// read across a line end, so a list may be given a block of whole lines at a time. Safe to
// call from several threads at once.
std::u16string toReadableLatin(std::u16string_view text, CaseMode caseMode);
// toReadableLatin into `out`, whose memory serves again on the next call.
void toReadableLatin(std::u16string_view text, CaseMode caseMode, std::u16string& out);

} // namespace l2h
