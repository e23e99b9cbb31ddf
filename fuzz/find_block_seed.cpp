// find_block_seed: reads DOS paths, one a line (as mdir -/ -b lists them), and writes a seed for
// find_block_fuzz: a label count, then the block the index would store of them (each path a deep
// entry and, for the root's, a record too).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "find_block.h"

int main() {
    BlockWriter writer;
    std::string line;
    int64_t id = 1;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        IndexEntry e{};
        e.deep = true;
        e.id = id++;
        e.label = static_cast<uint32_t>(id % 3);
        e.path = line;
        size_t slash = line.find_last_of("/\\");
        if (line.size() > slash + 1 && line[slash + 1] >= 'a') e.long_name = line.substr(slash + 1);
        writer.append(e);
        if (line.find_first_of("/\\", 1) == std::string::npos) {
            IndexEntry r{};
            r.id = id;
            std::memset(r.name, ' ', sizeof r.name);
            std::memcpy(r.name, line.c_str() + 1, std::min<size_t>(line.size() - 1, sizeof r.name));
            writer.append(r);
        }
    }
    std::string stored;
    if (!writer.pack(stored)) return 1;
    std::putchar(3);
    std::fwrite(stored.data(), 1, stored.size(), stdout);
    return 0;
}
