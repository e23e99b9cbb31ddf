/*
 * Brackets a caller's catalogue work between a begin and one finishing call, which must follow
 * every successful begin.
 */
#include "disk/catalog_transaction.h"

#include "store/record_manager.h"

namespace {

uint16_t transaction_call(int16_t operation, uint8_t* position_block) {
    uint16_t length = 0;
    return record_manager_call(operation, position_block, nullptr, &length, nullptr, 0);
}

}  // namespace

uint16_t begin_catalog_status(uint8_t* position_block, bool wait) {
    return transaction_call(wait ? OP_BEGIN_TRANSACTION + BIAS_WAIT : OP_BEGIN_TRANSACTION, position_block);
}

bool finish_catalog_work(uint8_t* position_block, bool completed) {
    if (completed && transaction_call(OP_END_TRANSACTION, position_block) == STATUS_OK) return true;
    // Reached when the work stopped early or End failed; the result is false whatever the abort
    // returns.
    transaction_call(OP_ABORT_TRANSACTION, position_block);
    return false;
}
