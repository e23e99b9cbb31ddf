/*
 * Runs a caller's work on the FAT volume behind a drive number and puts failures to the critical
 * error handling, which may ask for a retry. Each attempt looks up the path, opens the image and
 * mounts it afresh, so no FAT sectors cached by a failed attempt survive into the next.
 */
#include "platform/fat/drive_access.h"

#include <cctype>
#include <string>

namespace pc {

namespace {

const std::string* mapped_path(int drive) {
    for (const DriveMapping& d : machine.config.drives)
        if (std::toupper(static_cast<unsigned char>(d.letter)) - 'A' == drive) return &d.path;
    return nullptr;
}

bool attempt(int drive, bool writing, const VolumeWork& work, VolumeFault& fault) {
    const std::string* path = mapped_path(drive);
    if (path == nullptr) {
        fault = {CriticalError::not_ready, false};
        return false;
    }
    DriveImage image;
    if (!open_image(*path, writing, image, fault.error)) {
        fault.writing = fault.error == CriticalError::write_protect;
        return false;
    }
    fat::Volume volume;
    if (fat::mount(image_source(image), volume) != fat::Status::ok) {
        fault = {CriticalError::general_failure, false};
        return false;
    }
    return work(volume, image, fault);
}

}  // namespace

bool on_volume(int drive, bool writing, const VolumeWork& work, CriticalError& error) {
    for (int n = 1;; ++n) {
        // This default is what gets reported when the work returns false without setting a fault.
        VolumeFault fault{CriticalError::general_failure, false};
        if (attempt(drive, writing, work, fault)) return true;
        error = fault.error;
        bool retry = raise_critical_error(fault.error, static_cast<uint8_t>(drive), fault.writing);
        // The last attempt's error is still raised, but a wish to retry is then ignored.
        if (!retry || n == MAX_ATTEMPTS) return false;
    }
}

uint16_t critical_error_code(CriticalError error) { return static_cast<uint16_t>(0x13 + static_cast<uint8_t>(error)); }

}  // namespace pc
