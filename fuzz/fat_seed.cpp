// fat_seed IMAGE: writes the sparse description of a volume image to standard output, as a seed
// for the fuzz target.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sparse_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fat_seed IMAGE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fat_seed: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> seed = fuzz::describe_sparse(bytes);
    std::fwrite(seed.data(), 1, seed.size(), stdout);
    return 0;
}
