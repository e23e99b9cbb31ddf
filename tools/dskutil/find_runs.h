// Sorting more items than memory holds: a chunk at a time sorted (on threads) and written to a
// spill file as a run, on a thread of its own while the next chunk is gathered; then the runs
// merged. The items are plain structs, written to the file as they lie in memory and read back
// by the same process. How find orders more hits than its memory budget holds.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "find_spill.h"
#include "find_threads.h"

// Fewer items than this are sorted on one thread.
constexpr size_t SORTED_ALONE = 1 << 16;

// The items in the order of `less` (which orders all of them, no two equal), each to `take`:
// sorted on up to `workers` threads, each a run of them, and the runs merged as they are taken
// (no copy of the items is made).
template <typename T, typename Less, typename Take>
void sort_on_threads(std::vector<T>& items, unsigned workers, Less less, Take take) {
    size_t n = items.size();
    if (workers < 2 || n < SORTED_ALONE) {
        std::sort(items.begin(), items.end(), less);
        for (const T& item : items) take(item);
        return;
    }
    std::vector<size_t> next, ends;  // run r: [next[r], ends[r]) is left to take
    for (unsigned w = 0; w < workers; ++w) {
        next.push_back(n * w / workers);
        ends.push_back(n * (w + 1) / workers);
    }
    auto at = [&](size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
    run_on_workers(workers, [&](unsigned w) { std::sort(at(next[w]), at(ends[w]), less); });
    // A heap of the runs, the one whose next item comes first on top.
    auto later = [&](size_t a, size_t b) { return less(items[next[b]], items[next[a]]); };
    std::vector<size_t> runs;
    for (size_t r = 0; r < workers; ++r)
        if (next[r] < ends[r]) runs.push_back(r);
    std::make_heap(runs.begin(), runs.end(), later);
    while (!runs.empty()) {
        std::pop_heap(runs.begin(), runs.end(), later);
        size_t r = runs.back();
        take(items[next[r]++]);
        if (next[r] < ends[r]) std::push_heap(runs.begin(), runs.end(), later);
        else runs.pop_back();
    }
}

struct SpillRuns {
    SpillFile file;
    std::vector<uint64_t> ends = {};  // where each run ends in the file; the first begins at 0
    std::string pending = {};         // bytes of the run being written, appended a piece at a time
};

// `bytes` to the run being written, through `pending`.
bool spill_bytes(SpillRuns& runs, const void* bytes, size_t size, std::string& error);
// The run written so far ends here.
bool end_run(SpillRuns& runs, std::string& error);

// Chunks of items handed over one after another, each sorted and written as a run, on a thread of
// its own while the caller gathers the next chunk (on the caller's when there is no processor for
// it or no thread can be had).
template <typename Item>
struct Spiller {
    static_assert(std::is_trivially_copyable_v<Item>);
    SpillRuns runs;
    std::vector<Item> chunk = {};  // being written
    std::vector<std::thread> thread = {};
    bool written = true;
    std::string error = {};
    Spiller() = default;
    Spiller(const Spiller&) = delete;
    Spiller& operator=(const Spiller&) = delete;
    ~Spiller() {
        for (std::thread& t : thread) t.join();
    }
};

// Until the chunk handed over before is written; false, with the reason, when it could not be.
template <typename Item>
bool spill_wait(Spiller<Item>& s, std::string& error) {
    for (std::thread& t : s.thread) t.join();
    s.thread.clear();
    if (!s.written) error = s.error;
    return s.written;
}

// `items` (left empty) sorted by `less` and written as the next run; false, with the reason, when
// a run handed over before could not be written.
template <typename Item, typename Less>
bool spill_chunk(Spiller<Item>& s, std::vector<Item>& items, unsigned workers, Less less, std::string& error) {
    if (!spill_wait(s, error)) return false;
    s.chunk.swap(items);
    items.clear();
    auto write = [&s, workers, less] {
        sort_on_threads(s.chunk, workers, less, [&](const Item& item) {
            if (s.written) s.written = spill_bytes(s.runs, &item, sizeof item, s.error);
        });
        s.written = s.written && end_run(s.runs, s.error);
    };
    if (workers < 2) write();
    else start_or_run(s.thread, write);
    return true;
}

// Every item of every run to `take`, in the order of `less`; the runs share `room` bytes of
// buffers. False, with the reason, when the file could not be read back.
template <typename Item, typename Less, typename Take>
bool merge_runs(const SpillRuns& runs, size_t room, Less less, Take take, std::string& error) {
    constexpr size_t size = sizeof(Item);
    size_t count = runs.ends.size();
    std::vector<SpillReader> readers;
    std::vector<Item> heads(count);
    std::vector<size_t> heap;  // of runs, the one whose head comes first on top
    size_t each = std::max(size, room / std::max<size_t>(count, 1) / size * size);
    auto after = [&](size_t a, size_t b) { return less(heads[b], heads[a]); };
    for (size_t r = 0; r < count; ++r) {
        readers.push_back(spill_reader(runs.file, r == 0 ? 0 : runs.ends[r - 1], runs.ends[r], each));
        if (const uint8_t* bytes = spill_read(readers[r], size, error)) {
            std::memcpy(&heads[r], bytes, size);
            heap.push_back(r);
        } else if (!error.empty()) {
            return false;
        }
    }
    std::make_heap(heap.begin(), heap.end(), after);
    while (!heap.empty()) {
        size_t r = heap.front();
        take(heads[r]);
        if (const uint8_t* bytes = spill_read(readers[r], size, error)) {
            std::memcpy(&heads[r], bytes, size);
        } else {
            if (!error.empty()) return false;
            heap.front() = heap.back();
            heap.pop_back();
        }
        // The top's new head sinks to its place.
        for (size_t at = 0;;) {
            size_t first = at, left = 2 * at + 1, right = left + 1;
            if (left < heap.size() && after(heap[first], heap[left])) first = left;
            if (right < heap.size() && after(heap[first], heap[right])) first = right;
            if (first == at) break;
            std::swap(heap[at], heap[first]);
            at = first;
        }
    }
    return true;
}
