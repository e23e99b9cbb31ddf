#include "scan_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "deep_read.h"
#include "platform/media/medium.h"

namespace {

// Bigger images (hard disk partitions) are left to the machine, which reads them by sectors; so
// is a packed image that unpacks past the same size, so that the workers together hold at most
// a few times MAX_WORKERS such images (the machine's own limits are far wider).
constexpr off_t HELD_IMAGE_LIMIT = off_t{64} << 20;
constexpr unsigned MAX_WORKERS = 8;
constexpr size_t WINDOW_PER_WORKER = 4;

// The regular file at `path`, whole; false for anything else or a failed read. Nothing else is
// opened (opening a device can do something); a path that names a FIFO by the time it is opened
// must not wait for a writer, hence O_NONBLOCK.
bool read_held_image(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path.find('@') != std::string::npos) return false;  // a drive's selectors: the machine's
    struct stat named;
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= HELD_IMAGE_LIMIT;
    if (fits) bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (fits && done < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fits = false;
        else done += static_cast<size_t>(n);
    }
    ::close(fd);
    return fits;
}

bool read_held(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto& bytes = *static_cast<const std::vector<uint8_t>*>(context);
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, length);
    return true;
}

}  // namespace

ImageScan scan_image(const std::string& path, const ScanWork& work, std::vector<uint8_t>& bytes) {
    ImageScan scan{};
    if (!read_held_image(path, bytes)) return scan;
    // The drive's own stack over the same bytes: the medium the content holds (a packed image, a
    // container, a partition), and a FAT volume on it; anything else (a CD-ROM) is the machine's.
    pc::media::Medium medium;
    std::string why;
    pc::media::Limits held;
    held.image_bytes = HELD_IMAGE_LIMIT;
    pc::fat::Volume volume;
    if (pc::media::open_medium({read_held, &bytes, bytes.size()}, {}, held, medium, why) !=
            pc::media::MediumStatus::ok ||
        pc::fat::mount(medium.source, volume) != pc::fat::Status::ok)
        return scan;
    if (!read_root_records(volume, scan.root)) return scan;
    scan.read = true;
    if (work.whole) scan.whole = read_deep_image(path.c_str(), bytes, work.hashes, scan.disk, scan.failure);
    return scan;
}

namespace {

void work_on(ScanPool& pool) {
    // One buffer a worker, sized to each image in turn: floppies of one size cost no allocation
    // (a fresh buffer for each image is a mapping made and unmade, felt by every thread).
    std::vector<uint8_t> bytes;
    std::unique_lock<std::mutex> held(pool.lock);
    for (;;) {
        size_t window = WINDOW_PER_WORKER * pool.workers.size();
        pool.room.wait(held, [&] {
            return pool.stopping || pool.next >= pool.images.size() || pool.next < pool.taken + window;
        });
        if (pool.stopping || pool.next >= pool.images.size()) return;
        size_t index = pool.next++;
        held.unlock();
        ImageScan scan = scan_image(pool.images[index], pool.work, bytes);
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
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_WORKERS);
    workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(pool.images.size(), 1)));
    std::lock_guard<std::mutex> held(pool.lock);  // the workers read workers.size() under it
    try {
        for (unsigned i = 0; i < workers; ++i) pool.workers.emplace_back(work_on, std::ref(pool));
    } catch (const std::system_error&) {
        // The system gives no more threads: those started do the work, or the writer alone.
    }
}

ImageScan take_scan(ScanPool& pool, size_t index) {
    std::vector<uint8_t> bytes;
    if (pool.workers.empty()) return scan_image(pool.images[index], pool.work, bytes);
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
