// The file systems a user's collection lives on, each mounted for a test in a temporary
// folder for as long as its object lives: an exFAT card (exfat-fuse on a loop device), an
// NTFS disk (ntfs-3g), a folder on a server over SSH (sshfs against our own sshd) and a NAS's
// SMB share (our own smbd, reached through smbnetfs or through GNOME's gvfs).
//
// Every daemon runs in the foreground as our child and is told to end with us, so a test that
// crashes leaves no mount, no loop device and no server behind; the destructors unmount, stop
// the servers and remove the temporary folder once nothing is mounted there any more. The
// children are told to end when the thread that made the fixture ends: make it on the test's
// own thread.
//
// mounted() tells whether it worked and failure() why not; path() is an empty folder inside
// the mount that a test works in. A test whose fixture did not mount calls
// failOrSkipUnmounted(fixture) and returns. What each file system does, as measured on
// Debian 12, is in the comment of its class.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace l2h::test {

namespace detail {
class SmbServer;
}

// What every fixture here has: the temporary folder, the children it started, the mount.
class MountFixture {
public:
    MountFixture(const MountFixture&) = delete;
    MountFixture& operator=(const MountFixture&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }
    // The folder inside the mount the test works in.
    const std::filesystem::path& path() const { return m_path; }
    // The mount point itself (the FUSE file system's root).
    const std::filesystem::path& mountPoint() const { return m_mountPoint; }

protected:
    // Makes the temporary folder l2h-TAG-XXXXXX with an empty mount point `mnt` in it.
    explicit MountFixture(const char* tag);
    // Removes the temporary folder unless something is still mounted under it; the derived
    // class has stopped its children by then.
    ~MountFixture();

    // Whether the temporary folder is there, FUSE can be used and `programs` are all found;
    // false, with failure() set, when not.
    bool canMount(const std::vector<std::string>& programs);
    // Starts `argv` as a child that ends with us, output and errors to LOG and LOG.err in the
    // temporary folder. `env` is added to the environment as NAME=VALUE; `input`, when not
    // empty, is given on its standard input. -1 (and failure() set) when it cannot start.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::string>& env = {}, const std::string& input = {});
    // Runs `argv` to its end (30 s at most) and gives its exit status; 0 is success.
    int runToEnd(const std::vector<std::string>& argv, const std::string& log,
                 const std::vector<std::string>& env = {}, const std::string& input = {});
    // Waits until `point` is in the mount table and answers statfs as FUSE, while `daemon`
    // runs (-1: no daemon to watch). False, with failure() set, when it does not.
    bool waitForMount(const std::filesystem::path& point, pid_t daemon, const std::string& what,
                      const std::string& log);
    // Unmounts `point` (umount, fusermount -u, then lazily) if it is mounted.
    void unmountPoint(const std::filesystem::path& point);
    // Stops a child: waits for it a while (a FUSE daemon ends by itself once unmounted), then
    // SIGTERM, then SIGKILL. Sets `pid` to -1.
    void stop(pid_t& pid);
    // Makes path() a fresh folder `work` under `root`, retrying while a new mount still gives
    // errors (smbnetfs and gvfs do, for a moment). False, with failure() set, when it cannot.
    bool makeWorkFolder(const std::filesystem::path& root);
    // Whatever the child with this log said, for a failure message.
    std::string said(const std::string& log) const;
    void fail(const std::string& why);

    friend class detail::SmbServer;

    std::filesystem::path m_base;
    std::filesystem::path m_mountPoint;
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_failure;
};

// An exFAT image on a loop device, mounted with exfat-fuse (mount type `fuseblk`, source
// /dev/loopN). Case-insensitive; each spelling of a name gets its own inode number, and inode
// numbers change at every mount; refuses `: ? * " < > | \` and control characters with
// ENOENT; renameat2 with a flag gives EINVAL; no hard links; whole-second mtimes.
class ExfatMount : public MountFixture {
public:
    ExfatMount();
    ~ExfatMount();

    // Unmounts and mounts the same image again; false, with failure() set, if it fails.
    bool remount();

    static std::string unavailableReason();

private:
    bool mountDevice();
    void unmount();

    std::filesystem::path m_device;
    int m_deviceFd = -1; // held so that the loop device, set to clear itself, outlives no one
    pid_t m_daemon = -1;
};

// An NTFS image mounted with ntfs-3g, on a loop device when one can be had (mount type
// `fuseblk`, as a user's disk), else on the image file (type `fuse`). Case-sensitive; stable
// inode numbers; hard links; 100 ns mtimes. With windowsNames, names Windows cannot hold
// (`: ? * " < > | \`, control characters, a trailing dot or space, CON, NUL.txt...) give
// EINVAL; nothing in the mount table tells the two apart.
class NtfsMount : public MountFixture {
public:
    explicit NtfsMount(bool windowsNames = false);
    ~NtfsMount();

    static std::string unavailableReason();

private:
    void unmount();

    int m_deviceFd = -1;
    pid_t m_daemon = -1;
};

// A folder served by our own sshd on a free loopback port (its own host key and config, root
// by key only, internal-sftp), mounted with sshfs (type `fuse.sshfs`). RENAME_NOREPLACE gives
// EINVAL; a plain rename replaces; hard links work, the new name getting a new inode number,
// unless disableHardlink, where link() gives EPERM; inode numbers change at every mount; a
// listing through the mount may be up to 20 s stale after a change on the server's disk.
class SshfsMount : public MountFixture {
public:
    explicit SshfsMount(bool disableHardlink = false);
    ~SshfsMount();

    // The folder on the server's own disk that path() shows: to act as a second writer.
    const std::filesystem::path& serverPath() const { return m_serverPath; }

    static std::string unavailableReason();

private:
    void unmount();

    std::filesystem::path m_serverPath;
    pid_t m_server = -1;
    pid_t m_daemon = -1;
};

// A share of our own smbd on a free loopback port, mounted with smbnetfs (type
// `fuse.smbnetfs`) and reached through MNT/127.0.0.1:PORT/share. Case-blind, while the
// server's disk may hold two spellings of one name; each spelling gets its own inode number,
// and inode numbers change at a remount; no RENAME_NOREPLACE (EINVAL), no hard links (EPERM),
// a plain rename replaces. A name with `?` is cut there, one with `: * " < > |` gives EIO and
// the share answers EIO for a few seconds; names Windows cannot hold are listed mangled.
class SmbShare : public MountFixture {
public:
    SmbShare();
    ~SmbShare();

    // The shared folder on the server's own disk that path() shows.
    const std::filesystem::path& serverPath() const { return m_serverPath; }

    // Ends smbnetfs and mounts the share again; the server and its files stay.
    bool remount();

    static std::string unavailableReason();

private:
    bool mountShare();
    void unmount();

    std::unique_ptr<detail::SmbServer> m_server;
    std::filesystem::path m_serverPath;
    std::filesystem::path m_home; // smbnetfs's own HOME, for its configuration
    pid_t m_daemon = -1;
};

// The same kind of share as GNOME's file manager reaches it: gvfsd and gvfsd-fuse on a
// private D-Bus, `gio mount smb://127.0.0.1:PORT/share`, the files under
// $XDG_RUNTIME_DIR/gvfs/smb-share:port=PORT,server=127.0.0.1,share=share (type
// `fuse.gvfsd-fuse`). RENAME_NOREPLACE works there; no hard links; readdir gives no d_type.
class GvfsSmbShare : public MountFixture {
public:
    GvfsSmbShare();
    ~GvfsSmbShare();

    const std::filesystem::path& serverPath() const { return m_serverPath; }

    static std::string unavailableReason();

private:
    void unmount();

    std::unique_ptr<detail::SmbServer> m_server;
    std::filesystem::path m_serverPath;
    std::vector<std::string> m_env;
    std::string m_location;
    pid_t m_bus = -1;
    pid_t m_gvfsd = -1;
    pid_t m_fuse = -1;
};

// For a test whose fixture did not mount: fails it where the mount must work (as root, which
// CI is, or whenever CI is set), and otherwise skips it, saying why on stderr too. The caller
// returns right after.
void failOrSkipUnmounted(const ExfatMount& mount);
void failOrSkipUnmounted(const NtfsMount& mount);
void failOrSkipUnmounted(const SshfsMount& mount);
void failOrSkipUnmounted(const SmbShare& mount);
void failOrSkipUnmounted(const GvfsSmbShare& mount);
// The same for a test that asked a fixture's unavailableReason(); `medium` names it.
void failOrSkipUnmounted(const std::string& medium, const std::string& why);

} // namespace l2h::test
