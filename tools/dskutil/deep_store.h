// The deep catalogue: tables of its own in the catalogue file, beside the records dsklog reads
// and writes. A catalogue made before them is upgraded in place, in one transaction, the first
// time dskutil writes it (never on a read); dsklog never reads them, and a trigger in the file
// drops a disk's deep data when its last record goes, whoever deletes it.
#pragma once
#include <cstdint>
#include <string>

#include "deep_disk.h"

// Inside the caller's transaction (Begin Transaction already done on `position_block`): makes
// the deep tables if the file has none yet, then replaces what they hold of disk.label with
// `disk`. False, with a reason, when the file could not take it (the caller aborts).
bool store_deep_disk(uint8_t* position_block, const DeepDisk& disk, std::string& error);
