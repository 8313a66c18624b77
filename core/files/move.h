// Inside core/files: moving one file to a free name inside its folder, never replacing
// another file, on whatever the folder's file system allows; the temporary names of a change
// of letter case; and the probe that tries a file system's renames on a file of our own
// before a user's file is trusted to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace l2h::detail {

// The ways of moving without replacing, most preferred first. A folder takes the first its
// file system does not refuse.
enum class MoveMethod : std::uint8_t {
    NotFound,      // no move made yet: the first finds the method
    NoReplaceFlag, // renameat2(RENAME_NOREPLACE)
    LinkThenUnlink,
    // Neither of those (SMB, SFTP servers without links): the target is made exclusively as
    // an empty file of ours, and the file is moved onto it only while it is still that file.
    ReserveTarget,
};

// One folder's way of moving, found on its first move and kept for the folder's others, so
// that the refused ways are tried once per folder, not once per file.
class FolderMover {
public:
    // Moves `from` to `to` inside the folder `dir`. 0, or the errno of the failure: EEXIST
    // when `to` is taken (also by the very file in another spelling, on a folder that ignores
    // case: see moveThroughTemporary).
    int move(int dir, const char* from, const char* to);

    MoveMethod method() const { return m_method; }

private:
    int moveBy(MoveMethod method, int dir, const char* from, const char* to);
    MoveMethod m_method = MoveMethod::NotFound;
};

// A name for the middle step of a change of letter case: "l2h-PID-N.tmp", free in `dir` now.
// Empty when none is found.
std::string temporaryName(int dir);

// Whether the file at `name` is still there under it (a regular file or not). Anything but
// "not there" counts as there: a file is never called lost on a guess.
bool stillThere(int dir, const char* name);
// Whether the folder's entries hold `name`, spelled so: what a FUSE driver that answers for a
// lost file from its cache cannot hide.
bool isListed(int dir, std::string_view name);

// Whether `name` in `dir` holds only what a move to it that was killed half-way leaves beside
// the file under `original`: an empty file (the reserved name), or the same file under a
// second name (a link not yet unlinked: the same inode, or on a file system that numbers
// links apart, the same bytes). Removing it loses nothing.
bool isLeftover(int dir, std::string_view name, std::string_view original);

enum class ProbeResult {
    Kept,    // moved to the name and back: the file system keeps such names
    Refused, // it refused the name and kept the file: each move to it fails as itself
    Lost,    // the probe file is under neither name: the file system loses such files
    Failed,  // the probe file could not be made: nothing learnt
};

struct Probe {
    ProbeResult result = ProbeResult::Kept;
    int error = 0; // Refused: what the file system answered
};

// Moves a probe file of our own (hidden, made and removed here) in `dir` to a name holding
// `characters` and back. `characters` is UTF-8, at most about 200 bytes.
Probe probeNames(int dir, FolderMover& mover, std::string_view characters);

} // namespace l2h::detail
