// The volume reader on images made by mkfs.fat, read from memory: the FAT type and the cluster
// count agree with what fsck.fat counts, and reads stay inside the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/fat/directory_search.h"
#include "platform/fat/fat_volume.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;
using pc::fat::FatType;
using pc::fat::Status;

// A file read with pread, counting the reads that asked for bytes outside it.
struct HostFile {
    // Borrowed: the test that opened the descriptor closes it.
    int fd;
    uint64_t size;
    uint64_t reads_outside = 0;
};

bool read_file(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    HostFile* f = static_cast<HostFile*>(context);
    // Comparing with the bytes left avoids an overflow in offset + length, and the first test
    // keeps the subtraction from wrapping. With size 1000 and offset 990, a length of 20 exceeds
    // the 10 left and is refused.
    if (offset > f->size || length > f->size - offset) {
        ++f->reads_outside;
        return false;
    }
    // A short read counts as a failure, just like an error.
    return ::pread(f->fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

struct Memory {
    std::vector<uint8_t> bytes;
};

bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    Memory* m = static_cast<Memory*>(context);
    if (offset > m->bytes.size() || length > m->bytes.size() - offset) return false;
    std::memcpy(buffer, m->bytes.data() + offset, length);
    return true;
}

// The source points at m rather than copying it, so m must outlive the volume, and bytes changed
// in place after mounting are seen by later reads.
pc::fat::ByteSource source_of(Memory& m) { return {read_memory, &m, m.bytes.size()}; }

// Takes the total from fsck's "used/total clusters" summary: the number between " clusters" and
// the nearest slash before it. Searching backwards skips slashes in the image path. Output without
// that form gives 0.
uint32_t fsck_cluster_count(const std::string& image) {
    std::string out = must("fsck.fat -n " + image);
    size_t end = out.find(" clusters");
    size_t slash = out.rfind('/', end);
    if (end == std::string::npos || slash == std::string::npos) return 0;
    return static_cast<uint32_t>(std::stoul(out.substr(slash + 1, end - slash - 1)));
}

TEST(FatVolume, TypeAndClusterCountAgreeWithFsck) {
    struct Case {
        const char* options;
        int kilobytes;
        FatType type;
    } cases[] = {
        {"", 1440, FatType::fat12},          {"-S 4096 -r 128", 1440, FatType::fat12},
        {"-F 16 -s 1", 4096, FatType::fat16}, {"-F 16 -s 4 -S 2048", 65536, FatType::fat16},
        {"-F 32 -s 1", 34000, FatType::fat32}, {"-F 32 -s 1 -S 4096", 270000, FatType::fat32},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string image = dir.file("v.img");
        std::remove(image.c_str());
        make_image(image, c.options, c.kilobytes);
        int fd = ::open(image.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Seeking to the end yields the size; the moved file position does not matter, since pread
        // takes its own offset.
        HostFile f{fd, static_cast<uint64_t>(::lseek(fd, 0, SEEK_END))};
        pc::fat::Volume v;
        EXPECT_EQ(pc::fat::mount({read_file, &f, f.size}, v), Status::ok) << c.options;
        ::close(fd);
        EXPECT_EQ(v.type, c.type) << c.options;
        EXPECT_EQ(v.cluster_count, fsck_cluster_count(image)) << c.options;
        EXPECT_EQ(f.reads_outside, 0u);
    }
}

TEST(FatVolume, ADirectoryStopsAtTheSixtyFourThousandthEntry) {
    // A FAT32 root whose chain is longer than any directory DOS can number: the reader stops there.
    TempDir dir;
    std::string image = dir.file("big.img");
    make_image(image, "-F 32 -s 1", 34000);
    Memory m{read_bytes(image)};
    pc::fat::Volume v;
    ASSERT_EQ(pc::fat::mount(source_of(m), v), Status::ok);
    uint64_t fat = static_cast<uint64_t>(v.fat_start) * v.sector_size;
    // At 16 entries of 32 bytes per 512-byte cluster, these 5001 clusters hold 80016 entries, well
    // past the limit of 65536.
    uint32_t last = 2 + 5000;  // chain clusters 2 .. 5002, each full of used entries
    for (uint32_t c = 2; c <= last; ++c) {
        // Each FAT entry names the following cluster, and the last holds the end-of-chain mark.
        uint32_t next = c == last ? 0x0FFFFFFF : c + 1;
        std::memcpy(m.bytes.data() + fat + c * 4, &next, 4);
        // Data clusters are numbered from 2, so cluster 2 lies at data_start itself.
        uint64_t at = (v.data_start + static_cast<uint64_t>(c - 2)) * v.sector_size;
        // Eleven bytes of name and extension, then the attribute byte; the rest of the entry is
        // left as it was.
        for (uint32_t e = 0; e < 16; ++e) std::memcpy(m.bytes.data() + at + e * 32, "FILE    DAT\x20", 12);
    }
    pc::fat::DirectoryCursor cursor;
    ASSERT_EQ(pc::fat::open_directory(v, v.root_cluster, 0, cursor), Status::ok);
    EXPECT_EQ(cursor.entry_limit, pc::fat::MAX_DIRECTORY_ENTRIES);
    uint8_t pattern[11];
    // A question mark in every position matches any name, so the search result depends on the
    // index alone.
    std::memset(pattern, '?', 11);
    pc::fat::Found found;
    // Indexes count from 0, so 65535 is the last entry that can be found. At 65536 the search must
    // report the end although the chain still has used entries there.
    EXPECT_EQ(pc::fat::find_entry(v, v.root_cluster, 65535, pattern, 0, found), Status::ok);
    EXPECT_EQ(found.index, 65535u);
    EXPECT_EQ(pc::fat::find_entry(v, v.root_cluster, 65536, pattern, 0, found), Status::end);
}

}  // namespace
