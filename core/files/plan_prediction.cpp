#include "core/files/plan_prediction.h"

#include "core/alphabet/codepage.h"
#include "core/alphabet/utf8.h"
#include "core/files/file_identity.h"
#include "core/files/folder_table.h"
#include "core/files/name_holders.h"
#include "core/files/packed_strings.h"
#include "core/files/rename_report.h"
#include "core/system/file_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace l2h::detail {

namespace {

constexpr const char* kInvalidName = "Invalid file name";
constexpr const char* kFolderChanged = "The folder was moved or replaced since it was listed";
constexpr const char* kNotAFile = "No longer a regular file";
constexpr const char* kNotTheFile = "not the file that was renamed";
constexpr const char* kNoLongerThere = "no longer there";
constexpr std::size_t kNameMax = 255;
// The bytes of characters one probe name holds, well inside a name's 255.
constexpr std::size_t kProbeBytes = 180;

bool isDotName(std::u16string_view name) {
    return name == u"." || name == u"..";
}

// Whether a new name may not be used. The name is only ever a name inside the file's own
// folder: a separator or NUL would make it reach elsewhere.
bool isRefused(std::u16string_view newName, const SplitNameView& old) {
    for (const char16_t c : newName) {
        if (c == u'/' || c == u'\0') {
            return true;
        }
    }
    // An empty line would leave only the kept tail (".mp3"), a hidden file here.
    if (newName.empty() && !old.listed.empty()) {
        return true;
    }
    if (isDotName(newName)) {
        return true;
    }
    // The whole new name, with the tail, "." or "..".
    const std::size_t size = newName.size() + old.tail.size();
    const auto dots = [](std::u16string_view text) {
        return text.find_first_not_of(u'.') == std::u16string_view::npos;
    };
    return size >= 1 && size <= 2 && dots(newName) && dots(old.tail);
}

bool isRefusedBytes(std::string_view name) {
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
}

// A file reachable by its path that its new name would put out of reach of any path. A file
// deep enough to be past PATH_MAX already is renamed through its folder's handle all the same.
bool crossesPathLimit(std::size_t fromSize, std::size_t toSize) {
    return toSize >= PATH_MAX && fromSize < PATH_MAX;
}

std::string shown(const FilePath& path) {
    return toUtf8(pathText(path));
}

// `text` encoded as UTF-8 at `out`, which has utf8Room(text.size()) bytes; the bytes written.
std::size_t encodeInto(std::u16string_view text, char* out) {
    return text.empty() ? 0 : encodeUtf8(text, out);
}

// A pair of one folder, with the names the folder's play compares.
struct FolderPair {
    std::uint32_t pair = 0;
    std::string_view fromName;
    std::string_view toName;    // for a pending pair
    std::uint32_t fromHash = 0; // Holders::hashOf(fromName)
};

// The characters of `names` a probe must try: every character beyond ASCII and every ASCII
// mark but the plainest, each once, as UTF-8 sequences.
std::set<std::string> probedCharacters(const std::vector<FolderPair>& pending) {
    std::set<std::string> characters;
    for (const FolderPair& pair : pending) {
        const std::string_view name = pair.toName;
        for (std::size_t i = 0; i < name.size();) {
            const auto byte = static_cast<unsigned char>(name[i]);
            std::size_t length = 1;
            if (byte >= 0xC0) {
                length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            }
            length = std::min(length, name.size() - i);
            const bool plain = byte < 0x80 && (std::isalnum(byte) != 0 || byte == ' ' ||
                                               byte == '.' || byte == '-' || byte == '_');
            if (!plain) {
                characters.emplace(name.substr(i, length));
            }
            i += length;
        }
    }
    return characters;
}

// Plays the moves of one folder through in list order against its model, and tells the sink
// each pending pair's outcome.
class FolderPrediction {
public:
    FolderPrediction(PredictionSink& pairs, FolderTable& folders, PlanCache::Folders* cache,
                     const std::vector<MoveCheck>* checks)
        : m_pairs(pairs), m_folders(folders), m_cache(cache), m_checks(checks) {}

    // `listed`: every pair of the folder, `pending` those its entries decide; both in list
    // order.
    void run(std::uint32_t folder, const std::vector<FolderPair>& listed,
             const std::vector<FolderPair>& pending) {
        if (m_folders.verify(folder) != 0) {
            failAll(pending, PairOutcome::FolderChanged, kFolderChanged);
            return;
        }
        const int fd = m_folders.handle(folder);
        FolderRead* read = nullptr;
        if (m_cache != nullptr && fd >= 0) {
            const auto cached = m_cache->byIndex.find(folder);
            read = cached != m_cache->byIndex.end() ? &cached->second : nullptr;
        }
        FolderRead fresh;
        if (read == nullptr) {
            const int error = fd < 0 ? errno : readFolderModel(fd, fresh.model);
            if (error != 0) {
                failAll(pending, PairOutcome::FolderChanged,
                        error == ESTALE ? kFolderChanged : errnoDescription(error));
                return;
            }
            if (!fresh.model.caseInsensitive) {
                const PackedStrings<char>& names = fresh.model.entries.names;
                fresh.hashes.reserve(names.size());
                for (std::size_t i = 0; i < names.size(); ++i) {
                    fresh.hashes.push_back(Holders::hashOf(names[i]));
                }
            }
            read = m_cache != nullptr ? &(m_cache->byIndex[folder] = std::move(fresh)) : &fresh;
        }
        const FolderEntries& entries = read->model.entries;
        m_read = read;
        m_fd = fd;
        m_caseInsensitive = read->model.caseInsensitive;
        m_identityRule = {read->model.fileSystem.stableInodes,
                          read->model.fileSystem.renameSetsTime};
        m_keys.clear();
        m_holders.reset(entries.names.size() + pending.size());
        for (std::size_t i = 0; i < entries.names.size(); ++i) {
            const std::string_view key = keyOf(entries.names[i]);
            bool made = false;
            Holders::Slot& slot =
                m_holders.at(key, m_caseInsensitive ? Holders::hashOf(key) : read->hashes[i], made);
            if (made) {
                slot.holder = Holder{Holder::Kind::Unlisted, entries.types[i], 1, 0};
            } else {
                ++slot.holder.spellings;
            }
        }
        for (const FolderPair& pair : listed) {
            if (Holders::Slot* found = findFrom(pair)) {
                found->holder.kind = Holder::Kind::Listed;
                found->holder.pair = pair.pair;
            }
        }
        // A name the file system cannot hold is refused before anything is tried, the probe
        // included (a FAT driver loses the file it fails to rename).
        m_refused.assign(pending.size(), false);
        m_probed.clear();
        for (std::size_t p = 0; p < pending.size(); ++p) {
            if (const char* why = cannotHold(read->model.fileSystem, pending[p].toName)) {
                m_pairs.set(pending[p].pair, PairOutcome::Refused, why);
                m_refused[p] = true;
            } else {
                m_probed.push_back(pending[p]);
            }
        }
        if (!probe(m_probed)) {
            return;
        }
        for (std::size_t p = 0; p < pending.size(); ++p) {
            if (!m_refused[p]) {
                predict(pending[p]);
            }
        }
    }

private:
    // Holders of the present name of `pair`: the hash of a name that is its own key was made
    // with the pair.
    Holders::Slot* findFrom(const FolderPair& pair) {
        if (!m_caseInsensitive) {
            return m_holders.find(pair.fromName, pair.fromHash);
        }
        const std::string_view key = keyOf(pair.fromName);
        return m_holders.find(key, Holders::hashOf(key));
    }

    std::string_view keyOf(std::string_view name) {
        if (!m_caseInsensitive) {
            return name;
        }
        m_keys.push_back(foldedName(name));
        return m_keys.back();
    }

    void failAll(const std::vector<FolderPair>& pending, PairOutcome outcome,
                 const std::string& why) {
        for (const FolderPair& pair : pending) {
            m_pairs.set(pair.pair, outcome, why);
        }
    }

    // Where the folder's renames cannot be taken on trust, a probe file of ours is moved to
    // names of the characters the pairs use before any pair is predicted to move. False when
    // the folder is refused (every pending pair told why).
    bool probe(const std::vector<FolderPair>& pending) {
        FolderRead& read = *m_read;
        if (read.model.fileSystem.vouched || m_fd < 0) {
            return true;
        }
        if (!read.losesFiles) {
            std::string batch;
            std::vector<std::string> batchCharacters;
            const auto tryBatch = [&] {
                if (batch.empty()) {
                    return;
                }
                const Probe result = probeNames(m_fd, read.mover, batch);
                if (result.result == ProbeResult::Lost) {
                    read.losesFiles = true;
                } else if (result.result == ProbeResult::Kept) {
                    read.kept += batch;
                } else if (result.result == ProbeResult::Refused) {
                    // Which of them: each on its own.
                    for (const std::string& c : batchCharacters) {
                        const Probe one = probeNames(m_fd, read.mover, c);
                        if (one.result == ProbeResult::Lost) {
                            read.losesFiles = true;
                            return;
                        }
                        if (one.result == ProbeResult::Refused) {
                            read.refused[c] = one.error;
                        } else if (one.result == ProbeResult::Kept) {
                            read.kept += c;
                        }
                    }
                }
                batch.clear();
                batchCharacters.clear();
            };
            for (const std::string& c : probedCharacters(pending)) {
                if (read.kept.find(c) != std::string::npos || read.refused.count(c) != 0) {
                    continue;
                }
                if (batch.size() + c.size() > kProbeBytes) {
                    tryBatch();
                }
                batch += c;
                batchCharacters.push_back(c);
                if (read.losesFiles) {
                    break;
                }
            }
            tryBatch();
        }
        if (read.losesFiles) {
            failAll(pending, PairOutcome::Refused,
                    "this file system (" + read.model.fileSystem.shownName +
                        ") loses a file renamed to such a name: a probe file of ours vanished, so "
                        "nothing in this folder is renamed");
            return false;
        }
        return true;
    }

    // Why the folder's file system refused a character of `name` when the probe tried it,
    // or empty.
    std::string refusalOf(std::string_view name) const {
        for (const auto& [c, error] : m_read->refused) {
            if (name.find(c) != std::string_view::npos) {
                return "this file system refuses the character " + c +
                       " in a name: " + errnoDescription(error);
            }
        }
        return {};
    }

    // Whether the folder itself answers for `name` now (a case-insensitive folder may fold
    // fewer letters than the plan's rule).
    bool resolves(std::string_view name) const {
        const std::string bytes(name);
        struct stat st {};
        return ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // The file under `name` now is the one `recorded` names.
    bool holdsFile(std::string_view name, const FileIdentity& recorded) const {
        const std::string bytes(name);
        FileIdentity now;
        bool regular = false;
        return identityOf(m_fd, bytes.c_str(), now, regular) && regular &&
               isSameFile(recorded, now, m_identityRule);
    }

    // A move taken back: whether the file to move is the one the run moved. False when the
    // pair was told its outcome.
    bool checked(const FolderPair& pair, Holders::Slot* source) {
        const MoveCheck& check = (*m_checks)[pair.pair];
        if (source != nullptr && source->holder.kind == Holder::Kind::RenamedInto &&
            source->holder.pair < pair.pair) {
            return true; // an earlier move of this list put it there: its own proof
        }
        const bool present = source != nullptr && source->holder.kind != Holder::Kind::RenamedInto;
        const bool atPresent = present && holdsFile(pair.fromName, check.present);
        const bool atOld =
            holdsFile(pair.toName, check.before) || holdsFile(pair.toName, check.present);
        // A run killed in this move (link made, old name not yet unlinked; or the new name
        // reserved, the file not yet moved) leaves the file under its old name and a leftover
        // under the new one.
        const bool leftover = atOld && check.outcomeUnknown && present &&
                              isLeftover(m_fd, pair.fromName, pair.toName);
        if (atPresent && !leftover) {
            return true;
        }
        if (atOld) {
            m_pairs.set(pair.pair, PairOutcome::AlreadyThere, {});
            if (leftover) {
                m_pairs.leftover(pair.pair);
                source->holder = Holder{Holder::Kind::Vacated, DT_UNKNOWN, 1, 0};
            }
            return false;
        }
        if (source != nullptr) {
            m_pairs.set(pair.pair, PairOutcome::NotTheFile, kNotTheFile);
        } else {
            m_pairs.set(pair.pair, PairOutcome::FileGone, kNoLongerThere);
        }
        return false;
    }

    void predict(const FolderPair& pair) {
        const std::uint32_t index = pair.pair;
        const std::string_view toName = pair.toName;
        if (const std::string why = refusalOf(toName); !why.empty()) {
            m_pairs.set(index, PairOutcome::Refused, why);
            return;
        }
        Holders::Slot* source = findFrom(pair);
        if (source != nullptr && source->holder.kind == Holder::Kind::Vacated) {
            source = nullptr; // moved away earlier in the play
        }
        if (m_checks != nullptr) {
            if (!checked(pair, source)) {
                return;
            }
        } else if (source == nullptr ||
                   (source->holder.spellings == 1 && (source->holder.kind != Holder::Kind::Listed ||
                                                      source->holder.pair != index))) {
            m_pairs.set(index, PairOutcome::FileGone, errnoDescription(ENOENT));
            return;
        }
        unsigned char type = source->holder.type;
        if (type == DT_UNKNOWN || source->holder.spellings > 1) {
            struct stat st {};
            const std::string bytes(pair.fromName);
            type =
                ::fstatat(m_fd, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    ? DT_REG
                    : DT_UNKNOWN;
        }
        if (type != DT_REG && source->holder.kind != Holder::Kind::RenamedInto) {
            m_pairs.set(index, PairOutcome::NotAFile, kNotAFile);
            return;
        }

        const std::string_view target = keyOf(toName);
        const std::uint32_t targetHash = Holders::hashOf(target);
        Holders::Slot* holder = m_holders.find(target, targetHash);
        if (holder != nullptr && holder->holder.kind == Holder::Kind::Vacated) {
            moveInto(index, source, holder->holder);
            return;
        }
        if (holder != nullptr && m_caseInsensitive && holder->holder.spellings > 1) {
            // The folder holds names here that only its server tells apart: whichever a name
            // reaches is no proof of which file it is.
            m_pairs.set(index, PairOutcome::TargetExists,
                        std::string(toName) +
                            " exists already, in another letter case this folder does not tell "
                            "apart");
            return;
        }
        if (holder != nullptr && m_caseInsensitive &&
            holder->holder.kind != Holder::Kind::RenamedInto && !resolves(toName)) {
            // The rule folds these names together; the folder does not.
            if (holder == source) {
                // Still this file: nothing in the folder spells the new name.
                m_pairs.set(index, PairOutcome::Rename, {});
                return;
            }
            holder = nullptr;
        }
        if (holder == nullptr) {
            if (m_caseInsensitive && resolves(toName)) {
                m_pairs.set(index, PairOutcome::TargetExists,
                            std::string(toName) + " exists already");
                return;
            }
            bool made = false;
            moveInto(index, source, m_holders.at(target, targetHash, made).holder);
            return;
        }
        const Holder& h = holder->holder;
        if (holder == source) {
            // Another spelling of its own name in a case-insensitive folder.
            m_pairs.set(index, PairOutcome::Rename, {}, true);
            Holder& moved = source->holder;
            moved.kind = Holder::Kind::RenamedInto;
            moved.pair = index;
            return;
        }
        switch (h.kind) {
        case Holder::Kind::Listed:
            if (h.pair > index) {
                m_pairs.set(index, PairOutcome::TargetOfLaterFile,
                            "still the name of " + shown(m_pairs.from(h.pair)) +
                                ", later in the list");
            } else {
                m_pairs.set(index, PairOutcome::TargetExists,
                            std::string(toName) + " exists already");
            }
            return;
        case Holder::Kind::RenamedInto:
            m_pairs.set(index, PairOutcome::SameTargetAsEarlier,
                        "the new name of " + shown(m_pairs.from(h.pair)) +
                            " too, earlier in the list");
            return;
        case Holder::Kind::Unlisted:
            m_pairs.set(index, PairOutcome::TargetExists, std::string(toName) + " exists already");
            return;
        case Holder::Kind::Vacated:
            return; // taken above
        }
    }

    // Pair `index` moves the file of `source` into the name `target` holds.
    void moveInto(std::uint32_t index, Holders::Slot* source, Holder& target) {
        m_pairs.set(index, PairOutcome::Rename, {});
        Holder moved = source->holder;
        moved.kind = Holder::Kind::RenamedInto;
        moved.pair = index;
        moved.spellings = 1;
        moved.type = DT_REG;
        if (source->holder.spellings > 1) {
            --source->holder.spellings;
            source->holder.kind = Holder::Kind::Unlisted;
        } else {
            source->holder = Holder{Holder::Kind::Vacated, DT_UNKNOWN, 1, 0};
        }
        target = moved;
    }

    PredictionSink& m_pairs;
    FolderTable& m_folders;
    PlanCache::Folders* m_cache;
    const std::vector<MoveCheck>* m_checks;
    FolderRead* m_read = nullptr;
    int m_fd = -1;
    bool m_caseInsensitive = false;
    IdentityRule m_identityRule;
    Holders m_holders;
    std::deque<std::string> m_keys; // folded names the table's names point into
    std::vector<bool> m_refused;    // of the pending pairs: refused by the file system's rules
    std::vector<FolderPair> m_probed;
};

} // namespace

std::string_view nameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void predictPairs(const Listing& listing, const NewNameOf& newNameOf, PlanCache::Folders* cache,
                  PredictionSink& pairs, const std::vector<MoveCheck>* checks) {
    FolderTable& folders = *listing.folders;
    // The files of each folder in list order: folder f's are byFolder[starts[f], starts[f + 1]).
    std::vector<std::uint32_t> starts(folders.size() + 1, 0);
    for (const std::uint32_t folder : listing.folderOf) {
        ++starts[folder + 1];
    }
    for (std::size_t f = 1; f < starts.size(); ++f) {
        starts[f] += starts[f - 1];
    }
    std::vector<std::uint32_t> byFolder(listing.paths.size());
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < listing.folderOf.size(); ++i) {
            byFolder[next[listing.folderOf[i]]++] = static_cast<std::uint32_t>(i);
        }
    }

    FolderPrediction prediction(pairs, folders, cache, checks);
    PackedStrings<char> toNames; // of the folder's pending pairs
    std::vector<FolderPair> listed;
    std::vector<FolderPair> pending;
    std::u16string nameText;
    std::string toNameRoom; // grows to the longest new name, never cleared
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        toNames.clear();
        listed.clear();
        pending.clear();
        for (std::uint32_t k = starts[folder]; k < starts[folder + 1]; ++k) {
            const std::uint32_t i = byFolder[k];
            const FilePath& from = listing.paths[i];
            const std::string_view fromName = nameOf(from.native());
            const std::string_view folderPath =
                std::string_view(from.native()).substr(0, from.native().size() - fromName.size());
            const SplitNameView old = splitFileName(fromName, nameText);
            const NewName newName = newNameOf(i, old);
            std::string_view toName = newName.bytes;
            if (!newName.isBytes) {
                // The name and the tail each encoded on their own, as two texts.
                const std::size_t room = utf8Room(newName.name.size()) + utf8Room(old.tail.size());
                if (toNameRoom.size() < room) {
                    toNameRoom.resize(room);
                }
                std::size_t length = encodeInto(newName.name, toNameRoom.data());
                length += encodeInto(old.tail, toNameRoom.data() + length);
                toName = std::string_view(toNameRoom.data(), length);
            }
            const std::size_t fromSize = from.native().size();
            PairOutcome outcome = PairOutcome::Rename;
            std::string reason;
            if (fromName == toName) {
                outcome = PairOutcome::Unchanged;
            } else if (newName.refusal != nullptr) {
                outcome = PairOutcome::Refused;
                reason = newName.refusal;
            } else if (newName.isBytes ? isRefusedBytes(toName) : isRefused(newName.name, old)) {
                outcome = PairOutcome::Refused;
                reason = kInvalidName;
            } else if (toName.size() > kNameMax ||
                       crossesPathLimit(fromSize, folderPath.size() + toName.size())) {
                outcome = PairOutcome::NameTooLong;
                reason = errnoDescription(ENAMETOOLONG);
            } else {
                toNames.add(toName);
            }
            const std::uint32_t hash = Holders::hashOf(fromName);
            pairs.add(i, folder, folderPath, toName, outcome, std::move(reason));
            // The listed path may have been taken over by the plan: its name is read there.
            const std::string_view path = pairs.from(i).native();
            listed.push_back({i, path.substr(path.size() - fromName.size()), {}, hash});
            if (outcome == PairOutcome::Rename) {
                pending.push_back(listed.back());
            }
        }
        if (!pending.empty()) {
            for (std::size_t p = 0; p < pending.size(); ++p) {
                pending[p].toName = toNames[p];
            }
            prediction.run(folder, listed, pending);
        }
    }
}

} // namespace l2h::detail
