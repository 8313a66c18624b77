// lng.dat: 42 entries of two length-prefixed strings (16-bit little-endian byte counts,
// Windows-1253 text), no header. Reading is bounds-checked: a damaged file never reads past
// its end, a cut string keeps the bytes that remain and the strings after it are empty.
#pragma once

#include "core/alphabet/alphabet_table.h"
#include "core/system/file_error.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace l2h {

// A length field is 16 bits, so one stored string holds at most this many bytes.
inline constexpr std::size_t kMaxAlphabetStringBytes = 0xFFFF;

// Decodes a whole record from the file's bytes. Bytes after entry 42 are ignored.
AlphabetRecord parseAlphabetRecord(std::string_view bytes);
// Encodes the record; characters Windows-1253 cannot represent become "?". A string longer
// than a length field can count is cut to its first kMaxAlphabetStringBytes bytes, so the
// file stays readable.
std::string serializeAlphabetRecord(const AlphabetRecord& record);

// True when `path` is a regular file (a folder of that name counts as absent).
bool alphabetFileExists(const std::filesystem::path& path);

// The alphabet file named is there but is a folder, a FIFO, a device or a socket. Its
// description says so: "is a FIFO, not a regular file".
class NotRegularFileError : public FileError {
public:
    using FileError::FileError;
};

// Fills the table from the file, or with the built-in table when the file is absent or its
// stored name is exactly "gr". The record is cleared and refilled whenever the file is read.
// Throws FileError when the file exists but cannot be opened or read.
void loadAlphabetFile(AlphabetTable& table, AlphabetRecord& record,
                      const std::filesystem::path& path);

// The alphabet file a user names (l2h --alphabet FILE): read as loadAlphabetFile reads it,
// but it must be there. Throws FileError ENOENT when nothing is at `path`,
// NotRegularFileError when something other than a regular file is, and FileError when it
// cannot be opened or read. A FIFO or a device is never opened, so nothing blocks.
void loadNamedAlphabetFile(AlphabetTable& table, AlphabetRecord& record,
                           const std::filesystem::path& path);

// What the windows show for a failure of the alphabet file: the description, CR LF, the
// path (when the error names one), CR LF, CR LF, "Error Code : " and the number.
std::u16string alphabetFileErrorMessage(const FileError& error);

// Writes the whole record from byte 0 without truncating a longer file. Throws FileError
// (a missing folder is not created, except the packaged build's own configuration folder).
void writeAlphabetFile(const AlphabetRecord& record, const std::filesystem::path& path);

// Deletes the file when the existence test finds it; otherwise does nothing. Throws FileError.
void deleteAlphabetFile(const std::filesystem::path& path);

// Where the program keeps lng.dat: beside the executable (a build run from its tree) or in
// $XDG_CONFIG_HOME/latin2hellas (a packaged build; $HOME/.config when that is unset).
// Throws FileError when the executable or the home folder cannot be found.
std::filesystem::path defaultAlphabetFilePath();
// The folder of the running executable (/proc/self/exe). Throws FileError.
std::filesystem::path executableFolder();

namespace detail {
// defaultAlphabetFilePath with its inputs spelled out: `configHome` is the user's
// configuration folder (empty when unknown), used only for a packaged build.
std::filesystem::path alphabetFilePathFor(bool packaged, const std::filesystem::path& exeFolder,
                                          const std::filesystem::path& configHome);
// Makes `folder` and its missing parents (mode 0700). Throws FileError.
void createFolders(const std::filesystem::path& folder);
} // namespace detail

} // namespace l2h
