// The pieces of l2h's JSON documents (--json): strings escaped as JSON requires, and names
// that are not valid UTF-8 carried as their bytes.
#pragma once

#include <string>
#include <string_view>

namespace l2h::cli {

// `utf8` as a JSON string: quote and backslash escaped, every control character (C0, DEL
// and the C1 range U+0080 to U+009F) as \u00XX, so that no byte of it can steer a terminal.
// `utf8` must be valid UTF-8.
std::string jsonString(std::string_view utf8);

// A name or path from the file system: a JSON string when its bytes are valid UTF-8, else
// {"base64": "..."} holding the bytes (RFC 4648 base64 with padding).
std::string jsonName(std::string_view bytes);

std::string base64(std::string_view bytes);

} // namespace l2h::cli
