// The FAT volume's on-disk records, field by field: the boot sector with its BPB, the FAT32 fields
// after it, the extended boot record (after the BPB on FAT12 and FAT16, after the FAT32 fields on
// FAT32), the 32-byte directory entry and the long-name slot that shares its size.
#pragma once
#include <cstdint>

#include "platform/fat/little_endian.h"

namespace pc::fat {

constexpr uint32_t ENTRY_SIZE = 32;

namespace boot_sector {
constexpr Field JUMP{0, 3};
constexpr Field OEM_NAME = after(JUMP, 8);
constexpr Field BYTES_PER_SECTOR = after(OEM_NAME, 2);
constexpr Field SECTORS_PER_CLUSTER = after(BYTES_PER_SECTOR, 1);
constexpr Field RESERVED_SECTORS = after(SECTORS_PER_CLUSTER, 2);
constexpr Field FAT_COUNT = after(RESERVED_SECTORS, 1);
constexpr Field ROOT_ENTRIES = after(FAT_COUNT, 2);
constexpr Field TOTAL_SECTORS_16 = after(ROOT_ENTRIES, 2);
constexpr Field MEDIA = after(TOTAL_SECTORS_16, 1);
constexpr Field FAT_SIZE_16 = after(MEDIA, 2);
constexpr Field SECTORS_PER_TRACK = after(FAT_SIZE_16, 2);
constexpr Field HEADS = after(SECTORS_PER_TRACK, 2);
constexpr Field HIDDEN_SECTORS = after(HEADS, 4);
constexpr Field TOTAL_SECTORS_32 = after(HIDDEN_SECTORS, 4);
constexpr uint32_t BPB_END = end_of(TOTAL_SECTORS_32);

// FAT32 only, after the BPB.
constexpr Field FAT_SIZE_32 = {BPB_END, 4};
constexpr Field EXTENDED_FLAGS = after(FAT_SIZE_32, 2);
constexpr Field FS_VERSION = after(EXTENDED_FLAGS, 2);
constexpr Field ROOT_CLUSTER = after(FS_VERSION, 4);
constexpr Field FS_INFO_SECTOR = after(ROOT_CLUSTER, 2);
constexpr Field BACKUP_BOOT_SECTOR = after(FS_INFO_SECTOR, 2);
constexpr Field FAT32_RESERVED = after(BACKUP_BOOT_SECTOR, 12);
constexpr uint32_t FAT32_END = end_of(FAT32_RESERVED);
}  // namespace boot_sector

// The extended boot record, at `start` of the boot sector.
struct ExtendedBootRecord {
    Field drive_number, reserved, signature, serial, label, fs_type;
};
constexpr ExtendedBootRecord extended_boot_record(uint32_t start) {
    Field drive{start, 1};
    Field reserved = after(drive, 1);
    Field signature = after(reserved, 1);
    Field serial = after(signature, 4);
    Field label = after(serial, 11);
    return {drive, reserved, signature, serial, label, after(label, 8)};
}
constexpr ExtendedBootRecord FAT16_EXTENDED = extended_boot_record(boot_sector::BPB_END);
constexpr ExtendedBootRecord FAT32_EXTENDED = extended_boot_record(boot_sector::FAT32_END);
constexpr uint8_t EXTENDED_SIGNATURE = 0x29;  // the record is there, label field and all
constexpr uint8_t SERIAL_ONLY_SIGNATURE = 0x28;  // an older record: the serial, but no label or type

namespace dir_entry {
constexpr Field NAME{0, 8};
constexpr Field EXTENSION = after(NAME, 3);
constexpr Field FULL_NAME = {NAME.offset, NAME.size + EXTENSION.size};  // the 11-character form
constexpr Field ATTRIBUTE = after(EXTENSION, 1);
constexpr Field NT_RESERVED = after(ATTRIBUTE, 1);
constexpr Field CREATED_TENTHS = after(NT_RESERVED, 1);
constexpr Field CREATED_TIME = after(CREATED_TENTHS, 2);
constexpr Field CREATED_DATE = after(CREATED_TIME, 2);
constexpr Field ACCESSED_DATE = after(CREATED_DATE, 2);
constexpr Field FIRST_CLUSTER_HIGH = after(ACCESSED_DATE, 2);
constexpr Field TIME = after(FIRST_CLUSTER_HIGH, 2);
constexpr Field DATE = after(TIME, 2);
constexpr Field FIRST_CLUSTER_LOW = after(DATE, 2);
constexpr Field SIZE = after(FIRST_CLUSTER_LOW, 4);
static_assert(end_of(SIZE) == ENTRY_SIZE);
}  // namespace dir_entry

// A long-name slot: 13 UCS-2 characters of a long name in three pieces, in an entry whose
// attribute field holds ATTR_LONG_NAME.
namespace long_name {
constexpr Field ORDER{0, 1};
constexpr Field NAME_1 = after(ORDER, 10);
constexpr Field ATTRIBUTE = after(NAME_1, 1);
constexpr Field TYPE = after(ATTRIBUTE, 1);
constexpr Field CHECKSUM = after(TYPE, 1);
constexpr Field NAME_2 = after(CHECKSUM, 12);
constexpr Field FIRST_CLUSTER = after(NAME_2, 2);
constexpr Field NAME_3 = after(FIRST_CLUSTER, 4);
static_assert(ATTRIBUTE.offset == dir_entry::ATTRIBUTE.offset && end_of(NAME_3) == ENTRY_SIZE);
constexpr uint8_t LAST_SLOT = 0x40;     // in ORDER: the slot holding the name's end, stored first
constexpr uint8_t ORDER_MASK = 0x1F;    // in ORDER: the slot's number, 1 for the name's start
constexpr uint32_t MAX_SLOTS = 20;      // 255 characters
constexpr uint32_t SLOT_CHARACTERS = (NAME_1.size + NAME_2.size + NAME_3.size) / 2;
constexpr uint16_t NAME_END = 0x0000;   // after the last character; 0xFFFF pads the slot after it
}  // namespace long_name

}  // namespace pc::fat
