// The option rules over the table: direction, case, the three digraphs, the extra pair and
// readable Latin. The main window drives it from its controls' handlers; l2h drives it from
// its flags.
// Each mutator returns nothing and leaves recomputing to the caller.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/convert/convert_names.h"
#include "core/convert/readable_latin.h"

#include <array>
#include <string>
#include <string_view>

namespace l2h {

inline constexpr int kDigraphCount = 3; // slots 6, 7 and 8

// Captions of the three digraph check boxes for a direction ("th = θ" / "θ = th").
// Throws std::out_of_range for a slot other than 6, 7 or 8, as do the digraph members below.
std::u16string digraphCaption(int slot, Direction direction); // slot 6, 7 or 8
// Captions of the two direction options: "Latin2Hellas"/"Hellas2Latin" for the built-in
// table, "English2" + name / name + "2English" for a user table.
std::u16string directionCaption(const AlphabetTable& table, Direction direction);

class OptionModel {
public:
    explicit OptionModel(AlphabetTable& table) : m_table(table) {}

    Direction direction() const { return m_direction; }
    CaseMode caseMode() const { return m_caseMode; }
    AlphabetTable& table() { return m_table; }
    const AlphabetTable& table() const { return m_table; }

    // The last step of a direction change: sets the direction and, with the built-in table
    // only, fills (Reverse) or empties (Forward) the accent slots 35..41. The reset of the
    // other options that precedes it is the caller's (it runs through the controls).
    void setDirection(Direction direction);
    void setCaseMode(CaseMode caseMode) { m_caseMode = caseMode; }
    // A digraph box was ticked or unticked: records the tick and writes the digraph pair
    // into slot 6, 7 or 8 (found, then replace), or empties the slot. It writes whatever the
    // table: with a user table the boxes are hidden, and the caller must not tick them; an
    // untick still empties the slot, as the window's option reset does.
    void setDigraph(int slot, bool enabled);
    // Whether the box is ticked (the last setDigraph), not whether the slot holds the pair.
    bool digraphEnabled(int slot) const;
    // Box 0 is always searched and box 1 inserted, whatever the direction: Forward writes
    // slot 0 as (box0, box1), Reverse as (box1, box0). Uses the current direction.
    void setExtraStrings(std::u16string_view box0, std::u16string_view box1);
    void clearExtraSlot();
    // Readable Latin (ELOT 743) instead of the table: the choice as last set. It applies only
    // where it is available; the window's option reset turns it off.
    void setReadableLatin(bool enabled) { m_readableLatin = enabled; }
    bool readableLatin() const { return m_readableLatin; }
    // Hellas2Latin with the built-in table: the only place readable Latin is offered.
    bool readableLatinAvailable() const {
        return m_direction == Direction::Reverse && m_table.isBuiltIn();
    }
    // Whether convert() writes readable Latin: chosen, and available.
    bool writesReadableLatin() const { return m_readableLatin && readableLatinAvailable(); }
    // The whole reset a direction change makes, for callers without controls (l2h, tests):
    // extra strings and slot 0 empty, case Upper, readable Latin off, every ticked digraph
    // unticked (its slot emptied). An unticked box leaves its slot alone, so a user table's
    // slots 6..8 stay.
    void resetOptions();
    // resetOptions() followed by setDirection(): a direction change outside window creation.
    void changeDirection(Direction direction);

    std::u16string convert(std::u16string_view names) const {
        if (writesReadableLatin()) {
            return toReadableLatin(names, m_caseMode);
        }
        return convertNames(names, m_table, m_direction, m_caseMode);
    }
    void convert(std::u16string_view names, std::u16string& out) const {
        if (writesReadableLatin()) {
            toReadableLatin(names, m_caseMode, out);
            return;
        }
        convertNames(names, m_table, m_direction, m_caseMode, out);
    }
    // Whether convert() may be given the list a block of whole lines at a time. Readable
    // Latin reads no character across a line end, whatever the table's slots hold.
    bool convertsInBlocks() const {
        return writesReadableLatin() || l2h::convertsInBlocks(m_table, m_direction);
    }

private:
    AlphabetTable& m_table;
    Direction m_direction = Direction::Forward;
    CaseMode m_caseMode = CaseMode::Upper;
    std::array<bool, kDigraphCount> m_digraphs{};
    bool m_readableLatin = false;
};

} // namespace l2h
