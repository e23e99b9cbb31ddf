// A label for an unlabelled image, made from its file name: the name without its directory and
// its last extension, letters in upper case, the characters a FAT label cannot hold dropped
// (also every character outside ASCII, and leading blanks), at most 11.
#pragma once

#include "store/catalog_record.h"

// The 11-character DiskLabel, blank padded and terminated; false when no character is left.
bool label_from_file_name(const char* path, char label[DISK_LABEL_SIZE + 1]);
