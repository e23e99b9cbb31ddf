#include "platform/engine/record_engine_walk_sort.h"

#include <algorithm>

namespace pc {

namespace {

// Per record, the sorted read of a catalogue costs about what an index step costs that misses the
// cache once in three steps (measured at 1,000,000 entries: 1.3 us against 0.5 us plus 2.8 us per
// miss), so a walk that misses more often gains. Judged at an eighth of the file, a walk that would
// have ended right after the switch pays about four times what it would have.
constexpr WalkSortTuning DEFAULT_TUNING = {16384, 8, 35};

WalkSortTuning tuning = DEFAULT_TUNING;

// The page cache misses of the connection since the last call (the count starts again at 0).
int64_t misses_since_last(sqlite3* db) {
    int current = 0, highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
    return current;
}

// An upper bound of the file's records: ids only grow.
int64_t records_of(EngineFile& f) {
    int64_t records = sqlite3_step(f.read_next_id) == SQLITE_ROW ? sqlite3_column_int64(f.read_next_id, 0) : 0;
    sqlite3_reset(f.read_next_id);
    return records;
}

}  // namespace

WalkSortTuning& walk_sort_tuning() { return tuning; }

void watch_new_walk(EngineFile& f) {
    f.watch = WalkWatch{};
    f.watch.next_judgement = tuning.min_steps;
    misses_since_last(f.db);
}

bool walk_jumps_around(EngineFile& f) {
    WalkWatch& w = f.watch;
    if (++w.steps < w.next_judgement) return false;
    if (w.window == 0) {
        // The first judgement covers the walk's first `window` steps, each later one the steps since.
        w.window = std::max(tuning.min_steps, records_of(f) / tuning.file_share);
        w.next_judgement = w.window;
        if (w.steps < w.next_judgement) return false;
    }
    int64_t steps = w.steps - w.judged_at;
    w.judged_at = w.steps;
    w.next_judgement = w.steps + w.window;
    return misses_since_last(f.db) * 100 >= tuning.misses_per_100_steps * steps;
}

void stop_judging_walk(EngineFile& f) { f.watch.next_judgement = INT64_MAX; }

}  // namespace pc
