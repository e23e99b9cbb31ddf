/*
 * Reads a disk's volume label with an FCB search and writes one by creating a directory entry with
 * the volume attribute. Both build their DOS arguments in the program's data segment, where DS:DX
 * can reach them, and the read borrows the transfer area for its own result.
 */
#include "disk/volume_label.h"

#include <cstring>

#include "disk/label_case.h"
#include "disk/transfer_area.h"
#include "dos/data_segment.h"
#include "dos/dos_layouts.h"
#include "dos/dos_numbers.h"
#include "dos/registers.h"

namespace {

// The label search FCB: an extended FCB (FFh), the volume-label attribute, the drive, any name.
// Only the drive byte changes from one search to the next.
void prepare_label_search_fcb(uint8_t* fcb, int16_t drive) {
    std::memset(fcb, 0, sizeof ProgramData::label_search_fcb);
    namespace x = extended_fcb;
    put_field(fcb, x::FLAG, x::EXTENDED);
    put_field(fcb, x::ATTRIBUTE, ATTRIBUTE_VOLUME);
    std::memset(field_at(fcb, x::NAME), '?', x::NAME.size);
    // The FCB counts drives from 1 because 0 means the default drive, so drive 0 (A) is stored as
    // 1.
    put_field(fcb, x::DRIVE, static_cast<uint32_t>(drive + 1));
}

}  // namespace

bool read_volume_label(int16_t drive, char* target) {
    uint16_t saved_segment = 0, saved_offset = 0;
    // Saved before the switch, since a caller may have its own transfer area in force.
    get_transfer_area(&saved_segment, &saved_offset);
    ProgramData& data = program_data();
    set_transfer_area(data_segment(), data_offset(data.label_search_area));
    prepare_label_search_fcb(data.label_search_fcb, drive);

    RegisterBlock regs{};
    regs.h.ah = DOS_FCB_FIND_FIRST;
    regs.x.dx = data_offset(data.label_search_fcb);
    SegmentBlock segments;
    read_segments(&segments);
    segments.ds = data_segment();
    msdos_call(&regs, &regs, &segments);

    bool found = regs.h.al == FCB_FOUND;
    if (found) {
        constexpr Field FOUND_NAME = extended_fcb::NAME;
        // The result repeats the extended header, so the name lies at offset 8, as in the request.
        std::memcpy(target, field_at(data.label_search_area, FOUND_NAME), FOUND_NAME.size);
        target[FOUND_NAME.size] = '\0';
    }
    // Runs whether or not a label was found; on a miss, target is left untouched.
    set_transfer_area(saved_segment, saved_offset);
    return found;
}

bool write_volume_label(int16_t drive, const char* dotted_name) {
    ProgramData& data = program_data();
    char* path = data.label_path;
    int out = 0;
    path[out++] = static_cast<char>('A' + drive);
    path[out++] = ':';
    path[out++] = '\\';
    // Three characters of root path and a 12-character dotted name make 15, which leaves the last
    // of the 16 bytes for the terminator.
    for (const char* p = dotted_name; *p && out < static_cast<int>(sizeof data.label_path) - 1; ++p)
        path[out++] = static_cast<char>(label_upper_case(static_cast<uint8_t>(*p)));
    path[out] = '\0';

    RegisterBlock regs{};
    regs.h.ah = DOS_CREATE_FILE;
    regs.x.cx = ATTRIBUTE_VOLUME;
    regs.x.dx = data_offset(path);
    SegmentBlock segments;
    read_segments(&segments);
    segments.ds = data_segment();
    return (msdos_call(&regs, &regs, &segments) & CARRY_FLAG) == 0;
}
