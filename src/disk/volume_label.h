// The volume label of the disk in a drive: read through an extended-FCB label search, written by
// creating the label entry in the drive's root directory.
#pragma once
#include <cstdint>

// True when the disk has a label: target (12 bytes) then holds its 11 characters as DOS keeps
// them (blank padded, no dot) and a terminator. The transfer area in force is put back.
bool read_volume_label(int16_t drive, char* target);

// Creates the label entry from a dotted name (up to 8 characters, a dot and 3 more); true when
// DOS created it. Letters are upper-cased first.
bool write_volume_label(int16_t drive, const char* dotted_name);
