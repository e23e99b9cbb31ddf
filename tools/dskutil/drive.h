// Disk images in drive A of the substitute PC, one at a time: the PC is booted afresh with the
// image mapped and the program's code loaded. Critical errors are answered Ignore, as the program
// answers them, so that a request on a damaged image fails instead of ending the run; each is
// also noted, so that a label search that failed on an unreadable image is told apart from a
// disk without a label.
#pragma once
#include <cstdint>

#include "dos/dos_numbers.h"

constexpr int16_t IMAGE_DRIVE = 0;  // A

void insert_image(const char* path);

// True when a request raised a critical error since insert_image; *error: the last one's code.
bool critical_error_seen(uint8_t* error);
// The critical error of a search whose disk was changed under it.
constexpr uint8_t DISK_CHANGED_ERROR = CRITICAL_INVALID_DISK_CHANGE;

// What a critical error code means for an image ("general failure: ...").
const char* critical_error_text(uint8_t error);

// What the drive noticed about the image since insert_image: it is shorter than the volume its
// boot sector describes (what is there was read); a directory's cluster chain broke (the entries
// before the break were read, the rest is lost).
bool image_is_short();
bool directory_damaged();
