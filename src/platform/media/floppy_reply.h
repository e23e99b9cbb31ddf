// What the floppy image reader (floppy_reader_main.cpp, a program of its own) is given and hands
// back. It runs with the container on its standard input and a memory file on its standard
// output, its arguments the libdsk driver and the most bytes the raw image may take; it writes
// a header, the reason for a refusal, then the raw image, and exits with REPLIED.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/little_endian.h"

namespace pc::media {

// A container's raw image, and the count of its sectors that the container holds no data for
// (they read as zeros).
struct DecodedFloppy {
    std::vector<uint8_t> image;
    uint32_t missing_sectors = 0;
};

namespace floppy_reply {

enum Outcome : uint32_t {
    REFUSED = 0,  // libdsk refused the container: the reason says why
    DECODED = 1,  // the raw image follows the reason
    TOO_BIG = 2,  // the raw image would pass the limit
};

// The reader's arguments, after its name.
enum Argument { DRIVER = 1, MAX_IMAGE_BYTES = 2, ARGUMENTS = 3 };

constexpr Field OUTCOME{0, 4};
constexpr Field MISSING = after(OUTCOME, 4);
constexpr Field REASON_LENGTH = after(MISSING, 4);
constexpr uint32_t HEADER = end_of(REASON_LENGTH);
constexpr uint32_t MAX_REASON = 1024;

constexpr int REPLIED = 0;           // the reply is whole
constexpr int NOT_STARTED = 127;     // the shell's code, which the dynamic loader also exits with
constexpr unsigned SECONDS = 20;     // a container libdsk loops on is given up

}  // namespace floppy_reply

}  // namespace pc::media
