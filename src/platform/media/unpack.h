// Packed images unpacked into memory, within the medium's limits: a gzip stream (zlib; members
// one after another are one stream, as gzip -d reads them) and a member of a ZIP archive
// (libarchive). Nothing is ever written to disk. The limit an image is held to is chosen by what
// its first bytes say it is: a floppy image container, or any other image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/medium.h"

namespace pc::media {

// A limit in the messages: "64 MiB", "4 GiB", "512 KiB", or bytes.
std::string size_text(uint64_t bytes);

enum class Unpacked : uint8_t { ok, damaged, too_big, no_member };

// The gzip stream `packed` unpacked into `bytes`; `why` says what went wrong.
Unpacked gunzip(const fat::ByteSource& packed, const Limits& limits, std::vector<uint8_t>& bytes, std::string& why);

// Calls `take` with each regular file member of the ZIP archive `packed`, in the archive's order,
// until it returns false: its name and its bytes unpacked. A member that cannot be unpacked ends
// the walk with its reason, as a damaged archive does.
using MemberTaker = bool (*)(void* context, const std::string& name, std::vector<uint8_t>& bytes);
Unpacked each_zip_member(const fat::ByteSource& packed, const Limits& limits, MemberTaker take, void* context,
                         std::string& why);

}  // namespace pc::media
