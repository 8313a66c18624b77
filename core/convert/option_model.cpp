/*
 * Keeps the option state and the slots of its alphabet table in step, so that a conversion reading
 * the table picks up the chosen options. Direction decides how the extra strings are laid into
 * slot 0 and, for the built-in table, whether the accent slots are filled. Set the direction
 * before the extra strings, because a later change does not turn slot 0 round.
 */
#include "core/convert/option_model.h"

#include <stdexcept>

namespace l2h {
namespace {

void checkDigraphSlot(int slot) {
    if (slot < kDigraphFirstSlot || slot >= kDigraphFirstSlot + kDigraphCount) {
        throw std::out_of_range("digraph slot must be 6, 7 or 8");
    }
}

// Call checkDigraphSlot first: a slot below the first would wrap to a huge index.
std::size_t digraphIndex(int slot) {
    return static_cast<std::size_t>(slot - kDigraphFirstSlot);
}

} // namespace

std::u16string digraphCaption(int slot, Direction direction) {
    checkDigraphSlot(slot);
    const AlphabetEntry pair = digraphPair(slot);
    // The searched side stands on the left, so Reverse swaps the pair.
    const std::u16string& left = direction == Direction::Forward ? pair.found : pair.replace;
    const std::u16string& right = direction == Direction::Forward ? pair.replace : pair.found;
    return left + u" = " + right;
}

std::u16string directionCaption(const AlphabetTable& table, Direction direction) {
    if (table.isBuiltIn()) {
        return direction == Direction::Forward ? u"Latin2Hellas" : u"Hellas2Latin";
    }
    return direction == Direction::Forward ? u"English2" + table.tableName()
                                           : table.tableName() + u"2English";
}

void OptionModel::setDirection(Direction direction) {
    m_direction = direction;
    if (!m_table.isBuiltIn()) {
        return; // a user table keeps its slots 35..41 as stored
    }
    // Accent pairs are present only in Reverse; Forward empties these slots.
    for (int slot = kAccentFirstSlot; slot <= kAccentLastSlot; ++slot) {
        AlphabetEntry& entry = m_table[slot];
        if (direction == Direction::Reverse) {
            const AlphabetEntry pair = accentPair(slot);
            entry.replace = pair.replace;
            entry.found = pair.found;
        } else {
            entry.found.clear();
            entry.replace.clear();
        }
    }
}

// A bad slot throws before anything changes. Ticking overwrites the slot's pair, and unticking
// leaves it empty rather than restoring what it held.
void OptionModel::setDigraph(int slot, bool enabled) {
    checkDigraphSlot(slot);
    m_digraphs[digraphIndex(slot)] = enabled;
    AlphabetEntry& entry = m_table[slot];
    if (enabled) {
        const AlphabetEntry pair = digraphPair(slot);
        entry.found = pair.found;
        entry.replace = pair.replace;
    } else {
        entry.found.clear();
        entry.replace.clear();
    }
}

bool OptionModel::digraphEnabled(int slot) const {
    checkDigraphSlot(slot);
    return m_digraphs[digraphIndex(slot)];
}

// box0 is the searched text in both directions: with "a" and "b", Reverse stores found "b" and
// replace "a", and a reverse conversion searches replace.
void OptionModel::setExtraStrings(std::u16string_view box0, std::u16string_view box1) {
    AlphabetEntry& entry = m_table[0];
    if (m_direction == Direction::Forward) {
        entry.found = box0;
        entry.replace = box1;
    } else {
        entry.found = box1;
        entry.replace = box0;
    }
}

void OptionModel::clearExtraSlot() {
    m_table[0].found.clear();
    m_table[0].replace.clear();
}

void OptionModel::resetOptions() {
    clearExtraSlot();
    m_caseMode = CaseMode::Upper;
    m_readableLatin = false;
    // Only a ticked box empties its slot when unticked, so a user table's pairs in 6..8 stay.
    for (int slot = kDigraphFirstSlot; slot < kDigraphFirstSlot + kDigraphCount; ++slot) {
        if (digraphEnabled(slot)) {
            setDigraph(slot, false);
        }
    }
}

// Resetting first drops extra strings laid out for the old direction.
void OptionModel::changeDirection(Direction direction) {
    resetOptions();
    setDirection(direction);
}

} // namespace l2h
