// When a long Get Next walk goes on through one sorted read of the rest of its order. An index walk
// in an order the table's rows do not follow fetches each record from a page of its own: once the
// page cache cannot hold the table, nearly every step reads a page from the host. The walk is
// judged by what its steps cost, the page cache misses per step, and only after a number of steps
// that grows with the file, so that a walk that stops soon after the switch pays at most a few
// times its own cost and a short one (a page of a listing, a lookup) never pays.
#pragma once
#include <cstdint>

#include "platform/engine/record_engine_files.h"

namespace pc {

struct WalkSortTuning {
    int64_t min_steps;             // no walk is judged before this many steps
    int64_t file_share;            // nor before 1 / file_share of the file's records (by its ids)
    int64_t misses_per_100_steps;  // a walk that misses the cache this often jumps around
};
// The engine's settings; tests and benchmarks change them (min_steps INT64_MAX: never sort).
WalkSortTuning& walk_sort_tuning();

// The walk statement of `file` just started: its steps are counted from here.
void watch_new_walk(EngineFile& file);
// After one more step of an index walk: true when the walk should go on sorted from here.
bool walk_jumps_around(EngineFile& file);
// The sorted read could not be had (no room for the sorter's files): this walk goes on as it is.
void stop_judging_walk(EngineFile& file);

}  // namespace pc
