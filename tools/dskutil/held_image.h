// An image file held in memory for one scan without a copy: the regular file mapped read-only,
// up to the size fstat gave when it was opened. A file cut shorter while it is mapped raises
// SIGBUS at the first read past its new end; the guard (for the thread that holds the image)
// puts zeros in place of the rest of the mapping and notes the fault, so that the read goes on
// to its end and its result is then thrown away. A change that raises no fault (a write, a cut
// within the last page) shows in the file's size and times, compared after the scan with those
// at the start. A thread holds at most one image at a time; a released image's mapping may stay
// until the thread maps more (it is never read again).
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct HeldImage {
    const uint8_t* data = nullptr;  // `size` bytes; nullptr for an empty file
    size_t size = 0;
    int fd = -1;
    struct stat opened {};     // the file as it was when held
    bool own_mapping = false;  // unmapped on release; otherwise it waits in the thread's region
};

// Holds the regular file at `path` of at most `limit` bytes; false for anything else (nothing
// but a regular file is opened, and a FIFO put in its place is not waited on) or when it cannot
// be mapped.
bool hold_image(const std::string& path, uint64_t limit, HeldImage& held);
// Whether the file is still as it was held: no read faulted, the same size and times.
bool held_image_unchanged(const HeldImage& held);
// Unmaps and closes; `held` is empty again.
void release_image(HeldImage& held);
