// How many cores this process may run on: the ones its CPU affinity allows (taskset, a
// container's cpuset), which may be fewer than the machine has.
#pragma once

namespace l2h {

// At least 1.
unsigned usableCores();

} // namespace l2h
