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

constexpr uint16_t PATH_NOT_FOUND = 0x03;
constexpr uint16_t ACCESS_DENIED = 0x05;
constexpr uint16_t BAD_ADDRESS = 0x09;  // a buffer outside memory
constexpr uint16_t INVALID_DRIVE = 0x0F;
constexpr uint16_t NO_MORE_FILES = 0x12;

constexpr uint16_t LABEL_HANDLE = 5;  // the handle a label create returns; it stands for nothing open
constexpr uint32_t MAX_PATH = 128;

// The search area of find first and next. Its first 21 bytes hold the search, so that find next
// can carry on from the area alone: the drive (1 = A; 0: no search), the pattern, the mask, the
// number of the entry found last (FFFFh: the search is over), the directory's first cluster and
// the number of the volume the search was begun on.
constexpr uint32_t SEARCH_DRIVE = 0x00;
constexpr uint32_t SEARCH_PATTERN = 0x01;
constexpr uint32_t SEARCH_MASK = 0x0C;
constexpr uint32_t SEARCH_INDEX = 0x0D;
constexpr uint32_t SEARCH_DIRECTORY = 0x0F;
constexpr uint32_t SEARCH_VOLUME = 0x13;
constexpr uint32_t FOUND_ATTRIBUTE = 0x15;
constexpr uint32_t FOUND_TIME = 0x16;
constexpr uint32_t FOUND_DATE = 0x18;
constexpr uint32_t FOUND_SIZE = 0x1A;
constexpr uint32_t FOUND_NAME = 0x1E;
constexpr uint32_t SEARCH_AREA_SIZE = FOUND_NAME + fat::DOTTED_LENGTH;
constexpr uint16_t SEARCH_OVER = 0xFFFF;

// The extended FCB that the label search writes: FFh, five zeros, attribute, drive, entry.
constexpr uint32_t FCB_ATTRIBUTE = 6;
constexpr uint32_t FCB_DRIVE = 7;
constexpr uint32_t FCB_NAME = 8;
constexpr uint32_t FCB_SEARCH_SIZE = FCB_NAME + fat::NAME_LENGTH;
constexpr uint32_t FCB_RESULT_SIZE = FCB_NAME + fat::ENTRY_SIZE;
constexpr uint8_t EXTENDED_FCB = 0xFF;

void fail(Registers& r, uint16_t code) {
    r.ax = code;
    r.flags |= CARRY_FLAG;
}

void put_word(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint32_t get_word(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

// The NUL-terminated text at DS:DX; 0, or the DOS error code when it cannot be read.
uint16_t read_path(const Registers& r, char (&path)[MAX_PATH]) {
    for (uint32_t i = 0; i < MAX_PATH; ++i) {
        const uint8_t* p = far_pointer(r.ds, static_cast<uint16_t>(r.dx + i));
        if (p == nullptr) return BAD_ADDRESS;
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
    area[SEARCH_DRIVE] = static_cast<uint8_t>(s.drive + 1);
    std::memcpy(area + SEARCH_PATTERN, s.pattern, fat::NAME_LENGTH);
    area[SEARCH_MASK] = s.mask;
    put_word(area + SEARCH_INDEX, last_index);
    put_word(area + SEARCH_DIRECTORY, s.directory & 0xFFFF);
    put_word(area + SEARCH_DIRECTORY + 2, s.directory >> 16);
    put_word(area + SEARCH_VOLUME, s.volume);
}

void store_found(uint8_t* area, const fat::Found& found) {
    const uint8_t* e = found.entry;
    area[FOUND_ATTRIBUTE] = e[11];
    std::memcpy(area + FOUND_TIME, e + 22, 2);
    std::memcpy(area + FOUND_DATE, e + 24, 2);
    std::memcpy(area + FOUND_SIZE, e + 28, 4);
    fat::dotted_name(e, reinterpret_cast<char*>(area + FOUND_NAME));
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
    if (!done) return fail(r, critical_error_code(error));
    if (status == fat::Status::end) {
        store_search(area, s, SEARCH_OVER);
        return fail(r, NO_MORE_FILES);
    }
    store_search(area, s, static_cast<uint16_t>(found.index));
    store_found(area, found);
    r.ax = 0;
}

void find_first(Registers& r) {
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, SEARCH_AREA_SIZE);
    char path[MAX_PATH];
    if (area == nullptr) return fail(r, BAD_ADDRESS);
    if (uint16_t error = read_path(r, path)) return fail(r, error);
    area[SEARCH_DRIVE] = 0;
    fat::DrivePath where = fat::split_drive(path);
    Search s{drive_of(where), {}, low(r.cx), 0, 0, 0};
    if (s.drive > LAST_DRIVE) return fail(r, INVALID_DRIVE);
    if (!fat::parse_pattern(where.rest, s.pattern)) return fail(r, PATH_NOT_FOUND);
    if (s.drive == DRIVE_C) {  // the working directory's entries are not catalogued yet
        store_search(area, s, SEARCH_OVER);
        return fail(r, NO_MORE_FILES);
    }
    run_search(r, area, s, true);
}

void find_next(Registers& r) {
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, SEARCH_AREA_SIZE);
    if (area == nullptr) return fail(r, BAD_ADDRESS);
    int drive = area[SEARCH_DRIVE] - 1;
    uint16_t last = static_cast<uint16_t>(get_word(area + SEARCH_INDEX));
    if (drive < 0 || drive > LAST_DRIVE || drive == DRIVE_C || last == SEARCH_OVER) return fail(r, NO_MORE_FILES);
    Search s{drive,
             {},
             area[SEARCH_MASK],
             get_word(area + SEARCH_DIRECTORY) | (get_word(area + SEARCH_DIRECTORY + 2) << 16),
             last + 1u,
             static_cast<uint16_t>(get_word(area + SEARCH_VOLUME))};
    std::memcpy(s.pattern, area + SEARCH_PATTERN, fat::NAME_LENGTH);
    run_search(r, area, s, false);
}

// Only the search for the volume label, through an extended FCB, is served; AL = FFh otherwise.
void fcb_search(Registers& r) {
    set_low(r.ax, 0xFF);
    const uint8_t* fcb = far_pointer(r.ds, r.dx, FCB_SEARCH_SIZE);
    uint8_t* area = far_pointer(machine.dta_segment, machine.dta_offset, FCB_RESULT_SIZE);
    if (fcb == nullptr || area == nullptr) return;
    if (fcb[0] != EXTENDED_FCB || (fcb[FCB_ATTRIBUTE] & fat::ATTR_VOLUME) == 0) return;
    int drive = fcb[FCB_DRIVE] == 0 ? DRIVE_C : fcb[FCB_DRIVE] - 1;
    if (drive == DRIVE_C || drive > LAST_DRIVE) return;
    uint8_t pattern[fat::NAME_LENGTH];
    std::memcpy(pattern, fcb + FCB_NAME, fat::NAME_LENGTH);
    uint8_t attribute = fcb[FCB_ATTRIBUTE];

    fat::Found found{};
    fat::Status status = fat::Status::end;
    CriticalError error{};
    bool done = on_volume(
        drive, DriveUse::look,
        [&](MountedDrive& d, VolumeFault& fault) {
            status = fat::find_label(d.volume, pattern, found);
            return served(status, fault);
        },
        error);
    if (!done || status != fat::Status::ok) return;
    area[0] = EXTENDED_FCB;
    std::memset(area + 1, 0, 5);
    area[FCB_ATTRIBUTE] = attribute;
    area[FCB_DRIVE] = static_cast<uint8_t>(drive + 1);
    std::memcpy(area + FCB_NAME, found.entry, fat::ENTRY_SIZE);
    if (area[FCB_NAME] == fat::STORED_E5) area[FCB_NAME] = fat::DELETED_ENTRY;
    set_low(r.ax, 0x00);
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
    if (uint16_t error = read_path(r, path)) return fail(r, error);
    if ((low(r.cx) & fat::ATTR_VOLUME) == 0) return fail(r, ACCESS_DENIED);
    fat::DrivePath where = fat::split_drive(path);
    int drive = drive_of(where);
    if (drive > LAST_DRIVE) return fail(r, INVALID_DRIVE);
    if (drive == DRIVE_C) return fail(r, ACCESS_DENIED);
    uint8_t name[fat::NAME_LENGTH];
    if (!fat::parse_name(where.rest, name)) return fail(r, PATH_NOT_FOUND);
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
    if (!done) return fail(r, critical_error_code(error));
    if (status != fat::LabelStatus::ok) return fail(r, ACCESS_DENIED);
    r.ax = LABEL_HANDLE;
}

}  // namespace

bool dos_disk_service(uint8_t function, Registers& r) {
    switch (function) {
    case 0x11: fcb_search(r); return true;
    case 0x3C: create(r); return true;
    case 0x4E: find_first(r); return true;
    case 0x4F: find_next(r); return true;
    default: return false;
    }
}

}  // namespace pc
