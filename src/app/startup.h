// The program's entry: take over the interrupts, configure, check, open the catalogue, run the
// main screen and end.
#pragma once

// The system's entry; returns the exit code (0 after F10, 1 after a start-up failure).
int dsklog_main(int argc, char** argv);

// What the loader runs: places the program's code (its interrupt handlers), then dsklog_main.
int program_entry(int argc, char** argv);
