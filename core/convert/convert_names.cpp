#include "core/convert/convert_names.h"

#include "core/convert/case_mapping.h"
#include "core/convert/pass_planner.h"
#include "core/convert/replace_all.h"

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

// Buffers kept from one call to the next on each thread: a list of names is converted on
// every keystroke, and fresh buffers of its size cost page faults each time.
struct Workspace {
    std::u16string work;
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
    if (text.empty()) {
        return {};
    }
    Workspace& ws = workspace();
    // Passes that change the length swap `work` and `scratch`; both stay in the workspace.
    std::u16string& work = ws.work;
    work.resize(text.size());
    detail::Presence presence;
    detail::applyCase(CaseKind::Lower, text.data(), text.size(), work, presence.data());
    detail::runSlotPasses(work, ws.scratch, table, direction, presence);

    std::u16string result(work.size(), u'\0');
    const bool maySigma =
        detail::applyCase(caseKindOf(caseMode), work.data(), work.size(), result, nullptr);
    if (maySigma) {
        detail::replacePass(result, ws.scratch, u"\u03C3\r\n", u"\u03C2\r\n");
    }
    if (work.capacity() > kKeptUnits || ws.scratch.capacity() > kKeptUnits) {
        std::u16string().swap(work);
        std::u16string().swap(ws.scratch);
    }
    return result;
}

} // namespace l2h
