/*
 * Keeps one slot of state per drive and answers searches from the volume mounted in it.
 * still_mounted decides whether the slot can serve a request, mount_afresh refills it, and the
 * search functions then branch on the kind that mount_volume set. The mark and volume number
 * outlive unmount, so a later mount can be compared with the one before it.
 */
#include "platform/pc/mounted_drive.h"

#include <sys/stat.h>

#include "platform/fat/volume_fingerprint.h"

namespace pc {

namespace {

MountedDrive drives[LAST_DRIVE + 1];

// What tells the mounted volume from another of its kind.
uint64_t fingerprint_of(const MountedDrive& d) {
    switch (d.kind) {
    case VolumeKind::fat: return fat::volume_fingerprint(d.volume);
    case VolumeKind::cd: return cd_fingerprint(d.cd);
    }
    return 0;
}

// Mounts the volume on the drive's medium: the first kind that takes it.
bool mount_volume(MountedDrive& d) {
    fat::ByteSource source = image_source(d.image);
    if (fat::mount(source, d.volume) == fat::Status::ok) {
        d.kind = VolumeKind::fat;
        return true;
    }
    if (mount_cd(source, d.cd)) {
        d.kind = VolumeKind::cd;
        return true;
    }
    return false;
}

// The open image's identity through its descriptor (the path may name another file by now).
DiskMark mark_of(MountedDrive& d) {
    // The identity recorded in the image stands when fstat fails. The fingerprint depends on kind,
    // so a volume must be mounted first.
    DiskMark mark{d.image.identity, fingerprint_of(d)};
    if (struct stat st; ::fstat(d.image.fd, &st) == 0) mark.identity = identity_of(st);
    return mark;
}

}  // namespace

MountedDrive& mounted_drive(int drive) { return drives[drive]; }

bool still_mounted(MountedDrive& d, const std::string& path, DriveUse use) {
    // Paths are compared as text, so another spelling of the same file is a miss.
    if (!d.mounted || use == DriveUse::write || d.path != path) return false;
    if (d.image.block_device && use != DriveUse::resume) return false;
    return image_unchanged(d.image.file_path, d.image, use == DriveUse::resume);
}

bool mount_afresh(MountedDrive& d, const std::string& path, bool writing, CriticalError& error) {
    unmount(d);
    if (!open_image(path, writing, d.image, error)) return false;
    // A CD-ROM is read-only: opened for a write, it fails as a write-protected disk does.
    bool mounted = mount_volume(d);
    if (!mounted || (writing && d.kind == VolumeKind::cd)) {
        error = mounted ? CriticalError::write_protect : CriticalError::general_failure;
        close_image(d.image);
        return false;
    }
    d.path = path;
    d.mounted = true;
    DiskMark mark = mark_of(d);
    // A drive at number 4 stays at 4 for the same disk and goes to 5 for another; 65535 wraps to
    // 0. A failed mount returns earlier and leaves mark and number alone.
    if (!(mark == d.mark)) ++d.volume_number;
    d.mark = mark;
    return true;
}

bool same_disk(MountedDrive& d) { return d.mounted && mark_of(d) == d.mark; }

void keep_number_after_write(MountedDrive& d) {
    // A write can change the file's size and times, so with the old mark the next mount would
    // count as another disk.
    if (d.mounted) d.mark = mark_of(d);
}

bool volume_is_short(const MountedDrive& d) {
    return d.kind == VolumeKind::cd ? cd::source_is_short(d.cd.volume) : fat::source_is_short(d.volume);
}

void unmount(MountedDrive& d) {
    close_image(d.image);
    d.mounted = false;
    d.cursor_valid = false;
}

fat::Status search_drive(MountedDrive& d, uint32_t directory, uint32_t index, bool resume,
                         const uint8_t pattern[fat::NAME_LENGTH], uint8_t mask, fat::Found& found) {
    if (d.kind == VolumeKind::cd) return search_cd(d.cd, index, pattern, mask, found);
    fat::DirectoryCursor& cursor = d.cursor;
    bool carry_on = resume && d.cursor_valid && cursor.first_cluster == directory && cursor.index == index;
    // Cleared before the cursor is touched: a failed open or a search that finds nothing leaves it
    // invalid, and the next call reopens the directory.
    d.cursor_valid = false;
    if (!carry_on) {
        fat::Status opened = fat::open_directory(d.volume, directory, index, cursor);
        if (opened != fat::Status::ok) return opened;
    }
    fat::Status status = fat::find_from(d.volume, cursor, pattern, mask, found);
    d.cursor_valid = status == fat::Status::ok;
    return status;
}

fat::Status find_drive_label(MountedDrive& d, const uint8_t pattern[fat::NAME_LENGTH], fat::Found& found) {
    if (d.kind == VolumeKind::cd) return find_cd_label(d.cd, pattern, found);
    return fat::find_label(d.volume, pattern, found);
}

}  // namespace pc
