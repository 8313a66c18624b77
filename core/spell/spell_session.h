// One interactive check of a text: walks its words, stops at each one the checker does not
// accept, and applies what the user decides (change, change all, ignore, ignore all, add).
#pragma once

#include "core/spell/word_rules.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace l2h::spell {

struct Misspelling {
    std::size_t start = 0;
    std::size_t length = 0;
    std::u16string word;
    std::vector<std::u16string> suggestions;
};

class SpellSession {
public:
    SpellSession(WordChecker& checker, std::u16string text);

    // Puts the checker's suggestions for a word in another order (or adds to them) before
    // they are shown; set before start().
    using SuggestionOrder = std::function<std::vector<std::u16string>(
        std::u16string_view word, std::vector<std::u16string> suggestions)>;
    void setSuggestionOrder(SuggestionOrder order) { m_order = std::move(order); }

    // Looks for the first word to ask about; call once before the others. May throw
    // SpellError, as may every step below.
    void start();
    // The word waiting for the user; empty when the check is complete.
    const std::optional<Misspelling>& current() const { return m_current; }
    bool finished() const { return !m_current.has_value(); }

    void change(std::u16string_view replacement);
    // Also every later occurrence of the same word.
    void changeAll(std::u16string_view replacement);
    void ignore();
    // Every occurrence, for this run.
    void ignoreAll();
    void addToDictionary();

    const std::u16string& text() const { return m_text; }
    bool hasChanges() const { return m_changed; }

private:
    void replaceCurrent(std::u16string_view replacement);
    void findNext();

    WordChecker& m_checker;
    std::u16string m_text;
    std::size_t m_position = 0;
    std::optional<Misspelling> m_current;
    std::map<std::u16string, std::u16string> m_changeAll;
    std::set<std::u16string> m_ignoreAll;
    bool m_changed = false;
    SuggestionOrder m_order;
};

} // namespace l2h::spell
