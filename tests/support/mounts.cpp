/*
 * Mounts exFAT, NTFS, sshfs and SMB file systems for tests, each in a temporary folder of its own
 * with its own servers and configuration. A constructor checks that the programs are there,
 * prepares an image or starts a server, spawns the FUSE daemon, waits for its mount and makes a
 * work folder in it; the first step that fails records its reason and ends the setup. The derived
 * classes unmount and stop their daemons in their destructors, and the base class then removes the
 * folder, unless something is still mounted in it. failOrSkipUnmounted turns a recorded reason
 * into a failed or a skipped test.
 */
#include "tests/support/mounts.h"

#include "tests/support/mount_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The limit for each single wait (a port, a mount, the work folder), not for a whole fixture,
// whose setup can take several times as long.
constexpr auto kMountWait = 15s;
// The account's password in our own smbd. It is also written between double quotes into
// smbnetfs.conf and as one line of input to gio, so it must hold neither a quote nor a line end.
constexpr const char* kSmbPassword = "l2h-test-password";

using detail::anythingMountedUnder;
using detail::findProgram;
using detail::isMountPoint;
using detail::missingPrograms;
using detail::readText;
using detail::waitFor;

std::string missingFuse() {
    // The device is looked for before its permissions, so that a missing one is not reported as a
    // matter of rights.
    if (std::string why = detail::missingDevFuse(); !why.empty()) {
        return why;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "no permission on /dev/fuse";
    }
    return missingPrograms({"fusermount3"});
}

bool writeText(const fs::path& path, const std::string& text, fs::perms perms) {
    {
        // The inner scope closes the file before its permissions are changed.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return false;
        }
    }
    std::error_code ec;
    fs::permissions(path, perms, ec);
    return !ec;
}

std::string userName() {
    // The effective user, since the servers run as that one and the login must be to an account
    // that exists. Empty when the user has no passwd entry, as can happen in a container; the
    // callers then give up.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : std::string();
}

// A child of the fixture in `base`, its logs there, in a process group of its own: smbd, ending,
// signals its whole group.
detail::ChildOptions childIn(const fs::path& base, const std::vector<std::string>& argv,
                             const std::string& log, const std::vector<std::string>& env,
                             const std::string& input) {
    // `log` is a bare file name in the fixture's folder; the same name is later given to said() to
    // read it back.
    detail::ChildOptions child{.argv = argv, .log = base / log, .env = env, .ownGroup = true};
    if (!input.empty()) {
        // Input goes through a file, not a pipe, so nobody has to feed the child while it runs:
        // for smbpasswd.log it is smbpasswd.log.in. Without input the child reads /dev/null and
        // cannot wait for a terminal.
        child.input = base / (log + ".in");
        writeText(child.input, input, fs::perms::owner_read | fs::perms::owner_write);
    }
    return child;
}

// A loopback port free now. The server started on it a moment later may still lose it to
// another process; the wait for its port then fails with the server's own words.
int freePort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    // The port in `address` is still 0, which lets the kernel choose one; getsockname then tells
    // which it took.
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(sock);
    return port;
}

// Tells whether a server is listening yet. On loopback a connect is refused at once while nobody
// listens, so callers can ask in a loop. The connection is closed without a word, which the server
// sees as a client that left.
bool acceptsConnections(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return connected;
}

// A free loop device bound to `image`, set to detach itself once its last user closes it: the
// descriptor returned is ours, the FUSE daemon opens its own, so when both are gone (a test
// that crashed included) the device is free again. -1 and `why` when there is none to be had.
int attachLoopDevice(const fs::path& image, fs::path& device, std::string& why) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why = "cannot open /dev/loop-control: " + std::string(std::strerror(errno));
        return -1;
    }
    // Opened for writing, because a loop device over a file opened read-only is itself read-only.
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        why = "cannot open " + image.string() + ": " + std::strerror(errno);
        ::close(control);
        return -1;
    }
    int result = -1;
    // Another process may take the free device between our asking and our binding it.
    for (int attempt = 0; attempt < 10 && result < 0; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = "no free loop device: " + std::string(std::strerror(errno));
            break;
        }
        // LOOP_CTL_GET_FREE gives only a number, so 7 becomes /dev/loop7; nothing is reserved by
        // asking.
        device = "/dev/loop" + std::to_string(number);
        // Containers often have /dev/loop-control but only a few /dev/loopN nodes.
        if (::access(device.c_str(), F_OK) != 0 &&
            ::mknod(device.c_str(), S_IFBLK | 0660, ::makedev(LOOP_MAJOR, number)) != 0) {
            why = "cannot make " + device.string() + ": " + std::strerror(errno);
            break;
        }
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            why = "cannot open " + device.string() + ": " + std::strerror(errno);
            break;
        }
        // All the fields not set here stay zero, which asks for the whole file from its start with
        // the default block size.
        loop_config config{};
        config.fd = static_cast<uint32_t>(file);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        // Only a label for tools that list loop devices; the binding goes by the descriptor. At
        // most LO_NAME_SIZE - 1 bytes are copied into a zeroed field, so a long path is cut but
        // still ends in a zero byte.
        std::strncpy(reinterpret_cast<char*>(config.info.lo_file_name), image.c_str(),
                     LO_NAME_SIZE - 1);
        // File and flags are set in one call, so the device is never bound without its autoclear
        // flag.
        if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            // `why` may still hold the words of an earlier attempt that lost its device, so
            // callers must go by the descriptor. The loop driver keeps its own reference to the
            // image, which is why `file` can be closed below.
            result = fd;
        } else {
            why = "cannot bind " + device.string() + ": " + std::strerror(errno);
            ::close(fd);
            if (errno != EBUSY) {
                break;
            }
        }
    }
    ::close(file);
    ::close(control);
    return result;
}

} // namespace

namespace detail {

// Our own smbd on a free loopback port with its own folders and one user, sharing `share`.
class SmbServer {
public:
    // Empty when it runs, else why not.
    std::string start(MountFixture& fixture) {
        const fs::path base = fixture.m_base / "smb";
        m_share = base / "share";
        // Each folder smbd would otherwise look for in the system's places gets one here, so a
        // Samba installed on the machine is not disturbed and everything goes with the fixture.
        for (const char* folder : {"private", "state", "lock", "cache", "pid", "share"}) {
            fs::create_directories(base / folder);
        }
        m_user = userName();
        m_port = freePort();
        if (m_user.empty() || m_port < 0) {
            return "no user name or no free port for smbd";
        }
        const fs::path config = base / "smb.conf";
        std::ostringstream text;
        // Binding to `lo` only keeps the server off the network. With "map to guest = never" a
        // wrong login is refused instead of becoming a guest, so a mistake in the credentials
        // shows as an error.
        text << "[global]\n"
             << "smb ports = " << m_port << "\n"
             << "interfaces = lo\nbind interfaces only = yes\n"
             << "private dir = " << (base / "private").string() << "\n"
             << "state directory = " << (base / "state").string() << "\n"
             << "lock directory = " << (base / "lock").string() << "\n"
             << "cache directory = " << (base / "cache").string() << "\n"
             << "pid directory = " << (base / "pid").string() << "\n"
             << "ncalrpc dir = " << (base / "lock" / "ncalrpc").string() << "\n"
             << "log file = " << (base / "log.%m").string() << "\n"
             << "passdb backend = tdbsam\n"
             << "server role = standalone server\nmap to guest = never\n"
             << "disable netbios = yes\nload printers = no\nprinting = bsd\n"
             << "printcap name = /dev/null\ndisable spoolss = yes\n"
             << "[share]\npath = " << m_share.string() << "\nread only = no\n";
        if (!writeText(config, text.str(), fs::perms::owner_read | fs::perms::owner_write)) {
            return "cannot write " + config.string();
        }
        // With -s smbpasswd reads the new password from its input, and it wants it twice; hence
        // the line end here and the doubled string below.
        const std::string password = std::string(kSmbPassword) + "\n";
        // The account is added before smbd starts. -a needs a system account of the same name,
        // which is why the user is our own.
        if (fixture.runToEnd({findProgram("smbpasswd"), "-c", config.string(), "-a", "-s", m_user},
                             "smbpasswd.log", {}, password + password) != 0) {
            return "smbpasswd could not add " + m_user + ": " + fixture.said("smbpasswd.log");
        }
        // In the foreground smbd stays our child, so that its end can be seen and stop() reaches
        // it. It need not make a process group, as childIn already gives it one.
        m_pid = fixture.spawn(
            {findProgram("smbd"), "--foreground", "--no-process-group", "-s", config.string()},
            "smbd.log");
        const auto end = Clock::now() + kMountWait;
        while (m_pid > 0 && !acceptsConnections(m_port)) {
            if (const int status = waitFor(m_pid, 0ms); status >= 0) {
                // waitFor has reaped it, so the pid is given up and stop() has nothing to do.
                m_pid = -1;
                return "smbd exited (" + std::to_string(status) + "): " + fixture.said("smbd.log") +
                       " " + readText(base / "log.smbd");
            }
            // On a timeout m_pid is kept, since smbd still runs and stop() must end it.
            if (Clock::now() >= end) {
                return "smbd did not listen on port " + std::to_string(m_port) + " within 15 s";
            }
            std::this_thread::sleep_for(20ms);
        }
        // When spawn fails, the loop is passed over and this text is returned; the fixture keeps
        // the more exact reason that spawn recorded.
        return m_pid > 0 ? std::string() : "cannot start smbd";
    }

    // Its per-client children notice their parent's end and follow it.
    void stop(MountFixture& fixture) { fixture.stop(m_pid); }

    const fs::path& share() const { return m_share; }
    const std::string& user() const { return m_user; }
    int port() const { return m_port; }

private:
    // The shared folder as the server sees it, without the mount in between.
    fs::path m_share;
    std::string m_user;
    int m_port = -1;
    // Above 0 only while there is an smbd for stop() to end.
    pid_t m_pid = -1;
};

} // namespace detail

// MountFixture ------------------------------------------------------------------------------

MountFixture::MountFixture(const char* tag) {
    std::string why;
    m_base = detail::makeFixtureFolder(tag, why);
    // An empty m_base marks a fixture that has no folder: the recorded reason makes canMount
    // refuse, and the destructor returns at once.
    if (m_base.empty()) {
        fail(why);
        return;
    }
    m_mountPoint = m_base / "mnt";
}

// Runs after the derived class's destructor, which must have unmounted and stopped its daemons by
// then; only the derived classes know those.
MountFixture::~MountFixture() {
    if (m_base.empty()) {
        return;
    }
    if (anythingMountedUnder(m_base)) {
        // Removing the folder now would empty the file system still mounted there.
        std::fprintf(stderr, "mount fixture: something under %s is still mounted, left as it is\n",
                     m_base.c_str());
        return;
    }
    // Errors are dropped: a folder that cannot be removed leaves litter but does not disturb the
    // test.
    std::error_code ec;
    fs::remove_all(m_base, ec);
}

// The first call in each derived constructor. It also gives false when the base constructor has
// already failed, so that one test covers both.
bool MountFixture::canMount(const std::vector<std::string>& programs) {
    if (!m_failure.empty()) {
        return false;
    }
    std::string why = missingFuse();
    if (why.empty()) {
        why = missingPrograms(programs);
    }
    if (!why.empty()) {
        fail(why);
    }
    return why.empty();
}

void MountFixture::fail(const std::string& why) {
    // The first reason wins, as the later ones mostly follow from it: if smbd cannot be started,
    // the system's error from spawn is kept and the "cannot start smbd" that comes after it is
    // dropped.
    if (m_failure.empty()) {
        m_failure = why;
    }
    m_mounted = false;
}

pid_t MountFixture::spawn(const std::vector<std::string>& argv, const std::string& log,
                          const std::vector<std::string>& env, const std::string& input) {
    std::string why;
    // The pid belongs to the caller, who must hand it to stop() before the fixture's folder is
    // removed. On failure the reason is already recorded, so callers only need to look at the
    // sign.
    const pid_t pid = detail::startChild(childIn(m_base, argv, log, env, input), why);
    if (pid < 0) {
        fail(why);
    }
    return pid;
}

int MountFixture::runToEnd(const std::vector<std::string>& argv, const std::string& log,
                           const std::vector<std::string>& env, const std::string& input) {
    std::string why;
    const int status = detail::runChild(childIn(m_base, argv, log, env, input), why);
    // `why` is set only when the program could not be started. A non-zero exit status is not
    // recorded, because some callers expect it and try again.
    if (!why.empty()) {
        fail(why);
    }
    return status;
}

std::string MountFixture::said(const std::string& log) const {
    const std::string text = detail::errorsElseOutput(m_base / log);
    // The end says why it stopped; debug output before it can be long.
    constexpr std::size_t kLimit = 800;
    // A text of 1000 characters becomes "..." and its last 800.
    return text.size() > kLimit ? "..." + text.substr(text.size() - kLimit) : text;
}

bool MountFixture::waitForMount(const fs::path& point, pid_t daemon, const std::string& what,
                                const std::string& log) {
    // Not passed on to the caller: if the daemon has ended, stop() later finds no such child and
    // sends it no signal.
    bool exited = false;
    const std::string why = detail::waitForFuseMount(
        point, daemon, what, kMountWait, [this, &log] { return said(log); }, exited);
    if (!why.empty()) {
        fail(why);
    }
    return why.empty();
}

bool MountFixture::makeWorkFolder(const fs::path& root) {
    // A mount can be listed before the server behind it accepts a write, so the folder is tried
    // until it works or the time is up.
    const auto end = Clock::now() + kMountWait;
    for (;;) {
        std::error_code ec;
        fs::create_directory(root / "work", ec);
        // create_directory reports no error for a folder that is already there, so this also
        // serves a remount, where `work` was made earlier.
        if (!ec && fs::is_directory(root / "work", ec)) {
            m_path = root / "work";
            return true;
        }
        if (Clock::now() >= end) {
            fail("cannot make the folder " + (root / "work").string() + ": " + ec.message());
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
}

void MountFixture::unmountPoint(const fs::path& point) {
    // The plain umount is tried first, for the sake of mounts made as root on a block device;
    // fusermount follows if the mount is still there.
    detail::unmountFuse(point, true, [this](const std::vector<std::string>& argv) {
        runToEnd(argv, "unmount.log");
    });
}

void MountFixture::stop(pid_t& pid) {
    // No grace: a daemon that has not ended by now gets SIGTERM at once, and SIGKILL if it does
    // not end on that. `pid` becomes -1, so a second stop does nothing.
    detail::stopChild(pid, 0ms);
}

// ExfatMount --------------------------------------------------------------------------------

ExfatMount::ExfatMount() : MountFixture("exfat") {
    // Each early return below leaves a finished object with m_mounted unset and a reason in
    // failure(), so the destructor still runs and clears up what was made so far.
    if (!canMount({"mkfs.exfat", "mount.exfat-fuse"})) {
        return;
    }
    const fs::path image = m_base / "exfat.img";
    // resize_file needs an existing file, so an empty one is made first and then grown to 32 MiB
    // (33,554,432 bytes) without writing them.
    std::ofstream(image, std::ios::binary).close();
    fs::resize_file(image, 32 * 1024 * 1024);
    // mkfs works on the plain file; the loop device is bound only afterwards, when the image
    // already holds a file system.
    if (const int status = runToEnd({findProgram("mkfs.exfat"), image.string()}, "mkfs.log");
        status != 0) {
        fail("mkfs.exfat failed (" + std::to_string(status) + "): " + said("mkfs.log"));
        return;
    }
    // exfat-fuse refuses a plain file ("Block device required").
    std::string why;
    m_deviceFd = attachLoopDevice(image, m_device, why);
    if (m_deviceFd < 0) {
        fail(why);
        return;
    }
    // mounted() becomes true only once a folder could be made, so a mount that is listed but
    // cannot be written to does not count.
    if (mountDevice()) {
        m_mounted = makeWorkFolder(m_mountPoint);
    }
}

// The descriptor is closed last: the loop device detaches itself once the daemon and we have both
// let go of it, and the base destructor then removes the image.
ExfatMount::~ExfatMount() {
    unmount();
    if (m_deviceFd >= 0) {
        ::close(m_deviceFd);
    }
}

bool ExfatMount::mountDevice() {
    // -d keeps it in the foreground, as our child; its debug output goes to the log.
    m_daemon =
        spawn({findProgram("mount.exfat-fuse"), "-d", m_device.string(), m_mountPoint.string()},
              "exfat-fuse.log");
    // The pid must be checked first, as waitForMount takes -1 to mean that there is no daemon to
    // watch and would wait the full time.
    return m_daemon > 0 && waitForMount(m_mountPoint, m_daemon, "exfat-fuse", "exfat-fuse.log");
}

void ExfatMount::unmount() {
    // Unmounting comes before stopping the daemon, so that the daemon is still there to write out
    // what it holds.
    unmountPoint(m_mountPoint);
    stop(m_daemon);
    m_mounted = false;
}

// Replaces the daemon by a new one on the same image, so that what a test wrote is read back from
// the disk and not from the old daemon's memory. Our m_deviceFd keeps the loop device bound in the
// gap between the two; without it the device would detach itself when the first daemon ends.
bool ExfatMount::remount() {
    if (m_deviceFd < 0) {
        return false;
    }
    unmount();
    // A new daemon must not mount over the old mount, which would only be hidden and come back
    // later.
    if (isMountPoint(m_mountPoint)) {
        fail("cannot unmount " + m_mountPoint.string());
        return false;
    }
    // m_path is kept from the constructor and the folder is only looked for, not made: it must
    // have survived on the image.
    m_mounted = mountDevice() && fs::is_directory(m_path);
    return m_mounted;
}

std::string ExfatMount::unavailableReason() {
    // A static local is set up once, so the trial mount runs at the first call and is unmounted
    // again before that call returns; later calls repeat its answer.
    static const std::string reason = detail::reasonATrialFails<ExfatMount>();
    return reason;
}

// NtfsMount ---------------------------------------------------------------------------------

NtfsMount::NtfsMount(bool windowsNames) : MountFixture(windowsNames ? "ntfs-wn" : "ntfs") {
    if (!canMount({"mkfs.ntfs", "ntfs-3g"})) {
        return;
    }
    const fs::path image = m_base / "ntfs.img";
    std::ofstream(image, std::ios::binary).close();
    fs::resize_file(image, 32 * 1024 * 1024);
    // -F lets mkfs.ntfs work on something that is not a block device, -f skips zeroing the volume
    // and -q keeps the log short.
    if (const int status =
            runToEnd({findProgram("mkfs.ntfs"), "-F", "-f", "-q", image.string()}, "mkfs.log");
        status != 0) {
        fail("mkfs.ntfs failed (" + std::to_string(status) + "): " + said("mkfs.log"));
        return;
    }
    // On a loop device, as a user's disk is mounted (fuseblk); ntfs-3g takes the file too.
    fs::path source = image;
    std::string why;
    fs::path device;
    m_deviceFd = attachLoopDevice(image, device, why);
    // Unlike for exFAT, having no loop device is no failure: `why` is dropped and the image file
    // itself is mounted.
    if (m_deviceFd >= 0) {
        source = device;
    }
    // no_detach keeps it in the foreground, as our child.
    std::string options = "no_detach";
    // With windows_names ntfs-3g refuses names that Windows does not allow, such as those with a
    // colon.
    if (windowsNames) {
        options += ",windows_names";
    }
    m_daemon =
        spawn({findProgram("ntfs-3g"), "-o", options, source.string(), m_mountPoint.string()},
              "ntfs-3g.log");
    // If the spawn failed, its reason is already recorded and there is nothing to wait for.
    if (m_daemon > 0 && waitForMount(m_mountPoint, m_daemon, "ntfs-3g", "ntfs-3g.log")) {
        m_mounted = makeWorkFolder(m_mountPoint);
    }
}

NtfsMount::~NtfsMount() {
    unmount();
    // Still -1 when the image was mounted directly, with no device to let go of.
    if (m_deviceFd >= 0) {
        ::close(m_deviceFd);
    }
}

void NtfsMount::unmount() {
    unmountPoint(m_mountPoint);
    stop(m_daemon);
    m_mounted = false;
}

std::string NtfsMount::unavailableReason() {
    static const std::string reason = detail::reasonATrialFails<NtfsMount>();
    return reason;
}

// SshfsMount --------------------------------------------------------------------------------

SshfsMount::SshfsMount(bool disableHardlink) : MountFixture("sshfs") {
    // The longest chain of the fixtures here with a single server: keys, two configurations, sshd,
    // then sshfs as its client. sshd must accept connections before sshfs starts, since sshfs
    // connects at once and ends if it is refused.
    if (!canMount({"sshd", "ssh-keygen", "ssh", "sshfs"})) {
        return;
    }
    // sshd will not start without its privilege separation folder, a path built into it.
    if (::access("/run/sshd", F_OK) != 0 && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
        // EEXIST is let through, because another test process may have made the folder between the
        // two calls.
        fail("no /run/sshd, which sshd needs, and cannot make it: " +
             std::string(std::strerror(errno)));
        return;
    }
    const std::string user = userName();
    const int port = freePort();
    if (user.empty() || port < 0) {
        fail("no user name or no free port for sshd");
        return;
    }
    const fs::path keys = m_base / "keys";
    // For now the folder that is mounted; it is moved down to the work folder once that exists.
    m_serverPath = m_base / "server";
    fs::create_directories(keys);
    fs::create_directories(m_serverPath);
    fs::create_directories(m_base / "home");
    // One key pair identifies the server, the other logs the client in. Both are new for each
    // fixture, so the user's own keys are not touched.
    for (const char* key : {"host", "client"}) {
        if (runToEnd({findProgram("ssh-keygen"), "-q", "-t", "ed25519", "-N", "", "-f",
                      (keys / key).string()},
                     "ssh-keygen.log") != 0) {
            fail("ssh-keygen failed: " + said("ssh-keygen.log"));
            return;
        }
    }
    fs::copy_file(keys / "client.pub", keys / "authorized_keys");
    const std::string portText = std::to_string(port);
    const fs::path serverConfig = m_base / "sshd_config";
    // Only a key can log in, and "prohibit-password" still lets root do so, as whom the tests may
    // run. "StrictModes no" stops sshd from refusing the key file over the modes of the folders
    // above it. internal-sftp is built into sshd, so no separate sftp server has to be found.
    writeText(serverConfig,
              "Port " + portText + "\nListenAddress 127.0.0.1\n" + "HostKey " +
                  (keys / "host").string() + "\n" + "PidFile " + (m_base / "sshd.pid").string() +
                  "\n" + "AuthorizedKeysFile " + (keys / "authorized_keys").string() + "\n" +
                  "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                  "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                  "Subsystem sftp internal-sftp\n",
              fs::perms::owner_read | fs::perms::owner_write);
    // Our own client configuration, so that the user's ~/.ssh is neither read nor written.
    const fs::path clientConfig = m_base / "ssh_config";
    // The host key is new each time, so it is accepted unseen and not remembered. BatchMode makes
    // ssh fail instead of asking a question that nobody would answer.
    writeText(clientConfig,
              "Host *\nIdentityFile " + (keys / "client").string() +
                  "\nIdentitiesOnly yes\nStrictHostKeyChecking no\n"
                  "UserKnownHostsFile /dev/null\nBatchMode yes\nLogLevel ERROR\n",
              fs::perms::owner_read | fs::perms::owner_write);

    // -D keeps sshd in the foreground as our child, and -e sends its log to its error output,
    // where said("sshd.log") looks first.
    m_server = spawn({findProgram("sshd"), "-D", "-e", "-f", serverConfig.string()}, "sshd.log");
    const auto end = Clock::now() + kMountWait;
    while (m_server > 0 && !acceptsConnections(port)) {
        if (const int status = waitFor(m_server, 0ms); status >= 0) {
            // Already reaped by waitFor, so unmount() must not try to stop it.
            m_server = -1;
            fail("sshd exited (" + std::to_string(status) + "): " + said("sshd.log"));
            return;
        }
        // Here m_server stays set: sshd still runs, and the destructor stops it.
        if (Clock::now() >= end) {
            fail("sshd did not listen on port " + portText + " within 15 s");
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The spawn failed and has recorded why.
    if (m_server < 0) {
        return;
    }
    // -f keeps sshfs in the foreground as our child, and -F makes the ssh it starts read our
    // configuration.
    std::vector<std::string> argv = {findProgram("sshfs"),  "-f", "-F",
                                     clientConfig.string(), "-p", portText};
    // The option makes sshfs refuse link(), so a test can have a mount of the same kind without
    // hard links.
    if (disableHardlink) {
        argv.insert(argv.end(), {"-o", "disable_hardlink"});
    }
    argv.push_back(user + "@127.0.0.1:" + m_serverPath.string());
    argv.push_back(m_mountPoint.string());
    m_daemon = spawn(argv, "sshfs.log", {"HOME=" + (m_base / "home").string()});
    if (m_daemon > 0 && waitForMount(m_mountPoint, m_daemon, "sshfs", "sshfs.log") &&
        makeWorkFolder(m_mountPoint)) {
        // From here on m_serverPath and m_path name the same folder, one on the server's side and
        // one through the mount, so a test can change a file behind the mount's back.
        m_serverPath /= "work";
        m_mounted = true;
    }
}

SshfsMount::~SshfsMount() {
    unmount();
}

// From the outside in: the mount goes first, then its client, then the server, so that sshfs can
// still reach sshd while it unmounts.
void SshfsMount::unmount() {
    unmountPoint(m_mountPoint);
    stop(m_daemon);
    stop(m_server);
    m_mounted = false;
}

std::string SshfsMount::unavailableReason() {
    static const std::string reason = detail::reasonATrialFails<SshfsMount>();
    return reason;
}

// SmbShare ----------------------------------------------------------------------------------

SmbShare::SmbShare() : MountFixture("smb"), m_server(std::make_unique<detail::SmbServer>()) {
    if (!canMount({"smbd", "smbpasswd", "smbnetfs"})) {
        return;
    }
    // The server must be up before its port can be used in the path below, and start() chooses
    // that port.
    if (std::string why = m_server->start(*this); !why.empty()) {
        fail(why);
        return;
    }
    // smbnetfs reads its configuration from $HOME/.smb: a HOME of its own leaves the user's.
    m_home = m_base / "home";
    fs::create_directories(m_home / ".smb");
    // It ignores a port in smb.conf; the port goes into the path instead. Asking the host for
    // its shares fails against this smbd, so it is told not to browse.
    writeText(m_home / ".smb" / "smbnetfs.conf",
              "smb_query_browsers \"false\"\nhost 127.0.0.1 visible=true\nauth \"" +
                  m_server->user() + "\" \"" + kSmbPassword + "\"\n",
              fs::perms::owner_read | fs::perms::owner_write);
    if (mountShare() &&
        makeWorkFolder(m_mountPoint / ("127.0.0.1:" + std::to_string(m_server->port())) /
                       "share")) {
        // The folder m_path leads to, reached directly in the server's share.
        m_serverPath = m_server->share() / "work";
        m_mounted = true;
    }
}

// smbd goes last, so that smbnetfs does not hang on a server that has gone. When start() was never
// called, the server's pid is still -1 and stopping it does nothing.
SmbShare::~SmbShare() {
    unmount();
    m_server->stop(*this);
}

bool SmbShare::mountShare() {
    // -f keeps smbnetfs in the foreground, and HOME leads it to the .smb folder the constructor
    // wrote.
    m_daemon = spawn({findProgram("smbnetfs"), "-f", m_mountPoint.string()}, "smbnetfs.log",
                     {"HOME=" + m_home.string()});
    return m_daemon > 0 && waitForMount(m_mountPoint, m_daemon, "smbnetfs", "smbnetfs.log");
}

void SmbShare::unmount() {
    unmountPoint(m_mountPoint);
    stop(m_daemon);
    m_mounted = false;
}

// Restarts only smbnetfs. smbd and its files stay, so the new client sees what is really on the
// server and nothing its forerunner had cached.
bool SmbShare::remount() {
    unmount();
    if (isMountPoint(m_mountPoint)) {
        fail("cannot unmount " + m_mountPoint.string());
        return false;
    }
    // The work folder is there on the server already; this waits for the share to answer.
    m_mounted = mountShare() && makeWorkFolder(m_path.parent_path());
    return m_mounted;
}

std::string SmbShare::unavailableReason() {
    static const std::string reason = detail::reasonATrialFails<SmbShare>();
    return reason;
}

// GvfsSmbShare ------------------------------------------------------------------------------

GvfsSmbShare::GvfsSmbShare()
    : MountFixture("gvfs"), m_server(std::make_unique<detail::SmbServer>()) {
    // Builds a small desktop session: smbd, a private D-Bus bus, gvfsd on that bus, gvfsd-fuse for
    // the mount, and last a `gio mount` that makes the share appear in it. Each needs the one
    // before it, so each is waited for.
    if (!canMount({"smbd", "smbpasswd", "dbus-daemon", "gvfsd", "gvfsd-fuse", "gvfsd-smb", "gio",
                   "gdbus"})) {
        return;
    }
    if (std::string why = m_server->start(*this); !why.empty()) {
        fail(why);
        return;
    }
    const fs::path run = m_base / "run";
    fs::create_directories(run);
    // A runtime folder is meant for its owner alone, and programs that use XDG_RUNTIME_DIR may
    // refuse one that others can enter.
    fs::permissions(run, fs::perms::owner_all);
    fs::create_directories(m_base / "home");
    fs::create_directories(m_base / "services");
    // A bus of our own whose only service folder is empty: nothing gets activated on it (no
    // keyring, which would write into the user's home, no volume monitors), gvfsd is started
    // by us.
    const fs::path bus = run / "bus";
    const fs::path busConfig = m_base / "bus.conf";
    writeText(busConfig,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:path=" +
                  bus.string() + "</listen><auth>EXTERNAL</auth><servicedir>" +
                  (m_base / "services").string() +
                  "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                  "</busconfig>\n",
              fs::perms::owner_read | fs::perms::owner_write);
    // Given to every program of this session, including the later gio calls: one started without
    // it would talk to the user's own bus and gvfs.
    m_env = {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(),
             "XDG_RUNTIME_DIR=" + run.string(), "HOME=" + (m_base / "home").string(),
             "GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1", "GIO_USE_VFS=gvfs"};
    m_bus = spawn({findProgram("dbus-daemon"), "--nofork", "--config-file=" + busConfig.string()},
                  "dbus.log", m_env);
    // One deadline for three waits: the bus socket, gvfsd's name and the gio mount share these 15
    // s. The waits for the FUSE mount and the work folder have their own.
    const auto end = Clock::now() + kMountWait;
    // dbus-daemon makes the socket file when it starts to listen, so the file is the sign that it
    // is ready.
    while (m_bus > 0 && !fs::exists(bus)) {
        if (waitFor(m_bus, 0ms) >= 0 || Clock::now() >= end) {
            m_bus = -1;
            fail("dbus-daemon did not start: " + said("dbus.log"));
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    // --no-fuse stops gvfsd from starting gvfsd-fuse itself; we start it below, so that it is our
    // child with its own log.
    m_gvfsd = spawn({findProgram("gvfsd"), "--no-fuse"}, "gvfsd.log", m_env);
    // gvfsd-fuse gives up at once when gvfsd has not yet taken its name on the bus.
    for (;;) {
        const std::string log = "gdbus.log";
        std::error_code ec;
        // Logs are appended to, so the old one is removed to leave only the answer of this round.
        fs::remove(m_base / log, ec);
        runToEnd({findProgram("gdbus"), "call", "--session", "--dest", "org.freedesktop.DBus",
                  "--object-path", "/org/freedesktop/DBus", "--method",
                  "org.freedesktop.DBus.NameHasOwner", "org.gtk.vfs.Daemon"},
                 log, m_env);
        // gdbus prints "(true,)" once the name has an owner and "(false,)" before that. A call
        // that failed prints neither here, so it too leads to another round.
        if (readText(m_base / log).find("true") != std::string::npos) {
            break;
        }
        if (m_gvfsd < 0 || waitFor(m_gvfsd, 0ms) >= 0 || Clock::now() >= end) {
            m_gvfsd = -1;
            fail("gvfsd did not take its name on the bus: " + said("gvfsd.log"));
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Replaces the `mnt` folder the base class set. unmount() uses this member, so it has to
    // change before gvfsd-fuse starts.
    m_mountPoint = run / "gvfs";
    fs::create_directories(m_mountPoint);
    m_fuse =
        spawn({findProgram("gvfsd-fuse"), "-f", m_mountPoint.string()}, "gvfsd-fuse.log", m_env);
    if (m_gvfsd < 0 || m_fuse < 0 ||
        !waitForMount(m_mountPoint, m_fuse, "gvfsd-fuse", "gvfsd-fuse.log")) {
        return;
    }
    const std::string port = std::to_string(m_server->port());
    // Set before the mount is tried; from then on unmount() also asks gio to undo it.
    m_location = "smb://127.0.0.1:" + port + "/share";
    // gio asks for user, domain and password; gvfsd may still be claiming its bus name.
    const std::string answers = m_server->user() + "\nWORKGROUP\n" + kSmbPassword + "\n";
    // -1 only gets the loop going. Any failure is tried again until the deadline, and the last one
    // is reported with the words of both gio and gvfsd.
    for (int status = -1; status != 0;) {
        status = runToEnd({findProgram("gio"), "mount", m_location}, "gio.log", m_env, answers);
        if (status != 0 && Clock::now() >= end) {
            fail("gio mount " + m_location + " failed (" + std::to_string(status) +
                 "): " + said("gio.log") + " " + said("gvfsd.log"));
            return;
        }
        if (status != 0) {
            std::this_thread::sleep_for(100ms);
        }
    }
    if (makeWorkFolder(m_mountPoint /
                       ("smb-share:port=" + port + ",server=127.0.0.1,share=share"))) {
        m_serverPath = m_server->share() / "work";
        m_mounted = true;
    } else {
        // Appended directly, since makeWorkFolder has already recorded a reason and fail() would
        // drop a second one.
        m_failure +=
            " (gvfsd-fuse: " + said("gvfsd-fuse.log") + "; gvfsd: " + said("gvfsd.log") + ")";
    }
}

GvfsSmbShare::~GvfsSmbShare() {
    unmount();
    m_server->stop(*this);
}

void GvfsSmbShare::unmount() {
    // gio needs a living gvfsd and bus to take the share down, so this comes before anything is
    // stopped, and is left out when gvfsd never ran.
    if (!m_location.empty() && m_gvfsd > 0) {
        runToEnd({findProgram("gio"), "mount", "-u", m_location}, "gio.log", m_env);
    }
    unmountPoint(m_mountPoint);
    stop(m_fuse);
    // gvfsd-smb, gvfsd's child, ends when the bus it serves on goes away.
    stop(m_gvfsd);
    // The bus goes last of the session, since the programs stopped above are its clients.
    stop(m_bus);
    m_mounted = false;
}

std::string GvfsSmbShare::unavailableReason() {
    static const std::string reason = detail::reasonATrialFails<GvfsSmbShare>();
    return reason;
}

// failOrSkipUnmounted -----------------------------------------------------------------------

void failOrSkipUnmounted(const std::string& medium, const std::string& why) {
    const char* ci = std::getenv("CI");
    // A CI variable that is set but empty does not count; any other value does, even "false".
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        // FAIL() returns from this function only, and so does GTEST_SKIP() below; the test that
        // called must return by itself.
        FAIL() << "cannot mount " << medium << ", and this machine must (root or CI): " << why;
    }
    std::fprintf(stderr,
                 "\n*** %s TEST NOT RUN: %s\n"
                 "*** It needs root (loop devices, servers on loopback ports), /dev/fuse and "
                 "the packages of debian-packages.txt.\n\n",
                 medium.c_str(), why.c_str());
    GTEST_SKIP() << "NOT RUN, cannot mount " << medium << ": " << why;
}

// The overloads add only the name of the medium. As root, an ExfatMount without its programs gives
// "cannot mount an exFAT image, and this machine must (root or CI): mkfs.exfat not found ...".
void failOrSkipUnmounted(const ExfatMount& mount) {
    failOrSkipUnmounted("an exFAT image", mount.failure());
}

void failOrSkipUnmounted(const NtfsMount& mount) {
    failOrSkipUnmounted("an NTFS image", mount.failure());
}

void failOrSkipUnmounted(const SshfsMount& mount) {
    failOrSkipUnmounted("an sshfs folder", mount.failure());
}

void failOrSkipUnmounted(const SmbShare& mount) {
    failOrSkipUnmounted("an SMB share through smbnetfs", mount.failure());
}

void failOrSkipUnmounted(const GvfsSmbShare& mount) {
    failOrSkipUnmounted("an SMB share through gvfs", mount.failure());
}

} // namespace l2h::test
