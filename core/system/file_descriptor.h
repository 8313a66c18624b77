// core/system: the program's few contacts with the operating system that more than one part
// needs: the owner of a file descriptor (this header), errno as text (file_error.h), writing
// a file in one step (atomic_file.h), the user's XDG folders (user_folders.h) and the
// running executable's path (executable.h). Plain POSIX and the C++
// library only; nothing here depends on another core folder, on Qt, gui/ or cli/.
#pragma once

#include <string_view>
#include <utility>

namespace l2h {

// Owns one open file descriptor and closes it once. Movable, not copyable; -1 holds nothing.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes what it holds (ignoring close's result) and takes `fd`.
    void reset(int fd = -1) noexcept;
    // Closes now and returns close's own result (0, or -1 with errno set): a delayed write
    // error shows up here, so a writer must look at it.
    int close() noexcept;

private:
    int m_fd = -1;
};

// Writes all of `bytes` to `fd`, going on after short writes and interrupted calls.
// Returns 0, or the errno value of the failure (ENOSPC when nothing more can be written).
int writeAll(int fd, std::string_view bytes) noexcept;

// Raises the soft limit on open files to the hard limit, for a listing that holds one
// descriptor per folder. Called once at start; a failure leaves the limit as it was.
void raiseOpenFileLimit() noexcept;

} // namespace l2h
