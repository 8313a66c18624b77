// Where the running program is.
#pragma once

#include <filesystem>

namespace l2h {

// The running executable's full path, from /proc/self/exe. Throws FileError.
std::filesystem::path executablePath();

} // namespace l2h
