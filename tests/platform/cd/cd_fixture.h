// The CD-ROM reader's test images: a small host tree with known contents and times mastered by
// xorriso (or genisoimage) in UTC, the listings isoinfo gives of them, and the reader run on an
// image held in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd/iso_tree.h"
#include "temp_dir.h"

namespace cd_test {

// The host tree: README.TXT (2001-03-04 14:37:08) and readme.txt, "A long file name.text",
// "longname one.txt", "longname two.txt", EMPTY.DAT (no bytes), OLD.TXT (1975), HIDDEN.TXT,
// "Sub Dir/inner.txt", "Sub Dir/Long inner name.text" and "Sub Dir/deeper/z.bin" (5000 bytes,
// across blocks), relative to `root`.
struct HostFile {
    std::string path;
    std::string bytes;
};
const std::vector<HostFile>& host_files();
void make_host_tree(const std::string& root);

// Masters `root` into `image` with `tool` ("xorriso -as mkisofs" or "genisoimage") and `options`
// (shell words), the volume identifier `volume_id`, in UTC.
void master(const std::string& tool, const std::string& options, const std::string& volume_id,
            const std::string& root, const std::string& image);

// One record as `isoinfo -l` (or with -J) lists it: its full path ("/SUB_DIR/INNER.TXT", version
// dropped), size, first block, whether a directory, and its date.
struct Listed {
    std::string path;
    uint64_t size;
    uint32_t extent;
    bool directory;
    int year, month, day;
};
std::vector<Listed> isoinfo_listing(const std::string& image, bool joliet);

// The image's bytes, a source over them and the volume mounted from them.
struct Image {
    std::vector<uint8_t> bytes;
    pc::cd::Volume volume{};
    pc::fat::ByteSource source() { return {read_memory, &bytes, bytes.size()}; }
    static bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length);
};

// Reads and mounts `path` (a failed assertion when it does not mount).
void load(const std::string& path, Image& image);

// The walk of a mounted image (under an alarm, so that a hang fails the test), with each file's
// content by entry index when `contents` is given.
pc::fat::Tree walk(const Image& image, std::vector<std::string>* contents = nullptr);

// The byte offset of the primary directory record named `name` (as recorded: "README.TXT;1") in
// the directory whose first block is `block`; fails the test when it is not there.
uint64_t record_offset(const Image& image, uint32_t block, const std::string& name);

// Writes a both-endian 32-bit number at `offset` of `bytes` (little-endian half, then big).
void put_both_endian(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value);
// The same of a 16-bit number (two bytes each way).
void put_both_endian_16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value);

}  // namespace cd_test
