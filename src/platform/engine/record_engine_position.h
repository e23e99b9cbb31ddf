// The 128-byte position block as the engine lays it out: which open file it belongs to (a slot of
// the engine's table and that slot's check value, never a pointer) and the current position.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/engine/record_engine.h"

namespace pc {

enum PositionState : uint8_t {
    POSITION_NONE = 0,       // no record established (none yet, or the last Get found nothing)
    POSITION_ON_RECORD = 1,  // on record `record_id`, the current record
    POSITION_PASSED = 2,     // just past record `record_id`, which was deleted or was the last
};

struct Position {
    uint32_t check;       // the open file's check value; 0 in no open file
    uint16_t slot;        // index into the engine's table of open files
    int16_t key_number;   // the key path whose order the position is in
    uint8_t state;        // a PositionState
    uint8_t key_length;
    uint8_t reserved[2];
    int64_t record_id;
    uint8_t key_value[MAX_KEY_PATH_LENGTH];
};
constexpr int POSITION_BYTES = 128;
static_assert(sizeof(Position) == POSITION_BYTES, "the position block is 128 bytes");

// The caller's block is plain bytes of any alignment: it is copied in and out.
inline Position load_position(const uint8_t* block) {
    Position p;
    std::memcpy(&p, block, sizeof p);
    return p;
}
inline void store_position(const Position& p, uint8_t* block) { std::memcpy(block, &p, sizeof p); }

}  // namespace pc
