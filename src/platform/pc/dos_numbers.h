// The numbers of the DOS kernel: the interrupt 21h functions it serves, the error codes a function
// returns in AX with the carry set, and the critical errors it raises through vector 24h, each with
// the extended error a request that failed on it returns.
#pragma once
#include <cstdint>

namespace pc {

enum DosFunction : uint8_t {
    CONSOLE_OUTPUT = 0x06,      // DL = FFh asks for input instead
    RAW_KEY = 0x07,
    FCB_FIND_FIRST = 0x11,
    CURRENT_DRIVE = 0x19,
    SET_TRANSFER_AREA = 0x1A,
    SET_VECTOR = 0x25,
    GET_TRANSFER_AREA = 0x2F,
    BREAK_CHECKING = 0x33,      // AL = 00h reads, 01h sets
    GET_VECTOR = 0x35,
    CREATE_FILE = 0x3C,
    WRITE_HANDLE = 0x40,
    FIND_FIRST = 0x4E,
    FIND_NEXT = 0x4F,
};

enum DosError : uint16_t {
    INVALID_FUNCTION = 0x01,
    FILE_NOT_FOUND = 0x02,
    PATH_NOT_FOUND = 0x03,
    ACCESS_DENIED = 0x05,
    INVALID_ADDRESS = 0x09,  // a buffer outside memory
    INVALID_DRIVE = 0x0F,
    NO_MORE_FILES = 0x12,
    // The extended errors of the critical errors, 13h + the critical error's code.
    WRITE_PROTECT = 0x13,
    NOT_READY = 0x15,
    SECTOR_NOT_FOUND = 0x1B,
    GENERAL_FAILURE = 0x1F,
    INVALID_DISK_CHANGE = 0x22,
};

// Critical errors, raised through vector 24h with the DOS register conventions.
enum class CriticalError : uint8_t {
    write_protect = 0x00,
    not_ready = 0x02,
    sector_not_found = 0x08,
    general_failure = 0x0C,
    invalid_disk_change = 0x0F,  // the disk a search was begun on is no longer in the drive
};

// The DOS error code of a request that failed on a critical error: DOS's extended error for it.
constexpr uint16_t critical_error_code(CriticalError error) {
    return static_cast<uint16_t>(WRITE_PROTECT + static_cast<uint8_t>(error));
}
static_assert(critical_error_code(CriticalError::not_ready) == NOT_READY &&
              critical_error_code(CriticalError::sector_not_found) == SECTOR_NOT_FOUND &&
              critical_error_code(CriticalError::general_failure) == GENERAL_FAILURE &&
              critical_error_code(CriticalError::invalid_disk_change) == INVALID_DISK_CHANGE);

}  // namespace pc
