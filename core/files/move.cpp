#include "core/files/move.h"

#include "core/files/folder_model.h"
#include "core/system/file_descriptor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::detail {

namespace {

int errnoOr(int result) {
    return result == 0 ? 0 : errno;
}

// Whether `error` says the file system does not do `method` at all (rather than that this
// move failed).
bool refuses(MoveMethod method, int error) {
    switch (method) {
    case MoveMethod::NoReplaceFlag:
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    case MoveMethod::LinkThenUnlink:
        return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
               error == EXDEV;
    case MoveMethod::NotFound:
    case MoveMethod::ReserveTarget:
        return false;
    }
    return false;
}

MoveMethod next(MoveMethod method) {
    switch (method) {
    case MoveMethod::NotFound:
        return MoveMethod::NoReplaceFlag;
    case MoveMethod::NoReplaceFlag:
        return MoveMethod::LinkThenUnlink;
    case MoveMethod::LinkThenUnlink:
    case MoveMethod::ReserveTarget:
        return MoveMethod::ReserveTarget;
    }
    return MoveMethod::ReserveTarget;
}

bool sameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The target made as an empty file of ours (O_EXCL: it fails on any present entry), then the
// file moved onto it while it is still that empty file. Another writer's file is never what
// is replaced: it is either refused by the exclusive create or seen by the check.
int moveOntoReservation(int dir, const char* from, const char* to) {
    struct stat source {};
    if (::fstatat(dir, from, &source, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    UniqueFd reserved(
        ::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!reserved.valid()) {
        return errno;
    }
    struct stat mine {};
    const bool known = ::fstat(reserved.get(), &mine) == 0;
    reserved.reset();
    const auto stillMine = [&] {
        struct stat now {};
        return known && ::fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(now.st_mode) && now.st_size == 0 && sameNode(now, mine);
    };
    if (!stillMine()) {
        return EEXIST; // someone else's now: leave it be
    }
    if (::renameat(dir, from, dir, to) != 0) {
        const int error = errno;
        if (stillMine()) {
            ::unlinkat(dir, to, 0);
        }
        return error;
    }
    return 0;
}

} // namespace

int FolderMover::moveBy(MoveMethod method, int dir, const char* from, const char* to) {
    switch (method) {
    case MoveMethod::NotFound:
    case MoveMethod::NoReplaceFlag:
        return errnoOr(::renameat2(dir, from, dir, to, RENAME_NOREPLACE));
    case MoveMethod::LinkThenUnlink: {
        // link() never replaces: it fails with EEXIST.
        if (::linkat(dir, from, dir, to, 0) != 0) {
            return errno;
        }
        if (::unlinkat(dir, from, 0) != 0) {
            const int error = errno;
            ::unlinkat(dir, to, 0);
            return error;
        }
        return 0;
    }
    case MoveMethod::ReserveTarget:
        return moveOntoReservation(dir, from, to);
    }
    return EINVAL;
}

int FolderMover::move(int dir, const char* from, const char* to) {
    if (m_method != MoveMethod::NotFound) {
        return moveBy(m_method, dir, from, to);
    }
    for (MoveMethod method = MoveMethod::NoReplaceFlag;; method = next(method)) {
        const int error = moveBy(method, dir, from, to);
        if (method == MoveMethod::ReserveTarget || !refuses(method, error)) {
            // Only a move made settles the way: an error may be this move's own (fusefat
            // answers EEXIST for a taken name before it refuses the flag).
            if (error == 0) {
                m_method = method;
            }
            return error;
        }
        if (!stillThere(dir, from)) {
            return ENOENT; // the refused way took the file along: never try another
        }
    }
}

std::string temporaryName(int dir) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "l2h-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            return name;
        }
    }
    return {};
}

bool stillThere(int dir, const char* name) {
    struct stat st {};
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

namespace {

// Whether the two open files hold the same bytes.
bool sameBytes(int a, int b) {
    std::array<char, 64 * 1024> left{};
    std::array<char, 64 * 1024> right{};
    for (;;) {
        const ssize_t got = ::read(a, left.data(), left.size());
        if (got < 0) {
            return false;
        }
        std::size_t filled = 0;
        while (filled < static_cast<std::size_t>(got)) {
            const ssize_t more =
                ::read(b, right.data() + filled, static_cast<std::size_t>(got) - filled);
            if (more <= 0) {
                return false;
            }
            filled += static_cast<std::size_t>(more);
        }
        if (got == 0) {
            char extra = 0;
            return ::read(b, &extra, 1) == 0;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) {
            return false;
        }
    }
}

} // namespace

bool isLeftover(int dir, std::string_view name, std::string_view original) {
    const std::string leftover(name);
    const std::string file(original);
    struct stat left {};
    struct stat right {};
    if (::fstatat(dir, leftover.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(left.st_mode)) {
        return false;
    }
    // Two entries of their own, each spelled so: on a folder that ignores case, two spellings of
    // one name are one file, and removing either would remove it.
    if (leftover == file || !isListed(dir, leftover) || !isListed(dir, file)) {
        return false;
    }
    if (left.st_size == 0) {
        return true;
    }
    if (::fstatat(dir, file.c_str(), &right, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(right.st_mode) ||
        left.st_size != right.st_size) {
        return false;
    }
    if (sameNode(left, right) && left.st_nlink > 1) {
        return true;
    }
    const UniqueFd a(
        ::openat(dir, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    const UniqueFd b(::openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    return a.valid() && b.valid() && sameBytes(a.get(), b.get());
}

bool isListed(int dir, std::string_view name) {
    FolderEntries entries;
    if (readFolderEntries(dir, entries) != 0) {
        return true; // cannot tell: never call a file lost on a guess
    }
    for (std::size_t i = 0; i < entries.names.size(); ++i) {
        if (entries.names[i] == name) {
            return true;
        }
    }
    return false;
}

Probe probeNames(int dir, FolderMover& mover, std::string_view characters) {
    // A name of its own each time: a FAT driver that lost a file refuses its name for a while.
    static std::atomic<unsigned> counter{0};
    const std::string base =
        ".l2h-probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const std::string moved = base + "-" + std::string(characters);
    UniqueFd made(
        ::openat(dir, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.valid()) {
        return {ProbeResult::Failed, errno};
    }
    made.reset();
    ProbeResult result = ProbeResult::Kept;
    int error = mover.move(dir, base.c_str(), moved.c_str());
    if (error != 0) {
        result = stillThere(dir, base.c_str()) && isListed(dir, base) ? ProbeResult::Refused
                                                                      : ProbeResult::Lost;
    } else {
        struct stat st {};
        if (::fstatat(dir, moved.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = ProbeResult::Lost;
        } else if (mover.move(dir, moved.c_str(), base.c_str()) != 0) {
            ::unlinkat(dir, moved.c_str(), 0);
            result = ProbeResult::Lost; // it takes such names but does not give them back
        }
    }
    ::unlinkat(dir, base.c_str(), 0);
    return {result, error};
}

} // namespace l2h::detail
