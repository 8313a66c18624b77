// Writes small files of the kinds the packages hold, for the source tests: gzip, dictd's
// dictionaries, Tesseract's language data and dpkg's lists of a package's files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace l2h::corpus {

inline std::string gzip(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string dictNumber(std::uint64_t value) {
    static const char* const digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 64]);
        value /= 64;
    } while (value > 0);
    return out;
}

// A dictd dictionary (its index and its text, uncompressed) of these (headword, entry)
// pairs, after the database entry dictfmt writes first.
struct Dictd {
    std::string index;
    std::string dict;
};
inline Dictd writeDictd(const std::vector<std::pair<std::string, std::string>>& entries) {
    Dictd out;
    auto add = [&out](const std::string& headword, const std::string& text) {
        out.index +=
            headword + '\t' + dictNumber(out.dict.size()) + '\t' + dictNumber(text.size()) + '\n';
        out.dict += text;
    };
    add("00databaseinfo", "\n00-database-info\nΛεξικό ελληνικά-English, κάθε λέξη\n");
    for (const auto& [headword, text] : entries) {
        add(headword, text);
    }
    return out;
}

// Tesseract's language data holding a word DAWG of `words` (a trie, which is a DAWG that
// shares nothing) over their characters.
inline std::string writeTraineddata(const std::vector<std::string>& words) {
    // The characters, each a code point in UTF-8; number 0 is the space, "NULL".
    std::vector<std::string> chars = {"NULL"};
    std::map<std::string, std::uint64_t> number;
    auto split = [](const std::string& word) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < word.size();) {
            std::size_t length = 1;
            while (i + length < word.size() &&
                   (static_cast<unsigned char>(word[i + length]) & 0xc0) == 0x80) {
                ++length;
            }
            out.push_back(word.substr(i, length));
            i += length;
        }
        return out;
    };
    struct Node {
        std::map<std::uint64_t, std::unique_ptr<Node>> next; // by character number
        std::set<std::uint64_t> ends;                        // characters that end a word here
    };
    Node root;
    for (const auto& word : words) {
        Node* node = &root;
        const auto letters = split(word);
        for (std::size_t i = 0; i < letters.size(); ++i) {
            auto [it, added] = number.emplace(letters[i], chars.size());
            if (added) {
                chars.push_back(letters[i]);
            }
            if (i + 1 == letters.size()) {
                node->ends.insert(it->second);
                node->next.try_emplace(it->second); // an edge, maybe to no node
            } else {
                auto& child = node->next[it->second];
                if (!child) {
                    child = std::make_unique<Node>();
                }
                node = child.get();
            }
        }
    }
    int shift = 0;
    while ((std::uint64_t{1} << shift) < chars.size()) {
        ++shift;
    }
    // Each node with edges gets a run of them, the root's first.
    std::vector<const Node*> order = {&root};
    std::map<const Node*, std::uint64_t> start;
    std::uint64_t edges = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        start[order[i]] = edges;
        edges += order[i]->next.size();
        for (const auto& [c, child] : order[i]->next) {
            if (child && !child->next.empty()) {
                order.push_back(child.get());
            }
        }
    }
    std::string dawg;
    auto put = [&dawg](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            dawg += static_cast<char>(value >> (8 * i) & 0xff);
        }
    };
    put(42, 2);
    put(chars.size(), 4);
    put(edges, 4);
    for (const Node* node : order) {
        std::size_t i = 0;
        for (const auto& [c, child] : node->next) {
            std::uint64_t flags = ++i == node->next.size() ? 1 : 0;
            if (node->ends.count(c) != 0) {
                flags |= 4;
            }
            const std::uint64_t to = child && !child->next.empty() ? start[child.get()] : 0;
            put(c | flags << shift | to << (shift + 3), 8);
        }
    }
    std::string charset = std::to_string(chars.size()) + "\n";
    for (const auto& c : chars) {
        charset += c + " 0 0,255,0,255,0,0,0,0,0,0 Greek 0 0 0 " + c + "\n";
    }
    // The container: 24 offsets, the DAWG as component 19 and the set as 21.
    constexpr int kCount = 24;
    std::string out;
    auto word = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>(value >> (8 * i) & 0xff);
        }
    };
    const std::uint64_t dawgAt = 4 + 8 * kCount;
    word(kCount, 4);
    for (int i = 0; i < kCount; ++i) {
        const std::int64_t offset = i == 19   ? static_cast<std::int64_t>(dawgAt)
                                    : i == 21 ? static_cast<std::int64_t>(dawgAt + dawg.size())
                                              : -1;
        word(static_cast<std::uint64_t>(offset), 8);
    }
    return out + dawg + charset;
}

// dpkg's list of a package's files in `info`, as NAME.list (NAME may carry ":ARCH").
inline void writeDpkgList(const std::filesystem::path& info, const std::string& name,
                          const std::vector<std::filesystem::path>& files) {
    std::filesystem::create_directories(info);
    std::ofstream list(info / (name + ".list"));
    for (const auto& file : files) {
        list << file.string() << '\n';
    }
}

} // namespace l2h::corpus
