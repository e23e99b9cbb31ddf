#include "processors.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "";
}

// The control group's folder under `mount` for the hierarchy named `controller` ("" for v2) in
// /proc/self/cgroup, or "" where the process is in none.
std::string group_path(const std::string& controller) {
    std::istringstream lines(file_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        if (controller.empty() ? controllers == ",," : controllers.find("," + controller + ",") != std::string::npos)
            return line.substr(second + 1);
    }
    return "";
}

// The smallest quota on the way from the process's group up to the hierarchy's root; within a
// container's own namespace the group is "/" and the root is the container's.
unsigned group_quota(const std::string& mount, std::string group, bool v2) {
    unsigned least = 0;
    for (;;) {
        std::string folder = mount + (group == "/" ? "" : group);
        std::string text = v2 ? file_text(folder + "/cpu.max")
                              : file_text(folder + "/cpu.cfs_quota_us") + " " + file_text(folder + "/cpu.cfs_period_us");
        unsigned quota = quota_processors(text.c_str());
        if (quota != 0) least = least == 0 ? quota : std::min(least, quota);
        if (group.empty() || group == "/") return least;
        size_t slash = group.find_last_of('/');
        if (slash == std::string::npos) return least;
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
}

unsigned cgroup_quota() {
    std::string v1 = group_path("cpu");
    if (!v1.empty()) return group_quota("/sys/fs/cgroup/cpu", v1, false);
    std::string v2 = group_path("");
    return v2.empty() ? 0 : group_quota("/sys/fs/cgroup", v2, true);
}

}  // namespace

unsigned quota_processors(const char* text) {
    long long quota = 0, period = 0;
    if (std::sscanf(text, "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0) return 0;
    return static_cast<unsigned>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

unsigned usable_processors() {
    cpu_set_t set;
    unsigned processors = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0
                              ? static_cast<unsigned>(CPU_COUNT(&set))
                              : std::thread::hardware_concurrency();
    unsigned quota = cgroup_quota();
    return quota != 0 && quota < processors ? quota : std::max(processors, 1u);
}
