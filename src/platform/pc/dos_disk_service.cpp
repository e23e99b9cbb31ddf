// The disk functions of interrupt 21h: find first and next (4Eh, 4Fh), the FCB search for the volume
// label (11h) and the create of a volume label (3Ch). Drives A, B and D are FAT volumes whose current
// directory is the root; drive C, the host's working directory, has no label and no entries here.
#include <cstring>
#include <ctime>

#include "platform/fat/directory_entries.h"
#include "platform/pc/drive_access.h"
#include "platform/fat/label_creation.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/memory.h"

namespace pc {

namespace {

constexpr uint16_t LABEL_HANDLE = 5;  // the handle a label create returns; it stands for nothing open
constexpr uint32_t MAX_PATH = 128;

// The search area of find first and next. Its first 21 bytes hold the search, so that find next
// can carry on from the area alone: the drive (1 = A; 0: no search), the pattern, the mask, the
// number of the entry found last (FFFFh: the search is over), the directory's first cluster and
// the number of the volume the search was begun on. What was found follows.
namespace search_area {
constexpr Field DRIVE{0, 1};
constexpr Field PATTERN = after(DRIVE, fat::NAME_LENGTH);
constexpr Field MASK = after(PATTERN, 1);
constexpr Field INDEX = after(MASK, 2);
constexpr Field DIRECTORY = after(INDEX, 4);
constexpr Field VOLUME = after(DIRECTORY, 2);
constexpr Field ATTRIBUTE = after(VOLUME, 1);
constexpr Field TIME = after(ATTRIBUTE, 2);
constexpr Field DATE = after(TIME, 2);
constexpr Field SIZE = after(DATE, 4);
constexpr Field NAME = after(SIZE, fat::DOTTED_LENGTH);
static_assert(ATTRIBUTE.offset == 21 && NAME.offset == 30);  // where programs look for them
constexpr uint32_t BYTES = end_of(NAME);
}  // namespace search_area
constexpr uint16_t SEARCH_OVER = 0xFFFF;

// The extended FCB of the label search (FFh, five reserved bytes, attribute, drive, name), and the
// same header before the directory entry in what the search writes.
namespace extended_fcb {
constexpr Field FLAG{0, 1};
constexpr Field RESERVED = after(FLAG, 5);
constexpr Field ATTRIBUTE = after(RESERVED, 1);
constexpr Field DRIVE = after(ATTRIBUTE, 1);
constexpr Field NAME = after(DRIVE, fat::NAME_LENGTH);
constexpr Field ENTRY = {NAME.offset, fat::ENTRY_SIZE};
constexpr uint8_t EXTENDED = 0xFF;
}  // namespace extended_fcb
constexpr uint8_t FCB_FOUND = 0x00, FCB_NOT_FOUND = 0xFF;  // AL after an FCB search

// The NUL-terminated text at DS:DX; 0, or the DOS error code when it cannot be read.
uint16_t read_path(const Registers& r, char (&path)[MAX_PATH]) {
    for (uint32_t i = 0; i < MAX_PATH; ++i) {
        const uint8_t* p = far_pointer(r.ds, static_cast<uint16_t>(r.dx + i));
        if (p == nullptr) return INVALID_ADDRESS;
        path[i] = static_cast<char>(*p);
        if (*p == 0) return 0;
    }
    return PATH_NOT_FOUND;
}

int drive_of(const fat::DrivePath& path) { return path.drive < 0 ? DRIVE_C : path.drive; }

void dos_clock(uint16_t& time, uint16_t& date) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    year = year < 1980 ? 1980 : year > 2107 ? 2107 : year;
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

struct Search {
    int drive;
    uint8_t pattern[fat::NAME_LENGTH];
    uint8_t mask;
    uint32_t directory;
    uint32_t next_index;
    uint16_t volume;
};

void store_search(uint8_t* area, const Search& s, uint16_t last_index) {
    namespace a = search_area;
    put(area, a::DRIVE, static_cast<uint32_t>(s.drive + 1));
    std::memcpy(at(area, a::PATTERN), s.pattern, a::PATTERN.size);
    put(area, a::MASK, s.mask);
    put(area, a::INDEX, last_index);
    put(area, a::DIRECTORY, s.directory);
    put(area, a::VOLUME, s.volume);
}

void store_found(uint8_t* area, const fat::Found& found) {
    namespace a = search_area;
    namespace d = fat::dir_entry;
    const uint8_t* e = found.entry;
    put(area, a::ATTRIBUTE, get(e, d::ATTRIBUTE));
    put(area, a::TIME, get(e, d::TIME));
    put(area, a::DATE, get(e, d::DATE));
    put(area, a::SIZE, get(e, d::SIZE));
    fat::dotted_name(e, reinterpret_cast<char*>(at(area, a::NAME)));
}

bool disk_changed(VolumeFault& fault) {
    fault = {CriticalError::invalid_disk_change, false};
    return false;
}

// Searches drive s.drive from entry s.next_index on; `fresh` (find first) takes the root as the
// directory, and otherwise the search goes on from where the drive's last search stopped, on the
// volume it was begun on only. A search that comes to its end looks at the disk once more, so
// that one swapped during the search is never reported as searched to its end. A directory whose
// chain broke ends there, as DOS finds it.
void run_search(Registers& r, uint8_t* area, Search s, bool fresh) {
    fat::Found found{};
    fat::Status status = fat::Status::end;
    CriticalError error{};
    bool done = on_volume(
        s.drive, fresh ? DriveUse::look : DriveUse::resume,
        [&](MountedDrive& d, VolumeFault& fault) {
            if (fresh) {
                s.directory = fat::root_directory(d.volume);
                s.volume = d.volume_number;
            } else if (d.volume_number != s.volume) {
                return disk_changed(fault);
            }
            status = search_drive(d, s.directory, s.next_index, !fresh, s.pattern, s.mask, found);
            if (status == fat::Status::broken) {
                machine.drive_notes[s.drive].damaged_directory = true;
                status = fat::Status::end;
            }
            if (status == fat::Status::end && !same_disk(d)) return disk_changed(fault);
            return served(status, fault);
        },
        error);
    if (!done) return dos_fail(r, critical_error_code(error));
    if (status == fat::Status::end) {
        store_search(area, s, SEARCH_OVER);
        return dos_fail(r, NO_MORE_FILES);
    }
    store_search(area, s, static_cast<uint16_t>(found.index));
    store_found(area, found);
    r.ax = 0;
}

void find_first(Registers& r) {
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, search_area::BYTES);
    char path[MAX_PATH];
    if (area == nullptr) return dos_fail(r, INVALID_ADDRESS);
    if (uint16_t error = read_path(r, path)) return dos_fail(r, error);
    put(area, search_area::DRIVE, 0);
    fat::DrivePath where = fat::split_drive(path);
    Search s{drive_of(where), {}, low(r.cx), 0, 0, 0};
    if (s.drive > LAST_DRIVE) return dos_fail(r, INVALID_DRIVE);
    if (!fat::parse_pattern(where.rest, s.pattern)) return dos_fail(r, PATH_NOT_FOUND);
    if (s.drive == DRIVE_C) {  // the working directory's entries are not catalogued yet
        store_search(area, s, SEARCH_OVER);
        return dos_fail(r, NO_MORE_FILES);
    }
    run_search(r, area, s, true);
}

void find_next(Registers& r) {
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, search_area::BYTES);
    if (area == nullptr) return dos_fail(r, INVALID_ADDRESS);
    namespace a = search_area;
    int drive = static_cast<int>(get(area, a::DRIVE)) - 1;
    auto last = static_cast<uint16_t>(get(area, a::INDEX));
    if (drive < 0 || drive > LAST_DRIVE || drive == DRIVE_C || last == SEARCH_OVER) return dos_fail(r, NO_MORE_FILES);
    Search s{drive,
             {},
             static_cast<uint8_t>(get(area, a::MASK)),
             get(area, a::DIRECTORY),
             last + 1u,
             static_cast<uint16_t>(get(area, a::VOLUME))};
    std::memcpy(s.pattern, at(area, a::PATTERN), a::PATTERN.size);
    run_search(r, area, s, false);
}

// Only the search for the volume label, through an extended FCB, is served; AL = FFh otherwise.
void fcb_search(Registers& r) {
    set_low(r.ax, FCB_NOT_FOUND);
    namespace x = extended_fcb;
    const uint8_t* fcb = far_pointer(r.ds, r.dx, end_of(x::NAME));
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, end_of(x::ENTRY));
    if (fcb == nullptr || area == nullptr) return;
    auto attribute = static_cast<uint8_t>(get(fcb, x::ATTRIBUTE));
    if (get(fcb, x::FLAG) != x::EXTENDED || (attribute & fat::ATTR_VOLUME) == 0) return;
    uint32_t fcb_drive = get(fcb, x::DRIVE);
    int drive = fcb_drive == 0 ? DRIVE_C : static_cast<int>(fcb_drive) - 1;
    if (drive == DRIVE_C || drive > LAST_DRIVE) return;
    uint8_t pattern[fat::NAME_LENGTH];
    std::memcpy(pattern, at(fcb, x::NAME), x::NAME.size);

    fat::Found found{};
    fat::Status status = fat::Status::end;
    CriticalError error{};
    bool done = on_volume(
        drive, DriveUse::look,
        [&](MountedDrive& d, VolumeFault& fault) {
            status = find_drive_label(d, pattern, found);
            return served(status, fault);
        },
        error);
    if (!done || status != fat::Status::ok) return;
    put(area, x::FLAG, x::EXTENDED);
    std::memset(at(area, x::RESERVED), 0, x::RESERVED.size);
    put(area, x::ATTRIBUTE, attribute);
    put(area, x::DRIVE, static_cast<uint32_t>(drive + 1));
    uint8_t* entry = at(area, x::ENTRY);
    std::memcpy(entry, found.entry, x::ENTRY.size);
    if (entry[0] == fat::STORED_E5) entry[0] = fat::DELETED_ENTRY;
    set_low(r.ax, FCB_FOUND);
}

// Writes the planned label: the boot sector's label fields first, the root entry last, so that a
// write that fails part way leaves the root without a label and the request can be made again.
bool write_label(DriveImage& image, const fat::LabelWrite& w, VolumeFault& fault) {
    fault.writing = true;
    uint8_t boot_name[fat::NAME_LENGTH];
    std::memcpy(boot_name, w.name, fat::NAME_LENGTH);
    if (boot_name[0] == fat::STORED_E5) boot_name[0] = fat::DELETED_ENTRY;
    for (uint64_t at : {static_cast<uint64_t>(w.boot_label_offset), w.backup_label_offset})
        if (at != 0 && !write_image(image, at, boot_name, fat::NAME_LENGTH, fault.error)) return false;
    return write_image(image, w.sector_offset, w.sector, w.sector_size, fault.error) &&
           sync_image(image, fault.error);
}

// How the volume read for a label plan ended.
fat::Status volume_status(fat::LabelStatus s) {
    if (s == fat::LabelStatus::missing) return fat::Status::missing;
    return s == fat::LabelStatus::failure ? fat::Status::failure : fat::Status::ok;
}

// Only a volume label can be created (attribute 08h); any other file: access denied.
void create(Registers& r) {
    char path[MAX_PATH];
    if (uint16_t error = read_path(r, path)) return dos_fail(r, error);
    if ((low(r.cx) & fat::ATTR_VOLUME) == 0) return dos_fail(r, ACCESS_DENIED);
    fat::DrivePath where = fat::split_drive(path);
    int drive = drive_of(where);
    if (drive > LAST_DRIVE) return dos_fail(r, INVALID_DRIVE);
    if (drive == DRIVE_C) return dos_fail(r, ACCESS_DENIED);
    uint8_t name[fat::NAME_LENGTH];
    if (!fat::parse_name(where.rest, name)) return dos_fail(r, PATH_NOT_FOUND);
    uint16_t time = 0, date = 0;
    dos_clock(time, date);

    fat::LabelStatus status = fat::LabelStatus::failure;
    CriticalError error{};
    bool done = on_volume(
        drive, DriveUse::write,
        [&](MountedDrive& d, VolumeFault& fault) {
            fat::LabelWrite plan;
            status = fat::plan_label(d.volume, name, time, date, plan);
            if (status == fat::LabelStatus::ok) return write_label(d.image, plan, fault);
            return served(volume_status(status), fault);
        },
        error);
    if (!done) return dos_fail(r, critical_error_code(error));
    if (status != fat::LabelStatus::ok) return dos_fail(r, ACCESS_DENIED);
    r.ax = LABEL_HANDLE;
}

}  // namespace

bool dos_disk_service(uint8_t function, Registers& r) {
    switch (function) {
    case FCB_FIND_FIRST: fcb_search(r); return true;
    case CREATE_FILE: create(r); return true;
    case FIND_FIRST: find_first(r); return true;
    case FIND_NEXT: find_next(r); return true;
    default: return false;
    }
}

}  // namespace pc
