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

// Operation codes, as the record manager numbers them.
enum EngineOperation : uint16_t {
    ENGINE_OPEN = 0,                // key: the NUL-terminated path; key number: the open mode (ignored)
    ENGINE_CLOSE = 1,               // lets go of the file; the position block is cleared
    ENGINE_INSERT = 2,              // data: one record of the file's length; key: receives its value on key number
    ENGINE_DELETE = 4,              // removes the current record
    ENGINE_GET_EQUAL = 5,           // first record whose value on key number equals key
    ENGINE_GET_NEXT = 6,            // the record after the current one on key number
    ENGINE_GET_GREATER = 8,         // first record whose value on key number is greater than key
    ENGINE_GET_FIRST = 12,          // first record in the order of key number
    ENGINE_BEGIN_TRANSACTION = 19,  // takes the file's write lock; + ENGINE_WAIT_BIAS waits for it
    ENGINE_END_TRANSACTION = 20,    // commits the transaction
    ENGINE_ABORT_TRANSACTION = 21,  // rolls the transaction back
};

// Added to Begin Transaction: wait while another process keeps the file's write lock, up to
// engine_busy_wait_seconds(); a plain Begin gives 85 at once.
constexpr uint16_t ENGINE_WAIT_BIAS = 100;

// Statuses, as the record manager numbers them.
enum EngineStatus : uint16_t {
    ENGINE_OK = 0,                       // done
    ENGINE_INVALID_OPERATION = 1,        // an operation code this engine does not serve
    ENGINE_IO_ERROR = 2,                 // the host file could not be read or written
    ENGINE_FILE_NOT_OPEN = 3,            // the position block names no open file
    ENGINE_KEY_NOT_FOUND = 4,            // Get Equal: no record has the value
    ENGINE_DUPLICATE_KEY = 5,            // Insert: the value is already on a key without duplicates
    ENGINE_INVALID_KEY_NUMBER = 6,       // the key number is not one of the file's key paths
    ENGINE_INVALID_POSITIONING = 8,      // Get Next or Delete without a current record on that key
    ENGINE_END_OF_FILE = 9,              // Get First, Next or Greater: no record (more)
    ENGINE_FILE_NOT_FOUND = 12,          // Open: nothing at the path
    ENGINE_DISK_FULL = 18,               // a write found the disk full
    ENGINE_DATA_BUFFER_SHORT = 22,       // the data buffer is missing or shorter than a record
    ENGINE_CREATE_IO_ERROR = 25,         // Create: the file could not be made
    ENGINE_INVALID_KEY_COUNT = 26,       // Create: no key path, or more than MAX_KEY_PATHS
    ENGINE_INVALID_KEY_POSITION = 27,    // Create: a segment reaches past the record
    ENGINE_INVALID_RECORD_LENGTH = 28,   // Create: a record length of 0
    ENGINE_INVALID_KEY_LENGTH = 29,      // Create: a key path or segment of no or too much length
    ENGINE_NOT_A_CATALOG = 30,           // Open: the file is not one of this engine's, or is damaged
    ENGINE_TRANSACTION_ACTIVE = 37,      // Begin inside a transaction
    ENGINE_NO_TRANSACTION = 39,          // End or Abort outside one
    ENGINE_READ_ONLY = 46,               // Begin, Insert or Delete on a file opened read-only
    ENGINE_FILE_EXISTS = 59,             // Create: something is already at the path
    ENGINE_FILE_BUSY = 85,               // another process keeps the file's write lock
    ENGINE_FILE_TABLE_FULL = 86,         // Open: every slot of the engine's file table is taken
};

// Makes a new, empty file: 0, or 25, 26 to 29 (a layout whose keys do not fit its record) or 59
// (anything already at `path`). A file that cannot be made leaves nothing.
uint16_t engine_create(const char* path, const FileLayout& layout);

// One operation on the file of `position_block`: 0 when done, else, besides 1 (an unknown code)
// and 3 (no file open in the block) for every operation:
//   Open 2, 12, 18, 30, 46, 85, 86;  Close nothing more;
//   Insert 5, 22, 46;  Delete 8, 46;  Begin 37, 46, 85;  End and Abort 39;
//   Get Equal, Next, Greater and First 6, 22, and Get Equal 4, Get Next 8 and 9, Get Greater
//   and Get First 9;
//   and a read or write the host refuses: 2, 18 (writes) or 85.
// Every Get copies the record into data (*data_length in: its size, out: the record length) and
// the record's key into key. A Get that finds nothing leaves no current record (Delete and Get
// Next then give 8); Get Next at the end gives 9 and stays there. A walk of Get Next reads the file
// as it was at the walk's start until this block writes or starts another walk. A long walk in an
// order far from the file's, outside a transaction, reads the rest of it in one sorted read, with
// the same results; its sorter needs temporary space of about the rest's size (SQLITE_TMPDIR,
// TMPDIR or /var/tmp) and without it the walk goes on as before.
// Transactions belong to the file of the position block: Begin takes its write lock, End commits,
// Abort rolls back; outside one each Insert and Delete commits alone, waiting for the lock up to
// the bound. A file that cannot be written opens read-only.
// A file an earlier release made (key copies stored beside each record) is read and written as it
// is, and upgraded in place to the current layout by the first write transaction through an open
// (Begin's, or that of an Insert or Delete outside one), before its writes: committed with them,
// or rolled back with them by Abort or a failure. A read or a read-only open never changes it.
uint16_t engine_call(uint16_t operation, uint8_t* position_block, void* data, uint16_t* data_length, void* key,
                     int16_t key_number);

// How long a writer waits for another process's write lock: DSKLOG_BUSY_WAIT seconds, else 60.
int engine_busy_wait_seconds();

// The program waits for the user: every walk in progress lets go of its read snapshot, so that
// no read outlives the command that made it. The positions stay; the next Get Next seeks again.
// What the command committed is copied from the write-ahead log into the file meanwhile.
void engine_idle();

// A short text for a status ("duplicate key"), for tools that report one.
const char* engine_status_text(uint16_t status);

}  // namespace pc
