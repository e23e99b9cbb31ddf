// The resident record manager of the substitute PC: a keyed-file engine over SQLite.
// A file describes itself (record length, key paths); records are fixed-length blobs; each key
// path is compared as plain bytes, duplicates in insertion order. The 128-byte position block
// holds the engine's handle and the current position.
#pragma once
#include <cstdint>

namespace pc {

constexpr int MAX_KEY_SEGMENTS = 4;
constexpr int MAX_KEY_PATHS = 8;
constexpr int MAX_KEY_LENGTH = 255;
// A key path's whole value (its segments together) is kept in the position block: at most this long.
constexpr int MAX_KEY_PATH_LENGTH = 104;

struct KeySegment {
    uint16_t offset;
    uint16_t length;
};

struct KeyPath {
    uint8_t segment_count;
    KeySegment segments[MAX_KEY_SEGMENTS];
    bool duplicates;
};

struct FileLayout {
    uint16_t record_length;
    uint8_t key_count;
    KeyPath keys[MAX_KEY_PATHS];
};

// Statuses, as the record manager numbers them.
enum EngineStatus : uint16_t {
    ENGINE_OK = 0,
    ENGINE_IO_ERROR = 2,
    ENGINE_FILE_NOT_OPEN = 3,
    ENGINE_KEY_NOT_FOUND = 4,
    ENGINE_DUPLICATE_KEY = 5,
    ENGINE_INVALID_KEY_NUMBER = 6,
    ENGINE_INVALID_POSITIONING = 8,
    ENGINE_END_OF_FILE = 9,
    ENGINE_FILE_NOT_FOUND = 12,
    ENGINE_DISK_FULL = 18,
    ENGINE_DATA_BUFFER_SHORT = 22,
    ENGINE_CREATE_IO_ERROR = 25,
    ENGINE_INVALID_KEY_COUNT = 26,
    ENGINE_INVALID_KEY_POSITION = 27,
    ENGINE_INVALID_RECORD_LENGTH = 28,
    ENGINE_INVALID_KEY_LENGTH = 29,
    ENGINE_NOT_A_CATALOG = 30,
    ENGINE_TRANSACTION_ACTIVE = 37,
    ENGINE_NO_TRANSACTION = 39,
    ENGINE_READ_ONLY = 46,
    ENGINE_FILE_EXISTS = 59,
    ENGINE_FILE_BUSY = 85,
    ENGINE_FILE_TABLE_FULL = 86,
    ENGINE_INVALID_OPERATION = 1,
};

// Added to Begin Transaction: wait while another process keeps the file's write lock, up to
// engine_busy_wait_seconds(); a plain Begin gives 85 at once.
constexpr uint16_t ENGINE_WAIT_BIAS = 100;

// Makes a new, empty file; ENGINE_FILE_EXISTS when anything is already at `path`. A layout whose
// keys do not fit its record gives 26 to 29; a file that cannot be made gives 25 and leaves nothing.
uint16_t engine_create(const char* path, const FileLayout& layout);

// One operation (the record manager's codes: 0 Open, 1 Close, 2 Insert, 4 Delete, 5 Get Equal,
// 6 Get Next, 8 Get Greater, 12 Get First, 19 Begin, 20 End, 21 Abort Transaction).
// Open: key = the NUL-terminated path, key_number = open mode. Every Get copies the record into
// data (*data_length in: its size, out: the record length) and the record's key into key. A Get
// that finds nothing leaves no current record (Delete and Get Next then give 8); Get Next at the
// end gives 9 and stays there. A walk of Get Next reads the file as it was at the walk's start
// until this block writes or starts another walk.
// Transactions belong to the file of the position block: Begin takes its write lock (85 when another
// process keeps it), End commits, Abort rolls back; outside one each Insert and Delete commits alone,
// waiting for the lock up to the bound. A file that cannot be written opens read-only: Begin,
// Insert and Delete then give 46; a write that finds the disk full gives 18.
uint16_t engine_call(uint16_t operation, uint8_t* position_block, void* data, uint16_t* data_length, void* key,
                     int16_t key_number);

// How long a writer waits for another process's write lock: DSKLOG_BUSY_WAIT seconds, else 60.
int engine_busy_wait_seconds();

// The program waits for the user: every walk in progress lets go of its read snapshot, so that
// no read outlives the command that made it. The positions stay; the next Get Next seeks again.
void engine_idle();

// A short text for a status ("duplicate key"), for tools that report one.
const char* engine_status_text(uint16_t status);

}  // namespace pc
