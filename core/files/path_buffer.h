// Inside core/files: many paths packed into one byte buffer, so that listing a large collection
// costs one allocation per folder walk instead of several per file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::detail {

class PathBuffer {
public:
    void add(std::string_view prefix, std::string_view name) {
        m_bytes.append(prefix).append(name);
        m_ends.push_back(m_bytes.size());
    }
    std::size_t size() const { return m_ends.size(); }
    std::size_t totalBytes() const { return m_bytes.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[index] - begin);
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

// The walk behind collectFiles, into a packed buffer.
void collectInto(PathBuffer& out, const std::string& folder, std::string_view filter,
                 bool includeSubFolders);

} // namespace l2h::detail
