#include "platform/media/floppy_container.h"

#include <libdsk.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/fat/little_endian.h"
#include "platform/media/unpack.h"

namespace pc::media {

namespace {

void quiet_report(const char*) {}
void quiet_report_end() {}

bool write_all(int fd, const uint8_t* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// An anonymous memory file, named by its /proc/self/fd path.
struct MemoryFile {
    int fd = -1;
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    bool fill(const std::vector<uint8_t>& bytes) {
        fd = ::memfd_create("floppy-container", MFD_CLOEXEC);
        return fd >= 0 && write_all(fd, bytes.data(), bytes.size());
    }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd); }
};

struct Driver {
    DSK_PDRIVER handle = nullptr;
    ~Driver() {
        if (handle != nullptr) dsk_close(&handle);
    }
};

constexpr uint32_t MAX_CYLINDERS = 255;  // beyond any floppy drive's reach
constexpr uint32_t MAX_TRACK_SECTORS = 64;

struct SectorId {
    dsk_psect_t number;
    uint32_t size;
};

// The sectors of one track by their headers, in the order of their numbers (a number recorded
// twice, as copy protection does, once), and their bytes.
struct Track {
    std::vector<SectorId> ids;
    size_t bytes = 0;
};

bool read_track_ids(DSK_PDRIVER d, const DSK_GEOMETRY& geometry, uint32_t cylinder, uint32_t head, Track& track) {
    dsk_psect_t count = 0;
    DSK_FORMAT* headers = nullptr;
    dsk_err_t e = dsk_ptrackids(d, &geometry, cylinder, head, &count, &headers);
    if (e != DSK_ERR_OK || headers == nullptr) {
        if (headers != nullptr) dsk_free(headers);
        return false;
    }
    for (dsk_psect_t i = 0; i < count && i < MAX_TRACK_SECTORS; ++i) {
        size_t size = headers[i].fmt_secsize;
        if (size == 0 || size > fat::MAX_SECTOR_SIZE) continue;  // no sector DOS could read
        track.ids.push_back({headers[i].fmt_sector, static_cast<uint32_t>(size)});
    }
    dsk_free(headers);
    std::sort(track.ids.begin(), track.ids.end(), [](const SectorId& a, const SectorId& b) { return a.number < b.number; });
    track.ids.erase(std::unique(track.ids.begin(), track.ids.end(),
                                [](const SectorId& a, const SectorId& b) { return a.number == b.number; }),
                    track.ids.end());
    for (const SectorId& id : track.ids) track.bytes += id.size;
    return true;
}

std::string libdsk_reason(dsk_err_t e) {
    const char* text = dsk_strerror(e);
    return std::string("libdsk refused the container: ") + (text != nullptr ? text : "unknown error");
}

// The decoding itself, in the child process.
bool decode_here(const std::vector<uint8_t>& container, const char* driver_name, const Limits& limits,
                 DecodedFloppy& floppy, std::string& why) {
    dsk_reportfunc_set(quiet_report, quiet_report_end);  // libdsk would write progress to the terminal
    MemoryFile file;
    if (!file.fill(container)) {
        why = std::string("the container could not be held in memory: ") + std::strerror(errno);
        return false;
    }
    Driver d;
    // The driver is named, so that libdsk never guesses the kind; its own check for compression
    // finds none behind a container's signature.
    if (dsk_err_t e = dsk_open(&d.handle, file.name().c_str(), driver_name, nullptr); e != DSK_ERR_OK) {
        d.handle = nullptr;
        why = libdsk_reason(e);
        return false;
    }
    // The geometry comes from the sector headers the container holds, track by track, never
    // from libdsk's guess from the boot sector: a DOS 1.x disk has no parameter block, and a
    // guess that takes it for another system's disk misses its first sector.
    DSK_GEOMETRY geometry{};
    if (dsk_err_t e = dsk_getgeom(d.handle, &geometry); e != DSK_ERR_OK)
        dg_stdformat(&geometry, FMT_360K, nullptr, nullptr);  // only the recording mode and rate are used
    Track first;
    if (!read_track_ids(d.handle, geometry, 0, 0, first) || first.ids.empty()) {
        why = "the container holds no sectors on its first track";
        return false;
    }
    Track second;
    uint32_t heads = read_track_ids(d.handle, geometry, 0, 1, second) && !second.ids.empty() ? 2 : 1;
    for (uint32_t cylinder = 0; cylinder < MAX_CYLINDERS; ++cylinder) {
        for (uint32_t head = 0; head < heads; ++head) {
            Track track;
            if (!read_track_ids(d.handle, geometry, cylinder, head, track) || track.ids.empty()) {
                if (head == 0) return true;  // past the last cylinder
                floppy.missing_sectors += static_cast<uint32_t>(first.ids.size());
                floppy.image.resize(floppy.image.size() + first.bytes);
                continue;
            }
            if (floppy.image.size() + track.bytes > limits.container_bytes) {
                why = "a floppy image container of more than " + size_text(limits.container_bytes);
                return false;
            }
            for (const SectorId& id : track.ids) {
                size_t at = floppy.image.size();
                floppy.image.resize(at + id.size);
                DSK_GEOMETRY g = geometry;
                g.dg_secsize = id.size;
                g.dg_secbase = track.ids.front().number;
                g.dg_sectors = static_cast<dsk_psect_t>(track.ids.size());
                if (dsk_pread(d.handle, &g, floppy.image.data() + at, cylinder, head, id.number) != DSK_ERR_OK) {
                    std::memset(floppy.image.data() + at, 0, id.size);
                    ++floppy.missing_sectors;
                }
            }
        }
    }
    return true;
}

// What the child hands back in a memory file: a header, the reason, the raw image.
namespace reply {
constexpr Field DECODED{0, 4};  // 1: decoded; 0: refused, with the reason
constexpr Field MISSING = after(DECODED, 4);
constexpr Field REASON_LENGTH = after(MISSING, 4);
constexpr uint32_t HEADER = end_of(REASON_LENGTH);
constexpr uint32_t MAX_REASON = 1024;
}  // namespace reply
constexpr unsigned CHILD_SECONDS = 20;  // a container libdsk loops on is given up

bool read_all(int fd, uint64_t offset, uint8_t* into, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void decode_in_child(const std::vector<uint8_t>& container, const char* driver_name, const Limits& limits,
                                  int out) {
    // Whatever the program (or a sanitizer) made of them, a fault or the alarm ends the child at
    // once: the parent says the container was refused.
    for (int fault : {SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(fault, SIG_DFL);
    ::alarm(CHILD_SECONDS);
    DecodedFloppy floppy;
    std::string why;
    bool decoded = decode_here(container, driver_name, limits, floppy, why);
    if (why.size() > reply::MAX_REASON) why.resize(reply::MAX_REASON);
    uint8_t header[reply::HEADER];
    put(header, reply::DECODED, decoded ? 1 : 0);
    put(header, reply::MISSING, floppy.missing_sectors);
    put(header, reply::REASON_LENGTH, static_cast<uint32_t>(why.size()));
    bool written = write_all(out, header, sizeof header) &&
                   write_all(out, reinterpret_cast<const uint8_t*>(why.data()), why.size()) &&
                   (!decoded || write_all(out, floppy.image.data(), floppy.image.size()));
    ::_exit(written ? 0 : 1);
}

}  // namespace

bool decode_floppy_container(const std::vector<uint8_t>& container, ContentKind kind, const Limits& limits,
                             DecodedFloppy& floppy, std::string& why) {
    floppy = DecodedFloppy{};
    const char* driver_name = libdsk_driver(kind);
    if (driver_name == nullptr) {
        why = "not a floppy image container";
        return false;
    }
    if (container.size() > limits.container_bytes) {
        why = "a floppy image container past " + size_text(limits.container_bytes);
        return false;
    }
    // libdsk reads the container in a child process: a damaged container that crashes or hangs
    // one of its drivers ends the child, never the program.
    MemoryFile out;
    out.fd = ::memfd_create("floppy-image", MFD_CLOEXEC);
    pid_t child = out.fd < 0 ? -1 : ::fork();
    if (child < 0) {
        why = std::string("the container could not be read: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) decode_in_child(container, driver_name, limits, out.fd);
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                  ? "libdsk took too long over the container"
                  : "libdsk failed on the container (it is damaged)";
        return false;
    }
    uint8_t header[reply::HEADER];
    struct stat st;
    if (::fstat(out.fd, &st) != 0 || !read_all(out.fd, 0, header, sizeof header)) {
        why = "the container's sectors could not be read back";
        return false;
    }
    uint32_t reason_length = std::min(get(header, reply::REASON_LENGTH), reply::MAX_REASON);
    uint64_t image_at = uint64_t{reply::HEADER} + reason_length;
    std::string reason(reason_length, '\0');
    if (!read_all(out.fd, reply::HEADER, reinterpret_cast<uint8_t*>(reason.data()), reason_length) ||
        static_cast<uint64_t>(st.st_size) < image_at) {
        why = "the container's sectors could not be read back";
        return false;
    }
    if (get(header, reply::DECODED) != 1) {
        why = reason;
        return false;
    }
    floppy.missing_sectors = get(header, reply::MISSING);
    floppy.image.resize(static_cast<uint64_t>(st.st_size) - image_at);
    if (!read_all(out.fd, image_at, floppy.image.data(), floppy.image.size())) {
        why = "the container's sectors could not be read back";
        return false;
    }
    return true;
}

}  // namespace pc::media
