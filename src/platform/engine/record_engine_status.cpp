/*
 * Turns an engine status number into a short English phrase through one switch, with no state and
 * no allocation.
 */
#include "platform/engine/record_engine.h"

namespace pc {

// Each result is a string literal, so the pointer stays valid for the whole run and the caller
// must not free or change it.
const char* engine_status_text(uint16_t status) {
    switch (status) {
    case ENGINE_OK: return "done";
    case ENGINE_INVALID_OPERATION: return "invalid operation";
    case ENGINE_IO_ERROR: return "I/O error";
    case ENGINE_FILE_NOT_OPEN: return "file not open";
    case ENGINE_KEY_NOT_FOUND: return "key value not found";
    case ENGINE_DUPLICATE_KEY: return "duplicate key value";
    case ENGINE_INVALID_KEY_NUMBER: return "invalid key number";
    case ENGINE_INVALID_POSITIONING: return "invalid positioning";
    case ENGINE_END_OF_FILE: return "end of file";
    case ENGINE_FILE_NOT_FOUND: return "file not found";
    case ENGINE_DATA_BUFFER_SHORT: return "data buffer length wrong";
    case ENGINE_CREATE_IO_ERROR: return "cannot create the file";
    case ENGINE_INVALID_KEY_COUNT: return "invalid number of keys";
    case ENGINE_INVALID_KEY_POSITION: return "key outside the record";
    case ENGINE_INVALID_RECORD_LENGTH: return "invalid record length";
    case ENGINE_INVALID_KEY_LENGTH: return "invalid key length";
    case ENGINE_NOT_A_CATALOG: return "not a catalogue file, or damaged";
    case ENGINE_TRANSACTION_ACTIVE: return "a transaction is already active";
    case ENGINE_NO_TRANSACTION: return "no transaction is active";
    case ENGINE_DISK_FULL: return "the disk is full";
    case ENGINE_READ_ONLY: return "the file is read-only";
    case ENGINE_FILE_EXISTS: return "file already exists";
    case ENGINE_FILE_BUSY: return "file busy in another process";
    case ENGINE_FILE_TABLE_FULL: return "too many open files";
    // A number without a case ends here, so the result is never null and can be printed unchecked;
    // a status added to the engine reads as unknown until it gets its own case.
    default: return "unknown status";
    }
}

}  // namespace pc
