// core/alphabet: the transliteration table (this header: the process's table and its
// built-in Greek contents), the lng.dat file that stores a user's alphabet, and the
// Windows-1253 code page that file and legacy names are written in. Qt-free; it depends on
// ICU and core/system only, never on gui/ or cli/.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace l2h {

// One (found, replace) pair: the Latin side and the Greek side of the built-in table.
struct AlphabetEntry {
    std::u16string found;
    std::u16string replace;
    bool operator==(const AlphabetEntry&) const = default;
};

inline constexpr int kSlotCount = 43;     // slots 0..42
inline constexpr int kPairSlotCount = 42; // slots 0..41 are applied
inline constexpr int kTableNameSlot = 42;
inline constexpr int kRecordEntryCount = 42; // entries 1..42 of lng.dat
inline constexpr std::u16string_view kBuiltInTableName = u"gr";

// Slots 0..41 are applied in ascending order; slot 42's found side is the table's name.
struct AlphabetTable {
    std::array<AlphabetEntry, kSlotCount> slots{};

    AlphabetEntry& operator[](int slot) { return slots.at(static_cast<std::size_t>(slot)); }
    const AlphabetEntry& operator[](int slot) const {
        return slots.at(static_cast<std::size_t>(slot));
    }
    const std::u16string& tableName() const { return slots[kTableNameSlot].found; }
    void setTableName(std::u16string name) { slots[kTableNameSlot].found = std::move(name); }
    // Exactly "gr": letter case counts, "GR" is a user table.
    bool isBuiltIn() const { return tableName() == kBuiltInTableName; }
    bool operator==(const AlphabetTable&) const = default;
};

// The on-disk form: entries numbered 1..42. Entry k carries slot k; entry 42's found side is
// the table name and its replace side is reserved (kept as read, written back unchanged).
struct AlphabetRecord {
    std::array<AlphabetEntry, kRecordEntryCount> entries{};

    AlphabetEntry& entry(int k) { return entries.at(static_cast<std::size_t>(k - 1)); }
    const AlphabetEntry& entry(int k) const { return entries.at(static_cast<std::size_t>(k - 1)); }
    bool operator==(const AlphabetRecord&) const = default;
};

// Writes slots 0..41 with the built-in Greek table and sets the name to "gr".
// Slot 42's replace side is left alone.
void loadDefaultAlphabet(AlphabetTable& table);

// The digraph pairs the main window's check boxes put into slots 6..8.
inline constexpr int kDigraphFirstSlot = 6;
AlphabetEntry digraphPair(int slot); // slot 6, 7 or 8

// The accent pairs written into slots 35..41 in direction 1 with the built-in table.
inline constexpr int kAccentFirstSlot = 35;
inline constexpr int kAccentLastSlot = 41;
AlphabetEntry accentPair(int slot); // slot 35..41

} // namespace l2h
