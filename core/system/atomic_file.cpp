/*
 * Fills a temporary file and renames it into place; `failure` keeps the first errno, so later
 * steps are skipped while close and clean-up still happen.
 */
#include "core/system/atomic_file.h"

#include "core/system/file_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

WriteFailure writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                 mode_t mode, Flush flush) {
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return {ec.value(), folder, true};
    }
    // mkstemp picks a name no one else has, so no other file is ever overwritten on the way.
    std::string temporary = (folder / ".l2h-XXXXXX").string();
    // mkstemp replaces the Xs inside `temporary` itself, giving rename and unlink the real name.
    UniqueFd file(::mkstemp(temporary.data()));
    if (!file.valid()) {
        return {errno, target, false};
    }
    int failure = writeAll(file.get(), bytes);
    // mkstemp creates the file with mode 0600; fchmod ignores the umask.
    if (failure == 0 && ::fchmod(file.get(), mode) != 0) {
        failure = errno;
    }
    if (failure == 0 && flush == Flush::ToDisk && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    // Close comes first in the test so that it runs even after a failure, without replacing the
    // earlier error.
    if (file.close() != 0 && failure == 0) {
        failure = errno;
    }
    // rename cannot cross filesystems, hence the shared folder.
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return {failure, target, false};
    }
    return {};
}

} // namespace l2h
