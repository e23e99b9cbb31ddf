// The kind of archive a file holds, told by its first bytes (never by its name): ZIP, LHA, ARJ,
// ARC, CAB, 7z or RAR. ARJ's header checksum is checked and ARC's first header read whole, since
// their signatures alone are short enough to begin other files.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ArchiveKind { none, zip, lha, arj, arc, cab, seven_zip, rar };

// The first bytes looked at; a file is taken for an archive only with at least ARCHIVE_MAGIC_SIZE
// of them (or all of it, when shorter) in hand.
constexpr size_t ARCHIVE_MAGIC_SIZE = 4096;

ArchiveKind archive_kind(const uint8_t* bytes, size_t size);
// "ZIP", "LHA", ...: for warnings.
const char* archive_kind_name(ArchiveKind kind);
