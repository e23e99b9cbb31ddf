// The threads dskutil find spreads a large find over: how many a piece of work gets, and its
// parts run on them.
#pragma once
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

// Threads for `items` of work, at least `fewest` each: one, up to the processors this process may
// run on, at most 8.
unsigned find_workers(size_t items, size_t fewest);

// work(0) to work(workers - 1), each on a thread of its own (work(0) on the caller's); back when
// all are done. A part whose thread cannot be started runs on the caller's thread instead.
void run_on_workers(unsigned workers, const std::function<void(unsigned worker)>& work);

// `work` on a thread of its own, added to `threads` for the caller to join; run here, before the
// call returns, when no thread can be had (a user at the process limit).
void start_or_run(std::vector<std::thread>& threads, const std::function<void()>& work);
