// A member's content, once unpacked whole, handed to whoever lists the archive: the lister
// pushes the member, then calls this with its bytes, which fills in the member's checksums and
// may append the members of a nested archive right after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "archive_member.h"

using MemberContent = std::function<void(ArchiveListing& listing, const uint8_t* data, size_t size)>;

// The DOS date (high word) and time (low word) of a Unix time, in local time as DOS kept it;
// 0 before 1980 or after 2107.
uint32_t dos_date_time(int64_t unix_time);
