// The call interface to the record manager that keeps the catalogue file.
#pragma once
#include <cstdint>

enum RecordOperation : int16_t {
    OP_OPEN = 0,
    OP_CLOSE = 1,
    OP_INSERT = 2,
    OP_DELETE = 4,
    OP_GET_EQUAL = 5,
    OP_GET_NEXT = 6,
    OP_GET_GREATER = 8,
    OP_GET_FIRST = 12,
    OP_BEGIN_TRANSACTION = 19,
    OP_END_TRANSACTION = 20,
    OP_ABORT_TRANSACTION = 21,
};

// Added to Begin Transaction: wait (up to the record manager's bound) while another program
// writes the file, instead of giving STATUS_BUSY at once.
constexpr int16_t BIAS_WAIT = 100;

enum RecordStatus : uint16_t {
    STATUS_OK = 0,                // done
    STATUS_KEY_NOT_FOUND = 4,     // Get Equal: no record has the label
    STATUS_END_OF_FILE = 9,       // a walk has passed the last record
    STATUS_FILE_NOT_FOUND = 12,   // Open: no file at the path
    STATUS_DISK_FULL = 18,        // a write found the disk full
    STATUS_NOT_LOADED = 20,       // the record manager is not resident: given by this interface
    STATUS_CREATE_IO_ERROR = 25,  // a new file could not be made
    STATUS_NOT_A_CATALOG = 30,    // Open: not a catalogue file, or a damaged one
    STATUS_READ_ONLY = 46,        // the file cannot be written: it was opened for reading only
    STATUS_FILE_EXISTS = 59,      // a new file would replace something already there
    STATUS_BUSY = 85,             // another program keeps the file's write lock
};

constexpr int POSITION_BLOCK_SIZE = 128;

// One operation on the file behind `position_block`; returns the record manager's status.
uint16_t record_manager_call(int16_t operation, uint8_t* position_block, void* data, uint16_t* data_length,
                             void* key, int16_t key_number);
