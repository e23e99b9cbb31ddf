#include "platform/media/floppy_container.h"

#include <libdsk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::media {

namespace {

void quiet_report(const char*) {}
void quiet_report_end() {}

// An anonymous memory file holding `bytes`, named by its /proc/self/fd path.
struct MemoryFile {
    int fd = -1;
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    bool fill(const std::vector<uint8_t>& bytes) {
        fd = ::memfd_create("floppy-container", MFD_CLOEXEC);
        if (fd < 0) return false;
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd); }
};

struct Driver {
    DSK_PDRIVER handle = nullptr;
    ~Driver() {
        if (handle != nullptr) dsk_close(&handle);
    }
};

std::string libdsk_reason(dsk_err_t e) {
    const char* text = dsk_strerror(e);
    return std::string("libdsk refused the container: ") + (text != nullptr ? text : "unknown error");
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
        why = "a floppy image container past " + std::to_string(limits.container_bytes >> 20) + " MiB";
        return false;
    }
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
    DSK_GEOMETRY geometry{};
    if (dsk_err_t e = dsk_getgeom(d.handle, &geometry); e != DSK_ERR_OK) {
        why = libdsk_reason(e);
        return false;
    }
    uint64_t sectors = uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
    uint64_t bytes = sectors * geometry.dg_secsize;
    if (sectors == 0 || geometry.dg_secsize == 0 || geometry.dg_secsize > fat::MAX_SECTOR_SIZE) {
        why = "the container's geometry holds no sectors DOS could read";
        return false;
    }
    if (bytes > limits.container_bytes) {
        why = "a floppy image container of more than " + std::to_string(limits.container_bytes >> 20) + " MiB";
        return false;
    }
    floppy.image.assign(bytes, 0);
    for (uint64_t s = 0; s < sectors; ++s) {
        uint8_t* into = floppy.image.data() + s * geometry.dg_secsize;
        if (dsk_lread(d.handle, &geometry, into, static_cast<dsk_lsect_t>(s)) != DSK_ERR_OK) {
            std::memset(into, 0, geometry.dg_secsize);
            ++floppy.missing_sectors;
        }
    }
    return true;
}

}  // namespace pc::media
