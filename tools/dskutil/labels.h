// The catalogued disks' labels: one Get Greater on the label key path from each label to the
// next, so a walk over the labels reads one record a disk, not every entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/catalog_record.h"

// Whether two 11-character DiskLabels are the same with the letters a to z taken in either case.
bool labels_alike(const char* a, const char* b);

// The catalogued DiskLabels alike to `label`, in key order, into `found`; false when a read failed.
bool catalogued_labels_alike(uint8_t* position_block, const char* label, std::vector<std::string>& found);

// The entries catalogued under the DiskLabel `label`; -1 when they could not be read.
long entries_of_label(uint8_t* position_block, const char* label);
