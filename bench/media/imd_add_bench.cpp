// dskutil add of 100 ImageDisk files (1.44 MB floppies made with mkfs.fat and mtools, a few files
// and a folder each, turned into IMD by dsktrans once, into a cache folder), added into a new
// catalogue on a disk-backed file system, against the peer measured in the same run: for each
// file, dsktrans to a raw image and mdir -a of it (what it takes to see a container's root with
// the tools at hand). Each figure is the best of a few rounds. Target: at most 1.0.
// Arguments: [CACHE_FOLDER [CATALOGUE_FOLDER]].
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace bench;

constexpr int ROUNDS = 3;
constexpr int IMAGES = 100;


// The ImageDisk files, made once.
std::vector<std::string> cached_images(const std::string& cache) {
    std::vector<std::string> images;
    for (int i = 0; i < IMAGES; ++i) images.push_back(cache + "/disk" + std::to_string(i) + ".imd");
    std::string done = cache + "/complete";
    if (std::filesystem::exists(done)) return images;
    std::filesystem::create_directories(cache);
    Clock::time_point start = Clock::now();
    std::string raw = cache + "/raw.img", file = cache + "/file.bin";
    for (int i = 0; i < IMAGES; ++i) {
        std::filesystem::remove(raw);
        must({"mkfs.fat", "-C", "-n", "BENCH" + std::to_string(i), raw, "1440"});
        for (int f = 0; f < 6; ++f) {
            write_file(file, static_cast<size_t>(1000 + (i * 7919 + f * 104729) % 60000), static_cast<unsigned>(i * 10 + f));
            must({"mcopy", "-i", raw, file, "::FILE" + std::to_string(f) + ".DAT"});
        }
        must({"mmd", "-i", raw, "::FOLDER"});
        must({"mcopy", "-i", raw, file, "::FOLDER/INNER.DAT"});
        must({"dsktrans", "-itype", "raw", "-otype", "imd", raw, images[static_cast<size_t>(i)]});
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(file);
    touch(done);
    std::printf("images: %d ImageDisk files in %s made in %.1f s\n", IMAGES, cache.c_str(), seconds_since(start));
    return images;
}

// Seconds of dsktrans to raw and mdir -a of the result, for every image.
double peer_seconds(const std::vector<std::string>& images, const std::string& scratch) {
    Clock::time_point start = Clock::now();
    for (const std::string& image : images) {
        std::filesystem::remove(scratch);
        must({"dsktrans", "-itype", "imd", "-otype", "raw", image, scratch});
        must({"mdir", "-a", "-i", scratch, "::"});
    }
    double seconds = seconds_since(start);
    std::filesystem::remove(scratch);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cache = argc > 1 ? argv[1] : "/tmp/dsklog-imd-bench";
    std::string place = argc > 2 ? argv[2] : cache;
    try {
        std::vector<std::string> images = cached_images(cache);
        place = disk_backed_folder(place);
        std::string catalog = place + "/imd-bench-" + std::to_string(getpid()) + ".dbf";
        std::string scratch = place + "/imd-bench-" + std::to_string(getpid()) + ".img";
        std::printf("add: %d ImageDisk files, catalogue in %s (not tmpfs)\n", IMAGES, place.c_str());
        double hashes = 1e9, no_hash = 1e9, root_only = 1e9, peer = 1e9;
        for (int round = 0; round < ROUNDS; ++round) {
            hashes = std::min(hashes, add_seconds(DSKUTIL_BINARY, catalog, images, nullptr));
            no_hash = std::min(no_hash, add_seconds(DSKUTIL_BINARY, catalog, images, "--no-hash"));
            root_only = std::min(root_only, add_seconds(DSKUTIL_BINARY, catalog, images, "--root-only"));
            peer = std::min(peer, peer_seconds(images, scratch));
        }
        std::printf("peer: dsktrans to raw + mdir -a, each   %.3f s\n", peer);
        for (auto [name, seconds] : {std::pair{"add, hashes    ", hashes}, std::pair{"add --no-hash  ", no_hash},
                                     std::pair{"add --root-only", root_only}})
            std::printf("%s %.3f s  ratio to the peer %.2f (target 1.0)\n", name, seconds, seconds / peer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imd_add_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
