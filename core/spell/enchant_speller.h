// The speller on Linux: Enchant-2 with the system's dictionaries (Hunspell, Aspell). The
// user's personal word lists are Enchant's own, in its configuration folder
// (ENCHANT_CONFIG_DIR, else ~/.config/enchant).
#pragma once

#include "core/spell/dictionary.h"

namespace l2h::spell {

class EnchantService : public SpellService {
public:
    bool available() override;
    std::unique_ptr<Dictionary> open(const std::string& tag) override;
};

} // namespace l2h::spell
