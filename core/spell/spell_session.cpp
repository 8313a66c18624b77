/*
 * Moves through the text once, from front to back, with m_position marking where the search
 * resumes. Each decision acts on m_current and then calls findNext, which settles words already
 * covered by an earlier decision and stops at the next open one. Without a current word, decisions
 * do nothing.
 */
#include "core/spell/spell_session.h"

namespace l2h::spell {

SpellSession::SpellSession(WordChecker& checker, std::u16string text)
    : m_checker(checker), m_text(std::move(text)) {}

void SpellSession::start() {
    m_position = 0;
    findNext();
}

void SpellSession::findNext() {
    m_current.reset();
    while (const auto span = nextWord(m_text, m_position)) {
        const std::u16string word = m_text.substr(span->start, span->length);
        m_position = span->start + span->length;
        if (const auto replacement = m_changeAll.find(word); replacement != m_changeAll.end()) {
            m_text.replace(span->start, span->length, replacement->second);
            // Resuming behind the inserted text keeps a replacement that contains the original
            // word from being replaced endlessly.
            m_position = span->start + replacement->second.size();
            m_changed = m_changed || replacement->second != word;
            continue;
        }
        // The lookup is exact, so ignoring "Word" does not cover "word".
        if (m_ignoreAll.count(word) != 0 || m_checker.isCorrect(word)) {
            continue;
        }
        std::vector<std::u16string> suggestions = m_checker.suggestions(word);
        if (m_order) {
            suggestions = m_order(word, std::move(suggestions));
        }
        m_current = Misspelling{span->start, span->length, word, std::move(suggestions)};
        return;
    }
}

void SpellSession::replaceCurrent(std::u16string_view replacement) {
    // The replacement is taken as the user typed it and not checked again.
    m_text.replace(m_current->start, m_current->length, replacement);
    // Offsets follow the new length: a word at 4 replaced by five units resumes at 9.
    m_position = m_current->start + replacement.size();
    m_changed = m_changed || replacement != m_current->word;
}

void SpellSession::change(std::u16string_view replacement) {
    if (!m_current) {
        return;
    }
    replaceCurrent(replacement);
    findNext();
}

void SpellSession::changeAll(std::u16string_view replacement) {
    if (!m_current) {
        return;
    }
    // Recorded before findNext, which clears m_current and already applies the new rule to later
    // occurrences.
    m_changeAll[m_current->word] = std::u16string(replacement);
    replaceCurrent(replacement);
    findNext();
}

void SpellSession::ignore() {
    if (!m_current) {
        return;
    }
    findNext();
}

void SpellSession::ignoreAll() {
    if (!m_current) {
        return;
    }
    m_ignoreAll.insert(m_current->word);
    findNext();
}

void SpellSession::addToDictionary() {
    if (!m_current) {
        return;
    }
    m_checker.addToDictionary(m_current->word);
    findNext();
}

} // namespace l2h::spell
