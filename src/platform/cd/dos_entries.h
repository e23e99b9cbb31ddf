// A CD-ROM as the CD-ROM extension showed it to DOS programs: each item of a directory as a
// 32-byte FAT directory entry, so that DOS's searches run over it as over a FAT directory.
//
// Names are 8.3. A recorded name that already is one (ISO level 1: a base of 1 to 8 and an
// extension of up to 3 of the characters DOS takes) is kept, upper-cased. Any other name (the
// longer names of levels 2 and 3, characters DOS refuses, a name an earlier record of the
// directory already took) becomes the characters DOS takes of its base (before its last dot), cut
// so that "~" and the smallest number not yet taken in the directory follow within 8, with the
// first 3 such characters of its extension: "a long file name.text" is ALONGF~1.TEX. Names are
// given out in directory order, the kept ones first, so that a listing names each file the same
// way every time.
//
// Every entry is read-only; a directory has the directory attribute and no size, a record with
// the existence bit is hidden. The recording date is taken as DOS's local date and time (its GMT
// offset is not applied); a year before 1980 is 1 January 1980 at 0:00, one after 2107 the last
// second DOS can hold, and a date that names no day is date and time 0.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/cd/iso_directory.h"
#include "platform/fat/dos_names.h"

namespace pc::cd {

using DosName = std::array<uint8_t, fat::NAME_LENGTH>;
using DosEntry = std::array<uint8_t, fat::ENTRY_SIZE>;

// The 8.3 name of each item, in the 11-character form.
std::vector<DosName> short_names(const std::vector<Item>& items);

// DOS's date and time of a recording date.
void dos_date_time(const uint8_t date[record::DATE.size], uint16_t& dos_date, uint16_t& dos_time);

DosEntry dos_entry(const Item& item, const DosName& name);

// The volume label as the CD-ROM extension gave it: the volume identifier's first 11 characters,
// upper-cased; false when the identifier is empty.
bool volume_label(const Volume& volume, DosName& label);

// The root as DOS listed it: the volume label's entry (dated as the root) when there is a label,
// then the root's items. The status is read_items's: the entries before a fault are kept.
Status root_entries(const Volume& volume, std::vector<DosEntry>& entries);

}  // namespace pc::cd
