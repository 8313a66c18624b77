// The data bench/compare.sh measures on: Greeklish names built from syllables by a seeded
// generator, so that every run and every machine gets the same names, numbered so that
// every name is unique.
//   bench_data names COUNT             prints COUNT names, one a line
//   bench_data tree DIR COUNT PER      creates DIR/album NNNNN/<name>.mp3, PER files a folder
// A million files take a few seconds this way, where touch over xargs takes minutes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kSyllables[] = {
    "ka", "li", "me", "ra", "ni", "kos",  "pa", "pas", "the", "os", "ksi", "psa", "ri",
    "to", "ma", "ri", "a",  "ge", "or",   "gi", "os",  "ela", "da", "tra", "gou", "di",
    "xo", "ro", "ne", "fe", "li", "stra", "ta", "mou", "si",  "ki", "e",   "le",  "ni",
};
constexpr std::uint64_t kSeed = 1253;

// splitmix64: small, fast and the same everywhere, unlike rand().
struct Random {
    std::uint64_t state = kSeed;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// Name number `number` (from 1): "00042 " and one to three words of two to four syllables.
void makeName(Random& random, unsigned long number, std::string& name) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%05lu ", number);
    name.assign(prefix);
    const unsigned words = 1 + random.below(3);
    for (unsigned w = 0; w < words; ++w) {
        const unsigned length = 2 + random.below(3);
        for (unsigned s = 0; s < length; ++s) {
            name += kSyllables[random.below(std::size(kSyllables))];
        }
        if (w + 1 < words) {
            name += ' ';
        }
    }
}

bool parseCount(const char* text, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int printNames(unsigned long count) {
    Random random;
    std::string name;
    std::string out;
    for (unsigned long i = 1; i <= count; ++i) {
        makeName(random, i, name);
        out += name;
        out += '\n';
        if (out.size() >= (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int makeTree(const char* dir, unsigned long count, unsigned long per) {
    if (::mkdir(dir, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "bench_data: %s: %s\n", dir, std::strerror(errno));
        return 1;
    }
    const int top = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        std::fprintf(stderr, "bench_data: %s: %s\n", dir, std::strerror(errno));
        return 1;
    }
    Random random;
    std::string name;
    int folder = -1;
    for (unsigned long i = 1; i <= count; ++i) {
        if ((i - 1) % per == 0) {
            if (folder >= 0) {
                ::close(folder);
            }
            char folderName[32];
            std::snprintf(folderName, sizeof folderName, "album %05lu", (i - 1) / per);
            if (::mkdirat(top, folderName, 0755) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "bench_data: %s: %s\n", folderName, std::strerror(errno));
                return 1;
            }
            folder = ::openat(top, folderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) {
                std::fprintf(stderr, "bench_data: %s: %s\n", folderName, std::strerror(errno));
                return 1;
            }
        }
        makeName(random, i, name);
        name += ".mp3";
        const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) {
            std::fprintf(stderr, "bench_data: %s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
        ::close(file);
    }
    if (folder >= 0) {
        ::close(folder);
    }
    ::close(top);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: bench_data names COUNT\n"
                         "       bench_data tree DIR COUNT PER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long count = 0;
    unsigned long per = 0;
    if (argc == 3 && std::strcmp(argv[1], "names") == 0 && parseCount(argv[2], count)) {
        return printNames(count);
    }
    if (argc == 5 && std::strcmp(argv[1], "tree") == 0 && parseCount(argv[3], count) &&
        parseCount(argv[4], per) && per > 0) {
        return makeTree(argv[2], count, per);
    }
    return usage();
}
