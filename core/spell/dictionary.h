// What the spell check asks of a speller: a dictionary per language, and whether there is a
// speller at all. The program uses Enchant (enchant_speller.h); tests may put in their own.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace l2h::spell {

// The speller failed while answering; the run ends with its failure message.
class SpellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Dictionary {
public:
    virtual ~Dictionary() = default;
    // The speller's own verdict, before our reading of Greek capitals. May throw SpellError.
    virtual bool check(std::u16string_view word) = 0;
    virtual std::vector<std::u16string> suggest(std::u16string_view word) = 0;
    // Into the user's personal word list, kept between runs.
    virtual void addToPersonal(std::u16string_view word) = 0;
    // The tag the speller found a dictionary under, which may be the language alone ("en" for
    // "en_NZ", when any English dictionary serves); empty when the speller does not say.
    virtual std::string tag() const { return {}; }
};

class SpellService {
public:
    virtual ~SpellService() = default;
    // The speller can be started and has at least one dictionary.
    virtual bool available() = 0;
    // The dictionary for a tag such as "el_GR"; null when none is installed.
    virtual std::unique_ptr<Dictionary> open(const std::string& tag) = 0;
};

} // namespace l2h::spell
