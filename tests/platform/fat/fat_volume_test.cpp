// The volume reader on images made by mkfs.fat, read from memory: the FAT type and the cluster
// count agree with what fsck.fat counts, and reads stay inside the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/fat/directory_entries.h"
#include "platform/fat/fat_volume.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;
using pc::fat::FatType;
using pc::fat::Status;

// A file read with pread, counting the reads that asked for bytes outside it.
struct HostFile {
    int fd;
    uint64_t size;
    uint64_t reads_outside = 0;
};

bool read_file(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    HostFile* f = static_cast<HostFile*>(context);
    if (offset > f->size || length > f->size - offset) {
        ++f->reads_outside;
        return false;
    }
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

pc::fat::ByteSource source_of(Memory& m) { return {read_memory, &m, m.bytes.size()}; }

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
        std::string image = dir.at("v.img");
        std::remove(image.c_str());
        make_image(image, c.options, c.kilobytes);
        int fd = ::open(image.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        HostFile f{fd, static_cast<uint64_t>(::lseek(fd, 0, SEEK_END))};
        pc::fat::Volume v;
        EXPECT_EQ(pc::fat::mount({read_file, &f, f.size}, v), Status::ok) << c.options;
        ::close(fd);
        EXPECT_EQ(v.type, c.type) << c.options;
        EXPECT_EQ(v.cluster_count, fsck_cluster_count(image)) << c.options;
        EXPECT_EQ(f.reads_outside, 0u);
    }
}

// The clusters `mshowfat` lists for `file`, from lines such as "::/D.BIN <198-203> <400-1175>".
std::vector<uint32_t> mshowfat_chain(const std::string& image, const std::string& file) {
    std::string out = must("mshowfat -i " + image + " ::" + file);
    std::vector<uint32_t> chain;
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        unsigned long first = std::stoul(out.substr(at + 1)), last = first;
        size_t dash = out.find('-', at), close = out.find('>', at);
        if (dash < close) last = std::stoul(out.substr(dash + 1));
        for (unsigned long c = first; c <= last; ++c) chain.push_back(static_cast<uint32_t>(c));
    }
    return chain;
}

TEST(FatVolume, ChainsFollowTheClustersMshowfatLists) {
    // D.BIN fills the gap the deleted B.BIN left and goes on past C.BIN: its chain jumps back and
    // forth in the FAT and runs over several FAT sectors (on FAT12, with entries split between two).
    struct Case {
        const char* options;
        int kilobytes;
    } cases[] = {{"", 1440}, {"-F 16 -s 1", 16384}, {"-F 32 -s 1", 34000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        std::string image = dir.at("v.img");
        make_image(image, c.options, c.kilobytes);
        add_file(image, "A.BIN", 100000);
        add_file(image, "B.BIN", 3000);
        add_file(image, "C.BIN", 100000);
        must("mdel -i " + image + " ::B.BIN");
        if (std::string(c.options).find("-F 32") != std::string::npos) {
            // The FSInfo sector's next-free hint set to unknown, so that mcopy looks from the start too.
            std::vector<uint8_t> boot = read_bytes(image);
            patch(image, (boot[48] | boot[49] << 8) * static_cast<uint64_t>(boot[11] | boot[12] << 8) + 492,
                  {0xFF, 0xFF, 0xFF, 0xFF});
        }
        add_file(image, "D.BIN", 400000);
        Memory m{read_bytes(image)};
        pc::fat::Volume v;
        ASSERT_EQ(pc::fat::mount(source_of(m), v), Status::ok);
        pc::fat::Found found;
        ASSERT_EQ(pc::fat::find_entry(v, pc::fat::root_directory(v), 0, reinterpret_cast<const uint8_t*>("D       BIN"),
                                      0, found),
                  Status::ok);
        const uint8_t* e = found.entry;
        uint32_t cluster = static_cast<uint32_t>(e[26] | e[27] << 8 | e[20] << 16 | e[21] << 24);
        std::vector<uint32_t> chain{cluster};
        Status s;
        while ((s = pc::fat::next_cluster(v, cluster, cluster)) == Status::ok) chain.push_back(cluster);
        EXPECT_EQ(s, Status::end);
        std::vector<uint32_t> expected = mshowfat_chain(image, "D.BIN");
        EXPECT_EQ(chain, expected);
        auto jump = [](uint32_t a, uint32_t b) { return b != a + 1; };
        EXPECT_NE(std::adjacent_find(expected.begin(), expected.end(), jump), expected.end()) << "D.BIN is not fragmented";
    }
}

TEST(FatVolume, ADirectoryStopsAtTheSixtyFourThousandthEntry) {
    // A FAT32 root whose chain is longer than any directory DOS can number: the reader stops there.
    TempDir dir;
    std::string image = dir.at("big.img");
    make_image(image, "-F 32 -s 1", 34000);
    Memory m{read_bytes(image)};
    pc::fat::Volume v;
    ASSERT_EQ(pc::fat::mount(source_of(m), v), Status::ok);
    uint64_t fat = static_cast<uint64_t>(v.fat_start) * v.sector_size;
    uint32_t last = 2 + 5000;  // chain clusters 2 .. 5002, each full of used entries
    for (uint32_t c = 2; c <= last; ++c) {
        uint32_t next = c == last ? 0x0FFFFFFF : c + 1;
        std::memcpy(m.bytes.data() + fat + c * 4, &next, 4);
        uint64_t at = (v.data_start + static_cast<uint64_t>(c - 2)) * v.sector_size;
        for (uint32_t e = 0; e < 16; ++e) std::memcpy(m.bytes.data() + at + e * 32, "FILE    DAT\x20", 12);
    }
    pc::fat::DirectoryCursor cursor;
    ASSERT_EQ(pc::fat::open_directory(v, v.root_cluster, 0, cursor), Status::ok);
    EXPECT_EQ(cursor.entry_limit, pc::fat::MAX_DIRECTORY_ENTRIES);
    uint8_t pattern[11];
    std::memset(pattern, '?', 11);
    pc::fat::Found found;
    EXPECT_EQ(pc::fat::find_entry(v, v.root_cluster, 65535, pattern, 0, found), Status::ok);
    EXPECT_EQ(found.index, 65535u);
    EXPECT_EQ(pc::fat::find_entry(v, v.root_cluster, 65536, pattern, 0, found), Status::end);
}

}  // namespace
