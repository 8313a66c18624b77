#include "core/files/rename_plan.h"

#include "core/convert/text.h"
#include "core/files/folder_table.h"
#include "core/files/plan_prediction.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace l2h {

namespace {

using detail::NewName;

constexpr const char* kLineBreakStandIns =
    "The name holds line breaks and their stand-ins \u240D or \u240A both; rename it with l2h";

// Where the first CR LF at or after `from` begins, or npos. A million lines are searched
// after every change of the window's list: LF is looked for eight units at a time.
std::size_t findLineEnd(std::u16string_view text, std::size_t from) {
    const char16_t* data = text.data();
    const std::size_t size = text.size();
    std::size_t at = from + 1; // where the LF may be
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(u'\n');
    while (at + 8 <= size) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lf)));
        while (mask != 0) {
            const std::size_t found = at + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            if (data[found - 1] == u'\r') {
                return found - 1;
            }
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
        at += 8;
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == u'\n' && data[at - 1] == u'\r') {
            return at - 1;
        }
    }
    return std::u16string_view::npos;
}

// Every piece between CR LF separators, the one after the last separator included.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = findLineEnd(text, start);
        if (end == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
}

// The pieces splitLines would give. No CR LF can overlap another, so each LF after a CR ends
// one.
std::size_t countPieces(std::u16string_view text) {
    std::size_t count = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        count += static_cast<std::size_t>(text[i] == u'\n') &
                 static_cast<std::size_t>(text[i - 1] == u'\r');
    }
    return count;
}

bool fails(PairOutcome outcome) {
    return outcome != PairOutcome::Rename && outcome != PairOutcome::Unchanged &&
           outcome != PairOutcome::AlreadyThere;
}

// The listing to plan with: `given`, or for one made from paths alone, `opened`: a copy of its
// paths with their folders opened now.
const Listing& withFolders(const Listing& given, Listing& opened) {
    if (given.folders && given.folderOf.size() == given.paths.size()) {
        return given;
    }
    opened.paths = given.paths;
    openFoldersOf(opened);
    return opened;
}

// The plan's side of the prediction: every pair whole, in list order. With `movable` (the
// listing's own paths), the paths are taken over instead of copied.
class PlanPairs final : public detail::PredictionSink {
public:
    PlanPairs(std::vector<RenamePair>& pairs, const std::vector<FilePath>& paths,
              std::vector<FilePath>* movable)
        : m_pairs(pairs), m_paths(paths), m_movable(movable) {
        m_pairs.resize(paths.size());
    }

    // `folderPath` may be part of the listed path, which is taken over here.
    void add(std::size_t i, std::uint32_t folder, std::string_view folderPath,
             std::string_view toName, PairOutcome outcome, std::string reason) override {
        RenamePair& pair = m_pairs[i];
        // Exactly its size: a million new paths each with room to spare add up.
        std::string target;
        target.reserve(folderPath.size() + toName.size());
        target.append(folderPath).append(toName);
        pair.to = std::move(target);
        pair.from = m_movable != nullptr ? std::move((*m_movable)[i]) : m_paths[i];
        pair.folder = folder;
        pair.outcome = outcome;
        pair.reason = std::move(reason);
    }
    const FilePath& from(std::size_t i) const override { return m_pairs[i].from; }
    void set(std::size_t i, PairOutcome outcome, std::string reason,
             bool sameFileOtherCase) override {
        RenamePair& pair = m_pairs[i];
        pair.outcome = outcome;
        pair.reason = std::move(reason);
        pair.sameFileOtherCase = sameFileOtherCase;
    }
    void leftover(std::size_t i) override { m_pairs[i].removeLeftover = true; }

private:
    std::vector<RenamePair>& m_pairs;
    const std::vector<FilePath>& m_paths;
    std::vector<FilePath>* m_movable;
};

// The marks' side of the prediction: the failing pairs alone, by line.
class FailingLines final : public detail::PredictionSink {
public:
    explicit FailingLines(const Listing& listing) : m_paths(listing.paths) {}

    void add(std::size_t i, std::uint32_t, std::string_view, std::string_view, PairOutcome outcome,
             std::string reason) override {
        set(i, outcome, std::move(reason), false);
    }
    const FilePath& from(std::size_t i) const override { return m_paths[i]; }
    void set(std::size_t i, PairOutcome outcome, std::string reason, bool) override {
        // A pair told once on its own and again by its folder keeps the last word.
        if (!m_failures.empty() && m_failures.back().line == i) {
            m_failures.pop_back();
        }
        if (fails(outcome)) {
            m_failures.push_back({i, outcome, std::move(reason)});
        }
    }

    std::vector<PredictedFailure> take() {
        std::sort(
            m_failures.begin(), m_failures.end(),
            [](const PredictedFailure& a, const PredictedFailure& b) { return a.line < b.line; });
        return std::move(m_failures);
    }

private:
    const std::vector<FilePath>& m_paths;
    std::vector<PredictedFailure> m_failures;
};

// The plan of every pair: see detail::predictPairs.
RenamePlan planPairs(const Listing& given, const detail::NewNameOf& newNameOf,
                     std::vector<FilePath>* movable = nullptr, PlanCache::Folders* cache = nullptr,
                     const std::vector<MoveCheck>* checks = nullptr) {
    Listing opened;
    const Listing& listing = withFolders(given, opened);
    if (&listing != &given) {
        movable = nullptr;
        cache = nullptr;
    }
    RenamePlan plan;
    plan.folders = listing.folders;
    // A listing given up to the plan gives up its inode numbers too (see planRenames).
    if (movable == nullptr && listing.inodeOf.size() == listing.paths.size()) {
        plan.listedInodes = listing.inodeOf;
    }
    PlanPairs pairs(plan.pairs, listing.paths, movable);
    detail::predictPairs(listing, newNameOf, cache, pairs, checks);
    return plan;
}

bool holdsLineBreak(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

// The window's pairing: each line of the converted text with the listed file of its number.
class LinePairing {
public:
    // Stops as the Rename button does: NothingToDo when the converted text or the path list
    // is blank after trimming spaces, LineCountMismatch when the two texts hold different
    // numbers of CR LF separated pieces.
    LinePairing(const Listing& listing, std::u16string_view convertedText)
        : m_lineBreaks(listing.lineBreaks) {
        if (trimSpaces(convertedText).empty() || trimSpaces(listing.pathList).empty()) {
            stop = RenameStop::NothingToDo;
            return;
        }
        m_lines = splitLines(convertedText);
        const std::size_t pieces = countPieces(listing.pathList);
        // The last piece follows the final CR LF; the paths must be the lines before it.
        if (m_lines.size() != pieces || listing.paths.size() != pieces - 1) {
            stop = RenameStop::LineCountMismatch;
            m_lines.clear();
        }
    }

    RenameStop stop = RenameStop::None;

    // The new name of listed file `i`, whose name splits as `old`. The lines show CR and LF
    // in names as stand-ins: turned back for the names whose listed part holds CR or LF alone,
    // so that a stand-in typed into another name, or one a name holds already, stays itself.
    NewName operator()(std::size_t i, const SplitNameView& old) {
        const std::u16string_view line = m_lines[i];
        if (m_lineBreaks == LineBreaks::Kept || !holdsLineBreak(old.listed)) {
            return {line};
        }
        if (old.listed.find_first_of(u"\u240D\u240A") == std::u16string_view::npos) {
            return {m_restored.emplace_back(withoutLineBreakStandIns(line))};
        }
        if (line == withLineBreakStandIns(old.listed)) {
            return {m_restored.emplace_back(old.listed)}; // left as listed
        }
        return {line, kLineBreakStandIns};
    }

private:
    LineBreaks m_lineBreaks;
    std::vector<std::u16string_view> m_lines;
    std::deque<std::u16string> m_restored; // names with their line breaks back
};

RenamePlan planByEntries(const Listing& listing, const std::vector<std::u16string_view>& newNames,
                         std::vector<FilePath>* movable) {
    if (listing.paths.empty() || newNames.size() != listing.paths.size()) {
        RenamePlan plan;
        plan.stop = listing.paths.empty() ? RenameStop::NothingToDo : RenameStop::LineCountMismatch;
        return plan;
    }
    return planPairs(
        listing, [&](std::size_t i, const SplitNameView&) { return NewName{newNames[i]}; },
        movable);
}

} // namespace

PlanCache::PlanCache() = default;
PlanCache::~PlanCache() = default;
PlanCache::PlanCache(PlanCache&&) noexcept = default;
PlanCache& PlanCache::operator=(PlanCache&&) noexcept = default;

void PlanCache::clear() {
    m_folders.reset();
}

PlanCache::Folders* PlanCache::folders() {
    if (!m_folders) {
        m_folders = std::make_unique<Folders>();
    }
    return m_folders.get();
}

RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText) {
    return planRenames(listing, convertedText, nullptr);
}

RenamePlan planRenames(const Listing& listing, std::u16string_view convertedText,
                       PlanCache* cache) {
    LinePairing lines(listing, convertedText);
    if (lines.stop != RenameStop::None) {
        RenamePlan plan;
        plan.stop = lines.stop;
        return plan;
    }
    return planPairs(listing, std::ref(lines), nullptr,
                     cache != nullptr ? cache->folders() : nullptr);
}

std::vector<PredictedFailure> predictFailures(const Listing& given,
                                              std::u16string_view convertedText, PlanCache* cache) {
    LinePairing lines(given, convertedText);
    if (lines.stop != RenameStop::None) {
        return {};
    }
    Listing opened;
    const Listing& listing = withFolders(given, opened);
    FailingLines failures(listing);
    detail::predictPairs(listing, std::ref(lines),
                         cache != nullptr && &listing == &given ? cache->folders() : nullptr,
                         failures, nullptr);
    return failures.take();
}

RenamePlan planRenames(const Listing& listing, const std::vector<std::u16string_view>& newNames) {
    return planByEntries(listing, newNames, nullptr);
}

RenamePlan planRenames(Listing&& listing, const std::vector<std::u16string_view>& newNames) {
    const bool withInodes = listing.inodeOf.size() == listing.paths.size();
    RenamePlan plan = planByEntries(listing, newNames, &listing.paths);
    if (withInodes && plan.pairs.size() == listing.inodeOf.size()) {
        plan.listedInodes = std::move(listing.inodeOf);
    }
    return plan;
}

RenamePlan planMoves(const Listing& listing, const std::vector<std::string>& newNames,
                     std::vector<MoveCheck> checks) {
    RenamePlan plan = planPairs(
        listing, [&](std::size_t i, const SplitNameView&) { return NewName::ofBytes(newNames[i]); },
        nullptr, nullptr, checks.empty() ? nullptr : &checks);
    plan.checks = std::move(checks);
    return plan;
}

RenamePlan planMoves(Listing&& listing,
                     const std::function<std::string_view(std::size_t)>& newNameOf,
                     std::vector<MoveCheck> checks) {
    RenamePlan plan = planPairs(
        listing,
        [&](std::size_t i, const SplitNameView&) { return NewName::ofBytes(newNameOf(i)); },
        &listing.paths, nullptr, checks.empty() ? nullptr : &checks);
    plan.checks = std::move(checks);
    return plan;
}

int predictedError(const RenamePair& pair) {
    switch (pair.outcome) {
    case PairOutcome::Rename:
    case PairOutcome::Unchanged:
    case PairOutcome::AlreadyThere:
        return 0;
    case PairOutcome::Refused:
        return EINVAL;
    case PairOutcome::TargetExists:
    case PairOutcome::SameTargetAsEarlier:
    case PairOutcome::TargetOfLaterFile:
        return EEXIST;
    case PairOutcome::NameTooLong:
        return ENAMETOOLONG;
    case PairOutcome::FileGone:
        return ENOENT;
    case PairOutcome::NotAFile:
    case PairOutcome::FolderChanged:
    case PairOutcome::NotTheFile:
        return ESTALE;
    }
    return EINVAL;
}

} // namespace l2h
