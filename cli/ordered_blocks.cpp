#include "cli/ordered_blocks.h"

#include "core/system/cores.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace l2h::cli {

namespace {

struct Slot {
    std::string block;
    std::string result;
    std::size_t used = 0;
    std::size_t index = 0; // of the block in the stream
    std::exception_ptr error;
    bool ready = false; // under the mutex
};

} // namespace

void runOrderedBlocks(
    unsigned threads, const std::function<std::string_view()>& next,
    const std::function<std::size_t(std::size_t, std::string_view, std::string&)>& work,
    const std::function<void(std::string_view)>& done) {
    threads = std::max(threads, 1U);
    std::vector<Slot> slots(2 * std::size_t{threads});
    std::mutex mutex;
    std::condition_variable wake;     // a worker: a block waits, or the end
    std::condition_variable finished; // the caller: a block is done
    std::deque<std::size_t> queue;    // slots waiting for a worker
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            std::size_t at;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || !queue.empty(); });
                if (stop) {
                    return;
                }
                at = queue.front();
                queue.pop_front();
            }
            Slot& slot = slots[at];
            try {
                slot.used = work(slot.index, slot.block, slot.result);
            } catch (...) {
                slot.error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                slot.ready = true;
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // Stops and joins the workers however run ends, before the slots they use go.
    struct Joiner {
        std::mutex& mutex;
        bool& stop;
        std::condition_variable& wake;
        std::vector<std::thread>& workers;
        ~Joiner() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            wake.notify_all();
            for (std::thread& t : workers) {
                t.join();
            }
        }
    } joiner{mutex, stop, wake, workers};

    std::size_t submitted = 0;
    std::size_t written = 0;
    bool ended = false;
    for (;;) {
        while (!ended && submitted - written < slots.size()) {
            const std::string_view block = next();
            if (block.empty()) {
                ended = true;
                break;
            }
            const std::size_t at = submitted % slots.size();
            // No worker holds this slot: its last block was written.
            slots[at].block.assign(block);
            slots[at].index = submitted;
            {
                const std::lock_guard lock(mutex);
                slots[at].ready = false;
                slots[at].error = nullptr;
                queue.push_back(at);
            }
            // A thread for each block up to the most: a short input starts only what it uses.
            // Where the system gives no more threads, those it gave do the work.
            if (workers.size() < threads) {
                try {
                    workers.emplace_back(worker);
                } catch (const std::system_error&) {
                    if (workers.empty()) {
                        throw;
                    }
                    threads = static_cast<unsigned>(workers.size());
                }
            }
            wake.notify_one();
            ++submitted;
        }
        if (written == submitted) {
            return;
        }
        Slot& slot = slots[written % slots.size()];
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return slot.ready; });
        }
        if (slot.error) {
            std::rethrow_exception(slot.error);
        }
        done(std::string_view(slot.result.data(), slot.used));
        ++written;
    }
}

unsigned orderedBlockThreads() {
    return std::min(usableCores(), 4U);
}

} // namespace l2h::cli
