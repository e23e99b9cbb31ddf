// The other process of the two-process tests, run as its own program:
//   engine_peer PATH insert RECORD   Open, Insert RECORD ("NAME.EXT@LABEL"), Close
//   engine_peer PATH hold RECORD     Open, Begin, Insert; prints "held STATUS", waits for a line
//                                    on stdin, then End and Close
// The exit code is the status of the last operation that failed, or 0.
#include <cstdio>
#include <cstring>

#include "engine_test_support.h"

int main(int argc, char** argv) {
    if (argc != 4) return 100;
    Block b;
    uint16_t status = b.open(argv[1]);
    if (status != 0) return status;
    if (std::strcmp(argv[2], "insert") == 0) {
        status = b.insert(argv[3]);
    } else if (std::strcmp(argv[2], "hold") == 0) {
        status = b.call(OP_BEGIN_TRANSACTION);
        if (status == 0) status = b.insert(argv[3]);
        std::printf("held %u\n", status);
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 101;
        if (status == 0) status = b.call(OP_END_TRANSACTION);
    } else {
        return 100;
    }
    b.close();
    return status;
}
