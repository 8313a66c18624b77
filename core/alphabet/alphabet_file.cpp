#include "core/alphabet/alphabet_file.h"

#include "build_settings.h"
#include "core/alphabet/codepage.h"
#include "core/system/executable.h"
#include "core/system/file_descriptor.h"
#include "core/system/file_error.h"
#include "core/system/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace l2h {

namespace {

constexpr int kStringCount = 2 * kRecordEntryCount;
constexpr std::size_t kReadChunk = 4096;

// Reads the 84 strings in file order; once the bytes run out every further string is empty.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : m_bytes(bytes) {}

    std::u16string next() {
        if (m_bytes.size() - m_pos < 2) {
            m_pos = m_bytes.size(); // a cut length field: nothing more can be read
            return {};
        }
        const auto low = static_cast<unsigned char>(m_bytes[m_pos]);
        const auto high = static_cast<unsigned char>(m_bytes[m_pos + 1]);
        m_pos += 2;
        const std::size_t announced = static_cast<std::size_t>(low | (high << 8));
        const std::size_t length = std::min(announced, m_bytes.size() - m_pos);
        const std::string_view text = m_bytes.substr(m_pos, length);
        m_pos += length;
        return fromWindows1253(text);
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// How many more bytes the record needs at least before it is complete; 0 when it is.
std::size_t bytesStillNeeded(std::string_view bytes) {
    std::size_t pos = 0;
    for (int i = 0; i < kStringCount; ++i) {
        if (bytes.size() - pos < 2) {
            return pos + 2 - bytes.size();
        }
        const std::size_t length =
            static_cast<unsigned char>(bytes[pos]) |
            (static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8);
        pos += 2;
        if (bytes.size() - pos < length) {
            return pos + length - bytes.size();
        }
        pos += length;
    }
    return 0;
}

void appendString(std::string& out, std::u16string_view text) {
    std::string encoded = toWindows1253(text);
    if (encoded.size() > kMaxAlphabetStringBytes) {
        // One byte per character in this page, so the cut never splits a character.
        encoded.resize(kMaxAlphabetStringBytes);
    }
    out.push_back(static_cast<char>(encoded.size() & 0xFF));
    out.push_back(static_cast<char>((encoded.size() >> 8) & 0xFF));
    out += encoded;
}

std::string readRecordBytes(int fd, const std::filesystem::path& path) {
    std::string bytes;
    for (;;) {
        const std::size_t needed = bytesStillNeeded(bytes);
        if (needed == 0) {
            return bytes; // whatever follows entry 42 is left unread
        }
        const std::size_t chunk = std::max(needed, kReadChunk);
        const std::size_t old = bytes.size();
        bytes.resize(old + chunk);
        const ssize_t got = ::read(fd, bytes.data() + old, chunk);
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(old);
                continue;
            }
            throw FileError::fromErrno(path);
        }
        bytes.resize(old + static_cast<std::size_t>(got));
        if (got == 0) {
            return bytes; // a cut file: the parser makes the missing strings empty
        }
    }
}

// What a non-regular file is, for the message; "" for a regular file.
const char* kindOfFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return "";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "an unknown kind of file";
}

NotRegularFileError notRegular(mode_t mode, const std::filesystem::path& path) {
    const std::string kind = kindOfFile(mode);
    return NotRegularFileError(S_ISDIR(mode) ? EISDIR : EINVAL,
                               "is " + kind + ", not a regular file", path);
}

// Opens a file already seen to be regular. O_NONBLOCK: if a FIFO or a device took its place
// since, opening it must not wait for a writer or a device; the check after the open catches
// it. A regular file ignores the flag.
UniqueFd openRegularForReading(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        throw FileError::fromErrno(path);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw FileError::fromErrno(path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw notRegular(info.st_mode, path);
    }
    return file;
}

void readOpenedFile(UniqueFd file, AlphabetTable& table, AlphabetRecord& record,
                    const std::filesystem::path& path) {
    record = AlphabetRecord{};
    const std::string bytes = readRecordBytes(file.get(), path);
    file.close(); // read-only: nothing to lose if closing fails
    record = parseAlphabetRecord(bytes);

    if (record.entry(kRecordEntryCount).found == kBuiltInTableName) {
        loadDefaultAlphabet(table);
        return;
    }
    for (int k = 1; k < kRecordEntryCount; ++k) {
        table[k] = record.entry(k);
    }
    table.setTableName(record.entry(kRecordEntryCount).found);
}

} // namespace

AlphabetRecord parseAlphabetRecord(std::string_view bytes) {
    AlphabetRecord record;
    RecordReader reader(bytes);
    for (auto& entry : record.entries) {
        entry.found = reader.next();
        entry.replace = reader.next();
    }
    return record;
}

std::string serializeAlphabetRecord(const AlphabetRecord& record) {
    std::string out;
    out.reserve(2 * kStringCount + 4 * kRecordEntryCount);
    for (const auto& entry : record.entries) {
        appendString(out, entry.found);
        appendString(out, entry.replace);
    }
    return out;
}

bool alphabetFileExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void loadAlphabetFile(AlphabetTable& table, AlphabetRecord& record,
                      const std::filesystem::path& path) {
    if (!alphabetFileExists(path)) {
        loadDefaultAlphabet(table);
        return;
    }
    readOpenedFile(openRegularForReading(path), table, record, path);
}

void loadNamedAlphabetFile(AlphabetTable& table, AlphabetRecord& record,
                           const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw FileError::fromErrno(path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw notRegular(info.st_mode, path);
    }
    readOpenedFile(openRegularForReading(path), table, record, path);
}

std::u16string alphabetFileErrorMessage(const FileError& error) {
    std::u16string text = fileNameToText(error.description());
    if (!error.path().empty()) {
        text += u"\r\n";
        text += pathToText(error.path());
    }
    text += u"\r\n\r\nError Code : ";
    const std::string code = std::to_string(error.code());
    text.append(code.begin(), code.end());
    return text;
}

void writeAlphabetFile(const AlphabetRecord& record, const std::filesystem::path& path) {
    if (build::kPackaged) {
        // The configuration folder is ours to make; beside the executable it always exists.
        std::filesystem::path ownPath;
        try {
            ownPath = defaultAlphabetFilePath();
        } catch (const FileError&) {
        }
        if (!ownPath.empty() && path == ownPath) {
            detail::createFolders(path.parent_path());
        }
    }
    const std::string bytes = serializeAlphabetRecord(record);
    // No O_TRUNC: a longer old file keeps its tail, which the reader never reaches.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!file.valid()) {
        throw FileError::fromErrno(path);
    }
    if (const int error = writeAll(file.get(), bytes); error != 0) {
        throw FileError::fromErrno(error, path);
    }
    if (file.close() != 0 && errno != EINTR) {
        throw FileError::fromErrno(path);
    }
}

void deleteAlphabetFile(const std::filesystem::path& path) {
    if (!alphabetFileExists(path)) {
        return;
    }
    if (::unlink(path.c_str()) != 0) {
        throw FileError::fromErrno(path);
    }
}

std::filesystem::path executableFolder() {
    return executablePath().parent_path();
}

std::filesystem::path defaultAlphabetFilePath() {
    if (!build::kPackaged) {
        return detail::alphabetFilePathFor(false, executableFolder(), {});
    } else {
        auto path = detail::alphabetFilePathFor(true, {}, userFolders().configHome);
        if (path.empty()) {
            throw FileError(ENOENT,
                            "No home folder for the alphabet file: " + errnoDescription(ENOENT));
        }
        return path;
    }
}

namespace detail {

std::filesystem::path alphabetFilePathFor(bool packaged, const std::filesystem::path& exeFolder,
                                          const std::filesystem::path& configHome) {
    if (!packaged) {
        return exeFolder / "lng.dat";
    }
    if (configHome.empty()) {
        return {};
    }
    return configHome / "latin2hellas" / "lng.dat";
}

void createFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path()) {
            continue;
        }
        // 0700 as the XDG rules ask for a configuration folder we create.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileError::fromErrno(partial);
        }
    }
}

} // namespace detail

} // namespace l2h
