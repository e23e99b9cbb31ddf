// Several disks of dskutil add in one catalogue transaction, each all or nothing through a
// savepoint of its own: a disk that fails is rolled back to its savepoint and the others stay.
// The transaction is committed every BATCH_DISKS disks or BATCH_TIME, and at the end, so that a
// run of many small disks is not one commit a disk; it is begun, as a disk's own transaction
// was, with a wait while another program writes the catalogue. What a disk wrote is kept only
// once its batch is committed: the caller reports the disks of a batch after that.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "deep_store.h"

constexpr size_t BATCH_DISKS = 500;
constexpr std::chrono::milliseconds BATCH_TIME{200};
// Between one batch's commit and the next one's begin the catalogue is left free this long, so
// that another program waiting to write it (it tries again every so often) gets its turn.
constexpr std::chrono::milliseconds BATCH_PAUSE{5};

struct DiskBatch {
    uint8_t* position_block = nullptr;
    bool open = false;  // our transaction is open
    size_t disks = 0;   // disks kept in it so far
    std::chrono::steady_clock::time_point begun{}, committed{};
    DeepStatements deep;  // the deep store's, for the batch's disks
};

// Begins the disk's work: Begin Transaction when no batch is open, then the disk's savepoint.
// The status (STATUS_BUSY: another program still writes; any other failure: not written).
uint16_t begin_disk(DiskBatch& batch);
// Ends the disk's work: its savepoint released when `completed`, else rolled back to. True when
// the disk's writes stand in the open transaction.
bool finish_disk(DiskBatch& batch, bool completed);
// Whether the open batch holds enough disks, or has been open long enough, to be committed.
bool batch_due(const DiskBatch& batch);
// Commits the open batch (nothing open: true). False when the commit failed: nothing of the
// batch was kept, and `error` says why.
bool commit_batch(DiskBatch& batch, std::string& error);
// Whether the catalogue dropped the open transaction itself (as SQLite does on some I/O errors):
// the batch's disks are lost, and the batch is closed.
bool batch_lost(DiskBatch& batch);
