// A stream of blocks worked on in a few threads, the results handed on in the blocks' order:
// l2h convert converts each block of lines on its own, so a long list goes through about as
// many times faster as there are cores, with the memory of a few blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace l2h::cli {

// `work(index, block, out)` writes a block's result at the start of `out`, growing it as
// needed, and returns how many bytes it wrote; `index` counts the blocks from 0. `out` is
// the same string for every block of a slot, so it grows only now and then. It runs in up
// to `threads` threads at once: whatever it shares besides its arguments must be safe to
// read from several. `next` gives the blocks (empty at the end; valid until its next call)
// and `done` takes the results in order; both run on the calling thread. At most twice
// `threads` blocks are read ahead of the one waiting to be written. The first exception of
// `work` is thrown again from here once the blocks before it are written, after the threads
// stopped.
void runOrderedBlocks(
    unsigned threads, const std::function<std::string_view()>& next,
    const std::function<std::size_t(std::size_t, std::string_view, std::string&)>& work,
    const std::function<void(std::string_view)>& done);

// How many threads runOrderedBlocks should use on this machine: up to four, or 1 where
// there is one core (then a caller does better without threads at all).
unsigned orderedBlockThreads();

} // namespace l2h::cli
