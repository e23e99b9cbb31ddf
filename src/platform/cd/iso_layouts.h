// The on-disk records of an ISO 9660 volume, field by field: the volume descriptor (primary or
// supplementary) and the directory record. Numbers of 16 and 32 bits are recorded twice, little-
// endian then big-endian ("both-endian"); a Field names the pair.
#pragma once
#include <cstdint>

#include "platform/fat/little_endian.h"

namespace pc::cd {

constexpr uint32_t BLOCK_SIZE = 2048;          // the logical block (and sector) size this reader takes
constexpr uint32_t FIRST_DESCRIPTOR_BLOCK = 16;  // the system area before it is the mastering tool's
constexpr uint32_t MAX_DESCRIPTORS = 64;       // descriptors looked at before giving up on a terminator

namespace descriptor {
constexpr Field TYPE{0, 1};
constexpr Field IDENTIFIER = after(TYPE, 5);
constexpr Field VERSION = after(IDENTIFIER, 1);
constexpr Field FLAGS = after(VERSION, 1);
constexpr Field SYSTEM_ID = after(FLAGS, 32);
constexpr Field VOLUME_ID = after(SYSTEM_ID, 32);
constexpr Field UNUSED_1 = after(VOLUME_ID, 8);
constexpr Field SPACE_SIZE = after(UNUSED_1, 8);     // both-endian 32: blocks of the volume
constexpr Field ESCAPES = after(SPACE_SIZE, 32);      // supplementary: the character set's escape sequences
constexpr Field SET_SIZE = after(ESCAPES, 4);         // both-endian 16
constexpr Field SEQUENCE_NUMBER = after(SET_SIZE, 4);  // both-endian 16
constexpr Field LOGICAL_BLOCK_SIZE = after(SEQUENCE_NUMBER, 4);  // both-endian 16
constexpr Field PATH_TABLE_SIZE = after(LOGICAL_BLOCK_SIZE, 8);
constexpr Field PATH_TABLES = after(PATH_TABLE_SIZE, 16);
constexpr Field ROOT_RECORD = after(PATH_TABLES, 34);
static_assert(VOLUME_ID.offset == 40 && SPACE_SIZE.offset == 80 && ROOT_RECORD.offset == 156);

constexpr uint8_t PRIMARY = 1;
constexpr uint8_t SUPPLEMENTARY = 2;
constexpr uint8_t TERMINATOR = 255;
constexpr uint8_t STANDARD_ID[] = {'C', 'D', '0', '0', '1'};
constexpr uint8_t VERSION_1 = 1;
}  // namespace descriptor

namespace record {
constexpr Field LENGTH{0, 1};
constexpr Field EXTENDED_LENGTH = after(LENGTH, 1);  // blocks of extended attributes before the data
constexpr Field EXTENT = after(EXTENDED_LENGTH, 8);  // both-endian 32: the first block
constexpr Field DATA_LENGTH = after(EXTENT, 8);      // both-endian 32: bytes
constexpr Field DATE = after(DATA_LENGTH, 7);
constexpr Field FLAGS = after(DATE, 1);
constexpr Field UNIT_SIZE = after(FLAGS, 1);
constexpr Field INTERLEAVE_GAP = after(UNIT_SIZE, 1);
constexpr Field SEQUENCE_NUMBER = after(INTERLEAVE_GAP, 4);  // both-endian 16
constexpr Field NAME_LENGTH = after(SEQUENCE_NUMBER, 1);
constexpr uint32_t NAME_OFFSET = end_of(NAME_LENGTH);  // the name, then a pad byte when its length is even
static_assert(NAME_OFFSET == 33);
constexpr uint32_t MIN_LENGTH = NAME_OFFSET + 1;

constexpr uint8_t HIDDEN = 0x01;  // the "existence" bit: not shown to the user
constexpr uint8_t DIRECTORY = 0x02;
constexpr uint8_t ASSOCIATED = 0x04;  // another file's associated file (a resource fork)
constexpr uint8_t MULTI_EXTENT = 0x80;  // the file goes on in the next record

// The one-byte names of a directory's own record and its parent's.
constexpr uint8_t SELF = 0x00;
constexpr uint8_t PARENT = 0x01;
}  // namespace record

// The recording date of a directory record: seven one-byte numbers.
namespace record_date {
constexpr uint32_t YEARS_SINCE_1900 = 0, MONTH = 1, DAY = 2, HOUR = 3, MINUTE = 4, SECOND = 5, GMT_OFFSET = 6;
}  // namespace record_date

}  // namespace pc::cd
