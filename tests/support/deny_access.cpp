// Definitions of open(), openat(), their 64-bit and fortified variants and opendir() that
// fail with EACCES for the denied paths and hand every other call to the next definition
// (the C library's, or a sanitizer's in front of it). The calls may come from any thread and
// from signal handlers, so they read the denied list without a lock or an allocation.

// Our definitions must not meet the C library's inline fortified wrappers of the same names.
#undef _FORTIFY_SOURCE

#include "tests/support/deny_access.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

namespace l2h::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "L2H_TEST_DENY_ACCESS";

// Absolute, normalised spellings. A list once published is never changed or freed, so a
// reader needs nothing more than the atomic load of the pointer.
struct DeniedList {
    std::vector<std::string> paths;
};

constinit std::atomic<const DeniedList*> g_denied{nullptr};

std::mutex& writerLock() {
    static std::mutex lock;
    return lock;
}

// Called with writerLock() held.
void publish(std::vector<std::string> paths) {
    // Every list stays reachable from here: a reader on another thread may still hold one.
    static auto* kept = new std::vector<std::unique_ptr<const DeniedList>>();
    kept->push_back(std::make_unique<const DeniedList>(DeniedList{std::move(paths)}));
    g_denied.store(kept->back().get(), std::memory_order_release);
}

std::vector<std::string> deniedNow() {
    const DeniedList* list = g_denied.load(std::memory_order_acquire);
    return list != nullptr ? list->paths : std::vector<std::string>{};
}

// Drops empty and "." components and a trailing slash of an absolute path, in place:
// "/a//b/./c/" becomes "/a/b/c". ".." is left alone, since a link may stand before it.
std::size_t normalize(char* path, std::size_t length) {
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < length) {
        while (i < length && path[i] == '/') {
            ++i;
        }
        const std::size_t start = i;
        while (i < length && path[i] != '/') {
            ++i;
        }
        const std::size_t size = i - start;
        if (size == 0 || (size == 1 && path[start] == '.')) {
            continue;
        }
        path[out++] = '/';
        std::memmove(path + out, path + start, size); // never ahead of the reading position
        out += size;
    }
    if (out == 0) {
        path[out++] = '/';
    }
    return out;
}

std::string normalized(std::string path) {
    path.resize(normalize(path.data(), path.size()));
    return path;
}

// The path as the test gave it (made absolute) and with its links resolved: an open() names
// the first, an openat() relative to a folder's descriptor comes out as the second.
std::vector<std::string> spellingsOf(const fs::path& path) {
    std::vector<std::string> forms{normalized(fs::absolute(path).native())};
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path), ec);
    if (!ec) {
        std::string form = normalized(resolved.native());
        if (form != forms.front()) {
            forms.push_back(std::move(form));
        }
    }
    return forms;
}

// The paths named in the environment of a process the library was preloaded into.
[[gnu::constructor]] void readEnvironment() {
    const char* value = std::getenv(kVariable);
    if (value == nullptr || *value == '\0') {
        return;
    }
    std::vector<std::string> paths;
    for (std::string_view rest = value; !rest.empty();) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        if (end > 0 && rest[0] == '/') {
            paths.push_back(normalized(std::string(rest.substr(0, end))));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    const std::lock_guard lock(writerLock());
    publish(std::move(paths));
}

constexpr std::size_t kSpellingSize = 2 * PATH_MAX + 2;

// Writes the folder `dirFd` stands for into `buffer` (PATH_MAX bytes); its length, or 0.
std::size_t folderOf(int dirFd, char* buffer) {
    if (dirFd == AT_FDCWD) {
        return ::getcwd(buffer, PATH_MAX) != nullptr && buffer[0] == '/' ? std::strlen(buffer) : 0;
    }
    if (dirFd < 0) {
        return 0;
    }
    char link[32] = "/proc/self/fd/";
    std::size_t at = std::strlen(link);
    char digits[12];
    std::size_t count = 0;
    for (unsigned value = static_cast<unsigned>(dirFd); value != 0 || count == 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    while (count > 0) {
        link[at++] = digits[--count];
    }
    link[at] = '\0';
    const ssize_t length = ::readlink(link, buffer, PATH_MAX);
    // Not a folder of the file system (a pipe, a socket): nothing under it is denied.
    if (length <= 0 || length >= PATH_MAX || buffer[0] != '/') {
        return 0;
    }
    return static_cast<std::size_t>(length);
}

bool isDenied(int dirFd, const char* name, int flags) {
    // An O_PATH descriptor needs no permission on the file itself.
    const DeniedList* list = g_denied.load(std::memory_order_acquire);
    if (list == nullptr || list->paths.empty() || name == nullptr || (flags & O_PATH) != 0) {
        return false;
    }
    char spelling[kSpellingSize];
    const std::size_t nameLength = ::strnlen(name, PATH_MAX);
    if (nameLength == 0 || nameLength >= PATH_MAX) {
        return false;
    }
    std::size_t length = 0;
    if (name[0] != '/') {
        length = folderOf(dirFd, spelling);
        if (length == 0) {
            return false;
        }
        spelling[length++] = '/';
    }
    std::memcpy(spelling + length, name, nameLength);
    length = normalize(spelling, length + nameLength);
    const std::string_view candidate(spelling, length);
    return std::any_of(list->paths.begin(), list->paths.end(),
                       [&](const std::string& path) { return path == candidate; });
}

bool needsMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The definition after ours, looked up once; a race only looks it up twice.
template <typename Function> Function next(std::atomic<Function>& cache, const char* name) {
    Function function = cache.load(std::memory_order_acquire);
    if (function == nullptr) {
        void* found = ::dlsym(RTLD_NEXT, name);
        static_assert(sizeof function == sizeof found);
        std::memcpy(&function, &found, sizeof function);
        cache.store(function, std::memory_order_release);
    }
    return function;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FortifiedOpenFunction = int (*)(const char*, int);
using FortifiedOpenAtFunction = int (*)(int, const char*, int);
using OpenDirFunction = DIR* (*)(const char*);

constinit std::atomic<OpenFunction> g_open{nullptr};
constinit std::atomic<OpenFunction> g_open64{nullptr};
constinit std::atomic<OpenAtFunction> g_openat{nullptr};
constinit std::atomic<OpenAtFunction> g_openat64{nullptr};
constinit std::atomic<FortifiedOpenFunction> g_open2{nullptr};
constinit std::atomic<FortifiedOpenFunction> g_open64_2{nullptr};
constinit std::atomic<FortifiedOpenAtFunction> g_openat2{nullptr};
constinit std::atomic<FortifiedOpenAtFunction> g_openat64_2{nullptr};
constinit std::atomic<OpenDirFunction> g_opendir{nullptr};

int openVia(std::atomic<OpenFunction>& cache, const char* name, const char* path, int flags,
            mode_t mode) {
    if (isDenied(AT_FDCWD, path, flags)) {
        errno = EACCES;
        return -1;
    }
    const OpenFunction real = next(cache, name);
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(path, flags, mode);
}

int openAtVia(std::atomic<OpenAtFunction>& cache, const char* name, int dirFd, const char* path,
              int flags, mode_t mode) {
    if (isDenied(dirFd, path, flags)) {
        errno = EACCES;
        return -1;
    }
    const OpenAtFunction real = next(cache, name);
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(dirFd, path, flags, mode);
}

template <typename Function, typename... Args>
int fortifiedVia(std::atomic<Function>& cache, const char* name, int dirFd, const char* path,
                 int flags, Args... args) {
    if (isDenied(dirFd, path, flags)) {
        errno = EACCES;
        return -1;
    }
    const Function real = next(cache, name);
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(args..., path, flags);
}

} // namespace

DenyAccess::DenyAccess(const fs::path& path) : m_forms(spellingsOf(path)) {
    const std::lock_guard lock(writerLock());
    std::vector<std::string> paths = deniedNow();
    paths.insert(paths.end(), m_forms.begin(), m_forms.end());
    publish(std::move(paths));
}

DenyAccess::~DenyAccess() {
    const std::lock_guard lock(writerLock());
    std::vector<std::string> paths = deniedNow();
    for (const auto& form : m_forms) {
        // One copy each: another guard may deny the same path.
        if (const auto found = std::find(paths.begin(), paths.end(), form); found != paths.end()) {
            paths.erase(found);
        }
    }
    publish(std::move(paths));
}

std::vector<std::string> DenyAccess::childEnvironment(const std::vector<fs::path>& paths) {
    std::string denied;
    for (const auto& path : paths) {
        for (const auto& form : spellingsOf(path)) {
            if (form.find(':') != std::string::npos) {
                throw std::invalid_argument("cannot deny a path holding ':' to a child: " + form);
            }
            denied += (denied.empty() ? "" : ":") + form;
        }
    }
    std::string preload = L2H_DENY_ACCESS_LIBRARY;
    if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') {
        preload += std::string(":") + old;
    }
    // An ASan-built child insists on its runtime coming first among the libraries; this one
    // is loaded before it.
    std::string asan = "verify_asan_link_order=0";
    if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0') {
        asan = std::string(old) + ":" + asan;
    }
    return {"LD_PRELOAD=" + preload, std::string(kVariable) + "=" + denied, "ASAN_OPTIONS=" + asan};
}

} // namespace l2h::test

extern "C" {

int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirFd, const char* path, int flags);
int __openat64_2(int dirFd, const char* path, int flags);

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (l2h::test::needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return l2h::test::openVia(l2h::test::g_open, "open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (l2h::test::needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return l2h::test::openVia(l2h::test::g_open64, "open64", path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (l2h::test::needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return l2h::test::openAtVia(l2h::test::g_openat, "openat", dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (l2h::test::needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return l2h::test::openAtVia(l2h::test::g_openat64, "openat64", dirFd, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return l2h::test::fortifiedVia(l2h::test::g_open2, "__open_2", AT_FDCWD, path, flags);
}

int __open64_2(const char* path, int flags) {
    return l2h::test::fortifiedVia(l2h::test::g_open64_2, "__open64_2", AT_FDCWD, path, flags);
}

int __openat_2(int dirFd, const char* path, int flags) {
    return l2h::test::fortifiedVia(l2h::test::g_openat2, "__openat_2", dirFd, path, flags, dirFd);
}

int __openat64_2(int dirFd, const char* path, int flags) {
    return l2h::test::fortifiedVia(l2h::test::g_openat64_2, "__openat64_2", dirFd, path, flags,
                                   dirFd);
}

DIR* opendir(const char* path) {
    if (l2h::test::isDenied(AT_FDCWD, path, O_RDONLY | O_DIRECTORY)) {
        errno = EACCES;
        return nullptr;
    }
    const auto real = l2h::test::next(l2h::test::g_opendir, "opendir");
    if (real == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    return real(path);
}

} // extern "C"
