// The benchmarks' memory figures, from the kernel's account of this process.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <malloc.h>

namespace l2h::bench {

// Resident memory in MB from /proc/self/status ("VmRSS" now, "VmHWM" the peak).
inline double memoryMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
        }
    }
    return 0;
}

// Hands back what earlier calls freed and sets the peak (VmHWM) to the memory in use now.
inline void resetPeakMemory() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace l2h::bench
