// How many processors dskutil's threads can share.
#pragma once

// The processors this process may run on (taskset, a cpuset), not all the machine
// has: threads beyond those only take turns.
unsigned usable_processors();
