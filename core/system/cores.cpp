/*
 * Counts the cores in the process's affinity mask, or else takes the machine's count, or 1 when
 * that is unknown.
 */
#include "core/system/cores.h"

#include <thread>

#include <sched.h>

namespace l2h {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

} // namespace l2h
