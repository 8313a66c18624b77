// Greek surnames the dictionary lacks, by their endings: Greek surnames are made with a few
// productive endings whose accent is fixed (-άκης, -ίδης, -όπουλος, -άτος, -ίου ...), so that
// "kazantzakis" is Καζαντζάκης whatever the dictionary knows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace l2h::spell {

// The surname a Greeklish word is, in lower case: its stem in the Greek letters Greeklish most
// often means (not the table's, which may write "v" as ν) and the ending's Greek spelling;
// nothing when the word ends in no surname ending or its stem is too short. Call it only for a
// word the dictionary has no word for: a Greek word is never turned into a name.
std::optional<std::u16string> surnameByEnding(std::u16string_view latin);

// Whether a name ends in a surname ending with its accent where the ending has it (Αλεξίου,
// not Αλέξιου): of two names alike, the one spelled as Greek surnames are.
bool endsAsSurname(std::u16string_view name);

// A word written in Latin letters in the Greek letters Greeklish most often means, without
// accents (rouvas: ρουβας), in lower case; a name (a capital first) ends in -ης or -η for an
// "is" or "i". Nothing for anything but Latin letters and the digits written for letters.
std::optional<std::u16string> usualGreekLetters(std::u16string_view latin);

namespace detail {
std::optional<std::u16string> plainGreek(std::string_view latin);
} // namespace detail

} // namespace l2h::spell
