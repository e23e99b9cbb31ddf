// The end of a command's standard output: whatever was written to it must have got there.
#pragma once

// Flushes what was written so far (a line that is to stand before a later one on stderr); a
// failure is kept for output_written to name.
void flush_output();

// Flushes standard output; false, after a line on stderr with the system's reason, when anything
// written to it was lost (a full disk, a closed pipe end). `command`: "stats"; nullptr for
// dskutil itself.
bool output_written(const char* command);
