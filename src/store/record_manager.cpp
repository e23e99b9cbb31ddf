#include "store/record_manager.h"

#include "dos/services.h"
#include "platform/engine/record_engine.h"

namespace {
constexpr int16_t RECORD_MANAGER_INTERRUPT = 0x7B;
constexpr uint16_t RECORD_MANAGER_MARK = 0x0033;
constexpr bool same(int status, int engine_status) { return status == engine_status; }
static_assert(same(STATUS_FILE_NOT_FOUND, pc::ENGINE_FILE_NOT_FOUND) && same(STATUS_DISK_FULL, pc::ENGINE_DISK_FULL) &&
              same(STATUS_NOT_A_CATALOG, pc::ENGINE_NOT_A_CATALOG) && same(STATUS_READ_ONLY, pc::ENGINE_READ_ONLY) &&
              same(STATUS_BUSY, pc::ENGINE_FILE_BUSY) && same(BIAS_WAIT, pc::ENGINE_WAIT_BIAS));
}  // namespace

uint16_t record_manager_call(int16_t operation, uint8_t* position_block, void* data, uint16_t* data_length,
                             void* key, int16_t key_number) {
    uint16_t segment = 0, offset = 0;
    get_interrupt_vector(RECORD_MANAGER_INTERRUPT, &segment, &offset);
    if (offset != RECORD_MANAGER_MARK) return STATUS_NOT_LOADED;
    return pc::engine_call(static_cast<uint16_t>(operation), position_block, data, data_length, key, key_number);
}
