// What a folder tree holds, for checking that an operation lost, duplicated or moved nothing:
// every entry under the root by relative path (raw bytes), with a file's content or a mark
// for anything that is not a regular file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>

namespace l2h::test {

inline std::string readContent(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Relative path -> content; folders and other entries as "<folder>" and "<other>".
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshotOf(const std::filesystem::path& root) {
    Snapshot snapshot;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).native();
        if (it->is_symlink(ec)) {
            snapshot[relative] = "<other>";
        } else if (it->is_directory(ec)) {
            snapshot[relative] = "<folder>";
        } else if (it->is_regular_file(ec)) {
            snapshot[relative] = readContent(it->path());
        } else {
            snapshot[relative] = "<other>";
        }
    }
    return snapshot;
}

// Content -> where it is now; a content found twice is listed under every path.
inline std::multimap<std::string, std::string> byContent(const Snapshot& snapshot) {
    std::multimap<std::string, std::string> result;
    for (const auto& [path, content] : snapshot) {
        if (content != "<folder>") {
            result.emplace(content, path);
        }
    }
    return result;
}

// The names directly in `folder`.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().native());
    }
    return names;
}

} // namespace l2h::test
