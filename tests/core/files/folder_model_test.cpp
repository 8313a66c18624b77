// What the folder model says of a file system from what statfs and the mount table give, and
// which names each cannot hold: the rules the plan refuses by before anything is tried.
#include "core/files/file_identity.h"
#include "core/files/folder_model.h"

#include <gtest/gtest.h>

#include <string>

namespace l2h::detail {
namespace {

// The FUSE rows share this one type number, so only the driver and the source can tell them apart.
constexpr std::uint64_t kFuse = 0x65735546;

// One row of the table: the three values after the label go into describeFileSystem, and the flags
// after them are what must come out.
struct Mount {
    const char* what;
    std::uint64_t type;
    const char* driver;
    const char* source;
    bool stableInodes;
    bool windowsNames;
    bool vouched;
    // Last and defaulted, so that only the fusefat row has to name it.
    bool renameSetsTime = false;
};

// GoogleTest finds this by argument lookup and prints the label when it reports a parameter,
// instead of the struct's raw bytes.
void PrintTo(const Mount& mount, std::ostream* out) {
    *out << mount.what;
}

class FileSystems : public testing::TestWithParam<Mount> {};

TEST_P(FileSystems, AreToldApartByTypeAndDriver) {
    const Mount& m = GetParam();
    const FileSystem fs = describeFileSystem(m.type, m.driver, m.source);
    EXPECT_EQ(fs.stableInodes, m.stableInodes);
    EXPECT_EQ(fs.windowsNames, m.windowsNames);
    EXPECT_EQ(fs.vouched, m.vouched);
    EXPECT_EQ(fs.renameSetsTime, m.renameSetsTime);
    // A name to show must come out even for the rows whose driver is empty.
    EXPECT_FALSE(fs.shownName.empty());
}

// As /proc/self/mountinfo shows them on Debian 12.
INSTANTIATE_TEST_SUITE_P(
    Mounts, FileSystems,
    testing::Values(Mount{"ext4", 0xEF53, "", "/dev/vda", true, false, true},
                    Mount{"tmpfs", 0x01021994, "", "tmpfs", true, false, true},
                    Mount{"kernel vfat", 0x4d44, "", "/dev/sdb1", false, true, true},
                    Mount{"kernel exfat", 0x2011BAB0, "", "/dev/sdb1", false, true, true},
                    Mount{"cifs", 0xFF534D42, "", "//nas/music", false, true, true},
                    Mount{"fusefat", kFuse, "fuse.fusefat", "fusefat", false, true, false, true},
                    Mount{"exfat-fuse or ntfs-3g on a disk", kFuse, "fuseblk", "/dev/loop0", false,
                          true, false},
                    Mount{"ntfs-3g on an image", kFuse, "fuse", "/tmp/nt.img", false, false, false},
                    Mount{"sshfs", kFuse, "fuse.sshfs", "root@host:/srv", false, false, true},
                    Mount{"smbnetfs", kFuse, "fuse.smbnetfs", "smbnetfs", false, true, false},
                    Mount{"gvfs", kFuse, "fuse.gvfsd-fuse", "gvfsd-fuse", false, true, false}),
    [](const testing::TestParamInfo<Mount>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            // GoogleTest takes only letters, digits and underscores in a parameter's name, so
            // "kernel vfat" becomes "kernel_vfat". Two labels that differ only in punctuation
            // would clash. The cast keeps isalnum defined for bytes above 127.
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// What proves a file is the one a run moved, by what its file system keeps of a file.
TEST(FileIdentity, ProvesAFileByWhatItsFileSystemKeeps) {
    const FileIdentity recorded{1, 7, 12, 1'000'000'000'000};
    const auto with = [&](std::uint64_t device, std::uint64_t inode, std::int64_t size,
                          std::int64_t seconds) {
        // Callers give whole seconds: 1000 is exactly the recorded 1'000'000'000'000 ns, 1002 is
        // two seconds later and 998 two earlier.
        return FileIdentity{device, inode, size, seconds * 1'000'000'000};
    };
    struct Case {
        const char* what;
        FileIdentity now;
        IdentityRule rule;
        bool same;
    };
    // The first flag says inodes are stable, the second that a rename sets the time. With stable
    // inodes device and inode decide, so a size of 99 still matches; with neither flag size and
    // time decide, and device and inode may change.
    const IdentityRule stable{true, false};
    const IdentityRule fuse{false, false};
    // Here a later time is accepted, but only with the same device, inode and size; an earlier
    // time is refused.
    const IdentityRule fusefat{false, true};
    for (const Case& c : {
             Case{"stable inodes: the node", with(1, 7, 99, 5), stable, true},
             Case{"stable inodes: another node", with(1, 8, 12, 1000), stable, false},
             Case{"FUSE: size and time", with(9, 3, 12, 1000), fuse, true},
             Case{"FUSE: another time", with(1, 7, 12, 1002), fuse, false},
             Case{"FUSE: another size", with(1, 7, 13, 1000), fuse, false},
             Case{"fusefat: renamed, so a later time, the same node", with(1, 7, 12, 1002), fusefat,
                  true},
             Case{"fusefat: a later time on another node", with(1, 8, 12, 1002), fusefat, false},
             Case{"fusefat: a later time on another mount", with(2, 7, 12, 1002), fusefat, false},
             Case{"fusefat: an earlier time", with(1, 7, 12, 998), fusefat, false},
             Case{"fusefat: another size", with(1, 7, 11, 1002), fusefat, false},
         }) {
        EXPECT_EQ(isSameFile(recorded, c.now, c.rule), c.same) << c.what;
    }
}

TEST(CannotHold, NamesWindowsCannotHoldAreRefusedOnlyWhereTheyMustBe) {
    const FileSystem fat = describeFileSystem(kFuse, "fuse.fusefat", "fusefat");
    const FileSystem ext4 = describeFileSystem(0xEF53, "", "");
    struct Case {
        const char* name;
        bool refused;
    };
    // A reserved device name is refused in either letter case and with an extension, as in
    // nul.txt, but only as the whole stem: console.mp3 passes, and so does COM0, since the
    // reserved numbers begin at 1.
    for (const Case& c :
         {Case{"kalimera.mp3", false}, Case{"\xce\xba\xce\xb1.mp3", false}, Case{"a:b.mp3", true},
          Case{"what?.mp3", true}, Case{"a*b", true}, Case{"say \"hi\".mp3", true},
          Case{"a<b>c", true}, Case{"a|b", true}, Case{"a\\b", true}, Case{"line\nbreak", true},
          Case{"trail.", true}, Case{"trail ", true}, Case{"CON", true}, Case{"nul.txt", true},
          Case{"com1.mp3", true}, Case{"LPT9", true}, Case{"COM0", false},
          Case{"console.mp3", false}, Case{".hidden", false}}) {
        // A pointer that is not null means refused. The same names go to ext4, where none may be
        // refused.
        EXPECT_EQ(cannotHold(fat, c.name) != nullptr, c.refused) << c.name;
        EXPECT_EQ(cannotHold(ext4, c.name), nullptr) << c.name;
    }
}

} // namespace
} // namespace l2h::detail
