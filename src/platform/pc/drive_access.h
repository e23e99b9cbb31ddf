// Requests on the FAT volume behind a drive letter, with DOS's critical-error protocol. A request
// works on the drive's kept volume while its image is unchanged, and otherwise opens the image
// afresh and mounts its volume, so a disk changed between two requests is seen by the second. A
// fault raises interrupt 24h; the handler's Retry repeats the attempt, a few times at most; Ignore
// or Fail ends the request as failed.
#pragma once
#include <functional>

#include "platform/pc/mounted_drive.h"
#include "platform/pc/machine_state.h"

namespace pc {

constexpr int MAX_ATTEMPTS = 3;

struct VolumeFault {
    CriticalError error;
    bool writing;
};

// The work of one attempt on the mounted drive; false, with `fault` set, when it met a fault.
using VolumeWork = std::function<bool(MountedDrive& drive, VolumeFault& fault)>;

// Runs `work` on drive `drive` (0 = A) for a request of kind `use`. True when it ran to its end;
// false when the request failed on the critical error `error`.
bool on_volume(int drive, DriveUse use, const VolumeWork& work, CriticalError& error);

// Whether a volume read that ended with `status` served the request; when it did not, `fault`
// tells why: a read past the end of a short image is "sector not found", any other fault of the
// volume "general failure".
bool served(fat::Status status, VolumeFault& fault);

}  // namespace pc
