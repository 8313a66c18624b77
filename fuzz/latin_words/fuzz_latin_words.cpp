// Feeds arbitrary bytes to the English word list's reader, as a damaged cache file would: it
// must never crash, read out of bounds or probe for ever, and a list it accepts must answer
// look-ups and write itself back to the very bytes it was read from.
#include "core/spell/latin_words.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto words = l2h::spell::LatinWords::read(bytes);
    if (!words) {
        return 0;
    }
    std::string written;
    words->appendTo(written);
    if (written != bytes) {
        std::abort();
    }
    for (const char16_t* word : {u"remix", u"Love", u"ROBERTO", u"a", u"zzzzzz", u"καλη"}) {
        if (words->isName(word) && !words->contains(word)) {
            std::abort();
        }
    }
    return 0;
}
