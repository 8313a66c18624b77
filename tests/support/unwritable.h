// Makes a file or folder impossible to change for as long as the guard lives, also for root:
// its write permission is taken away for an ordinary user; for root, who ignores
// permissions, the file system's immutable flag is set (ext4, xfs, btrfs; needs
// CAP_LINUX_IMMUTABLE). active() is false when neither works here, and the test skips.
#pragma once

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace l2h::test {

class Unwritable {
public:
    explicit Unwritable(std::filesystem::path path) : m_path(std::move(path)) {
        if (::geteuid() != 0) {
            namespace fs = std::filesystem;
            std::error_code ec;
            fs::permissions(m_path, fs::perms::owner_write | fs::perms::group_write,
                            fs::perm_options::remove, ec);
            if (!ec) {
                m_byPermissions = true;
                m_errno = EACCES;
            }
            return;
        }
        if (setImmutable(true)) {
            m_immutable = true;
            m_errno = EPERM;
        }
    }
    ~Unwritable() {
        if (m_immutable) {
            setImmutable(false);
        } else if (m_byPermissions) {
            std::error_code ec;
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    bool active() const { return m_errno.has_value(); }
    // What a change inside must fail with: EACCES (permissions) or EPERM (immutable).
    int expectedErrno() const { return m_errno.value_or(0); }
    static const char* skipReason() {
        return "cannot make it unwritable here (root on a file system without the immutable "
               "flag, or without CAP_LINUX_IMMUTABLE)";
    }

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path m_path;
    bool m_immutable = false;
    bool m_byPermissions = false;
    std::optional<int> m_errno;
};

} // namespace l2h::test
