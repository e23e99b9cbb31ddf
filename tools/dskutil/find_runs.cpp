/*
 * Gathers a run's bytes in memory and appends them to the spill file once at least 1 MiB is
 * pending.
 */
#include "find_runs.h"

namespace {

// Bytes gathered before a write: few system calls, little memory.
constexpr size_t PIECE_BYTES = 1 << 20;

bool write_pending(SpillRuns& runs, std::string& error) {
    bool written = runs.pending.empty() || spill_append(runs.file, runs.pending.data(), runs.pending.size(), error);
    runs.pending.clear();
    return written;
}

}  // namespace

bool spill_bytes(SpillRuns& runs, const void* bytes, size_t size, std::string& error) {
    runs.pending.append(static_cast<const char*>(bytes), size);
    return runs.pending.size() < PIECE_BYTES || write_pending(runs, error);
}

bool end_run(SpillRuns& runs, std::string& error) {
    // The rest must reach the file first: file.size counts only written bytes, and the next run
    // begins there.
    if (!write_pending(runs, error)) return false;
    runs.ends.push_back(runs.file.size);
    return true;
}
