// The whole-disk read on images made by mkfs.fat and `mcopy -s -m`: the image's SHA-256 against
// sha256sum, every file's SHA-256 and CRC-32 against sha256sum and Python's zlib over the same
// file taken out with mcopy by its DOS path, the disk's facts as made, damage carried through, and
// the reason when an image holds no volume; and dskutil add storing the disk read whole by default,
// without content hashes with --no-hash, and only its root with --root-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "deep_fixture.h"
#include "deep_read.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "platform/fat/dos_names.h"
#include "shell.h"
#include "temp_dir.h"
#include "text.h"

namespace {

using pc::fat::ATTR_DIRECTORY;
namespace dir_entry = pc::fat::dir_entry;

std::string hex(const uint8_t* bytes, size_t length) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) out += {DIGITS[bytes[i] >> 4], DIGITS[bytes[i] & 15]};
    return out;
}

std::string sha256sum(const std::string& path) { return must("sha256sum " + shell_quoted(path)).substr(0, 64); }

std::string python_crc32(const std::string& path) {
    std::string out = must("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                           shell_quoted(path));
    return out.substr(0, 8);
}

std::string crc_hex(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

void host_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
}

std::string some_bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    return bytes;
}

// A floppy of a small tree: long names, a folder two levels down, a name beyond ASCII, an empty file.
std::string tree_image(const TempDir& dir) {
    std::string root = dir.at("tree"), image = dir.at("tree.img");
    host_file(root + "/Read Me First.txt", "read me\r\n");
    host_file(root + "/EMPTY.TXT", "");
    host_file(root + "/Café menu.doc", some_bytes(1300, 1));
    host_file(root + "/Games/DOS/SHORT.TXT", "short\r\n");
    host_file(root + "/Games/Doom Two/Levels/E1M1.WAD", some_bytes(9000, 2));
    make_tree_image(image, "-F 12 -i 1A2B3C4D -n DEEPDISK", 1440, root);
    return image;
}

DeepDisk read_or_fail(const std::string& image, bool hashes) {
    DeepDisk disk;
    std::string error;
    EXPECT_TRUE(read_deep_disk(image.c_str(), hashes, disk, error)) << error;
    return disk;
}

TEST(DeepRead, HashesAgreeWithSha256sumAndZlib) {
    TempDir dir;
    std::string image = tree_image(dir);
    DeepDisk disk = read_or_fail(image, true);
    EXPECT_EQ(hex(disk.image_sha256, SHA256_SIZE), sha256sum(image));
    EXPECT_EQ(disk.image_path, std::filesystem::absolute(image).string());
    EXPECT_EQ(disk.image_size, std::filesystem::file_size(image));
    EXPECT_TRUE(disk.has_serial);
    EXPECT_EQ(disk.serial, 0x1A2B3C4Du);
    EXPECT_EQ(disk.oem_name, "mkfs.fat");
    EXPECT_EQ(disk.fat_type, "FAT12");
    EXPECT_EQ(disk.bytes_per_sector, 512);
    EXPECT_EQ(disk.cluster_size, 512u);
    EXPECT_TRUE(disk.warnings.empty());

    int files = 0;
    for (const DeepEntry& e : disk.entries) {
        if (e.attributes & ATTR_DIRECTORY) {
            EXPECT_FALSE(e.hashed) << e.path;
            continue;
        }
        ++files;
        std::string dos;  // mtools takes the path in the locale's characters
        append_cp437(dos, e.path.c_str());
        std::replace(dos.begin(), dos.end(), '\\', '/');
        std::string out = dir.at("out" + std::to_string(files));
        must("mcopy -n -i " + shell_quoted(image) + " " + shell_quoted("::" + dos) + " " + shell_quoted(out));
        ASSERT_TRUE(e.hashed) << e.path;
        EXPECT_FALSE(e.damaged) << e.path;
        EXPECT_EQ(hex(e.sha256, SHA256_SIZE), sha256sum(out)) << e.path;
        EXPECT_EQ(crc_hex(e.crc32), python_crc32(out)) << e.path;
    }
    EXPECT_EQ(files, 5);
}

// Beyond what is held in memory: the image is hashed in one pass and walked by reads of the file.
TEST(DeepRead, ABigImageIsReadFromItsFileWithTheSameHashes) {
    TempDir dir;
    std::string image = dir.at("big.img");
    make_image(image, "-F 32", 300 * 1024);  // sparse: only what mkfs.fat and mcopy write takes room
    write_file(dir.at("DATA.BIN"), some_bytes(70000, 6));
    must("mcopy -i " + shell_quoted(image) + " " + shell_quoted(dir.at("DATA.BIN")) + " ::/");
    DeepDisk disk = read_or_fail(image, true);
    EXPECT_EQ(disk.image_size, 300u << 20);
    EXPECT_EQ(hex(disk.image_sha256, SHA256_SIZE), sha256sum(image));
    EXPECT_EQ(disk.fat_type, "FAT32");
    ASSERT_EQ(disk.entries.size(), 1u);
    ASSERT_TRUE(disk.entries[0].hashed);
    EXPECT_EQ(hex(disk.entries[0].sha256, SHA256_SIZE), sha256sum(dir.at("DATA.BIN")));
    EXPECT_EQ(crc_hex(disk.entries[0].crc32), python_crc32(dir.at("DATA.BIN")));
}

TEST(DeepRead, NoContentHashesWhenAskedNot) {
    TempDir dir;
    std::string image = tree_image(dir);
    DeepDisk hashed = read_or_fail(image, true), plain = read_or_fail(image, false);
    ASSERT_EQ(plain.entries.size(), hashed.entries.size());
    for (size_t i = 0; i < plain.entries.size(); ++i) {
        EXPECT_EQ(plain.entries[i].path, hashed.entries[i].path);
        EXPECT_EQ(plain.entries[i].long_name, hashed.entries[i].long_name);
        EXPECT_FALSE(plain.entries[i].hashed) << plain.entries[i].path;
    }
    EXPECT_EQ(hex(plain.image_sha256, SHA256_SIZE), sha256sum(image));  // the image's own hash stays
}

TEST(DeepRead, DamageAndWarningsAreCarriedAndNeverFailTheDisk) {
    TempDir dir;
    std::string root = dir.at("tree"), image = dir.at("damaged.img");
    host_file(root + "/SHORT.BIN", some_bytes(600, 3));
    host_file(root + "/GOOD.BIN", some_bytes(600, 4));
    std::filesystem::create_directories(root + "/A/LOOP");
    make_tree_image(image, "-F 12", 1440, root);
    std::vector<uint8_t> size(4);
    size[1] = 0x20;  // 8192 bytes: more than its two clusters
    patch(image, entry_anywhere(image, "SHORT   BIN") + dir_entry::SIZE.offset, size);
    patch(image, entry_anywhere(image, "LOOP       ") + dir_entry::FIRST_CLUSTER_LOW.offset, {0, 0});  // points at the root
    DeepDisk disk = read_or_fail(image, true);
    std::map<std::string, const DeepEntry*> by_path;
    for (const DeepEntry& e : disk.entries) by_path[e.path] = &e;
    ASSERT_EQ(by_path.size(), 4u);
    EXPECT_TRUE(by_path.at("\\SHORT.BIN")->damaged);
    EXPECT_FALSE(by_path.at("\\SHORT.BIN")->hashed);
    EXPECT_FALSE(by_path.at("\\GOOD.BIN")->damaged);
    EXPECT_TRUE(by_path.at("\\GOOD.BIN")->hashed);
    ASSERT_EQ(disk.warnings.size(), 1u);
    EXPECT_EQ(disk.warnings[0].rfind("\\A\\LOOP: not entered", 0), 0u) << disk.warnings[0];
}

TEST(DeepRead, AnImageWithoutAVolumeIsRefusedWithTheReason) {
    TempDir dir;
    write_file(dir.at("noise.img"), some_bytes(4096, 5));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.at("noise.img"), "it holds no FAT volume that can be read"},
        {dir.at("missing.img"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        DeepDisk disk;
        std::string error;
        EXPECT_FALSE(read_deep_disk(c.path.c_str(), true, disk, error)) << c.path;
        EXPECT_EQ(error, c.reason);
    }
}

TEST(DeepAdd, WholeByDefaultWithoutHashesOrRootOnlyAsAsked) {
    TempDir dir;
    std::string image = tree_image(dir);
    std::string wad = sha256sum(dir.at("tree/Games/Doom Two/Levels/E1M1.WAD"));
    struct Case {
        std::vector<std::string> words;
        const char* wad_sha256;  // of E1M1.WAD's row; nullptr: the disk is not read whole
    } cases[] = {{{}, wad.c_str()}, {{"--no-hash"}, ""}, {{"--root-only"}, nullptr}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "whole" : c.words[0]);
        std::string catalog = dir.at("run" + std::to_string(++run) + ".dbf");
        make_catalog(catalog);
        std::vector<std::string> words = {"add", "--catalog=" + catalog};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.push_back(image);
        RunResult r = run_dskutil({words, dir.path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("added 1, updated 0, skipped 0, failed 0; entries catalogued: 4"), std::string::npos) << r.out;
        if (!c.wad_sha256) {  // no disk read whole (the deep tables are there for find's index)
            EXPECT_EQ(sql_rows(catalog, "SELECT (SELECT count(*) FROM deep_disks) + (SELECT count(*) FROM deep_entries)"),
                      std::vector<std::string>{"0"});
            continue;
        }
        EXPECT_EQ(sql_rows(catalog, "SELECT rtrim(CAST(label AS TEXT)) || '|' || lower(hex(image_sha256)) FROM deep_disks"),
                  std::vector<std::string>{"DEEPDISK|" + sha256sum(image)});
        EXPECT_EQ(sql_rows(catalog, "SELECT count(*) FROM deep_entries"), std::vector<std::string>{"9"});
        // E1M1.WAD is a DOS name: no long name.
        EXPECT_EQ(sql_rows(catalog, "SELECT long_name IS NULL, lower(hex(sha256)) FROM deep_entries WHERE path = "
                                    "'\\GAMES\\DOOMTW~1\\LEVELS\\E1M1.WAD'"),
                  std::vector<std::string>{"1|" + std::string(c.wad_sha256)});
    }
}

}  // namespace
