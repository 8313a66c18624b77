// Writes small .mo files for the catalogue tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace l2h::corpus {

// A .mo file of the given byte order holding these pairs (msgid, msgstr), in order.
inline std::string writeMo(const std::vector<std::pair<std::string, std::string>>& pairs,
                           bool bigEndian) {
    // Builds the whole image in memory as a 28-byte header, a table of msgid lengths and offsets,
    // the same table for msgstr, then the strings, and leaves saving it to the caller.
    std::string out;
    auto word = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>(value >> shift & 0xff);
        }
    };
    const auto count = static_cast<std::uint32_t>(pairs.size());
    // With two pairs the msgid table starts at byte 28, the msgstr table at 44 and the strings at
    // 60.
    const std::uint32_t originals = 28, translations = originals + 8 * count;
    std::uint32_t strings = translations + 8 * count;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0); // no hash table
    word(0);
    std::string data;
    std::vector<std::uint32_t> originalTable, translationTable;
    for (const auto& [id, text] : pairs) {
        // The length leaves out the NUL appended after the string, but counts any inside it, so
        // plural forms joined by NULs stay one entry.
        originalTable.push_back(static_cast<std::uint32_t>(id.size()));
        originalTable.push_back(strings + static_cast<std::uint32_t>(data.size()));
        data += id + '\0';
    }
    for (const auto& [id, text] : pairs) {
        translationTable.push_back(static_cast<std::uint32_t>(text.size()));
        translationTable.push_back(strings + static_cast<std::uint32_t>(data.size()));
        data += text + '\0';
    }
    for (const auto value : originalTable) {
        word(value);
    }
    for (const auto value : translationTable) {
        word(value);
    }
    return out + data;
}

} // namespace l2h::corpus
