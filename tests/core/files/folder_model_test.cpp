// What the folder model says of a file system from what statfs and the mount table give, and
// which names each cannot hold: the rules the plan refuses by before anything is tried.
#include "core/files/folder_model.h"

#include <gtest/gtest.h>

#include <string>

namespace l2h::detail {
namespace {

constexpr std::uint64_t kFuse = 0x65735546;

struct Mount {
    const char* what;
    std::uint64_t type;
    const char* driver;
    const char* source;
    bool stableInodes;
    bool windowsNames;
    bool vouched;
};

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
                    Mount{"fusefat", kFuse, "fuse.fusefat", "fusefat", false, true, false},
                    Mount{"exfat-fuse or ntfs-3g on a disk", kFuse, "fuseblk", "/dev/loop0", false,
                          true, false},
                    Mount{"ntfs-3g on an image", kFuse, "fuse", "/tmp/nt.img", false, false, false},
                    Mount{"sshfs", kFuse, "fuse.sshfs", "root@host:/srv", false, false, true},
                    Mount{"smbnetfs", kFuse, "fuse.smbnetfs", "smbnetfs", false, true, false},
                    Mount{"gvfs", kFuse, "fuse.gvfsd-fuse", "gvfsd-fuse", false, true, false}),
    [](const testing::TestParamInfo<Mount>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

TEST(CannotHold, NamesWindowsCannotHoldAreRefusedOnlyWhereTheyMustBe) {
    const FileSystem fat = describeFileSystem(kFuse, "fuse.fusefat", "fusefat");
    const FileSystem ext4 = describeFileSystem(0xEF53, "", "");
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c :
         {Case{"kalimera.mp3", false}, Case{"\xce\xba\xce\xb1.mp3", false}, Case{"a:b.mp3", true},
          Case{"what?.mp3", true}, Case{"a*b", true}, Case{"say \"hi\".mp3", true},
          Case{"a<b>c", true}, Case{"a|b", true}, Case{"a\\b", true}, Case{"line\nbreak", true},
          Case{"trail.", true}, Case{"trail ", true}, Case{"CON", true}, Case{"nul.txt", true},
          Case{"com1.mp3", true}, Case{"LPT9", true}, Case{"COM0", false},
          Case{"console.mp3", false}, Case{".hidden", false}}) {
        EXPECT_EQ(cannotHold(fat, c.name) != nullptr, c.refused) << c.name;
        EXPECT_EQ(cannotHold(ext4, c.name), nullptr) << c.name;
    }
}

} // namespace
} // namespace l2h::detail
