// The drives' images kept open between requests, each with its volume mounted and the place where
// the drive's last search stopped, so that a scan neither reopens the image nor walks the
// directory's cluster chain again for every find next. A kept volume serves a request only while
// its path names the same file as it was (device, inode, size, modification and change times); for
// the next step of a search, the image's watch of its path says so when it saw nothing happen. A
// block device, whose media can change under one identity, is mounted afresh for every request
// but the next step of a search.
//
// A drive's volume is of one of the kinds a sector source can hold (VolumeKind); each kind's
// mount, fingerprint and searches are chosen in mounted_drive.cpp, where a new kind plugs in.
//
// Each volume a drive mounts gets a number, kept while the drive mounts the same disk again (the
// same file identity and the same fingerprint) and changed when it mounts another, so that a
// search can tell whether the disk it was begun on is still in the drive.
#pragma once
#include <cstdint>
#include <string>

#include "platform/fat/directory_entries.h"
#include "platform/pc/cd_drive.h"
#include "platform/pc/drive_image.h"
#include "platform/fat/fat_volume.h"
#include "platform/pc/machine_state.h"

namespace pc {

constexpr int DRIVE_C = 2;                    // the host's working directory
constexpr int LAST_DRIVE = DRIVE_COUNT - 1;  // D

// What the disk in a drive was when its volume got its number.
struct DiskMark {
    FileIdentity identity;
    uint64_t fingerprint;
    bool operator==(const DiskMark&) const = default;
};

// The kinds of volume a drive mounts on its medium, tried in this order.
enum class VolumeKind : uint8_t {
    fat,  // FAT12, FAT16, FAT32, and DOS 1.x disks without a parameter block
    cd,   // an ISO 9660 CD-ROM: read-only, its root served as DOS's CD-ROM extension served it
};

struct MountedDrive {
    std::string path;  // what the image was opened from: the drive's PATH, selectors and all
    DriveImage image;
    VolumeKind kind = VolumeKind::fat;
    fat::Volume volume;  // when kind is fat
    CdDrive cd;          // when kind is cd
    bool mounted = false;
    fat::DirectoryCursor cursor;  // just past the entry the drive's last search found
    bool cursor_valid = false;
    uint16_t volume_number = 0;  // the mounted volume's; kept, with its mark, across unmounts
    DiskMark mark{};
};

enum class DriveUse : uint8_t {
    look,    // find first, the label search: a block device is mounted afresh
    resume,  // find next: a block device's kept volume carries the search on
    write,   // opened for writing and mounted afresh; forgotten afterwards
};

// Drive `drive`'s kept state (0 = A, up to LAST_DRIVE).
MountedDrive& mounted_drive(int drive);

// Whether the kept volume may serve a request of kind `use` on the image at `path`; a search's
// next step takes the image's watch at its word.
bool still_mounted(MountedDrive& drive, const std::string& path, DriveUse use);

// Opens `path` (read-write when `writing`) and mounts its volume, forgetting what was kept; the
// volume keeps the number of the last one when it is the same disk.
bool mount_afresh(MountedDrive& drive, const std::string& path, bool writing, CriticalError& error);

// Whether the disk in the drive, read again now, is still the one the mounted volume was made on.
bool same_disk(MountedDrive& drive);

// After the drive's own write: the disk as written is the same disk, under the same number.
void keep_number_after_write(MountedDrive& drive);

// Whether the image holds less than its volume.
bool volume_is_short(const MountedDrive& drive);

// Closes the image and forgets the volume.
void unmount(MountedDrive& drive);

// The root's volume label entry that `pattern` fits, when there is one.
fat::Status find_drive_label(MountedDrive& drive, const uint8_t pattern[fat::NAME_LENGTH], fat::Found& found);

// The search's next entry from entry `index` of `directory` on. When `resume` and the drive's last
// search stopped just there, its cursor carries on; otherwise the directory is opened afresh at
// `index`, its chain walked and checked again.
fat::Status search_drive(MountedDrive& drive, uint32_t directory, uint32_t index, bool resume,
                         const uint8_t pattern[fat::NAME_LENGTH], uint8_t mask, fat::Found& found);

}  // namespace pc
