/*
 * Lays the ProgramData view over the start of the segment in DS.
 */
#include "dos/data_segment.h"

#include "dos/registers.h"
#include "platform/pc/memory.h"

ProgramData& program_data() {
    return *reinterpret_cast<ProgramData*>(pc::far_pointer(data_segment(), 0, sizeof(ProgramData)));
}

uint16_t data_offset(const void* field) {
    // The field must lie inside that view: label_search_area, for example, gives 44.
    return static_cast<uint16_t>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&program_data()));
}

uint16_t data_segment() {
    SegmentBlock segments;
    read_segments(&segments);
    return segments.ds;
}
