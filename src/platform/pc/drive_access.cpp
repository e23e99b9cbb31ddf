/*
 * Runs a request's work on a drive, first on the kept volume and, if that is stale or the work
 * fails, on a fresh mount. Only a fault from the fresh try, or a drive with no mapping, reaches
 * the critical-error handler, whose answer decides whether on_volume tries again.
 */
#include "platform/pc/drive_access.h"

#include <cctype>
#include <string>

namespace pc {

namespace {

const std::string* mapped_path(int drive) {
    // Letters match in either case, b and B both being drive 1; the first mapping of a letter
    // wins.
    for (const DriveMapping& d : machine.config.drives)
        if (std::toupper(static_cast<unsigned char>(d.letter)) - 'A' == drive) return &d.path;
    return nullptr;
}

// The work can run twice in one attempt, so it must set its results anew on each run.
bool attempt(int drive, DriveUse use, const VolumeWork& work, VolumeFault& fault) {
    MountedDrive& d = mounted_drive(drive);
    const std::string* path = mapped_path(drive);
    if (path == nullptr) {
        unmount(d);
        fault = {CriticalError::not_ready, false};
        return false;
    }
    // A fault met on the kept volume is not reported before the disk has been looked at afresh.
    if (still_mounted(d, *path, use) && work(d, fault)) return true;
    bool writing = use == DriveUse::write;
    if (!mount_afresh(d, *path, writing, fault.error)) {
        fault.writing = fault.error == CriticalError::write_protect;
        return false;
    }
    if (volume_is_short(d)) machine.drive_notes[drive].short_image = true;
    bool done = work(d, fault);
    if (done && writing) keep_number_after_write(d);
    if (!done || writing) unmount(d);  // what a write leaves is read afresh
    return done;
}

}  // namespace

bool on_volume(int drive, DriveUse use, const VolumeWork& work, CriticalError& error) {
    for (int n = 1;; ++n) {
        VolumeFault fault{CriticalError::general_failure, false};
        if (attempt(drive, use, work, fault)) return true;
        error = fault.error;
        bool retry = raise_critical_error(fault.error, static_cast<uint8_t>(drive), fault.writing);
        // The handler is also raised after the last attempt, but its Retry is then ignored: three
        // attempts, three calls.
        if (!retry || n == MAX_ATTEMPTS) return false;
    }
}

bool served(fat::Status status, VolumeFault& fault) {
    if (status != fat::Status::failure && status != fat::Status::missing) return true;
    fault = {status == fat::Status::missing ? CriticalError::sector_not_found : CriticalError::general_failure, false};
    return false;
}

}  // namespace pc
