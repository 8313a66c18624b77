// Conversions between the program's UTF-16 text and the byte strings it meets: Windows-1253
// (the alphabet file, the direction guess, legacy file names) through ICU's converter, and
// UTF-8 through the decoder and encoder of utf8.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace l2h {

// Characters Windows-1253 cannot represent become "?".
std::string toWindows1253(std::u16string_view text);
std::u16string fromWindows1253(std::string_view bytes);
// The Windows-1253 code of one UTF-16 code unit; 63 ("?") when it has none.
int windows1253Code(char16_t unit);
// True when every character of `text` comes back from Windows-1253 as itself: what lng.dat
// can store. Half a surrogate pair, and any character outside the BMP, cannot.
bool fitsWindows1253(std::u16string_view text);

bool isValidUtf8(std::string_view bytes);
std::string toUtf8(std::u16string_view text);
// Valid UTF-8 is decoded as such; anything else as Windows-1253 (legacy Greek names).
std::u16string fileNameToText(std::string_view bytes);
// Appends each line of `bytes` (ended by LF or CR LF; a last line without its end counts) to
// `text`, ended by CR LF, each line decoded as fileNameToText decodes a name.
void appendLinesAsText(std::string_view bytes, std::u16string& text);

// A path's bytes shown as text (for reports and the lists). Each name of the path is decoded
// on its own, so a legacy folder name does not turn a UTF-8 file name into Windows-1253.
std::u16string pathToText(const std::filesystem::path& path);

} // namespace l2h
