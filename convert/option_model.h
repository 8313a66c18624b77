// The option rules over the table: direction, case, the three digraphs and the extra pair.
// The main window drives it from its controls' handlers; l2h drives it from its flags.
// Each mutator returns nothing and leaves recomputing to the caller.
#pragma once

#include "app/alphabet_table.h"
#include "convert/convert_names.h"

#include <string>

namespace l2h {

// Captions of the three digraph check boxes for a direction ("th = θ" / "θ = th").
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
    // Writes the digraph pair into slot 6, 7 or 8 when ticked, empties it when not.
    void setDigraph(int slot, bool enabled);
    bool digraphEnabled(int slot) const;
    // Box 0 is always searched and box 1 inserted, whatever the direction.
    void setExtraStrings(std::u16string_view box0, std::u16string_view box1);
    void clearExtraSlot();
    // The whole reset a direction change makes, for callers without controls (l2h, tests):
    // extra strings and slot 0 empty, case Upper, digraphs off.
    void resetOptions();
    // resetOptions() followed by setDirection(): a direction change outside window creation.
    void changeDirection(Direction direction);

    std::u16string convert(std::u16string_view names) const {
        return convertNames(names, m_table, m_direction, m_caseMode);
    }

private:
    AlphabetTable& m_table;
    Direction m_direction = Direction::Forward;
    CaseMode m_caseMode = CaseMode::Upper;
};

} // namespace l2h
