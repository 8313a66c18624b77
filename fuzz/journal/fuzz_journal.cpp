// Feeds arbitrary bytes to the run-journal reader: it must never crash or read out of bounds,
// what it keeps must be exactly the bytes those records encode to, and the undo steps must
// account for every intent it kept.
#include "core/files/journal.h"
#include "core/files/journal_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const l2h::JournalContents contents = l2h::parseJournal(bytes);
    if (contents.validBytes > size ||
        (contents.stop == l2h::JournalStop::EndOfFile && contents.validBytes != size)) {
        std::abort();
    }
    if (contents.validBytes != 0) {
        // The reader trusts no byte it cannot account for: writing its records again gives
        // the prefix it kept, byte for byte.
        std::string written = l2h::journalHead();
        for (const auto& record : contents.records) {
            l2h::appendRecord(written, record);
        }
        if (bytes.substr(0, contents.validBytes) != written) {
            std::abort();
        }
        if (!contents.records.empty() &&
            !std::holds_alternative<l2h::HeaderRecord>(contents.records.front())) {
            std::abort();
        }
    }
    std::size_t intents = 0;
    std::size_t outcomes = 0;
    for (const auto& record : contents.records) {
        intents += std::holds_alternative<l2h::IntentRecord>(record) ? 1 : 0;
        outcomes += std::holds_alternative<l2h::DoneRecord>(record) ||
                            std::holds_alternative<l2h::FailedRecord>(record)
                        ? 1
                        : 0;
    }
    const auto steps = l2h::renamesToUndo(contents);
    std::size_t settled = 0;
    for (const auto& step : steps) {
        if (!l2h::isJournalName(step.intent.oldName) || !l2h::isJournalName(step.intent.newName) ||
            !l2h::isJournalRelativeFolder(step.intent.folder)) {
            std::abort();
        }
        settled += step.outcome != l2h::RenameOutcome::Unknown ? 1 : 0;
    }
    if (steps.size() != intents || settled != outcomes) {
        std::abort();
    }
    return 0;
}
