// A catalogued disk moved to another label: its records and its deep rows, inside the caller's
// transaction; and the labels dsklog's label editor could have typed.
#pragma once
#include <cstdint>
#include <string>

#include "store/catalog_record.h"

// The word as dsklog's label editor would key it: 1 to 11 printable ASCII characters but a
// blank, '.' and '\' (which the editor refuses), the letters a to z taken in upper case as the
// editor does; blank padded to 11 and terminated. False when the editor could not type it.
bool editor_label(const char* word, char label[DISK_LABEL_SIZE + 1]);

// A DiskLabel as text for a message, in quotes (its padding dropped).
std::string label_word(const char* label);

// Inside the caller's transaction: every record of the DiskLabel `from` gets the label `to` (the
// other 29 bytes kept, the records in their order), and its deep rows go with it. The deep rows
// move first, so the trigger that drops them when `from`'s last record goes finds none. False,
// with a reason, when something failed (the caller aborts); `to` must not be catalogued.
bool relabel_disk(uint8_t* position_block, const char* from, const char* to, std::string& error);
