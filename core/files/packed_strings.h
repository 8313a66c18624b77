// Inside files/: many strings packed into one buffer, so that listing a large collection
// costs one allocation per folder walk instead of several per file: the walk's path bytes,
// and their texts for sorting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::detail {

template <typename Char> class PackedStrings {
public:
    using View = std::basic_string_view<Char>;

    void reserve(std::size_t count, std::size_t units) {
        m_ends.reserve(count);
        m_units.reserve(units);
    }
    void add(View text) {
        m_units.append(text);
        m_ends.push_back(m_units.size());
    }
    // One string made of `prefix` and `rest`, without joining them first.
    void add(View prefix, View rest) {
        m_units.append(prefix).append(rest);
        m_ends.push_back(m_units.size());
    }
    // Empty, keeping the memory for the next strings.
    void clear() {
        m_units.clear();
        m_ends.clear();
    }
    void swap(PackedStrings& other) noexcept {
        m_units.swap(other.m_units);
        m_ends.swap(other.m_ends);
    }
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    // The code units of all the strings together.
    std::size_t totalUnits() const { return m_units.size(); }
    // Where string `index` begins among them.
    std::size_t offset(std::size_t index) const { return index == 0 ? 0 : m_ends[index - 1]; }
    View units() const { return m_units; }
    View operator[](std::size_t index) const {
        const std::size_t begin = offset(index);
        return View(m_units).substr(begin, m_ends[index] - begin);
    }

private:
    std::basic_string<Char> m_units;
    std::vector<std::size_t> m_ends;
};

} // namespace l2h::detail
