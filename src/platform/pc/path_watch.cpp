#include "platform/pc/path_watch.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// Whatever makes the file other than it was.
constexpr uint32_t FILE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// Whatever makes a folder's next name lead elsewhere, or the folder unreachable.
constexpr uint32_t FOLDER_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF |
                                   IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The kernel dropped a watch or lost events: the watch no longer tells.
constexpr uint32_t WATCH_LOST = IN_IGNORED | IN_UNMOUNT;

// The forks between the first process and this one, counted in each child as it starts, so that
// telling a watch's process from its child costs no system call.
std::atomic<unsigned> forks{0};

void count_fork() { forks.fetch_add(1, std::memory_order_relaxed); }

// Whether forks are counted; when they cannot be, no watch is made.
bool counting_forks() {
    static const bool counting = pthread_atfork(nullptr, nullptr, count_fork) == 0;
    return counting;
}

unsigned this_process() { return forks.load(std::memory_order_relaxed); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The path from the root as given: a relative one after the working directory.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return {};
    return std::string(here) + "/" + path;
}

bool add_to_poller(int poller, int fd, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    return ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &e) == 0;
}

// The folders from the root down to the file's, each with the name the path takes in it.
bool watch_folders(const std::string& path, PathWatch& w) {
    for (size_t slash = 0; slash != std::string::npos;) {
        size_t next = path.find('/', slash + 1);
        std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        std::string name = path.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
        int wd = ::inotify_add_watch(w.events, folder.c_str(), FOLDER_EVENTS);
        if (wd < 0) return false;
        w.folders.push_back({wd, name});
        slash = next;
    }
    return true;
}

// Whether one event bears on the path; `lost` when the watch can no longer tell.
bool bears_on_path(const PathWatch& w, const inotify_event& e, bool& lost) {
    if (e.mask & (WATCH_LOST | IN_Q_OVERFLOW)) {
        lost = lost || (e.mask & WATCH_LOST) != 0;  // an overflow after a dropped watch keeps it lost
        return true;
    }
    if (e.wd == w.file) return true;
    for (const PathWatch::Folder& f : w.folders)
        if (f.watch == e.wd) return e.len == 0 || f.next == e.name;  // the folder itself, or the next name
    return false;
}

// Takes every queued event; false when one bore on the path.
bool drain_events(PathWatch& w, bool& lost) {
    alignas(inotify_event) char buffer[4096];
    bool quiet = true;
    for (;;) {
        ssize_t n = ::read(w.events, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return quiet && n < 0 && errno == EAGAIN;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (bears_on_path(w, *e, lost)) quiet = false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

}  // namespace

PathWatch::~PathWatch() { end_watch(*this); }

void end_watch(PathWatch& w) {
    close_fd(w.poller);
    close_fd(w.events);
    close_fd(w.mounts);
    w.file = -1;
    w.folders.clear();
}

bool watch_path(const std::string& path, PathWatch& w) {
    end_watch(w);
    std::string whole = absolute(path);
    char* real = whole.empty() ? nullptr : ::realpath(whole.c_str(), nullptr);
    bool plain = real && whole == real;  // no link, no "." or "..", no doubled slash on the way
    std::free(real);
    if (!plain || !counting_forks()) return false;
    w.process = this_process();
    w.poller = ::epoll_create1(EPOLL_CLOEXEC);
    w.events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    w.mounts = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    // The folders first, from the root down: whatever moves after its folder is watched is reported.
    bool watching = w.poller >= 0 && w.events >= 0 && w.mounts >= 0 && watch_folders(whole, w) &&
                    (w.file = ::inotify_add_watch(w.events, whole.c_str(), FILE_EVENTS)) >= 0 &&
                    add_to_poller(w.poller, w.events, EPOLLIN) && add_to_poller(w.poller, w.mounts, EPOLLPRI);
    if (!watching) end_watch(w);
    return watching;
}

bool path_quiet(PathWatch& w) {
    if (w.poller >= 0 && w.process != this_process()) end_watch(w);  // the parent's, inherited
    if (w.poller < 0) return false;
    epoll_event ready[2];
    int n = ::epoll_wait(w.poller, ready, 2, 0);
    if (n == 0) return true;
    bool quiet = n > 0, lost = false;
    for (int i = 0; i < n; ++i) {
        if (ready[i].data.fd == w.mounts) quiet = false;  // polling it again says nothing till the next change
        if (ready[i].data.fd == w.events && !drain_events(w, lost)) quiet = false;
    }
    if (lost) end_watch(w);
    return quiet;
}

}  // namespace pc
