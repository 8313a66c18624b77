#include "core/files/journal_folder.h"

#include "core/system/file_error.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace l2h::detail {

namespace fs = std::filesystem;

namespace {

std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Why a folder above the journal folder lets someone else change what the journal folder
// is; empty when it does not. Root may do anything anyway; a sticky folder (/tmp) lets
// nobody move or remove another's entry.
std::string parentRefusal(const fs::path& parent, const struct stat& info) {
    const uid_t me = ::geteuid();
    if (info.st_uid != me && info.st_uid != 0) {
        return "the folder " + quoted(parent) + " above it belongs to user " +
               std::to_string(info.st_uid) +
               ", who could put another folder in its place; keep the journal in folders of "
               "your own (set XDG_STATE_HOME)";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return "others can write to the folder " + quoted(parent) + " above it (mode " +
               octal(info.st_mode) +
               ", not sticky) and so put another folder in its place; "
               "to fix: chmod go-w " +
               quoted(parent);
    }
    return {};
}

// Every folder above `folder`, both as named (any link on the way lies in one of them) and
// as it resolves (the folders that hold what the links lead to).
std::string parentsRefusal(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> chains = {fs::absolute(folder, ec).lexically_normal()};
    if (fs::path real = fs::canonical(folder, ec); !ec) {
        chains.push_back(std::move(real));
    }
    for (const fs::path& chain : chains) {
        fs::path parent = chain;
        if (!parent.has_filename()) {
            parent = parent.parent_path(); // a trailing "/"
        }
        while (parent.has_relative_path()) {
            parent = parent.parent_path();
            struct stat info {};
            if (::stat(parent.c_str(), &info) != 0) {
                return "the folder " + quoted(parent) +
                       " above it cannot be checked: " + errnoDescription(errno);
            }
            if (std::string why = parentRefusal(parent, info); !why.empty()) {
                return why;
            }
        }
    }
    return {};
}

std::string folderRefusal(const fs::path& folder, const struct stat& info) {
    const uid_t me = ::geteuid();
    if (info.st_uid != me) {
        return "it belongs to user " + std::to_string(info.st_uid) + ", not to you (user " +
               std::to_string(me) + "); move it aside, and a new one is made";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others can write to it (mode " + octal(info.st_mode) + "); to fix: chmod 700 " +
               quoted(folder);
    }
    return parentsRefusal(folder);
}

std::string refusedFolder(const fs::path& folder, const std::string& why) {
    return "The undo journal folder " + quoted(folder) + " is not read: " + why + ".";
}

UniqueFd openFolder(const fs::path& folder, struct stat& info) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError::fromErrno(folder);
    }
    return fd;
}

bool isDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

int number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

UniqueFd openJournalFolder(const fs::path& folder, std::string& refusal) {
    refusal.clear();
    struct stat info {};
    UniqueFd fd = openFolder(folder, info);
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return fd;
        }
        throw FileError::fromErrno(folder);
    }
    if (std::string why = folderRefusal(folder, info); !why.empty()) {
        refusal = refusedFolder(folder, why);
        fd.reset();
    }
    return fd;
}

UniqueFd openJournalFolderForWriting(const fs::path& folder) {
    struct stat info {};
    UniqueFd fd = openFolder(folder, info);
    if (!fd.valid()) {
        throw FileError::fromErrno(folder);
    }
    // A journal folder of the user's that others may look into or write to (made by hand,
    // or by a umask of 0) is made private before a journal goes into it: a reader would
    // refuse it, and the runs' file names are nobody else's business.
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        if (::fchmod(fd.get(), 0700) != 0 || ::fstat(fd.get(), &info) != 0) {
            throw FileError::fromErrno(folder);
        }
    }
    if (std::string why = folderRefusal(folder, info); !why.empty()) {
        throw FileError(EACCES, refusedFolder(folder, why), folder);
    }
    return fd;
}

UniqueFd openJournalFile(int folderFd, const std::string& name, const fs::path& shown,
                         std::string& refusal, struct stat& info) {
    refusal.clear();
    // O_NONBLOCK: a FIFO planted under a journal's name would block the open until someone
    // writes to it. O_NOFOLLOW: a link to a file elsewhere is never what a run wrote.
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string why;
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return fd; // gone since the listing: a prune of another run
        }
        why = errno == ELOOP ? "it is a symbolic link"
                             : "it cannot be opened: " + errnoDescription(errno);
    } else if (::fstat(fd.get(), &info) != 0) {
        why = "it cannot be examined: " + errnoDescription(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        why = "it belongs to user " + std::to_string(info.st_uid) + ", not to you";
    } else if ((info.st_mode & 07777) != 0600) {
        why = "its mode is " + octal(info.st_mode) + ", not the 0600 a run gives its journal";
    } else if (info.st_nlink != 1) {
        why = "it has " + std::to_string(info.st_nlink) + " names (hard links), not one";
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxJournalFileSize) {
        why = "its " + std::to_string(info.st_size) + " bytes are more than a run writes (" +
              std::to_string(kMaxJournalFileSize) + ")";
    } else {
        std::int64_t idMicros = 0; // the name begins with its id
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::int64_t nowMicros =
            static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
        if (runIdTimeMicros(name, idMicros) && idMicros > nowMicros + kJournalClockSkewMicros) {
            why = "its name says it was made after now, by a clock far ahead of this one's";
        }
    }
    if (!why.empty()) {
        refusal = "The undo journal file " + quoted(shown) + " is not read: " + why +
                  ". If you did not make it, remove it.";
        fd.reset();
    }
    return fd;
}

bool runIdTimeMicros(std::string_view id, std::int64_t& micros) {
    // YYYYMMDDTHHMMSS.uuuuuuZ
    if (id.size() < 23 || !isDigits(id.substr(0, 8)) || id[8] != 'T' ||
        !isDigits(id.substr(9, 6)) || id[15] != '.' || !isDigits(id.substr(16, 6)) ||
        id[22] != 'Z') {
        return false;
    }
    std::tm utc{};
    utc.tm_year = number(id.substr(0, 4)) - 1900;
    utc.tm_mon = number(id.substr(4, 2)) - 1;
    utc.tm_mday = number(id.substr(6, 2));
    utc.tm_hour = number(id.substr(9, 2));
    utc.tm_min = number(id.substr(11, 2));
    utc.tm_sec = number(id.substr(13, 2));
    const std::time_t seconds = ::timegm(&utc);
    micros = static_cast<std::int64_t>(seconds) * 1000000 + number(id.substr(16, 6));
    return true;
}

} // namespace l2h::detail
