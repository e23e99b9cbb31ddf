// A command's catalogue work as one transaction: a disk is in the catalogue wholly as it was
// before the command or wholly as the command left it, also after a failure or a kill.
#pragma once
#include <cstdint>

// Begin Transaction, at once or (with `wait`) waiting up to the record manager's bound while
// another program writes the catalogue; its status (STATUS_BUSY: that program still writes).
uint16_t begin_catalog_status(uint8_t* position_block, bool wait);
// End Transaction when the work got to its end, Abort Transaction otherwise; an End that fails
// is followed by an Abort, so nothing of the work stays. True when the work was committed.
bool finish_catalog_work(uint8_t* position_block, bool completed);
