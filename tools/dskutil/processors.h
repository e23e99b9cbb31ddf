// How many processors dskutil's threads can share.
#pragma once

// The processors this process may run on (taskset, a cpuset), fewer where its control group's
// CPU quota allows less time than that (a container started with --cpus): threads beyond
// those only take turns.
unsigned usable_processors();

// The processors a quota grants, rounded up: the text of a cgroup v2 cpu.max ("QUOTA PERIOD" or
// "max PERIOD"), or of cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us joined by a blank
// (a quota of -1 is none). 0 where there is no quota or the text is not one.
unsigned quota_processors(const char* text);
