/*
 * Turns an amount of work into a thread count and runs the parts, the caller's thread taking a
 * share.
 */
#include "find_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "processors.h"

namespace {

// Past this, more threads mostly wait for the one that reads the catalogue.
constexpr unsigned MAX_WORKERS = 8;

}  // namespace

unsigned find_workers(size_t items, size_t fewest) {
    static const size_t cores = std::clamp(usable_processors(), 1u, MAX_WORKERS);
    // With 8 processors and `fewest` 1000, 3500 items get 3 threads, and 500 get 1, not 0. A
    // `fewest` of 0 counts as 1, avoiding a division by zero.
    return static_cast<unsigned>(std::clamp<size_t>(items / std::max<size_t>(fewest, 1), 1, cores));
}

void start_or_run(std::vector<std::thread>& threads, const std::function<void()>& work) {
    try {
        threads.emplace_back(work);
    } catch (const std::system_error&) {
        work();
    }
}

void run_on_workers(unsigned workers, const std::function<void(unsigned worker)>& work) {
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) start_or_run(threads, [&work, w] { work(w); });
    work(0);
    for (std::thread& t : threads) t.join();
}
