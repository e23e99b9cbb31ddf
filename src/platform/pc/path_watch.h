// Tells whether anything may have happened to a file or to what its path names, without looking
// the path up: inotify watches on the file and on every folder along the path (the next name in it
// made, removed, renamed or changed in its attributes; the folder itself moved or removed), and
// the process's mount table, all behind one epoll descriptor, so that asking costs one system call
// whatever the path's depth. The kernel queues an event within the call that made the change.
// What no event reports (a write through a memory map or a loop device, a change made on another
// machine) is not seen here: callers look again when it matters. A process made by fork shares
// its parent's descriptors, and with them the events, which only one of the two would read: the
// child's copy of a watch says nothing and is let go.
#pragma once
#include <string>
#include <vector>

namespace pc {

struct PathWatch {
    struct Folder {
        int watch;
        std::string next;  // the name in the folder that the path goes on with
    };
    int poller = -1;  // epoll over the two below; -1: no watch
    int events = -1;  // inotify
    int mounts = -1;  // /proc/self/mounts, which polls as changed when a mount comes or goes
    int file = -1;    // the file's own watch
    std::vector<Folder> folders;
    unsigned process = 0;  // which process in a line of forks made it

    PathWatch() = default;
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;
    ~PathWatch();
};

// Watches `path` and the file it names. False, with nothing watched, when it cannot: a path
// through a symbolic link (or with "." or ".." in it), no inotify or epoll to be had, no mount
// table. The caller then compares what the path names as it was after this call.
bool watch_path(const std::string& path, PathWatch& watch);

void end_watch(PathWatch& watch);

// True when nothing was reported on the file or the path since the last call; false when
// something was (the events are taken), or there is no watch. A watch the kernel dropped ends it.
bool path_quiet(PathWatch& watch);

}  // namespace pc
