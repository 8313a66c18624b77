// Inside core/files: who holds each name of one folder while a plan plays its moves through
// in list order, in a flat table made for one folder at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <dirent.h>

namespace l2h::detail {

// Who holds a name of a folder while the plan plays the run through in list order.
struct Holder {
    // Vacated: a name the play has moved a file out of, free from then on whatever the
    // folder says of it now.
    enum class Kind : std::uint8_t { Unlisted, Listed, RenamedInto, Vacated };
    Kind kind = Kind::Unlisted;
    unsigned char type = DT_UNKNOWN;
    // Entries of the folder under this key: more than one where a folder that ignores case
    // holds names its file system can tell apart (a share whose server's disk does).
    std::uint16_t spellings = 1;
    std::uint32_t pair = 0;
};

// The names of one folder with their holders: a flat table made for one folder at a time,
// without an allocation per name (the plan fills one for each of ten thousand folders).
class Holders {
public:
    struct Slot {
        enum class State : std::uint8_t { Empty, Full, Erased };
        std::string_view name;
        Holder holder;
        State state = State::Empty;
    };

    // Empty, with room for `count` names: what one folder's play puts in at most.
    void reset(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) {
            capacity *= 2;
        }
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
    }

    static std::uint32_t hashOf(std::string_view name) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.size();
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + at, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 32;
        }
        std::uint64_t rest = 0;
        std::memcpy(&rest, name.data() + at, name.size() - at);
        hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ULL;
        return static_cast<std::uint32_t>(hash ^ (hash >> 29));
    }

    // `hash` is hashOf(name): a name looked up more than once is hashed once.
    Slot* find(std::string_view name, std::size_t hash) {
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.state == Slot::State::Empty) {
                return nullptr;
            }
            if (slot.state == Slot::State::Full && slot.name == name) {
                return &slot;
            }
        }
    }

    // The slot of `name`, a new Unlisted one when it had none (`made` tells).
    Slot& at(std::string_view name, std::size_t hash, bool& made) {
        Slot* erased = nullptr;
        made = false;
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.state == Slot::State::Empty) {
                Slot& taken = erased != nullptr ? *erased : slot;
                taken = Slot{name, Holder{}, Slot::State::Full};
                made = true;
                return taken;
            }
            if (slot.state == Slot::State::Erased) {
                erased = erased != nullptr ? erased : &slot;
            } else if (slot.name == name) {
                return slot;
            }
        }
    }

private:
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

} // namespace l2h::detail
