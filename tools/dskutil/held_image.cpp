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

// A thread maps its images one after another into a region of its own and unmaps them all at
// once when the next one does not fit: an unmapping makes every processor running one of the
// process's threads flush its TLB, and one for each image slowed the writer by 40 %. The
// region is only ever mapped into where it was first made free (MAP_FIXED_NOREPLACE), so that
// nothing another thread mapped meanwhile is ever replaced; should that fail, the region is
// given up (what is left of it unmapped) and the next image makes a new one.
constexpr size_t REGION_BYTES = size_t{16} << 20;

struct Region {
    uint8_t* base = nullptr;
    size_t used = 0;  // the bytes from base that images were mapped into
    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region() {
        if (base != nullptr) ::munmap(base, REGION_BYTES);
    }
};
thread_local Region region;

constexpr int RESERVED = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// `length` bytes at `at`, unmapped, reserved again; false when the place was taken meanwhile.
bool reserve_again(uint8_t* at, size_t length) {
    ::munmap(at, length);
    void* got = ::mmap(at, length, PROT_NONE, RESERVED | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == at) return true;
    if (got != MAP_FAILED) ::munmap(got, length);
    return false;
}

// Gives the region up but for [keep, keep + kept), which may now be another's.
void give_up_region(uint8_t* keep, size_t kept) {
    uint8_t* end = region.base + REGION_BYTES;
    if (keep > region.base) ::munmap(region.base, static_cast<size_t>(keep - region.base));
    if (keep + kept < end) ::munmap(keep + kept, static_cast<size_t>(end - (keep + kept)));
    region.base = nullptr;
    region.used = 0;
}

// The file mapped whole into the thread's region; nullptr when it does not fit in one or the
// mapping failed.
const uint8_t* map_in_region(int fd, size_t size) {
    size_t length = (size + ~page_mask) & page_mask;
    if (length > REGION_BYTES) return nullptr;
    if (region.base == nullptr) {
        void* made = ::mmap(nullptr, REGION_BYTES, PROT_NONE, RESERVED, -1, 0);
        if (made == MAP_FAILED) return nullptr;
        region.base = static_cast<uint8_t*>(made);
    }
    if (region.used + length > REGION_BYTES) {
        if (!reserve_again(region.base, region.used)) {
            give_up_region(region.base, region.used);
            return nullptr;
        }
        region.used = 0;
    }
    uint8_t* at = region.base + region.used;
    ::munmap(at, length);  // never touched, so no TLB holds it
    void* mapped = ::mmap(at, size, PROT_READ, MAP_PRIVATE | MAP_FIXED_NOREPLACE, fd, 0);
    if (mapped != at) {
        if (mapped != MAP_FAILED) ::munmap(mapped, size);
        give_up_region(at, length);
        return nullptr;
    }
    region.used += length;
    return static_cast<const uint8_t*>(mapped);
}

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
    // Not a held image's fault: whoever handled SIGBUS before handles it, a sent one that was
    // ignored is ignored, and anything else ends the process as it would have.
    if ((earlier.sa_flags & SA_SIGINFO) != 0 && earlier.sa_sigaction != nullptr) {
        earlier.sa_sigaction(signal, info, context);
    } else if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
        earlier.sa_handler(signal);
    } else if (earlier.sa_handler != SIG_IGN || info->si_code > 0) {
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);  // a sent signal comes no second time, as a fault would on return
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
    held.data = map_in_region(held.fd, held.size);
    if (held.data == nullptr) {
        void* mapped = ::mmap(nullptr, held.size, PROT_READ, MAP_PRIVATE, held.fd, 0);
        if (mapped == MAP_FAILED) {
            release_image(held);
            return false;
        }
        held.data = static_cast<const uint8_t*>(mapped);
        held.own_mapping = true;
    }
    guard = {reinterpret_cast<uintptr_t>(held.data), held.size, false};
    return true;
}

bool held_image_unchanged(const HeldImage& held) {
    struct stat now;
    return !guard.faulted && held.fd >= 0 && ::fstat(held.fd, &now) == 0 && now.st_size == held.opened.st_size &&
           same_time(now.st_mtim, held.opened.st_mtim) && same_time(now.st_ctim, held.opened.st_ctim);
}

void release_image(HeldImage& held) {
    guard = {};
    if (held.own_mapping) ::munmap(const_cast<uint8_t*>(held.data), held.size);
    if (held.fd >= 0) ::close(held.fd);
    held = HeldImage{};
}
