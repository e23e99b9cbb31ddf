// What the first bytes of a sector source say it holds: a packed image (gzip, ZIP), a floppy
// image container by its signature, or anything else, which is taken as a raw image (a FAT boot
// sector, or a partition table, which partitions.h tells apart).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::media {

enum class ContentKind : uint8_t {
    raw,
    gzip,
    zip,
    imagedisk,
    teledisk,
    copyqm,
    cpcemu_dsk,
    extended_dsk,
    apridisk,
};

// The most bytes any signature needs.
constexpr size_t SIGNATURE_BYTES = 32;

ContentKind content_kind(const uint8_t* head, size_t length);

inline bool is_floppy_container(ContentKind k) { return k >= ContentKind::imagedisk; }

// The libdsk driver that reads a container kind; nullptr for the others.
const char* libdsk_driver(ContentKind kind);

// The kind's name in messages and manual pages ("ImageDisk", "gzip").
const char* kind_name(ContentKind kind);

}  // namespace pc::media
