// The program's data segment: every buffer that the program hands to DOS lives here, so that
// DS:DX can name it. A typed view laid over the segment gives the buffers names.
#pragma once
#include <cstdint>

struct ProgramData {
    uint8_t label_search_fcb[44];    // extended FCB of the label search
    uint8_t label_search_area[128];  // DTA of the label search
    uint8_t search_area[44];         // DTA of the directory scan
    char search_pattern[8];          // "x:*.*"
    char label_path[16];             // "A:\NAME.EXT" of a new label
    char handle_text[128];           // text written to a handle (DOS 40h), a piece at a time
};

// The view over the data segment.
ProgramData& program_data();
// The offset of a byte of the view within the data segment (for DX).
uint16_t data_offset(const void* field);
// The data segment (for DS).
uint16_t data_segment();
