#include "platform/media/floppy_decode.h"

#include <libdsk.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace pc::media {

namespace {

void quiet_report(const char*) {}
void quiet_report_end() {}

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

}  // namespace

floppy_reply::Outcome decode_container_file(const char* path, const char* driver_name, uint64_t max_image_bytes,
                                            DecodedFloppy& floppy, std::string& why) {
    using namespace floppy_reply;
    dsk_reportfunc_set(quiet_report, quiet_report_end);  // libdsk would write progress to the terminal
    Driver d;
    // The driver is named, so that libdsk never guesses the kind; its own check for compression
    // finds none behind a container's signature.
    if (dsk_err_t e = dsk_open(&d.handle, path, driver_name, nullptr); e != DSK_ERR_OK) {
        d.handle = nullptr;
        why = libdsk_reason(e);
        return REFUSED;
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
        return REFUSED;
    }
    Track second;
    uint32_t heads = read_track_ids(d.handle, geometry, 0, 1, second) && !second.ids.empty() ? 2 : 1;
    for (uint32_t cylinder = 0; cylinder < MAX_CYLINDERS; ++cylinder) {
        for (uint32_t head = 0; head < heads; ++head) {
            Track track;
            if (!read_track_ids(d.handle, geometry, cylinder, head, track) || track.ids.empty()) {
                if (head == 0) return DECODED;  // past the last cylinder
                floppy.missing_sectors += static_cast<uint32_t>(first.ids.size());
                floppy.image.resize(floppy.image.size() + first.bytes);
                continue;
            }
            if (floppy.image.size() + track.bytes > max_image_bytes) return TOO_BIG;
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
    return DECODED;
}

}  // namespace pc::media
