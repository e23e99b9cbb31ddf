// DOS find first and find next over a drive's directory; each writes the entry it found into the
// current transfer area.
#pragma once
#include <cstdint>

enum FindResult : int16_t {
    FIND_FOUND,   // an entry is in the transfer area
    FIND_END,     // nothing (more) matches: "file not found" or "no more files"
    FIND_FAILED,  // any other error: the directory could not be read to its end
};

// DOS 4Eh with CX = mask and DS:DX = pattern; the pattern lives in the program's data segment.
FindResult find_first(const char* pattern, uint16_t attribute_mask);
// DOS 4Fh, continuing the search whose state is in the transfer area.
FindResult find_next();
