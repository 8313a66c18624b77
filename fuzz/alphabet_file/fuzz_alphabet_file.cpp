// Feeds arbitrary bytes to the lng.dat reader: it must never crash or read out of bounds, and
// what it reads must survive a write and a second read unchanged.
#include "core/alphabet/alphabet_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const l2h::AlphabetRecord first = l2h::parseAlphabetRecord(bytes);

    // Once written, a record is in the file's own terms (unmappable bytes became "?"), so
    // from then on writing and reading must be exact inverses.
    const std::string written = l2h::serializeAlphabetRecord(first);
    const l2h::AlphabetRecord second = l2h::parseAlphabetRecord(written);
    const std::string rewritten = l2h::serializeAlphabetRecord(second);
    if (rewritten != written || l2h::parseAlphabetRecord(rewritten) != second) {
        std::abort();
    }
    // Every character read came from one input byte: the reader never invents text.
    std::size_t textUnits = 0;
    for (const auto& entry : first.entries) {
        textUnits += entry.found.size() + entry.replace.size();
    }
    if (textUnits > size) {
        std::abort();
    }
    return 0;
}
