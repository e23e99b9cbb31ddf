// The pure work of dskutil add done side by side: worker threads each hold an image (a regular
// file small enough, mapped: held_image) once, open on it the medium and the FAT volume that a
// drive would (a packed image, a container, a partition), make its root records from the volume
// (root_records) and read the disk whole from the same bytes, while the one writer takes the
// results in the order of the images. An image that is not read cleanly here (a CD-ROM, a drive
// PATH with selectors, a device, damage) is left to the writer, which reads it through the
// machine as dsklog would; one that changed while it was held fails. At most a window of
// results waits ahead of the writer, so memory stays bounded however many images there are.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deep_disk.h"
#include "root_records.h"

struct HeldImage;

struct ImageScan {
    bool read;            // read cleanly here: what follows holds the disk
    RootScan root;
    bool whole;           // the disk was read whole (when asked for)
    DeepDisk disk;        // when whole
    std::string failure;  // when asked for and not whole: why the whole-disk read failed
    bool changed;         // not read: the file changed while it was held (it shrank, or was written)
};

// What each image is read for.
struct ScanWork {
    bool whole;   // read the disk whole
    bool hashes;  // with the files' checksums
};

struct ScanPool {
    std::vector<std::string> images;
    ScanWork work;
    std::mutex lock;
    std::condition_variable ready;  // a result came in
    std::condition_variable room;   // the window moved on, or the pool stops
    std::vector<std::optional<ImageScan>> results;  // by image; taken ones are empty again
    size_t next = 0;   // the next image a worker claims
    size_t taken = 0;  // images the writer has taken
    bool stopping = false;
    std::vector<std::thread> workers;
};

// One image's read, as a worker makes it.
ImageScan scan_image(const std::string& path, const ScanWork& work);
// The same of an image already held (`changed` when the file did not stay as it was held).
ImageScan scan_held_image(const std::string& path, const HeldImage& held, const ScanWork& work);

// Starts the workers on `images` (`workers` 0: one per processor, within a bound). Should the
// system give no thread, take_scan reads each image itself.
void start_scan_pool(ScanPool& pool, std::vector<std::string> images, ScanWork work, unsigned workers = 0);
// The result of image `index`, waiting for it; images must be taken in order, each once.
ImageScan take_scan(ScanPool& pool, size_t index);
// Lets the workers end (what they are at is dropped) and joins them.
void stop_scan_pool(ScanPool& pool);
