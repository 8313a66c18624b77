// Feeds arbitrary bytes to the run-journal reader: it must never crash or read out of bounds,
// what it keeps must be exactly the bytes those records encode to in the file's version, the
// same whatever pieces the bytes come in, and the undo steps must account for every intent
// it kept.
#include "core/files/journal.h"
#include "core/files/journal_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
        std::string written = l2h::journalHead(contents.version);
        for (const auto& record : contents.records) {
            l2h::appendRecord(written, record, contents.version);
        }
        if (bytes.substr(0, contents.validBytes) != written) {
            std::abort();
        }
        if (!contents.records.empty() &&
            !std::holds_alternative<l2h::HeaderRecord>(contents.records.front())) {
            std::abort();
        }
    }

    // Read in pieces (their size taken from the first byte), as a file is: the same records,
    // the same stop.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
    l2h::JournalParser parser;
    std::vector<l2h::JournalRecord> records;
    for (std::size_t at = 0; at < size; at += piece) {
        if (!parser.feed(bytes.substr(at, piece),
                         [&records](l2h::JournalRecord&& r) { records.push_back(std::move(r)); })) {
            break;
        }
    }
    if (records != contents.records || parser.finish() != contents.stop ||
        parser.validBytes() != contents.validBytes || parser.version() != contents.version) {
        std::abort();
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
        if (step.after && step.outcome != l2h::RenameOutcome::Done) {
            std::abort();
        }
        settled += step.outcome != l2h::RenameOutcome::Unknown ? 1 : 0;
    }
    if (steps.size() != intents || settled != outcomes) {
        std::abort();
    }
    return 0;
}
