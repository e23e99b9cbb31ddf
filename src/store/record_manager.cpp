/*
 * Passes an operation to the record engine once the interrupt vector shows the record manager's
 * mark; without the mark the engine is not called. Operation and status numbers cross unchanged in
 * both directions, which is why they are compared with the engine's at compile time.
 */
#include "store/record_manager.h"

#include "dos/services.h"
#include "platform/engine/record_engine.h"

namespace {
constexpr int16_t RECORD_MANAGER_INTERRUPT = 0x7B;
constexpr uint16_t RECORD_MANAGER_MARK = 0x0033;
// The numbers this side uses are the record manager's own.
constexpr bool same(int ours, int engine) { return ours == engine; }
// A number changed on one side alone stops the build here. The bias is added to an operation, so a
// waiting Begin Transaction is 19 + 100 = 119.
static_assert(same(OP_OPEN, pc::ENGINE_OPEN) && same(OP_CLOSE, pc::ENGINE_CLOSE) && same(OP_INSERT, pc::ENGINE_INSERT) &&
              same(OP_DELETE, pc::ENGINE_DELETE) && same(OP_GET_EQUAL, pc::ENGINE_GET_EQUAL) &&
              same(OP_GET_NEXT, pc::ENGINE_GET_NEXT) && same(OP_GET_GREATER, pc::ENGINE_GET_GREATER) &&
              same(OP_GET_FIRST, pc::ENGINE_GET_FIRST) && same(OP_BEGIN_TRANSACTION, pc::ENGINE_BEGIN_TRANSACTION) &&
              same(OP_END_TRANSACTION, pc::ENGINE_END_TRANSACTION) &&
              same(OP_ABORT_TRANSACTION, pc::ENGINE_ABORT_TRANSACTION) && same(BIAS_WAIT, pc::ENGINE_WAIT_BIAS));
// STATUS_NOT_LOADED is absent because it comes from this interface, not from the engine.
static_assert(same(STATUS_OK, pc::ENGINE_OK) && same(STATUS_KEY_NOT_FOUND, pc::ENGINE_KEY_NOT_FOUND) &&
              same(STATUS_END_OF_FILE, pc::ENGINE_END_OF_FILE) && same(STATUS_FILE_NOT_FOUND, pc::ENGINE_FILE_NOT_FOUND) &&
              same(STATUS_DISK_FULL, pc::ENGINE_DISK_FULL) && same(STATUS_CREATE_IO_ERROR, pc::ENGINE_CREATE_IO_ERROR) &&
              same(STATUS_NOT_A_CATALOG, pc::ENGINE_NOT_A_CATALOG) && same(STATUS_READ_ONLY, pc::ENGINE_READ_ONLY) &&
              same(STATUS_FILE_EXISTS, pc::ENGINE_FILE_EXISTS) && same(STATUS_BUSY, pc::ENGINE_FILE_BUSY));
}  // namespace

uint16_t record_manager_call(int16_t operation, uint8_t* position_block, void* data, uint16_t* data_length,
                             void* key, int16_t key_number) {
    uint16_t segment = 0, offset = 0;
    get_interrupt_vector(RECORD_MANAGER_INTERRUPT, &segment, &offset);
    // Only the offset identifies the record manager. The vector is read afresh on each call, so no
    // earlier answer is relied on.
    if (offset != RECORD_MANAGER_MARK) return STATUS_NOT_LOADED;
    return pc::engine_call(static_cast<uint16_t>(operation), position_block, data, data_length, key, key_number);
}
