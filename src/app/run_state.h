// The run state that lives for the whole run: the catalogue's position block, the configuration
// and the two interrupt vectors taken over at start.
#pragma once
#include <cstdint>

#include "app/startup_config.h"
#include "store/record_manager.h"

struct SavedVector {
    uint16_t segment;
    uint16_t offset;
};

struct RunState {
    uint8_t position_block[POSITION_BLOCK_SIZE];
    StartupConfig config;
    SavedVector critical_error_vector;
    SavedVector ctrl_break_vector;
};
