#pragma once

#include <string_view>

namespace l2h {
// The caption of the main window and of every message box (it begins with a space).
inline constexpr std::u16string_view kTitle = u" Quillmoor.Latin2Hellas v1.6";
} // namespace l2h
