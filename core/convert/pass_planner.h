// Which of the table's slots run, and as which passes: slots whose search cannot occur in
// the text are skipped, and runs of one-unit slots are composed into one pass.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/convert/case_mapping.h"
#include "core/convert/convert_names.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace l2h::detail {

// The code units that may occur in the working text: a superset, since units that a pass
// removes stay marked. A pass whose search string holds an unmarked unit cannot match.
class Presence {
public:
    // `watched`: units the case mapping will flag exactly (see detail::applyCase).
    explicit Presence(const WatchedUnits& watched) : m_seen(new std::uint8_t[0x10000]()) {
        std::fill_n(m_seen.get(), kBlockAsciiEnd, 1);
        // What the eight-unit case blocks may write without marking it.
        std::fill_n(m_seen.get() + kBlockGreekFirst, kBlockGreekLast - kBlockGreekFirst + 1, 1);
        for (const char16_t c : watched) {
            if (c >= kBlockGreekFirst && c <= kBlockGreekLast) {
                m_seen[c] = 0;
            }
        }
    }
    void mark(char16_t c) { m_seen[c] = 1; }
    void mark(std::u16string_view s) {
        for (const char16_t c : s) {
            m_seen[c] = 1;
        }
    }
    bool has(char16_t c) const { return m_seen[c] != 0; }
    bool hasAll(std::u16string_view s) const {
        return std::all_of(s.begin(), s.end(), [this](char16_t c) { return has(c); });
    }
    // One flag per code unit, for detail::applyCase to mark.
    std::uint8_t* data() { return m_seen.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_seen;
};

// The units of U+0384..U+03CE that are worth watching in the case mapping: those of the
// searches of passes that are not one unit to one unit, in slot order, as many as fit.
WatchedUnits unitsToWatch(const AlphabetTable& table, Direction direction);

// Applies slots 0..41 of `table` to `work` in order, read in `direction`; `scratch` is the
// spare buffer of the passes, `presence` the units `work` may hold, kept up to date.
void runSlotPasses(std::u16string& work, std::u16string& scratch, const AlphabetTable& table,
                   Direction direction, Presence& presence);

} // namespace l2h::detail
