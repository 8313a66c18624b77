// Writing a whole file in one step, for files that other programs read while we write them.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace l2h {

// Why a write failed: the errno value and the path it concerns, which is the folder when
// the missing folders could not be made, and the file otherwise.
struct WriteFailure {
    int code = 0;
    std::filesystem::path path;
    bool makingFolder = false;
    explicit operator bool() const { return code != 0; }
};

// Whether the new file is flushed to the disk before it takes the old one's place. A cache
// that checks what it reads and is made again when damaged need not wait for the disk: a crash
// can then leave it damaged, never a part of it shown as whole.
enum class Flush { ToDisk, NotForACache };

// Makes the missing folders above `target`, writes `bytes` with permissions `mode` to a new
// file beside it, flushes that to the disk (unless told not to) and renames it over `target`,
// so a reader sees either the old file or the whole new one, never a part. On failure the new
// file is gone and `target` is as it was.
WriteFailure writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                 mode_t mode, Flush flush = Flush::ToDisk);

} // namespace l2h
