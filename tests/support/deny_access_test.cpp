// The denial itself: every way of opening the path is refused while the guard lives and
// works again after it, and nothing beside the path is refused. A denial that spread or
// stayed behind would change other tests without a word.
#include "tests/support/deny_access.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Tries a denied path through a table of openers, first under a live DenyAccess guard and again
// after it, then checks the paths around it and two guards on one path. Each attempt is reduced to
// an errno by errnoOf(), so a refusal is told from another failure by its code. The tests share a
// fixture that lays out its own temporary folder for each of them. The fortified entry points are
// declared here so that they can be called by name.
extern "C" int __open_2(const char* path, int flags);
extern "C" int __openat_2(int dirFd, const char* path, int flags);

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

// The errno of an attempt, 0 when it opened.
int errnoOf(int fd) {
    // The argument is the result of the open itself, so errno is read before cleanup in the caller
    // can overwrite it.
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

int errnoOf(DIR* dir) {
    if (dir == nullptr) {
        return errno;
    }
    ::closedir(dir);
    return 0;
}

// Moves the whole process, not just the calling thread, to another folder for its scope; m_old is
// read in the initialiser list, before the body changes folder.
class ChangeFolder {
public:
    explicit ChangeFolder(const fs::path& to) : m_old(fs::current_path()) { fs::current_path(to); }
    ~ChangeFolder() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

struct Opener {
    const char* how;
    std::function<int(const fs::path& folder)> attempt; // opens folder/"music"
};

class DenyAccessTest : public testing::Test {
protected:
    DenyAccessTest() {
        dir.write("music/song.mp3");
        dir.write("music2");
    }
    int at(const fs::path& folder) const {
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    TempDir dir;
};

TEST_F(DenyAccessTest, EveryWayOfOpeningThePathFailsUntilTheGuardEnds) {
    const std::vector<Opener> openers{
        {"open",
         [](const fs::path& f) { return errnoOf(::open((f / "music").c_str(), O_RDONLY)); }},
        {"open for writing",
         [](const fs::path& f) {
             return errnoOf(::open((f / "music").c_str(), O_WRONLY | O_CREAT, 0644));
         }},
        {"open64",
         [](const fs::path& f) { return errnoOf(::open64((f / "music").c_str(), O_RDONLY)); }},
        {"__open_2",
         [](const fs::path& f) { return errnoOf(__open_2((f / "music").c_str(), O_RDONLY)); }},
        {"another spelling",
         [](const fs::path& f) {
             // For a folder /t/x this is /t/x//./music/, which normalises to /t/x/music, the
             // spelling on the list.
             return errnoOf(::open((f.native() + "//./music/").c_str(), O_RDONLY));
         }},
        {"relative to the current folder",
         [](const fs::path& f) {
             const ChangeFolder in(f);
             return errnoOf(::open("music", O_RDONLY));
         }},
        {"openat relative to the folder",
         [this](const fs::path& f) {
             // The folder itself is not denied, so it can be opened under the guard; the relative
             // name is then joined to the path that the descriptor's /proc link gives.
             const int folder = at(f);
             const int result = errnoOf(::openat(folder, "music", O_RDONLY | O_DIRECTORY));
             ::close(folder);
             return result;
         }},
        {"__openat_2 relative to the folder",
         [this](const fs::path& f) {
             const int folder = at(f);
             const int result = errnoOf(__openat_2(folder, "music", O_RDONLY));
             ::close(folder);
             return result;
         }},
        {"openat with a whole path",
         [](const fs::path& f) {
             return errnoOf(::openat(AT_FDCWD, (f / "music").c_str(), O_RDONLY));
         }},
        {"opendir", [](const fs::path& f) { return errnoOf(::opendir((f / "music").c_str())); }},
    };
    // Through a link to the folder, too: openat() meets the resolved path.
    const fs::path link = dir.path() / "link";
    fs::create_directory_symlink(dir.path(), link);

    // In the second round the guard is given link/music while the openers still get dir.path(), so
    // the match has to come from the resolved spelling the guard adds.
    for (const fs::path& folder : {dir.path(), link}) {
        {
            const DenyAccess denied(folder / "music");
            for (const auto& opener : openers) {
                EXPECT_EQ(opener.attempt(dir.path()), EACCES) << opener.how << " in " << folder;
            }
            struct stat info {};
            EXPECT_EQ(::stat((folder / "music").c_str(), &info), 0) << "stat is not denied";
        }
        for (const auto& opener : openers) {
            // Opening a folder for writing fails by itself.
            const int expected = std::string(opener.how) == "open for writing" ? EISDIR : 0;
            EXPECT_EQ(opener.attempt(dir.path()), expected) << opener.how << " after the guard";
        }
    }
}

TEST_F(DenyAccessTest, NothingBesideThePathIsDenied) {
    // music2 begins with the denied name and song.mp3 lies below it: a prefix comparison instead
    // of a whole one would refuse both.
    const DenyAccess denied(dir.path() / "music");
    EXPECT_EQ(errnoOf(::open((dir.path() / "music2").c_str(), O_RDONLY)), 0);
    EXPECT_EQ(errnoOf(::open((dir.path() / "music/song.mp3").c_str(), O_RDONLY)), 0);
    EXPECT_EQ(errnoOf(::opendir(dir.path().c_str())), 0);
    // An O_PATH descriptor needs no permission on the file.
    EXPECT_EQ(errnoOf(::open((dir.path() / "music").c_str(), O_PATH)), 0);
}

TEST_F(DenyAccessTest, TwoGuardsOnOnePathEachHoldIt) {
    const fs::path music = dir.path() / "music";
    const DenyAccess outer(music);
    { const DenyAccess inner(music); }
    // The list held each spelling twice; the end of the inner guard removed one copy, and the copy
    // left by outer still refuses.
    EXPECT_EQ(errnoOf(::opendir(music.c_str())), EACCES);
}

} // namespace
} // namespace l2h::test
