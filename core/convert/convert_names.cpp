#include "core/convert/convert_names.h"

#include "core/convert/case_mapping.h"
#include "core/convert/pass_planner.h"
#include "core/convert/replace_all.h"
#include "core/convert/text.h"

namespace l2h {

namespace {

using detail::CaseKind;

CaseKind caseKindOf(CaseMode mode) {
    switch (mode) {
    case CaseMode::Upper:
        return CaseKind::Upper;
    case CaseMode::Lower:
        return CaseKind::Lower;
    case CaseMode::Proper:
        break;
    }
    return CaseKind::Proper;
}

// The spare buffer of the passes, kept from one call to the next on each thread: a list of
// names is converted on every keystroke, and fresh buffers of its size cost page faults each
// time. The work is done in the caller's own buffer, which it keeps for the next call.
struct Workspace {
    std::u16string scratch;
};

Workspace& workspace() {
    thread_local Workspace w;
    return w;
}

// Larger buffers are given back after the call rather than kept.
constexpr std::size_t kKeptUnits = std::size_t{8} << 20;

} // namespace

std::u16string convertNames(std::u16string_view text, const AlphabetTable& table,
                            Direction direction, CaseMode caseMode) {
    std::u16string result;
    convertNames(text, table, direction, caseMode, result);
    return result;
}

void convertNames(std::u16string_view text, const AlphabetTable& table, Direction direction,
                  CaseMode caseMode, std::u16string& out) {
    if (text.empty()) {
        out.clear();
        return;
    }
    if (text.data() >= out.data() && text.data() < out.data() + out.size()) {
        // `out` is where the text lies: it is about to be written over.
        const std::u16string copy(text);
        convertNames(copy, table, direction, caseMode, out);
        return;
    }
    Workspace& ws = workspace();
    // Passes that change the length swap `out` and `scratch`.
    out.resize(text.size());
    const detail::WatchedUnits watched = detail::unitsToWatch(table, direction);
    detail::Presence presence(watched);
    detail::applyCase(CaseKind::Lower, text.data(), text.size(), out, presence.data(), watched);
    detail::runSlotPasses(out, ws.scratch, table, direction, presence);
    const bool maySigma =
        detail::applyCase(caseKindOf(caseMode), out.data(), out.size(), out, nullptr);
    if (maySigma) {
        detail::replacePass(out, ws.scratch, u"\u03C3\r\n", u"\u03C2\r\n");
    }
    if (ws.scratch.capacity() > kKeptUnits) {
        std::u16string().swap(ws.scratch);
    }
}

bool convertsInBlocks(const AlphabetTable& table, Direction direction) {
    const bool forward = direction == Direction::Forward;
    for (int slot = 0; slot < kPairSlotCount; ++slot) {
        const AlphabetEntry& entry = table[slot];
        std::u16string_view search = forward ? entry.found : entry.replace;
        const std::u16string_view insert = forward ? entry.replace : entry.found;
        if (search.ends_with(kLineEnd)) {
            if (!insert.ends_with(kLineEnd)) {
                return false;
            }
            search.remove_suffix(kLineEnd.size());
        }
        if (search.find_first_of(kLineEnd) != std::u16string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace l2h
