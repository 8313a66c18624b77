// Read permission taken away by the test itself, so that the failure is the same for root
// (who ignores permissions) as for an ordinary user. While a DenyAccess guard lives, opening
// the path it names (open, openat and their variants, opendir) fails with EACCES, as it does
// for a file or folder whose mode is 0; looking at it (stat) still works, as it does then.
// Only that one path is denied, not what lies under a denied folder.
//
// In-process: link the l2h_deny_access object library, whose open() and friends then come
// before the C library's. A child process: give it childEnvironment(), which preloads the
// same code as a shared library and names the paths in L2H_TEST_DENY_ACCESS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace l2h::test {

class DenyAccess {
public:
    explicit DenyAccess(const std::filesystem::path& path);
    ~DenyAccess();
    DenyAccess(const DenyAccess&) = delete;
    DenyAccess& operator=(const DenyAccess&) = delete;

    // "NAME=value" entries that make a child process meet EACCES opening any of `paths`.
    static std::vector<std::string>
    childEnvironment(const std::vector<std::filesystem::path>& paths);

private:
    std::vector<std::string> m_forms; // the spellings matched, as added to the shared list
};

} // namespace l2h::test
