// The numbers of the DOS calls the program makes: interrupt 21h's functions, the file attributes
// it asks for, the error codes it tells apart and the critical errors its handler is given.
#pragma once
#include <cstdint>

constexpr int DOS_INTERRUPT = 0x21;
constexpr int16_t CTRL_BREAK_INTERRUPT = 0x23;
constexpr int16_t CRITICAL_ERROR_INTERRUPT = 0x24;

enum DosFunction : uint8_t {
    DOS_CONSOLE_OUTPUT = 0x06,
    DOS_RAW_KEY = 0x07,
    DOS_FCB_FIND_FIRST = 0x11,
    DOS_CURRENT_DRIVE = 0x19,
    DOS_SET_TRANSFER_AREA = 0x1A,
    DOS_SET_VECTOR = 0x25,
    DOS_GET_TRANSFER_AREA = 0x2F,
    DOS_BREAK_CHECKING = 0x33,
    DOS_GET_VECTOR = 0x35,
    DOS_CREATE_FILE = 0x3C,
    DOS_WRITE_HANDLE = 0x40,
    DOS_FIND_FIRST = 0x4E,
    DOS_FIND_NEXT = 0x4F,
};
constexpr uint8_t DOS_SET_BREAK = 0x01;  // AL of break checking
constexpr uint8_t FCB_FOUND = 0x00;      // AL after an FCB search that found one

constexpr uint8_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint8_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint8_t ATTRIBUTE_VOLUME = 0x08;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;

enum DosError : uint16_t {
    DOS_FILE_NOT_FOUND = 0x02,
    DOS_NO_MORE_FILES = 0x12,
};

// The codes of critical errors (DI of interrupt 24h).
enum CriticalErrorCode : uint8_t {
    CRITICAL_WRITE_PROTECT = 0x00,
    CRITICAL_NOT_READY = 0x02,
    CRITICAL_SECTOR_NOT_FOUND = 0x08,
    CRITICAL_GENERAL_FAILURE = 0x0C,
    CRITICAL_INVALID_DISK_CHANGE = 0x0F,
};
