#include "core/spell/language_id.h"

#include <unicode/uloc.h>

#include <array>

namespace l2h::spell {

std::uint32_t localeIdForLocaleName(std::string_view localeName) {
    // POSIX names carry a code set ICU does not read as part of the locale: "el_GR.UTF-8"
    // would come back as plain Greek without its country. Keep the "@modifier".
    std::string name(localeName);
    const auto dot = name.find('.');
    if (dot != std::string::npos) {
        const auto at = name.find('@', dot);
        name.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return 0;
    }
    return uloc_getLCID(name.c_str());
}

std::int16_t languageIdForLocaleName(std::string_view localeName) {
    return static_cast<std::int16_t>(localeIdForLocaleName(localeName) & 0xFFFFu);
}

std::string dictionaryTagForLocaleId(std::int32_t localeId) {
    if (localeId <= 0) {
        return {};
    }
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(static_cast<uint32_t>(localeId), buffer.data(),
                                                 static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) {
        return {};
    }
    std::string tag(buffer.data(), static_cast<std::size_t>(length));
    // ICU answers "root" for identifiers without a language (0x0400 "NoProofing").
    if (tag == "root") {
        return {};
    }
    return tag;
}

} // namespace l2h::spell
