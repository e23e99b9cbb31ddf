// Drives the substitute PC as the program does: boot with drive mappings, a critical-error handler
// installed through function 25h, buffers in the data segment, and the DOS disk functions through
// interrupt 21h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace drives_test {

// How the installed critical-error handler answers; `none` keeps the platform's default vector.
enum class Answer { none, ignore, retry };

struct CriticalCall {
    uint8_t ah;   // bit 0: writing
    uint8_t al;   // the drive, 0 = A
    uint16_t di;  // the error: 0 write protect, 2 not ready, 0Ch general failure
};

// Boots with drives {letter, path} and the handler answering `answer`. `on_error` runs inside the
// handler before it answers.
void boot_machine(const std::vector<pc::DriveMapping>& drives, Answer answer = Answer::ignore,
                  std::function<void()> on_error = nullptr);
// The critical errors raised since boot.
const std::vector<CriticalCall>& critical_calls();

struct DosResult {
    bool carry;
    uint16_t ax;
};

constexpr uint16_t SEARCH_AREA = 0x0400;  // the data segment's search area (the DTA of a scan)
constexpr uint16_t LABEL_AREA = 0x0500;   // the DTA of a label search, 128 bytes

void set_dta(uint16_t offset);
DosResult find_first(const std::string& pattern, uint16_t mask);
DosResult find_next();

struct Entry {
    std::string name;  // as at offset 1Eh
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
    bool operator==(const Entry&) const = default;
};
// The entry that the last successful find left in the search area.
Entry found_entry();
// Every entry find first and next return, in order; `last` gets the final, failing result.
std::vector<Entry> find_all(const std::string& pattern, uint16_t mask, DosResult* last = nullptr);
// The names of the entries, in order.
std::vector<std::string> names_of(const std::vector<Entry>& entries);

// Function 11h with an extended FCB asking for the volume label of `fcb_drive` (0 default, 1 = A).
// Returns AL; the label's 11 characters (offset 8 of the DTA) in `label` when AL = 0.
uint8_t search_label(uint8_t fcb_drive, std::string* label = nullptr);
// The DTA bytes the label search wrote (40: extended FCB and the entry).
std::vector<uint8_t> label_area();

// Function 3Ch with CX = `attribute` and DS:DX = `path`.
DosResult create(const std::string& path, uint16_t attribute = 0x08);

}  // namespace drives_test
