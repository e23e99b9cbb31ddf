// A temporary file for what find and its index build hold when it outgrows their memory budget:
// sorted runs written one after another and read back, each from its own place, to be merged.
// The file has no name (made in TMPDIR, else /tmp) and is gone when closed or when the process
// ends. A file that cannot be made, written or read back is an error with the reason, never a
// signal: a write past the process's file size limit fails as a full disk would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SpillFile {
    int fd = -1;
    uint64_t size = 0;  // bytes written
    SpillFile() = default;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    ~SpillFile();
};

// Made on the first append; `bytes` written at the end of the file.
bool spill_append(SpillFile& file, const void* bytes, size_t size, std::string& error);

// A run of the file, [begin, end), read from the start a buffer at a time.
struct SpillReader {
    const SpillFile* file = nullptr;
    uint64_t at = 0, end = 0;
    std::string buffer = {};
    size_t used = 0, filled = 0;  // the buffer's bytes taken, and those read into it
};

// `room`: the buffer's size, at least the largest read.
SpillReader spill_reader(const SpillFile& file, uint64_t begin, uint64_t end, size_t room);
// The next `size` bytes of the run, valid until the next read; nullptr at the run's end (with
// `error` empty) or when the file could not be read (with the reason).
const uint8_t* spill_read(SpillReader& reader, size_t size, std::string& error);
