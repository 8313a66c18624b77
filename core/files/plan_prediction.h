// Inside core/files: the one prediction of a list of moves against the folders' models, which
// every plan shares (the rename, its dry run, the window's marks, an undo and its dry run).
// Folder by folder, each pair is first judged on its own (unchanged, refused, too long), then
// the pairs left are played through in list order against the folder's entries.
#pragma once

#include "core/files/folder_model.h"
#include "core/files/listing.h"
#include "core/files/move.h"
#include "core/files/rename_plan.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace l2h {

namespace detail {

// What planning read of one folder, and what its probe found.
struct FolderRead {
    FolderModel model;
    // The hash of each entry's name, in a folder that tells case apart (where each name is
    // its own key): made once, as the entries are read.
    std::vector<std::uint32_t> hashes;
    FolderMover mover;
    // Characters (UTF-8 sequences) the probe moved a file to and back, and those the file
    // system refused with the errno it gave.
    std::string kept;
    std::map<std::string, int> refused;
    // The probe file vanished: the file system loses files renamed to such names.
    bool losesFiles = false;
};

} // namespace detail

struct PlanCache::Folders {
    std::unordered_map<std::uint32_t, detail::FolderRead> byIndex;
};

namespace detail {

// The new name of a listed file: text (its kept tail goes after it), or with `bytes` set, the
// whole name as bytes (a journal's). `refusal` says why it is refused beyond the rules every
// name follows (null when it is not).
struct NewName {
    NewName(std::u16string_view text, const char* why = nullptr) : name(text), refusal(why) {}
    static NewName ofBytes(std::string_view whole) {
        NewName made(std::u16string_view{});
        made.isBytes = true;
        made.bytes = whole;
        return made;
    }
    std::u16string_view name;
    const char* refusal = nullptr;
    bool isBytes = false;
    std::string_view bytes;
};

using NewNameOf = std::function<NewName(std::size_t file, const SplitNameView& present)>;

// Where the prediction goes: every pair whole (a plan), or the failing ones alone (the marks).
class PredictionSink {
public:
    virtual ~PredictionSink() = default;
    // Pair `i` of folder `folder`: its folder's path, its new name, the outcome judged on its
    // own.
    virtual void add(std::size_t i, std::uint32_t folder, std::string_view folderPath,
                     std::string_view toName, PairOutcome outcome, std::string reason) = 0;
    // The listed path of pair `i`.
    virtual const FilePath& from(std::size_t i) const = 0;
    virtual void set(std::size_t i, PairOutcome outcome, std::string reason,
                     bool sameFileOtherCase = false) = 0;
    // Pair `i` (AlreadyThere) is to remove what a killed move left under its present name.
    virtual void leftover(std::size_t /*i*/) {}
};

// Predicts every pair of `listing` (its folders open) into `sink`. `checks`: one per file,
// for moves taken back; null for a rename. `cache`: what earlier plans read of the folders.
void predictPairs(const Listing& listing, const NewNameOf& newNameOf, PlanCache::Folders* cache,
                  PredictionSink& sink, const std::vector<MoveCheck>* checks);

// The name part of a path: the bytes after its last "/".
std::string_view nameOf(std::string_view path);

} // namespace detail
} // namespace l2h
