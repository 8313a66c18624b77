// Inside core/files: which journal folders and files are taken as the user's own. The journal
// is outside input: another user may have planted files in it, or the state folder may have
// been opened to everyone by mistake, and a planted journal could make an undo move the
// user's files. So a journal file is read only from a folder of the user's that nobody else
// can write, and only when it is a plain file of the user's that nothing else names, of a
// size a run can write and of a time that has been. What is refused is named in a warning
// that says how to put it right; it is never read.
#pragma once

#include "core/system/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace l2h {

// The largest journal file a run writes, and so the largest one read: 4 GiB holds some 19
// million moves (an intent with two names of 60 bytes and its outcome take about 220 bytes),
// far more than a folder tree the window or `l2h` would plan in memory. A larger file is
// refused without reading a byte, so a huge (or sparse) planted file costs nothing.
inline constexpr std::uint64_t kMaxJournalFileSize = std::uint64_t{4} << 30;

// How far ahead of this machine's clock a run's id may be: a journal folder shared between
// machines (a home folder over NFS) sees their clocks differ by seconds, a clock set right
// by NTP jumps by a few minutes. An id further ahead is refused, since its run would pass
// for the newest, and be offered for undo, for as long as the clock stays behind it.
inline constexpr std::int64_t kJournalClockSkewMicros = 10LL * 60 * 1000 * 1000;

namespace detail {

// Opens the journal folder for reading. Missing: no descriptor and `refusal` empty. Refused
// (not the user's, writable by others, or below a folder others can change): no descriptor
// and `refusal` says why and how to fix it. Throws FileError when it exists but cannot be
// opened.
UniqueFd openJournalFolder(const std::filesystem::path& folder, std::string& refusal);

// Opens the journal folder a writer has just made (or found). One of the user's that is open
// to others is tightened to 0700 first; one that is not the user's, or lies below a folder
// others can change, throws FileError (EACCES, with the refusal as its description).
UniqueFd openJournalFolderForWriting(const std::filesystem::path& folder);

// Opens the journal file `name` of the folder `folderFd` for reading, when it is one to take:
// a regular file (never following a link, never waiting on a FIFO), the user's, mode 0600,
// one link, at most kMaxJournalFileSize, its id's time not ahead of the clock by more than
// kJournalClockSkewMicros. Otherwise no descriptor, and `refusal` says why, naming `shown`
// (empty when the file is gone since the folder was listed). `info` is the file's fstat.
UniqueFd openJournalFile(int folderFd, const std::string& name, const std::filesystem::path& shown,
                         std::string& refusal, struct stat& info);

// The time a run's id names, in microseconds since 1970-01-01 UTC (none for no id).
bool runIdTimeMicros(std::string_view id, std::int64_t& micros);

} // namespace detail
} // namespace l2h
