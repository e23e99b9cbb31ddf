// The subcommands of dskutil. Each gets its words, its own name first, and returns the exit code:
// 0 done, 1 failed (one line on stderr says why), 2 wrong usage. Each prints its usage with --help
// and reports a standard output that could not be written.
#pragma once

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Subcommand {
    const char* name;
    const char* arguments;  // as shown in the usage text
    const char* summary;
    int (*run)(int argc, char** argv);
};

// dskutil create PATH: an empty catalogue file; never overwrites.
int run_create(int argc, char** argv);
// The commands on dsklog's catalogue (or --catalog=PATH): add disk images, find entries, export
// the catalogue, count it, remove disks, list the disks.
int run_add(int argc, char** argv);
int run_find(int argc, char** argv);
int run_export(int argc, char** argv);
int run_stats(int argc, char** argv);
int run_remove(int argc, char** argv);
int run_disks(int argc, char** argv);
// Files and disks catalogued more than once; images compared with their catalogued disks.
int run_dups(int argc, char** argv);
int run_verify(int argc, char** argv);
// Relabel a catalogued disk; set the note of a disk read whole.
int run_rename(int argc, char** argv);
int run_note(int argc, char** argv);
