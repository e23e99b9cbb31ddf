// Opening and replacing files for the text streams, with the host calls that the standard
// streams lack: open a file for reading only when it is a regular file (a FIFO or a device never
// blocks the program), and replace a file through a temporary file beside it that keeps the
// file's mode and owner, follows a symbolic link to the file it names, and is held under a lock
// while it is written, so that one a killed program left behind is known to be stale.
#pragma once
#include <cstdio>
#include <string>

namespace pc {

// `path` opened for binary reading when it is a regular file or a link to one; nullptr otherwise.
std::FILE* open_regular_file(const char* path);

struct Replacement {
    std::string target;     // the file `name` stands for, through its symbolic links
    std::string temporary;  // the new contents, beside the target
    int lock = -1;          // holds the temporary's lock until it is renamed or removed
    std::FILE* file = nullptr;  // where the new contents are written
};

// Starts replacing the file `name` (which need not exist): removes the stale temporaries beside
// its target, then creates a new one named `stem` and two digits. False, with nothing changed,
// when an existing target is no writable regular file or no temporary could be made.
bool replacement_begin(const char* name, const char* stem, Replacement& replacement);

// Closes the temporary and, when `complete`, renames it over the target; otherwise, or when that
// failed, removes it. True when the target now holds the new contents.
bool replacement_finish(Replacement& replacement, bool complete);

}  // namespace pc
