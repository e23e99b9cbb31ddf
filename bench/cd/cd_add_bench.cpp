// dskutil add of one 650 MB CD-ROM image (mastered once with xorriso -J into a cache folder from a
// host tree of a few big files, sparse on the host, and 2,000 small ones in 40 directories under
// long names), added into a new catalogue on a disk-backed file system, against the peers
// measured in the same run:
//   add (whole, with hashes), add --no-hash, add --root-only
//       vs  xorriso -indev IMG -find / -exec lsdl, and isoinfo -l -J -i IMG
//   add (whole, with hashes), add --no-hash
//       vs  the listings plus the image's SHA-256 (sha256sum, and openssl dgst, whose library add
//           uses), which every whole read takes
// Each figure is the best of a few rounds. Arguments: [CACHE_FOLDER [CATALOGUE_FOLDER]].
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
constexpr int BIG_FILES = 4;
constexpr uint64_t BIG_FILE_BYTES = uint64_t{148} << 20;  // four of them and the rest: about 650 MB
constexpr int DIRECTORIES = 40, SMALL_FILES_EACH = 50;


// The image, made once: the big files are sparse on the host (holes read as zeros), with a few
// bytes of their own so that no two are alike.
std::string cached_image(const std::string& cache) {
    std::string image = cache + "/cd.iso", done = cache + "/complete";
    if (std::filesystem::exists(done)) return image;
    std::filesystem::create_directories(cache);
    Clock::time_point start = Clock::now();
    std::string tree = cache + "/tree";
    std::filesystem::remove_all(tree);
    std::filesystem::create_directories(tree + "/Big Files");
    for (int i = 0; i < BIG_FILES; ++i) {
        std::string path = tree + "/Big Files/Disc part " + std::to_string(i) + ".bin";
        write_file(path, 4096, static_cast<unsigned>(i));
        std::filesystem::resize_file(path, BIG_FILE_BYTES);
    }
    for (int d = 0; d < DIRECTORIES; ++d) {
        std::string dir = tree + "/Collection " + std::to_string(d) + "/Programs and data";
        std::filesystem::create_directories(dir);
        for (int f = 0; f < SMALL_FILES_EACH; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "/Program file number %03d.dat", f);
            write_file(dir + name, static_cast<size_t>((d * 7919 + f * 104729) % 30000), static_cast<unsigned>(d * 100 + f));
        }
    }
    must({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-V", "BENCH CD", "-o", image, tree});
    std::filesystem::remove_all(tree);
    touch(done);
    std::printf("image: %s (%.0f MB) made in %.1f s\n", image.c_str(), std::filesystem::file_size(image) / 1e6,
                seconds_since(start));
    return image;
}

double peer_seconds(const std::vector<std::string>& args) {
    Clock::time_point start = Clock::now();
    must(args);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string cache = argc > 1 ? argv[1] : "/tmp/dsklog-cd-bench";
    std::string place = argc > 2 ? argv[2] : cache;
    try {
        std::string image = cached_image(cache);
        place = disk_backed_folder(place);
        std::string catalog = place + "/cd-bench-" + std::to_string(getpid()) + ".dbf";
        std::printf("add: %s (%.0f MB), catalogue in %s (not tmpfs)\n", image.c_str(),
                    std::filesystem::file_size(image) / 1e6, place.c_str());
        double hashes = 1e9, no_hash = 1e9, root_only = 1e9, xorriso = 1e9, isoinfo = 1e9, sha = 1e9, openssl = 1e9;
        for (int round = 0; round < ROUNDS; ++round) {
            hashes = std::min(hashes, add_seconds(DSKUTIL_BINARY, catalog, {image}, nullptr));
            no_hash = std::min(no_hash, add_seconds(DSKUTIL_BINARY, catalog, {image}, "--no-hash"));
            root_only = std::min(root_only, add_seconds(DSKUTIL_BINARY, catalog, {image}, "--root-only"));
            xorriso = std::min(xorriso, peer_seconds({"xorriso", "-indev", image, "-find", "/", "-exec", "lsdl"}));
            isoinfo = std::min(isoinfo, peer_seconds({"isoinfo", "-l", "-J", "-i", image}));
            sha = std::min(sha, peer_seconds({"sha256sum", image}));
            openssl = std::min(openssl, peer_seconds({"openssl", "dgst", "-sha256", image}));
        }
        std::printf("peer: xorriso -find / -exec lsdl   %.3f s\n", xorriso);
        std::printf("peer: isoinfo -l -J                %.3f s\n", isoinfo);
        std::printf("peer: sha256sum of the image       %.3f s\n", sha);
        std::printf("peer: openssl dgst -sha256         %.3f s\n", openssl);
        for (auto [name, seconds] : {std::pair{"add, hashes    ", hashes}, std::pair{"add --no-hash  ", no_hash},
                                     std::pair{"add --root-only", root_only}})
            std::printf("%s %.3f s  ratio to xorriso %.2f, to isoinfo %.2f (target 1.5)\n", name, seconds,
                        seconds / xorriso, seconds / isoinfo);
        for (auto [name, seconds] : {std::pair{"add, hashes    ", hashes}, std::pair{"add --no-hash  ", no_hash}})
            std::printf("%s ratio to xorriso + sha256sum %.2f, to xorriso + openssl dgst %.2f\n", name,
                        seconds / (xorriso + sha), seconds / (xorriso + openssl));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cd_add_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
