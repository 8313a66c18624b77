/*
 * Builds the picture of one folder that decides which names it can hold and how far its inode
 * numbers can be relied on. readFolderModel reads the entries first, because the letter case probe
 * picks its test names from them, then has the folder's file system described. That description
 * starts from the statfs type; for FUSE, where the type alone says little, the driver and source
 * come from the mount table. cannotHold later judges single names by the finished description,
 * while foldedName gives a spelling in which names differing only in case compare equal. No state
 * is kept between calls.
 */
#include "core/files/folder_model.h"

#include "core/system/file_descriptor.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace l2h::detail {

namespace {

// statfs f_type of the file systems the rules name.
constexpr std::uint64_t kFuse = 0x65735546;
constexpr std::uint64_t kMsdos = 0x4d44;
constexpr std::uint64_t kExfat = 0x2011BAB0;
constexpr std::uint64_t kNtfs3 = 0x7366746e;
constexpr std::uint64_t kCifs = 0xFF534D42;
constexpr std::uint64_t kSmb2 = 0xFE534D42;
constexpr std::uint64_t kSmb = 0x517B;

// One row of the table below. The name stands in only where the caller has no driver name, which
// is how fileSystemOf calls for everything but FUSE.
struct KnownType {
    std::uint64_t type;
    const char* name;
    bool stableInodes;
};

// Kernel file systems whose inode numbers name a file for its life.
constexpr std::array kKnownTypes{
    KnownType{0xEF53, "ext4", true},         KnownType{0x9123683E, "btrfs", true},
    KnownType{0x58465342, "xfs", true},      KnownType{0x01021994, "tmpfs", true},
    KnownType{0xF2F52010, "f2fs", true},     KnownType{0x2FC12FC1, "zfs", true},
    KnownType{0x3153464a, "jfs", true},      KnownType{0x52654973, "reiserfs", true},
    KnownType{0xCA451A4E, "bcachefs", true}, KnownType{0x858458f6, "ramfs", true},
    KnownType{0x794c7630, "overlay", true},  KnownType{0x6969, "nfs", true},
    KnownType{kMsdos, "vfat", false},        KnownType{kExfat, "exfat", false},
    KnownType{kNtfs3, "ntfs3", true},        KnownType{kCifs, "cifs", false},
    KnownType{kSmb2, "smb3", false},         KnownType{kSmb, "smb", false},
};

// The mount's type and source in /proc/self/mountinfo for device `device`.
bool mountOf(dev_t device, std::string& driver, std::string& source) {
    // The "e" opens the file close-on-exec, and the unique_ptr closes it on every return below.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/proc/self/mountinfo", "re"),
                                                     &std::fclose);
    if (!file) {
        return false;
    }
    // Mountinfo writes a device as decimal major:minor, such as "8:1". The whole field is
    // compared, so "8:1" does not match a line for "8:17".
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%u:%u", ::major(device), ::minor(device));
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file.get()) != nullptr) {
        const std::string_view text(line.data());
        // id parent major:minor root mount-point options [optional...] - type source super
        std::size_t at = 0;
        // Steps over two spaces to reach the third field: in "36 35 0:45 / /mnt rw shared:1 -
        // fuseblk /dev/sdb1 rw" it stops at "0:45". A line with fewer fields leaves npos and is
        // passed over.
        for (int field = 0; field < 2 && at != std::string_view::npos; ++field) {
            at = text.find(' ', at);
            at = at == std::string_view::npos ? at : at + 1;
        }
        if (at == std::string_view::npos) {
            continue;
        }
        const std::size_t end = text.find(' ', at);
        if (text.substr(at, end - at) != wanted) {
            continue;
        }
        // The number of optional fields varies, so the type can't be found by counting from the
        // left; the lone dash marks where they end. The line above gives driver "fuseblk" and
        // source "/dev/sdb1".
        const std::size_t dash = text.find(" - ");
        if (dash == std::string_view::npos) {
            return false;
        }
        const std::string_view rest = text.substr(dash + 3);
        const std::size_t space = rest.find(' ');
        driver = std::string(rest.substr(0, space));
        if (space != std::string_view::npos) {
            const std::string_view after = rest.substr(space + 1);
            source = std::string(after.substr(0, after.find(' ')));
        }
        return true;
    }
    return false;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any case, alone or before an extension.
bool isDeviceName(std::string_view name) {
    // Cutting at the first dot makes "nul.tar.gz" count as "nul". The length test further down
    // lets "COM10" through, and the digit test "COM0".
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper(stem);
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Rewrites UTF-8 text one code point at a time through `map`. The result may differ in length from
// the input, since a mapped letter can need more or fewer bytes.
template <typename Map> std::string mapCodePoints(std::string_view bytes, Map map) {
    std::string result;
    result.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t offset = 0; offset < size;) {
        // ASCII skips the decoder. The cast to one char holds only while `map` keeps ASCII within
        // ASCII, as both callers' maps do.
        if (data[offset] < 0x80) {
            result.push_back(static_cast<char>(map(static_cast<UChar32>(data[offset]))));
            ++offset;
            continue;
        }
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(data, offset, size, c);
        // Bytes that are not valid UTF-8 are copied as they stand, because a file name may be any
        // bytes and must not be altered or dropped here.
        if (c < 0) {
            result.append(bytes.substr(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(offset - start)));
            continue;
        }
        const UChar32 mapped = map(c);
        // Four bytes is the longest UTF-8 sequence, and U8_APPEND_UNSAFE checks no bounds.
        std::array<std::uint8_t, 4> out{};
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(out.data(), length, mapped);
        result.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
    }
    return result;
}

// Every letter in the other case: the probe of a folder's letter case rule.
std::string swappedCase(std::string_view bytes) {
    return mapCodePoints(bytes, [](UChar32 c) {
        return u_isULowercase(c) ? u_toupper(c) : u_isUUppercase(c) ? u_tolower(c) : c;
    });
}

// Whether the folder matches names regardless of letter case: an entry's name in the other
// case resolves, though the folder holds no entry of that name.
bool isCaseInsensitive(int handle, const FolderEntries& entries) {
    constexpr std::size_t kProbes = 4;
    std::size_t probes = 0;
    for (std::size_t i = 0; i < entries.names.size() && probes < kProbes; ++i) {
        const std::string_view name = entries.names[i];
        const std::string other = swappedCase(name);
        // A name such as "2024" has no letter to swap, so looking it up would only find the entry
        // itself and prove nothing.
        if (other == name) {
            continue;
        }
        ++probes;
        struct stat st {};
        if (::fstatat(handle, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        // A hit alone is no proof: a case-sensitive folder may hold both "a.txt" and "A.TXT". Only
        // a spelling that resolves without being listed shows that case is ignored.
        for (std::size_t j = 0; j < entries.names.size(); ++j) {
            if (entries.names[j] == other) {
                return false; // both spellings are entries of their own
            }
        }
        return true;
    }
    return false;
}

} // namespace

int readFolderEntries(int handle, FolderEntries& entries) {
    // Opening "." anew gives a separate read position, so the listing starts at the beginning and
    // leaves that of `handle` where it was.
    const UniqueFd fd(::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno;
    }
    alignas(struct dirent64) std::array<char, 32 * 1024> buffer{};
    bool readSome = false;
    return forEachEntry(fd.get(), buffer, readSome, [&](const char* name, unsigned char type) {
        // Names and types are filled in step, so one index serves both. Entries are appended to
        // whatever the caller passed in.
        entries.names.add(name);
        entries.types.push_back(type);
    });
}

FileSystem describeFileSystem(std::uint64_t type, std::string_view driver,
                              std::string_view source) {
    FileSystem fs;
    fs.type = type;
    fs.driver = std::string(driver);
    for (const KnownType& known : kKnownTypes) {
        if (known.type == type) {
            fs.stableInodes = known.stableInodes;
            if (fs.driver.empty()) {
                fs.driver = known.name;
            }
        }
    }
    const bool windows =
        type == kMsdos || type == kExfat || type == kCifs || type == kSmb2 || type == kSmb;
    fs.windowsNames = windows;
    fs.shownName = windows && type == kMsdos   ? "FAT"
                   : windows && type == kExfat ? "exFAT"
                   : windows                   ? "SMB"
                                               : fs.driver;
    if (type == kFuse) {
        // FUSE drivers give inode numbers of their own making (per mount, per spelling, a new
        // one for a new link), and some lose a file whose rename they cannot make.
        fs.stableInodes = false;
        // Drivers are matched by their mountinfo type, so this needs the full "fuse.sshfs"; the
        // tests below accept a part of the name.
        fs.vouched = driver == "fuse.sshfs";
        fs.renameSetsTime = contains(driver, "fusefat");
        // A block device under FUSE is an exFAT or NTFS disk; the others say what they serve.
        const bool fat = contains(driver, "fat");
        const bool ntfs = contains(driver, "ntfs") || contains(source, "ntfs");
        const bool smb = contains(driver, "smb") || contains(driver, "cifs");
        const bool block = driver == "fuseblk" || driver.starts_with("fuseblk.");
        const bool gvfs = contains(driver, "gvfs");
        fs.windowsNames = fat || ntfs || smb || block || gvfs;
        // The order matters, as "exfat" also contains "fat". "fuse.exfat" becomes "exFAT
        // (fuse.exfat)", and plain "fuseblk" with source "/dev/sdb1" becomes "exFAT or NTFS
        // (fuseblk)". A gvfs driver matching nothing else keeps its bare driver name, though
        // Windows name rules apply to it.
        fs.shownName = fat && contains(driver, "exfat") ? "exFAT"
                       : fat                            ? "FAT"
                       : ntfs                           ? "NTFS"
                       : smb                            ? "SMB"
                       : block                          ? "exFAT or NTFS"
                                                        : std::string();
        fs.shownName = fs.shownName.empty() ? fs.driver : fs.shownName + " (" + fs.driver + ")";
    }
    return fs;
}

FileSystem fileSystemOf(int fd) {
    struct statfs info {};
    struct stat st {};
    if (::fstatfs(fd, &info) != 0 || ::fstat(fd, &st) != 0) {
        // When the folder can't be examined it is treated as an unknown FUSE driver: inode numbers
        // are not taken as stable, and cannotHold turns no name down.
        FileSystem careful = describeFileSystem(kFuse, "unknown", {});
        careful.windowsNames = false;
        return careful;
    }
    // Going through unsigned long stops sign extension where f_type is a signed 32-bit value;
    // otherwise 0xFF534D42 would widen with its upper half set and match no constant.
    const auto type = static_cast<std::uint64_t>(static_cast<unsigned long>(info.f_type));
    std::string driver;
    std::string source;
    if (type == kFuse) {
        if (!mountOf(st.st_dev, driver, source)) {
            driver = "fuse";
        }
    }
    return describeFileSystem(type, driver, source);
}

// Returns null when the name can be held, otherwise a string literal the caller must not free.
// Bytes from 0x80 up pass, so non-ASCII letters are accepted.
const char* cannotHold(const FileSystem& fileSystem, std::string_view name) {
    if (!fileSystem.windowsNames || name.empty()) {
        return nullptr;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // This test has to precede strchr, which would also match a NUL byte, as it counts the
        // terminator as part of the string.
        if (byte < 0x20 || byte == 0x7F) {
            return "a control character (a line break, say) in the name, which this file "
                   "system cannot hold";
        }
        if (std::strchr(":?*\"<>|\\", c) != nullptr) {
            return "one of the characters : ? * \" < > | \\ in the name, which this file "
                   "system cannot hold";
        }
    }
    if (name.back() == '.' || name.back() == ' ') {
        return "the name ends in a dot or a space, which this file system cannot hold";
    }
    if (isDeviceName(name)) {
        return "the name is one Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, "
               "LPT1 to LPT9), which this file system cannot hold";
    }
    return nullptr;
}

std::string foldedName(std::string_view bytes) {
    // Simple folding maps one code point to one, so "Straße" becomes "straße", not "strasse".
    return mapCodePoints(bytes, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

int readFolderModel(int handle, FolderModel& model) {
    // On failure the other two members of the model are left as they were, so the caller must
    // check the returned errno value before using them.
    if (const int error = readFolderEntries(handle, model.entries); error != 0) {
        return error;
    }
    model.caseInsensitive = isCaseInsensitive(handle, model.entries);
    model.fileSystem = fileSystemOf(handle);
    return 0;
}

} // namespace l2h::detail
