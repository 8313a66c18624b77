#include "core/files/rename_files.h"

#include "core/alphabet/codepage.h"
#include "core/convert/text.h"
#include "core/files/listing.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace {

using detail::RenameMethod;

constexpr const char* kInvalidName = "Invalid file name";

int errnoOr(int result) {
    return result == 0 ? 0 : errno;
}

int renameOnce(RenameMethod method, const char* from, const char* to) {
    switch (method) {
    case RenameMethod::NoReplaceFlag:
        return errnoOr(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
    case RenameMethod::LinkThenUnlink: {
        // link() never replaces: it fails with EEXIST.
        if (::link(from, to) != 0) {
            return errno;
        }
        if (::unlink(from) != 0) {
            const int error = errno;
            ::unlink(to);
            return error;
        }
        return 0;
    }
    case RenameMethod::CheckThenRename: {
        // Last resort, for file systems with neither the flag nor links: a small window
        // remains between the check and the rename.
        struct stat st {};
        if (::lstat(to, &st) == 0) {
            return EEXIST;
        }
        if (errno != ENOENT) {
            return errno;
        }
        return errnoOr(::rename(from, to));
    }
    }
    return EINVAL;
}

bool refusesMethod(RenameMethod method, int error) {
    switch (method) {
    case RenameMethod::NoReplaceFlag:
        return error == EINVAL || error == ENOSYS;
    case RenameMethod::LinkThenUnlink:
        return error == EPERM || error == EOPNOTSUPP;
    case RenameMethod::CheckThenRename:
        return false;
    }
    return false;
}

int moveNoReplace(RenameMethod first, const char* from, const char* to) {
    for (auto method = first;; method = static_cast<RenameMethod>(static_cast<int>(method) + 1)) {
        const int error = renameOnce(method, from, to);
        if (method == RenameMethod::CheckThenRename || !refusesMethod(method, error)) {
            return error;
        }
    }
}

bool sameInode(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a, &sa) == 0 && ::lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `to` names the very file at `from` (a case-insensitive file system, or a second hard link):
// go through a temporary name in the same folder so that a case-only change works, while a
// distinct second link still makes the last step fail and the file returns to its name.
int renameThroughTemporary(RenameMethod first, const std::string& from, const std::string& to) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderPart(from);
    std::string temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = folder + "l2h-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + ".tmp";
        error = moveNoReplace(first, from.c_str(), temporary.c_str());
    }
    if (error != 0) {
        return error;
    }
    error = moveNoReplace(first, temporary.c_str(), to.c_str());
    if (error != 0) {
        moveNoReplace(first, temporary.c_str(), from.c_str());
    }
    return error;
}

// Every piece between CR LF separators, the one after the last separator included.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kLineEnd, start);
        if (end == std::u16string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
}

std::size_t countPieces(std::u16string_view text) {
    std::size_t count = 1;
    for (std::size_t at = text.find(kLineEnd); at != std::u16string_view::npos;
         at = text.find(kLineEnd, at + kLineEnd.size())) {
        ++count;
    }
    return count;
}

bool isDotName(std::u16string_view name) {
    return name == u"." || name == u"..";
}

// Why a new name may not be used, or nothing. The name is only ever a name inside the
// file's own folder: a separator or NUL would make it reach elsewhere.
std::optional<std::string> refusalOf(std::u16string_view newName, const SplitName& old) {
    if (newName.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
        return kInvalidName;
    }
    // An empty line would leave only the kept tail (".mp3"), a hidden file here.
    if (newName.empty() && !old.listed.empty()) {
        return kInvalidName;
    }
    std::u16string full(newName);
    full += old.tail;
    if (isDotName(newName) || isDotName(full)) {
        return kInvalidName;
    }
    return std::nullopt;
}

std::u16string decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Renames inside one folder through a handle on it, so the kernel does not walk the whole
// path again for every file of a large folder. The handle follows the run of pairs: the
// listing is sorted, so the files of a folder come together.
class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // renameat2(RENAME_NOREPLACE) of two names in the same folder; 0 or errno. A pair whose
    // folders differ or whose folder cannot be opened returns EXDEV, for the caller's full rule.
    int renameNoReplace(const std::string& from, const std::string& to) {
        const std::size_t slash = from.rfind('/');
        if (slash == std::string::npos || to.size() <= slash ||
            to.compare(0, slash + 1, from, 0, slash + 1) != 0 ||
            to.find('/', slash + 1) != std::string::npos) {
            return EXDEV;
        }
        const std::string_view folder(from.data(), slash + 1);
        if (folder != m_folder) {
            m_folder.assign(folder);
            m_fd.reset(::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!m_fd.valid()) {
            return EXDEV;
        }
        return errnoOr(::renameat2(m_fd.get(), from.c_str() + slash + 1, m_fd.get(),
                                   to.c_str() + slash + 1, RENAME_NOREPLACE));
    }

private:
    std::string m_folder;
    UniqueFd m_fd;
};

} // namespace

int detail::renameNoReplaceFrom(RenameMethod first, const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    const std::string& source = from.native();
    const std::string& target = to.native();
    if (source == target) {
        struct stat st {};
        return errnoOr(::lstat(source.c_str(), &st));
    }
    const int error = moveNoReplace(first, source.c_str(), target.c_str());
    if (error == EEXIST && sameInode(source.c_str(), target.c_str())) {
        return renameThroughTemporary(first, source, target);
    }
    return error;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return detail::renameNoReplaceFrom(RenameMethod::NoReplaceFlag, from, to);
}

RenamePlan planRenames(const std::vector<std::filesystem::path>& paths,
                       std::u16string_view pathListText, std::u16string_view convertedText) {
    return planRenames(std::vector<std::filesystem::path>(paths), pathListText, convertedText);
}

RenamePlan planRenames(std::vector<std::filesystem::path>&& paths, std::u16string_view pathListText,
                       std::u16string_view convertedText) {
    RenamePlan plan;
    if (trimSpaces(convertedText).empty() || trimSpaces(pathListText).empty()) {
        plan.stop = RenameStop::NothingToDo;
        return plan;
    }
    const auto newNames = splitLines(convertedText);
    const std::size_t pieces = countPieces(pathListText);
    // The last piece follows the final CR LF; the paths must be the lines before it.
    if (newNames.size() != pieces || paths.size() != pieces - 1) {
        plan.stop = RenameStop::LineCountMismatch;
        return plan;
    }
    plan.pairs.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto& from = paths[i];
        const SplitName old = splitFileName(from);
        std::string target = folderPart(from.native());
        target += toUtf8(newNames[i]);
        target += toUtf8(old.tail);

        RenamePair pair;
        pair.from = std::move(from);
        pair.to = std::move(target);
        if (!pair.unchanged()) {
            pair.refusal = refusalOf(newNames[i], old);
        }
        plan.pairs.push_back(std::move(pair));
    }
    return plan;
}

RenameReport executeRenames(const RenamePlan& plan) {
    RenameReport report;
    if (plan.stop != RenameStop::None) {
        return report;
    }
    FolderHandle folder;
    for (const auto& pair : plan.pairs) {
        if (pair.unchanged()) {
            ++report.renamed;
            continue;
        }
        if (pair.refusal) {
            report.failures.push_back({pair.from, EINVAL, *pair.refusal});
            continue;
        }
        int error = folder.renameNoReplace(pair.from.native(), pair.to.native());
        if (error != 0 && error != ENOENT && error != ENAMETOOLONG) {
            // Refused flag, a target that may be the same file, or anything else: the full
            // rule, with its fallbacks, decides.
            error = renameNoReplace(pair.from, pair.to);
        }
        if (error == 0) {
            ++report.renamed;
        } else {
            report.failures.push_back({pair.from, error, errnoDescription(error)});
        }
    }
    return report;
}

std::u16string reportMessage(const RenameReport& report) {
    if (report.failures.empty()) {
        return {};
    }
    std::u16string message = decimal(report.renamed);
    message += u" Files Renamed\r\n\r\nThe following error(s) occur :\r\n\r\n";
    for (const auto& failure : report.failures) {
        message += pathToText(failure.from);
        message += u" -- ";
        // strerror text follows the locale, so it may be UTF-8 beyond ASCII.
        message += fileNameToText(failure.description);
        message += kLineEnd;
    }
    return message;
}

} // namespace l2h
