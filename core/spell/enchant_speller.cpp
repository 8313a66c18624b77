/*
 * Answers spelling questions through Enchant's C interface, converting words to UTF-8 on the way
 * in and suggestions to UTF-16 on the way out. The service starts a broker for each request; when
 * a dictionary is found, the broker passes with it into an EnchantDictionary, which frees both,
 * and otherwise it is freed on the spot. Errors surface as a SpellError only from check; a failed
 * suggest gives an empty list.
 */
#include "core/spell/enchant_speller.h"

#include "core/alphabet/codepage.h"

#include <enchant.h>
#include <unicode/unistr.h>

namespace l2h::spell {

namespace {

// Needs a non-null, zero-terminated string; ICU puts U+FFFD in place of malformed bytes.
std::u16string fromUtf8(const char* bytes) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(bytes);
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// One broker per dictionary, so a dictionary never outlives what it came from.
class EnchantDictionary : public Dictionary {
public:
    // Takes ownership of both pointers, which is why copying is deleted below: a copy would free
    // them twice.
    EnchantDictionary(EnchantBroker* broker, EnchantDict* dict) : m_broker(broker), m_dict(dict) {}
    ~EnchantDictionary() override {
        // The dictionary goes back to its broker first, since freeing it needs a broker that is
        // still alive.
        enchant_broker_free_dict(m_broker, m_dict);
        enchant_broker_free(m_broker);
    }
    EnchantDictionary(const EnchantDictionary&) = delete;
    EnchantDictionary& operator=(const EnchantDictionary&) = delete;

    bool check(std::u16string_view word) override {
        const std::string bytes = toUtf8(word);
        const int result =
            enchant_dict_check(m_dict, bytes.data(), static_cast<ssize_t>(bytes.size()));
        // Enchant answers 0 for a known word, a positive number for an unknown one and a negative
        // number for an error.
        if (result < 0) {
            fail();
        }
        return result == 0;
    }

    std::vector<std::u16string> suggest(std::u16string_view word) override {
        const std::string bytes = toUtf8(word);
        std::size_t count = 0;
        char** list =
            enchant_dict_suggest(m_dict, bytes.data(), static_cast<ssize_t>(bytes.size()), &count);
        std::vector<std::u16string> result;
        // Null stands for no suggestions as well as for an error, and there is no list to free.
        if (list == nullptr) {
            return result;
        }
        result.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            result.push_back(fromUtf8(list[i]));
        }
        // The list belongs to Enchant and must be released through it, after the strings have been
        // copied.
        enchant_dict_free_string_list(m_dict, list);
        return result;
    }

    void addToPersonal(std::u16string_view word) override {
        const std::string bytes = toUtf8(word);
        // Enchant keeps the word for this run even when its file cannot be written.
        enchant_dict_add(m_dict, bytes.data(), static_cast<ssize_t>(bytes.size()));
    }

    std::string tag() const override {
        std::string result;
        // Enchant describes the dictionary through a C callback, so the lambda captures nothing
        // and reaches the result through the user data pointer. It copies the tag, leaving nothing
        // that points into Enchant's memory.
        enchant_dict_describe(
            m_dict,
            [](const char* langTag, const char*, const char*, const char*, void* userData) {
                *static_cast<std::string*>(userData) = langTag != nullptr ? langTag : "";
            },
            &result);
        return result;
    }

private:
    [[noreturn]] void fail() {
        const char* error = enchant_dict_get_error(m_dict);
        throw SpellError(error != nullptr ? error : "the speller failed");
    }

    EnchantBroker* m_broker;
    EnchantDict* m_dict;
};

constexpr const char* kOrdering = "hunspell,nuspell,aspell";

// Called once for each dictionary Enchant lists; the user data is the int counter in available().
void countDictionary(const char*, const char*, const char*, const char*, void* userData) {
    ++*static_cast<int*>(userData);
}

} // namespace

bool EnchantService::available() {
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) {
        return false;
    }
    int count = 0;
    enchant_broker_list_dicts(broker, countDictionary, &count);
    enchant_broker_free(broker);
    return count > 0;
}

std::unique_ptr<Dictionary> EnchantService::open(const std::string& tag) {
    if (tag.empty()) {
        return nullptr;
    }
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) {
        return nullptr;
    }
    // Hunspell first for every language, Aspell only where nothing else has the dictionary:
    // the system's own ordering puts Aspell first for English, and Aspell keeps the words a
    // user adds in its own files instead of Enchant's personal list.
    enchant_broker_set_ordering(broker, "*", kOrdering);
    // An ordering set for the exact tag takes precedence over the one for "*", so setting the
    // general one alone could leave the system's choice for this language in force.
    enchant_broker_set_ordering(broker, tag.c_str(), kOrdering);
    EnchantDict* dict = enchant_broker_request_dict(broker, tag.c_str());
    if (dict == nullptr) {
        // No EnchantDictionary exists yet to own the broker, so it has to be freed here.
        enchant_broker_free(broker);
        return nullptr;
    }
    return std::make_unique<EnchantDictionary>(broker, dict);
}

} // namespace l2h::spell
