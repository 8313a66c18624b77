#include "core/folder_menu/install.h"

#include "core/folder_menu/thunar_actions.h"
#include "core/system/atomic_file.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h::folder_menu {

namespace fs = std::filesystem;

namespace {

// The error number arrives by value, so callers pass errno straight from the failed call and
// building the text here cannot disturb it.
std::string errorText(std::string_view what, const fs::path& path, int errorNumber) {
    return std::string(what) + " " + path.string() + ": " + errnoDescription(errorNumber);
}

// umask can only be read by setting it, so it is set to 0 for a moment and the old value is put
// back at once. The mask belongs to the whole process, and leaving it at 0 would widen the mode of
// files created later.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes `bytes` in one step (see writeFileAtomically). Returns the error text, empty on
// success.
std::string replaceFile(const fs::path& target, std::string_view bytes, mode_t mode) {
    // A failure carries its own path, which the message uses instead of the target, because the
    // step that failed may have been making the folder.
    const WriteFailure failure = writeFileAtomically(target, bytes, mode);
    if (!failure) {
        return {};
    }
    return errorText(failure.makingFolder ? "Could not create the folder" : "Could not write",
                     failure.path, failure.code);
}

// Looks at the path itself without following a link, so a dangling link counts as present. For
// uca.xml this makes an install end in a read error instead of treating the link as a missing file
// and replacing it.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// No entry of ours is anywhere near this size; a larger file is the user's.
constexpr off_t kLargestEntry = 64 * 1024;
// Thunar's list of actions is read whole; beyond this it is not one.
constexpr off_t kLargestThunarFile = 16 * 1024 * 1024;

// Reads the rest of `fd`, at most `limit` bytes. Returns 0 or the errno value.
int readAll(int fd, std::string& text, off_t limit) {
    // Reads until end of file in pieces of 8192 bytes and repeats a read that a signal
    // interrupted.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The limit is checked after appending, so text may end up to one buffer over it before
        // EFBIG is returned. A file of exactly the limit passes: at 65536 bytes, eight full reads
        // reach the limit and the ninth returns 0.
        if (static_cast<off_t>(text.size()) > limit) {
            return EFBIG;
        }
    }
}

// The whole of a regular file (through links), or nullopt with the error text for the user.
std::optional<std::string> readRegularFile(const fs::path& path, std::string& error) {
    // Without O_NONBLOCK a FIFO at this path would hang the window.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        error = errorText("Could not read", path, errno);
        return std::nullopt;
    }
    // Opening a folder read-only succeeds, so it has to be turned away here to get the usual error
    // text.
    if (S_ISDIR(st.st_mode)) {
        error = errorText("Could not read", path, EISDIR);
        return std::nullopt;
    }
    // A FIFO or device opens without blocking and is refused here, before anything is read from
    // it.
    if (!S_ISREG(st.st_mode)) {
        error = "Could not read " + path.string() + ": it is not a regular file";
        return std::nullopt;
    }
    std::string text;
    if (const int failure = readAll(fd.get(), text, kLargestThunarFile); failure != 0) {
        error = errorText("Could not read", path, failure);
        return std::nullopt;
    }
    return text;
}

// Used when a path no longer holds the file that was looked at a moment before.
std::string changedText(const fs::path& file) {
    return file.string() + " was changed by another program while it was checked; it was left "
                           "unchanged";
}

// ---- The install record: what the install created, so that the removal takes it away. ----
//
// One line each: "folder PATH" for a folder the install made, "file FINGERPRINT PATH" for a
// uca.xml it made, with the fingerprint of the text it left there. A backslash and a line end
// in a path are written as \\ and \n.

// FNV-1a over the bytes: a file that still has it is taken to be unchanged.
std::string fingerprint(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        out[static_cast<std::size_t>(i)] = kHex[hash & 15];
    }
    return out;
}

std::string escapeRecordPath(const fs::path& path) {
    std::string out;
    for (const char c : path.native()) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

fs::path unescapeRecordPath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

struct InstallRecord {
    std::vector<fs::path> folders;
    std::map<fs::path, std::string> files; // uca.xml -> fingerprint
    bool empty() const { return folders.empty() && files.empty(); }
};

// The record, or an empty one when there is none or it cannot be read: then the removal
// leaves the folders, as before there were records.
InstallRecord readRecord(const fs::path& file) {
    InstallRecord record;
    if (file.empty()) {
        return record;
    }
    std::string error;
    const auto text = readRegularFile(file, error);
    if (!text) {
        return record;
    }
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) {
            end = text->size();
        }
        const std::string_view line = std::string_view(*text).substr(at, end - at);
        at = end + 1;
        if (line.starts_with("folder /")) {
            record.folders.push_back(unescapeRecordPath(line.substr(7)));
        } else if (line.starts_with("file ") && line.size() > 5 + 16 + 2 && line[5 + 16] == ' ' &&
                   line[5 + 16 + 1] == '/') {
            record.files[unescapeRecordPath(line.substr(5 + 16 + 1))] =
                std::string(line.substr(5, 16));
        }
    }
    return record;
}

std::string recordText(std::string_view label, const InstallRecord& record) {
    std::string text = "# What installing the folder menu entry \"" + std::string(label) +
                       "\" created; removing the entry removes it where nothing was added "
                       "since.\n";
    for (const fs::path& folder : record.folders) {
        text += "folder " + escapeRecordPath(folder) + "\n";
    }
    for (const auto& [file, print] : record.files) {
        text += "file " + print + " " + escapeRecordPath(file) + "\n";
    }
    return text;
}

bool isFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `inner` is `outer` or lies below it, by their names.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) {
            break; // a trailing "/"
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

// The folders above `file` that are missing now, the nearest first, short of `home`.
std::vector<fs::path> missingFoldersAbove(const fs::path& file, const fs::path& home) {
    std::vector<fs::path> missing;
    for (fs::path folder = file.parent_path(); !folder.empty() && folder != folder.parent_path();
         folder = folder.parent_path()) {
        if (!home.empty() && isWithin(home.lexically_normal(), folder)) {
            break; // the home or a folder above it
        }
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 || errno != ENOENT) {
            break;
        }
        missing.push_back(folder);
    }
    return missing;
}

void addFolder(InstallRecord& record, const fs::path& folder) {
    if (std::find(record.folders.begin(), record.folders.end(), folder) == record.folders.end()) {
        record.folders.push_back(folder);
    }
}

// Writes the record, or removes it when there is nothing to remember. A record that cannot
// be written is an error: the entries work, but their removal would leave folders behind.
void storeRecord(InstallReport& report, std::string_view label, const fs::path& file,
                 const fs::path& home, InstallRecord record) {
    if (record.empty()) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            report.errors.push_back(errorText("Could not remove", file, errno));
        }
        return;
    }
    // The folders made for the record itself are the install's too.
    const std::vector<fs::path> missing = missingFoldersAbove(file, home);
    for (const fs::path& folder : missing) {
        addFolder(record, folder);
    }
    std::string error = replaceFile(file, recordText(label, record), 0600);
    if (!error.empty()) {
        report.errors.push_back(std::move(error));
    }
}

// Removes the folders of the record that are empty again, the deepest first; one that holds
// anything, or is gone, stays as it is.
void removeRecordedFolders(InstallReport& report, std::vector<fs::path> folders) {
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        const auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
        return depth(a) != depth(b) ? depth(a) > depth(b) : a < b;
    });
    for (const fs::path& folder : folders) {
        if (!isFolder(folder) || ::rmdir(folder.c_str()) == 0) {
            continue;
        }
        if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
            report.errors.push_back(errorText("Could not remove the folder", folder, errno));
        }
    }
}

// What lies at an entry's path.
struct Existing {
    // Only Ours allows an existing file to be replaced or deleted. NotOurs ends in the report's
    // leftAlone list and Unreadable in its errors. The device and inode below are filled in for
    // Ours only and stay 0 otherwise.
    enum class State { Missing, Ours, NotOurs, Unreadable } state = State::Missing;
    std::string reason; // NotOurs: why; Unreadable: the error text
    dev_t device = 0;
    ino_t inode = 0;
};

// Decides what lies at the path in steps, from the file type to its size and then its text, and
// gives up at the first sign that the file is not this program's.
Existing inspectEntry(const fs::path& file, EntryKind kind, std::string_view label) {
    Existing found;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        // ENOTDIR means that something other than a folder stands where a parent folder should be,
        // so the entry cannot exist. A removal then has nothing to do, while an install goes on to
        // the write.
        if (errno == ENOENT || errno == ENOTDIR) {
            return found;
        }
        found.state = Existing::State::Unreadable;
        found.reason = errorText("Could not read", file, errno);
        return found;
    }
    // From here the answer is NotOurs unless a later step proves otherwise, so an early return
    // leaves the file alone.
    found.state = Existing::State::NotOurs;
    if (S_ISLNK(st.st_mode)) {
        // We never write a link, and never follow one to write or delete.
        found.reason = "is a symbolic link";
        return found;
    }
    if (S_ISDIR(st.st_mode)) {
        found.reason = "is a folder";
        return found;
    }
    if (!S_ISREG(st.st_mode)) {
        found.reason = "is not a regular file";
        return found;
    }
    found.reason = "is a file of your own";
    if (st.st_size > kLargestEntry) {
        return found;
    }
    // The path may have changed since lstat: O_NOFOLLOW makes the open fail on a link put there
    // meanwhile, and O_NONBLOCK keeps a FIFO from blocking it.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
        found.state = Existing::State::Unreadable;
        found.reason = errorText("Could not read", file, errno);
        return found;
    }
    // The opened file must be the one lstat described; otherwise the type and size checks above
    // were made on a different file.
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode)) {
        found.state = Existing::State::Unreadable;
        found.reason = changedText(file);
        return found;
    }
    std::string text;
    if (const int failure = readAll(fd.get(), text, kLargestEntry); failure != 0) {
        // EFBIG here means that the file has grown past the limit since its size was checked. It
        // is then treated like any large file and keeps the NotOurs state.
        if (failure != EFBIG) {
            found.state = Existing::State::Unreadable;
            found.reason = errorText("Could not read", file, failure);
        }
        return found;
    }
    // Either test is enough: the mark for this label, or a text without the mark that is
    // recognised for this kind and label. Without the second test such files would be left alone
    // and could be neither updated nor removed.
    if (carriesEntryMark(text, label) || isUnmarkedEntryOfOlderVersion(kind, label, text)) {
        found.state = Existing::State::Ours;
        found.device = st.st_dev;
        found.inode = st.st_ino;
    }
    return found;
}

// Whether `file` is still the very file that was inspected.
bool stillTheSame(const fs::path& file, const Existing& found) {
    // Compares identity, not content. lstat is used so that a link now at the path fails the
    // regular-file test even when it points to the inspected file. Meaningful only for a result
    // whose state is Ours.
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == found.device &&
           st.st_ino == found.inode;
}

// uca.xml may be a link into the user's dotfiles: write through it, never over it.
fs::path resolvedThunarFile(const fs::path& file) {
    std::error_code ec;
    // A path that is not a link is returned as it stands, and so is a link that cannot be
    // resolved.
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        const fs::path target = fs::weakly_canonical(file, ec);
        if (!ec) {
            return target;
        }
    }
    return file;
}

// Keeps only the permission bits and drops the file type, so a regular file's 0100600 gives 0600.
// This way rewriting the user's list does not change who may read it.
mode_t existingMode(const fs::path& file, mode_t fallback) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    return fallback;
}

// Runs one entry's step; whatever it throws (an allocation failing) becomes that entry's
// error, and the other entries are still handled.
template <typename Step> void guarded(InstallReport& report, const fs::path& file, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        report.errors.push_back("Could not handle " + file.string() + ": " + e.what());
    }
}

// Records the outcome in exactly one list, written or errors.
void writeEntry(InstallReport& report, const fs::path& file, std::string_view text, mode_t mode) {
    std::string error = replaceFile(file, text, mode);
    if (error.empty()) {
        report.written.push_back(file);
    } else {
        report.errors.push_back(std::move(error));
    }
}

void installEntry(InstallReport& report, const fs::path& file, EntryKind kind,
                  const FolderMenuEntry& entry, mode_t mode) {
    const Existing found = inspectEntry(file, kind, entry.label);
    switch (found.state) {
    case Existing::State::NotOurs:
        report.leftAlone.push_back({file, found.reason});
        return;
    case Existing::State::Unreadable:
        report.errors.push_back(found.reason);
        return;
    case Existing::State::Ours:
        if (!stillTheSame(file, found)) {
            report.errors.push_back(changedText(file));
            return;
        }
        break;
    case Existing::State::Missing:
        break;
    }
    writeEntry(report, file, entryText(kind, entry, file), mode);
}

void removeEntry(InstallReport& report, const fs::path& file, EntryKind kind,
                 std::string_view label) {
    const Existing found = inspectEntry(file, kind, label);
    switch (found.state) {
    case Existing::State::Missing:
        return;
    case Existing::State::NotOurs:
        report.leftAlone.push_back({file, found.reason});
        return;
    case Existing::State::Unreadable:
        report.errors.push_back(found.reason);
        return;
    case Existing::State::Ours:
        break;
    }
    // unlink works on the name, not on the inspected file, so the name is checked once more right
    // before it.
    if (!stillTheSame(file, found)) {
        report.errors.push_back(changedText(file));
        return;
    }
    if (::unlink(file.c_str()) != 0) {
        report.errors.push_back(errorText("Could not remove", file, errno));
        return;
    }
    report.removed.push_back(file);
}

std::string unreadableThunarText(const fs::path& file) {
    return file.string() + " is not a list of Thunar actions that can be read; it was left "
                           "unchanged";
}

// What the Thunar step found at its file and what it left there, for the install record.
struct ThunarChange {
    fs::path target;
    bool existed = false;
    std::optional<std::string> before; // the user's file as read, when it existed
    std::optional<std::string> after;  // what was written, when the write worked
};

void installThunar(InstallReport& report, const FolderMenuEntry& entry, const FileManagerDirs& dirs,
                   const fs::path& file, ThunarChange& change) {
    const fs::path target = resolvedThunarFile(file);
    change.target = target;
    change.existed = pathExists(target);
    // With no file of the user's yet, start from the system's default actions, as Thunar
    // itself does, so the user keeps them.
    std::optional<std::string> base;
    fs::path baseFile;
    if (pathExists(target)) {
        baseFile = target;
    } else {
        for (const fs::path& dir : dirs.systemConfigs) {
            if (pathExists(dir / "Thunar" / "uca.xml")) {
                baseFile = dir / "Thunar" / "uca.xml";
                break;
            }
        }
    }
    if (!baseFile.empty()) {
        std::string error;
        base = readRegularFile(baseFile, error);
        if (!base) {
            report.errors.push_back(std::move(error));
            return;
        }
        if (baseFile == target) {
            change.before = base;
        }
    }
    // A missing or blank file is an empty list of actions.
    if (!base || base->find_first_not_of(" \t\n\r") == std::string::npos) {
        base = emptyThunarActions();
    }
    const auto updated = withThunarAction(*base, entry);
    if (!updated) {
        report.errors.push_back(unreadableThunarText(baseFile));
        return;
    }
    const std::size_t errors = report.errors.size();
    writeEntry(report, target, *updated, existingMode(target, 0666 & ~currentUmask()));
    if (report.errors.size() == errors) {
        change.after = std::move(*updated);
    }
}

// `createdAs`: the fingerprint of the text the install left in a uca.xml it created, if the
// record has one.
void removeThunar(InstallReport& report, std::string_view label, const fs::path& file,
                  const std::optional<std::string>& createdAs) {
    const fs::path target = resolvedThunarFile(file);
    if (!pathExists(target)) {
        return;
    }
    std::string error;
    const auto text = readRegularFile(target, error);
    if (!text) {
        report.errors.push_back(std::move(error));
        return;
    }
    if (createdAs && *createdAs == fingerprint(*text)) {
        // Ours alone: the install made it and nobody has added an action since.
        if (::unlink(target.c_str()) != 0) {
            report.errors.push_back(errorText("Could not remove", target, errno));
            return;
        }
        report.removed.push_back(target);
        return;
    }
    // Our action is the one with our unique-id; the user's actions have Thunar's own ids.
    const auto updated = withoutThunarAction(*text, entryId(label));
    if (!updated) {
        report.errors.push_back(unreadableThunarText(target));
        return;
    }
    if (*updated == *text) {
        return;
    }
    error = replaceFile(target, *updated, existingMode(target, 0644));
    if (error.empty()) {
        report.removed.push_back(target);
    } else {
        report.errors.push_back(std::move(error));
    }
}

// The entry files in the order they are handled, with their kinds and modes.
struct EntryFile {
    fs::path path;
    EntryKind kind;
    bool executable;
};
// Thunar's file is absent from this list because it is shared: the steps run over these files
// replace or delete them whole.
std::vector<EntryFile> entryFileList(const EntryFiles& files) {
    // Dolphin runs service menus only when they are executable.
    return {{files.dolphin, EntryKind::Dolphin, true},
            {files.nautilus, EntryKind::NautilusScript, true},
            {files.caja, EntryKind::CajaScript, true},
            {files.nemo, EntryKind::Nemo, false},
            {files.fileManager, EntryKind::FileManager, false}};
}

} // namespace

FileManagerDirs FileManagerDirs::fromEnvironment() {
    const UserFolders folders = userFolders();
    // With no home folder at all the entries go under "/", where writing fails with a
    // message, rather than into whatever the working folder is.
    const auto orUnderRoot = [](const fs::path& folder, const char* underHome) {
        return folder.empty() ? fs::path("/") / underHome : folder;
    };
    FileManagerDirs dirs;
    dirs.dataHome = orUnderRoot(folders.dataHome, ".local/share");
    dirs.configHome = orUnderRoot(folders.configHome, ".config");
    dirs.systemConfigs = folders.configDirs;
    dirs.stateHome = folders.stateHome;
    dirs.home = folders.home;
    return dirs;
}

// Only builds paths and touches no file. The scripts are named by the label itself, which is why a
// label holding "/" must be refused before this is called; the other entry files use the id.
EntryFiles entryFiles(std::string_view label, const FileManagerDirs& dirs) {
    const std::string id = entryId(label);
    const std::string name(label);
    EntryFiles files;
    files.dolphin = dirs.dataHome / "kio" / "servicemenus" / (id + ".desktop");
    files.nautilus = dirs.dataHome / "nautilus" / "scripts" / name;
    files.caja = dirs.configHome / "caja" / "scripts" / name;
    files.nemo = dirs.dataHome / "nemo" / "actions" / (id + ".nemo_action");
    files.fileManager = dirs.dataHome / "file-manager" / "actions" / (id + ".desktop");
    files.thunar = dirs.configHome / "Thunar" / "uca.xml";
    return files;
}

fs::path installRecordFile(std::string_view label, const FileManagerDirs& dirs) {
    if (dirs.stateHome.empty()) {
        return {};
    }
    return dirs.stateHome / "latin2hellas" / (entryId(label) + ".folder-menu");
}

std::string leftAloneText(const LeftAlone& entry) {
    // The reason has to be a verb phrase without a full stop, as inspectEntry writes it: "Left
    // alone: /a/b.desktop is a folder, not an entry this program wrote."
    return "Left alone: " + entry.path.string() + " " + entry.reason +
           ", not an entry this program wrote.";
}

InstallReport installFolderMenuEntry(const FolderMenuEntry& entry, const FileManagerDirs& dirs) {
    InstallReport report;
    try {
        if (auto reason = unsupportedLabelReason(entry.label)) {
            report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
            return report;
        }
        if (auto reason = unsupportedProgramReason(entry.program)) {
            report.errors.push_back("The folder menu entry was not installed: " + *reason + ".");
            return report;
        }
        const mode_t mask = currentUmask();
        const EntryFiles files = entryFiles(entry.label, dirs);
        const fs::path recordFile = installRecordFile(entry.label, dirs);
        const InstallRecord earlier = readRecord(recordFile);
        // The folders that are missing now and that the writes below will make.
        std::vector<fs::path> missing;
        const auto noteMissing = [&](const fs::path& file) {
            for (const fs::path& folder : missingFoldersAbove(file, dirs.home)) {
                missing.push_back(folder);
            }
        };
        for (const EntryFile& file : entryFileList(files)) {
            noteMissing(file.path);
        }
        noteMissing(resolvedThunarFile(files.thunar));

        for (const EntryFile& file : entryFileList(files)) {
            guarded(report, file.path, [&] {
                installEntry(report, file.path, file.kind, entry,
                             (file.executable ? 0777 : 0666) & ~mask);
            });
        }
        ThunarChange thunar;
        guarded(report, files.thunar,
                [&] { installThunar(report, entry, dirs, files.thunar, thunar); });

        if (!recordFile.empty()) {
            InstallRecord record;
            for (const fs::path& folder : earlier.folders) {
                if (isFolder(folder)) {
                    addFolder(record, folder);
                }
            }
            for (const fs::path& folder : missing) {
                if (isFolder(folder)) {
                    addFolder(record, folder);
                }
            }
            // uca.xml is ours while it is what we wrote: made now, or made by an earlier
            // install and left as that install wrote it.
            const auto made = earlier.files.find(thunar.target);
            const bool ours = !thunar.existed || (made != earlier.files.end() && thunar.before &&
                                                  made->second == fingerprint(*thunar.before));
            if (ours && thunar.after) {
                record.files[thunar.target] = fingerprint(*thunar.after);
            }
            guarded(report, recordFile, [&] {
                storeRecord(report, entry.label, recordFile, dirs.home, std::move(record));
            });
        }
    } catch (const std::exception& e) {
        report.errors.push_back(std::string("The folder menu entry was not installed: ") +
                                e.what());
    }
    return report;
}

InstallReport removeFolderMenuEntry(std::string_view label, const FileManagerDirs& dirs) {
    InstallReport report;
    try {
        if (auto reason = unsupportedLabelReason(label)) {
            report.errors.push_back("The folder menu entry was not removed: " + *reason + ".");
            return report;
        }
        const EntryFiles files = entryFiles(label, dirs);
        const fs::path recordFile = installRecordFile(label, dirs);
        const InstallRecord record = readRecord(recordFile);
        for (const EntryFile& file : entryFileList(files)) {
            guarded(report, file.path, [&] { removeEntry(report, file.path, file.kind, label); });
        }
        guarded(report, files.thunar, [&] {
            const auto made = record.files.find(resolvedThunarFile(files.thunar));
            removeThunar(report, label, files.thunar,
                         made == record.files.end() ? std::nullopt
                                                    : std::optional<std::string>(made->second));
        });
        // With an entry still there its folders are not empty: keep the record for the
        // next removal.
        if (!recordFile.empty() && report.ok()) {
            guarded(report, recordFile, [&] {
                if (::unlink(recordFile.c_str()) != 0 && errno != ENOENT) {
                    report.errors.push_back(errorText("Could not remove", recordFile, errno));
                    return;
                }
                removeRecordedFolders(report, record.folders);
            });
        }
    } catch (const std::exception& e) {
        report.errors.push_back(std::string("The folder menu entry was not removed: ") + e.what());
    }
    return report;
}

} // namespace l2h::folder_menu
