#include "scan_pool.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "deep_read.h"
#include "held_image.h"
#include "processors.h"
#include "platform/media/medium.h"

namespace {

// Bigger images (hard disk partitions) are left to the machine, which reads them by sectors; so
// is a packed image that unpacks past the same size, so that the workers together hold at most
// a few times MAX_WORKERS such images (the machine's own limits are far wider).
constexpr uint64_t HELD_IMAGE_LIMIT = uint64_t{64} << 20;
constexpr unsigned MAX_WORKERS = 8;
constexpr size_t WINDOW_PER_WORKER = 4;

bool read_held(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto& held = *static_cast<const HeldImage*>(context);
    if (offset > held.size || length > held.size - offset) return false;
    if (length > 0) std::memcpy(buffer, held.data + offset, length);  // an empty file has no data
    return true;
}

// The drive's own stack over the held bytes: the medium the content holds (a packed image, a
// container, a partition), and a FAT volume on it; anything else (a CD-ROM) is the machine's.
ImageScan scan_bytes(const std::string& path, const HeldImage& held, const ScanWork& work) {
    ImageScan scan{};
    pc::media::Medium medium;
    std::string why;
    pc::media::Limits limits;
    limits.image_bytes = HELD_IMAGE_LIMIT;
    pc::fat::Volume volume;
    if (pc::media::open_medium({read_held, const_cast<HeldImage*>(&held), held.size}, {}, limits, medium, why) !=
            pc::media::MediumStatus::ok ||
        pc::fat::mount(medium.source, volume) != pc::fat::Status::ok)
        return scan;
    if (!read_root_records(volume, scan.root)) return scan;
    scan.read = true;
    if (work.whole)
        scan.whole = read_deep_image(path.c_str(), held.data, held.size, medium, work.hashes, scan.disk, scan.failure);
    return scan;
}

}  // namespace

ImageScan scan_held_image(const std::string& path, const HeldImage& held, const ScanWork& work) {
    ImageScan scan = scan_bytes(path, held, work);
    // What was read of a file that changed meanwhile is no disk.
    if (!held_image_unchanged(held)) {
        scan = ImageScan{};
        scan.changed = true;
    }
    return scan;
}

ImageScan scan_image(const std::string& path, const ScanWork& work) {
    // A drive's selectors are the machine's, as is anything but a regular file small enough.
    HeldImage held;
    if (path.find('@') != std::string::npos || !hold_image(path, HELD_IMAGE_LIMIT, held)) return ImageScan{};
    ImageScan scan = scan_held_image(path, held, work);
    release_image(held);
    return scan;
}

namespace {

void work_on(ScanPool& pool) {
    std::unique_lock<std::mutex> held(pool.lock);
    for (;;) {
        size_t window = WINDOW_PER_WORKER * pool.workers.size();
        pool.room.wait(held, [&] {
            return pool.stopping || pool.next >= pool.images.size() || pool.next < pool.taken + window;
        });
        if (pool.stopping || pool.next >= pool.images.size()) return;
        size_t index = pool.next++;
        held.unlock();
        ImageScan scan = scan_image(pool.images[index], pool.work);
        held.lock();
        pool.results[index] = std::move(scan);
        pool.ready.notify_one();  // the writer, the only one who waits for results
    }
}

}  // namespace

void start_scan_pool(ScanPool& pool, std::vector<std::string> images, ScanWork work, unsigned workers) {
    pool.images = std::move(images);
    pool.work = work;
    pool.results.resize(pool.images.size());
    if (workers == 0) workers = std::clamp(usable_processors(), 1u, MAX_WORKERS);
    workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(pool.images.size(), 1)));
    std::lock_guard<std::mutex> held(pool.lock);  // the workers read workers.size() under it
    try {
        for (unsigned i = 0; i < workers; ++i) pool.workers.emplace_back(work_on, std::ref(pool));
    } catch (const std::system_error&) {
        // The system gives no more threads: those started do the work, or the writer alone.
    }
}

ImageScan take_scan(ScanPool& pool, size_t index) {
    if (pool.workers.empty()) return scan_image(pool.images[index], pool.work);
    std::unique_lock<std::mutex> held(pool.lock);
    pool.ready.wait(held, [&] { return pool.results[index].has_value(); });
    ImageScan scan = std::move(*pool.results[index]);
    pool.results[index].reset();
    pool.taken = index + 1;
    held.unlock();
    pool.room.notify_one();  // one image more may be begun
    return scan;
}

void stop_scan_pool(ScanPool& pool) {
    {
        std::lock_guard<std::mutex> held(pool.lock);
        pool.stopping = true;
        pool.room.notify_all();
    }
    for (std::thread& t : pool.workers) t.join();
    pool.workers.clear();
}
