// A label for an unlabelled image, made from its file name so that dsklog's label editor can type
// it (F3 can then remove the disk): the name without its directory, its last extension and any
// leading dots or blanks; letters in upper case, letters with accents as their base letters (Ä to
// A, ß to SS, Æ to AE), a combining accent going with its letter; every other character that the
// editor or a FAT label refuses (a blank, '.', '\', '*', a control, a character of another script)
// as '_'. At most 11 characters.
#pragma once

#include "store/catalog_record.h"

// The 11-character DiskLabel, blank padded and terminated; false when the name gives no character.
bool label_from_file_name(const char* path, char label[DISK_LABEL_SIZE + 1]);
