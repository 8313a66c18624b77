// Feeds arbitrary bytes to the Greek index's reader, as a damaged cache file would: it must
// never crash, read out of bounds or loop, and an index it accepts must answer look-ups, write
// itself back to the very bytes it was read from, and take a word as a built one does.
#include "core/spell/greeklish_index.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto index = l2h::spell::GreeklishIndex::read(bytes);
    if (!index) {
        return 0;
    }
    std::string written;
    index->appendTo(written);
    if (written != bytes) {
        std::abort();
    }
    (void)index->keysAgree(64);
    std::uint32_t previous = l2h::spell::GreeklishIndex::kNoWord;
    for (const char16_t* word : {u"kalimera", u"8alassa", u"pote", u"i", u"times"}) {
        const auto choice = index->choose(word);
        if (!choice) {
            continue;
        }
        if (choice->candidates.empty() || choice->candidates.front().word != choice->word) {
            std::abort();
        }
        for (const l2h::spell::GreekCandidate& candidate : choice->candidates) {
            (void)index->pairCount(previous, candidate.number);
        }
        previous = choice->candidates.front().number;
    }
    for (std::size_t i = 0; i < index->size() && i < 64; ++i) {
        (void)index->find(index->word(i));
    }
    (void)index->usageOfLetters(u"ΚΑΛΗΜΕΡΑ");
    // Changed, it takes its arrays as its own and writes an index that reads back.
    l2h::spell::GreeklishIndex changed = *index;
    changed.add(u"θάλασσα");
    changed.setFrequency(u"θάλασσα", 2);
    std::string again;
    changed.appendTo(again);
    if (!l2h::spell::GreeklishIndex::read(again)) {
        std::abort();
    }
    return 0;
}
