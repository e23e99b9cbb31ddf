#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int first_error = 0;  // errno of the first flush that failed

void flush_noting_error() {
    errno = 0;
    if (std::fflush(stdout) != 0 && first_error == 0) first_error = errno;
}

}  // namespace

void flush_output() { flush_noting_error(); }

bool output_written(const char* command) {
    flush_noting_error();
    if (!std::ferror(stdout)) return true;
    // A write failed inside printf, when the buffer filled: its reason is no longer known.
    const char* reason = first_error != 0 ? std::strerror(first_error) : "a write failed";
    std::fprintf(stderr, "dskutil%s%s: cannot write standard output: %s\n", command ? " " : "", command ? command : "",
                 reason);
    return false;
}
