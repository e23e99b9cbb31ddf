// The CD-ROM reader on images that break its rules, each made by xorriso and then cut or patched:
// what mounts, what the walk says and which files it marks damaged. Every walk runs under an
// alarm, so that a loop fails the test rather than hanging it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cd_fixture.h"
#include "files.h"
#include "platform/cd/dos_entries.h"

namespace {

using namespace cd_test;
using namespace pc;

constexpr uint64_t BLOCK = cd::BLOCK_SIZE;

// Masters one sound image and mounts it. Tests copy its bytes and damage the copy, so this one
// stays intact and its volume and record offsets hold for every case.
struct Fixture {
    TempDir dir;
    Image image;
    Fixture() {
        make_host_tree(dir.at("src"));
        master("xorriso -as mkisofs", "-J", "DAMAGED", dir.at("src"), dir.at("cd.iso"));
        load(dir.at("cd.iso"), image);
    }
    uint32_t root_block() const { return image.volume.root.block; }
    // The mastering tool chooses where the directory goes, so its block is read from the SUB_DIR
    // record in the root.
    uint32_t sub_dir_block() {
        uint64_t at = record_offset(image, root_block(), "SUB_DIR");
        return get32(image.bytes.data() + at + cd::record::EXTENT.offset);
    }
};

// The whole text must be equal, path included; a warning that merely contains it does not count.
bool has_warning(const fat::Tree& tree, const std::string& text) {
    for (const std::string& w : tree.warnings)
        if (w == text) return true;
    return false;
}

const fat::TreeEntry* entry(const fat::Tree& tree, const std::string& path) {
    for (const fat::TreeEntry& e : tree.entries)
        if (e.path == path) return &e;
    return nullptr;
}

TEST(CdDamage, RefusedVolumes) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        cd::Refusal refusal;
    };
    // The primary descriptor is block 16, with its identifier at byte 1, the volume size at 80,
    // the logical block size at 128 and the root record at 156, whose extent is 2 bytes in. The
    // put_both_endian calls keep both halves equal, so the value itself is refused and not a
    // disagreement. The size case flips one bit of the big-endian half alone.
    const Case cases[] = {
        {"cut before its descriptors", [](auto& b) { b.resize(16 * BLOCK); }, cd::Refusal::unreadable},
        {"no standard identifier", [](auto& b) { b[16 * BLOCK + 1] = 'X'; }, cd::Refusal::no_primary},
        {"volume size halves disagree", [](auto& b) { b[16 * BLOCK + 80 + 7] ^= 1; }, cd::Refusal::both_endian},
        {"512-byte logical blocks", [](auto& b) { put_both_endian_16(b, 16 * BLOCK + 128, 512); }, cd::Refusal::block_size},
        {"root outside the volume", [](auto& b) { put_both_endian(b, 16 * BLOCK + 156 + 2, 1u << 30); },
         cd::Refusal::root_record},
        {"a FAT boot sector's worth of bytes", [](auto& b) { b.resize(512); }, cd::Refusal::unreadable},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the bytes are copied; the volume starts blank. source() is called after the damage
        // because it records the size the bytes have at that moment.
        Image damaged{f.image.bytes};
        c.damage(damaged.bytes);
        // Starts as none, so a mount that fails without giving its reason does not pass on the
        // value left by an earlier case.
        cd::Refusal refusal = cd::Refusal::none;
        EXPECT_EQ(cd::mount(damaged.source(), damaged.volume, &refusal), fat::Status::failure);
        EXPECT_EQ(refusal, c.refusal);
    }
}

// Cut after its directories: the files whose data is gone are damaged, the others are whole, and
// DOS's view of the root is still there.
TEST(CdDamage, ImageCutShort) {
    Fixture f;
    uint64_t z_at = 0;
    fat::Tree whole = walk(f.image);
    for (const fat::TreeEntry& e : whole.entries)
        if (e.path == "\\SUB_DIR\\DEEPER\\Z.BIN") z_at = uint64_t{e.first_cluster} * BLOCK;
    ASSERT_GT(z_at, 0u);
    Image cut{f.image.bytes};
    cut.bytes.resize(z_at + 100);  // Z.BIN's first 100 bytes of 5000
    ASSERT_EQ(cd::mount(cut.source(), cut.volume), fat::Status::ok);
    // The descriptor still claims the full volume size, so the image mounts but its source is
    // shorter than the volume.
    EXPECT_TRUE(cd::source_is_short(cut.volume));
    std::vector<std::string> contents;
    fat::Tree tree = walk(cut, &contents);
    ASSERT_EQ(tree.entries.size(), whole.entries.size());
    for (const fat::TreeEntry& e : tree.entries) {
        if (e.attributes & fat::ATTR_DIRECTORY) continue;
        // Which files lie beyond the cut depends on the tool's layout, so it is worked out for
        // each from its first block and size. A file that ends exactly at the cut is whole; Z.BIN
        // needs 5000 bytes from z_at and has 100.
        bool gone = uint64_t{e.first_cluster} * BLOCK + e.size > cut.bytes.size();
        EXPECT_EQ(e.damaged, gone) << e.path;
        EXPECT_EQ(e.whole, !gone) << e.path;
    }
    EXPECT_TRUE(entry(tree, "\\SUB_DIR\\DEEPER\\Z.BIN")->damaged);
    std::vector<cd::DosEntry> root;
    EXPECT_EQ(cd::root_entries(cut.volume, root), fat::Status::ok);
    // A path in the root has no second backslash: "\OLD.TXT" counts, "\SUB_DIR\INNER.TXT" does
    // not. The host tree gives 8 files and 1 directory here, so 10 entries with the label.
    size_t in_root = std::count_if(whole.entries.begin(), whole.entries.end(),
                                   [](const fat::TreeEntry& e) { return e.path.find('\\', 1) == std::string::npos; });
    EXPECT_EQ(root.size(), 1 + in_root);  // the label first
}

TEST(CdDamage, PatchedRecords) {
    struct Case {
        const char* what;
        std::function<void(Fixture&, std::vector<uint8_t>&)> damage;
        const char* damaged_file;  // "" when none
        const char* warning;       // "" when none
    };
    // The extent is 2 bytes into a record, and + 7 from there is the last byte of its big-endian
    // half. A length of 20 cannot hold HIDDEN.TXT;1, which needs 33 bytes of fixed fields and 12
    // of name. Offsets come from the intact image and fit the copy, whose layout is the same.
    const Case cases[] = {
        {"a file's extent past the end",
         [](Fixture& f, auto& b) { put_both_endian(b, record_offset(f.image, f.root_block(), "OLD.TXT;1") + 2, 0x7FFFFFF0); },
         "\\OLD.TXT", ""},
        {"a subdirectory that is the root",
         [](Fixture& f, auto& b) {
             put_both_endian(b, record_offset(f.image, f.root_block(), "SUB_DIR") + 2, f.root_block());
         },
         "", "\\SUB_DIR: not entered: its extent was already visited (a directory cycle)"},
        {"a subdirectory that is its own parent",
         [](Fixture& f, auto& b) {
             uint32_t sub = f.sub_dir_block();
             put_both_endian(b, record_offset(f.image, sub, "DEEPER") + 2, sub);
         },
         "", "\\SUB_DIR\\DEEPER: not entered: its extent was already visited (a directory cycle)"},
        {"a subdirectory outside the volume",
         [](Fixture& f, auto& b) { put_both_endian(b, record_offset(f.image, f.root_block(), "SUB_DIR") + 2, 0x7FFFFFF0); },
         "", "\\SUB_DIR: not entered: its extent lies outside the volume"},
        {"a record too short for its name",
         [](Fixture& f, auto& b) { b[record_offset(f.image, f.root_block(), "HIDDEN.TXT;1")] = 20; },
         "", "\\: cannot be read to its end"},
        {"a record's extent halves disagree",
         [](Fixture& f, auto& b) { b[record_offset(f.image, f.root_block(), "EMPTY.DAT;1") + 2 + 7] ^= 1; },
         "", "\\: cannot be read to its end"},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image damaged{f.image.bytes};
        c.damage(f, damaged.bytes);
        ASSERT_EQ(cd::mount(damaged.source(), damaged.volume), fat::Status::ok);
        std::vector<std::string> contents;
        fat::Tree tree = walk(damaged, &contents);
        for (const fat::TreeEntry& e : tree.entries) {
            if (e.attributes & fat::ATTR_DIRECTORY) continue;
            // Every path starts with a backslash, so a damaged_file of "" matches none and all
            // files listed must be undamaged.
            EXPECT_EQ(e.damaged, e.path == c.damaged_file) << e.path;
        }
        // An expected warning may have others beside it; where none is expected, a single one
        // fails the case.
        if (*c.warning) EXPECT_TRUE(has_warning(tree, c.warning)) << (tree.warnings.empty() ? "" : tree.warnings[0]);
        else EXPECT_TRUE(tree.warnings.empty()) << tree.warnings.front();
    }
}

}  // namespace
