// Feeds arbitrary bytes, as a Thunar uca.xml, to the action rewrite. It may not crash or read
// out of bounds; adding our action twice must equal adding it once, and removing it again
// must leave only what was never ours.
#include "core/folder_menu/folder_menu.h"
#include "core/folder_menu/thunar_actions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace l2h::folder_menu;

std::size_t mentions(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string_view::npos;
         at += what.size()) {
        ++n;
    }
    return n;
}

void checkThunar(std::string_view xml) {
    const FolderMenuEntry entry{std::string(kVerb), "/opt/l2h/latin2hellas"};
    const std::string id = entryId(entry.label);
    const auto once = withThunarAction(xml, entry);
    const auto removed = withoutThunarAction(xml, id);
    if (once.has_value() != removed.has_value()) {
        std::abort();
    }
    if (!once) {
        return;
    }
    const auto twice = withThunarAction(*once, entry);
    if (!twice || *twice != *once) {
        std::abort();
    }
    // Removing ours again leaves only what was never an action of ours (the id in a
    // comment, say): as many mentions of the id as the original had once ours were gone.
    const auto cleaned = withoutThunarAction(*once, id);
    if (!cleaned || mentions(*cleaned, id) != mentions(*removed, id)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkThunar(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
