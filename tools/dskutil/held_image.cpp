#include "held_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

namespace {

// The mapping the calling thread reads, for the SIGBUS handler: a fault there is raised
// synchronously on the thread that read, so its own record is the one to look at. Initial-exec
// TLS is a fixed offset, safe to touch from the handler.
struct Guard {
    uintptr_t begin;
    size_t length;
    bool faulted;
};
__attribute__((tls_model("initial-exec"))) thread_local Guard guard{};

struct sigaction earlier {};
uintptr_t page_mask = 0;

void on_bus_error(int signal, siginfo_t* info, void* context) {
    // A page past the end of the mapped file is BUS_ADRERR; a signal sent by kill has no address.
    auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR && guard.begin != 0 && at >= guard.begin && at - guard.begin < guard.length) {
        // Zeros from the faulting page to the end of the mapping: the read is retried on them.
        uintptr_t page = at & page_mask;
        if (mmap(reinterpret_cast<void*>(page), guard.begin + guard.length - page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guard.faulted = true;
            return;
        }
    }
    // Not a held image's fault: whoever handled SIGBUS before handles it, or it ends the process
    // as it would have (the default action, taken when the fault comes again on return).
    if ((earlier.sa_flags & SA_SIGINFO) != 0 && earlier.sa_sigaction != nullptr) {
        earlier.sa_sigaction(signal, info, context);
    } else if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
        earlier.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);
    }
}

bool install_guard() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        page_mask = ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, &earlier) == 0;
    });
    return installed;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool hold_image(const std::string& path, uint64_t limit, HeldImage& held) {
    held = HeldImage{};
    struct stat named;
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || !install_guard() || guard.begin != 0)
        return false;
    held.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (held.fd < 0) return false;
    if (::fstat(held.fd, &held.opened) != 0 || !S_ISREG(held.opened.st_mode) ||
        static_cast<uint64_t>(held.opened.st_size) > limit) {
        release_image(held);
        return false;
    }
    held.size = static_cast<size_t>(held.opened.st_size);
    if (held.size == 0) return true;
    // Not populated: a root-only read touches a few pages of it, and a fault maps a run of them.
    void* mapped = ::mmap(nullptr, held.size, PROT_READ, MAP_PRIVATE, held.fd, 0);
    if (mapped == MAP_FAILED) {
        release_image(held);
        return false;
    }
    held.data = static_cast<const uint8_t*>(mapped);
    guard = {reinterpret_cast<uintptr_t>(mapped), held.size, false};
    return true;
}

bool held_image_unchanged(const HeldImage& held) {
    struct stat now;
    return !guard.faulted && held.fd >= 0 && ::fstat(held.fd, &now) == 0 && now.st_size == held.opened.st_size &&
           same_time(now.st_mtim, held.opened.st_mtim) && same_time(now.st_ctim, held.opened.st_ctim);
}

void release_image(HeldImage& held) {
    if (held.data != nullptr) {
        guard = {};
        ::munmap(const_cast<uint8_t*>(held.data), held.size);
    }
    if (held.fd >= 0) ::close(held.fd);
    held = HeldImage{};
}
