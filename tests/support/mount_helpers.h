// What the mount fixtures of fat_image.h and mounts.h share: finding the programs, starting
// them as children that end with us, waiting for them and for their mounts, unmounting, and
// for their tests, reading a file and the run of a process that dies with a mount.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace l2h::test::detail {

// PATH first, then the system folders a non-root PATH often leaves out (mkfs.*, sshd and smbd
// are in /usr/sbin or /sbin, the gvfs daemons in /usr/libexec). Empty when it is nowhere.
std::string findProgram(const std::string& name);
// fusermount3, else the older fusermount; empty when neither is there.
std::string findFusermount();
// Empty when every program is there, else what is missing and where to get it.
std::string missingPrograms(const std::vector<std::string>& names);
// Empty when /dev/fuse is there, else why it is not.
std::string missingDevFuse();

// The file's bytes; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& path);
// The file's text without the line ends and spaces at its end.
std::string readText(const std::filesystem::path& path);
// What a child started with `log` wrote to its error output, else to its output.
std::string errorsElseOutput(const std::filesystem::path& log);

// Makes the temporary folder l2h-TAG-XXXXXX, by its real path (the mount table names it
// without the links of TMPDIR), with an empty mount point `mnt` in it. Empty, and `why`, when
// it cannot.
std::filesystem::path makeFixtureFolder(const std::string& tag, std::string& why);

struct ChildOptions {
    std::vector<std::string> argv = {};
    // Its output goes there, its errors to the same path + ".err".
    std::filesystem::path log = {};
    // Added to our environment as NAME=VALUE, replacing what they name.
    std::vector<std::string> env = {};
    std::filesystem::path input = "/dev/null";
    // A process group of its own: smbd, ending, signals its whole group.
    bool ownGroup = false;
};

// Starts a child that gets SIGTERM when this thread ends, however it ends (every FUSE daemon
// here unmounts on it). -1, and `why`, when it cannot be started.
pid_t startChild(const ChildOptions& child, std::string& why);
// Waits up to `limit` for `pid`; its exit status (128 + the signal that ended it), or -1 if
// it is still running.
int waitFor(pid_t pid, std::chrono::milliseconds limit);
// Stops a child: waits for it for `grace` (a FUSE daemon ends by itself once unmounted), then
// SIGTERM, then SIGKILL. Sets `pid` to -1.
void stopChild(pid_t& pid, std::chrono::milliseconds grace);
// Runs a child to its end (30 s at most, then it is stopped: 124); its exit status, 127 when
// it cannot be started.
int runChild(const ChildOptions& child, std::string& why);

// Mount points by the kernel's own table: reading it never waits on a FUSE daemon that has
// stopped answering.
bool isMountPoint(const std::filesystem::path& folder);
bool anythingMountedUnder(const std::filesystem::path& base);

// Waits up to `limit` until `point` is in the mount table and answers statfs as FUSE, while
// `daemon` runs (-1: no daemon to watch). Empty when it does, else why not, with what `said`
// gives of the daemon's words; `exited` tells whether the daemon ended, and was waited for.
std::string waitForFuseMount(const std::filesystem::path& point, pid_t daemon,
                             const std::string& what, std::chrono::seconds limit,
                             const std::function<std::string()>& said, bool& exited);

// Unmounts `point` if it is mounted: with umount first when `kernelFirst` (a fuseblk mount is
// the kernel's own, made as root, which fusermount will not undo), then fusermount -u, then
// lazily. `run` runs a fusermount command line to its end.
void unmountFuse(const std::filesystem::path& point, bool kernelFirst,
                 const std::function<void(const std::vector<std::string>&)>& run);

// What unavailableReason() gives: empty when a trial `Mount` mounts, else its failure().
template <typename Mount> std::string reasonATrialFails() {
    const Mount trial;
    return trial.mounted() ? std::string() : trial.failure();
}

// For the tests. Runs `mount` in a child process that then ends without any destructor, as a
// test that crashes would, and gives the path `mount` returned there; a test failure when the
// child gave none or did not end with 0.
void mountInADyingProcess(const std::function<std::string()>& mount, std::string& where);
// Whether `done` becomes true within `limit`, asked every 10 ms.
bool becomesTrue(const std::function<bool()>& done, std::chrono::milliseconds limit);

} // namespace l2h::test::detail
