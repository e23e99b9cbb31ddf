// The sector source a drive reads: the stored file (an image or a block device) and the layers
// that content, never the file's name, finds on it, each giving the bytes of the next: a gzip or a
// ZIP packed image unpacked into memory, a floppy image container (ImageDisk, TeleDisk, CopyQM,
// CPCEMU and extended DSK, ApriDisk) read sector by sector through libdsk into a raw image in
// memory, and a partition of an MBR or GPT partitioned image. What is left on top is a raw image,
// served as a fat::ByteSource for the volume reader. Layers compose (a gzip of an ImageDisk file,
// a ZIP of a partitioned image), up to MAX_LAYERS.
//
// A medium with a layer held in memory is read-only: what a write would change is a copy. A raw
// image, or a partition of one, is written in place at file_offset.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace pc::media {

constexpr uint32_t MAX_LAYERS = 4;

enum class LayerKind : uint8_t { gzip, zip, floppy_container, partition };

struct Layer {
    LayerKind kind;
    std::vector<uint8_t> bytes;  // the layer's whole content, when it is held in memory
    fat::ByteSource below;       // a partition's: the source it is a window of
    uint64_t offset = 0;         // a partition's first byte in `below`
    uint64_t length = 0;         // a partition's bytes
};

// How much an unpacked or decoded layer may hold: a bomb is refused before it fills the memory.
struct Limits {
    uint64_t container_bytes = uint64_t{64} << 20;  // a floppy image container, and its raw image
    uint64_t image_bytes = uint64_t{4} << 30;       // any other image
    uint64_t ratio = 1000;                          // unpacked bytes per packed byte
    // Below this many unpacked bytes the ratio is not held against a packed image: a freshly
    // formatted floppy, all zeros but its FATs, packs past 1000:1 and threatens no memory.
    uint64_t ratio_floor = uint64_t{16} << 20;
};

struct Medium {
    std::vector<std::unique_ptr<Layer>> layers;  // from the file up; their addresses never move
    fat::ByteSource source{};                    // the raw image on top
    bool read_only = false;
    uint64_t file_offset = 0;  // where source's first byte lies in the file, when not read-only
    uint32_t missing_sectors = 0;  // a container's sectors without data, which read as zeros
};

enum class MediumStatus : uint8_t {
    ok,
    unreadable,   // the file could not be read
    refused,      // damaged, or past a limit: `why` says which
    no_selection, // a selector named no ZIP member or partition there is
    no_image,     // a ZIP archive none of whose members holds a disk
};

// Finds the layers on `file` and opens them. `selectors` pick, in order, a ZIP member by name and
// a partition by number (1 up), at the layers that take one; a ZIP without one gives its first
// member that holds an image, a partitioned image its first FAT partition (the whole image when it
// has none: a hybrid CD-ROM's table names no FAT partition). A selector that no layer takes is
// refused.
MediumStatus open_medium(const fat::ByteSource& file, const std::vector<std::string>& selectors, const Limits& limits,
                         Medium& medium, std::string& why);

// The names of the members that hold a disk, in the archive's order, when `file` is a ZIP
// archive; none when it is not one.
MediumStatus disk_members(const fat::ByteSource& file, const Limits& limits, std::vector<std::string>& names,
                          std::string& why);

// A source over bytes held in memory, which must outlive it.
fat::ByteSource memory_source(const std::vector<uint8_t>& bytes);

}  // namespace pc::media
