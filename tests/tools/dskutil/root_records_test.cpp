// The root's records made from the volume itself against those the machine's scan makes of the
// same image through find first and find next: byte for byte, in order, with the same label, on
// images made by mkfs.fat and mtools with every kind of entry a root holds (hidden, system,
// read-only and directory entries, long names, deleted files and a deleted label, a label placed
// after the files, an E5h first byte, bits no tool sets, an end mark planted midway), and on the
// drives' other media (gzip, ZIP, ImageDisk, a partitioned image, a DOS 1.x disk). Images the
// volume cannot be read cleanly from are left to the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "catalog.h"
#include "disk/catalog_transaction.h"
#include "disk/disk_scan.h"
#include "disk/volume_label.h"
#include "drive.h"
#include "dskutil_run.h"
#include "media_fixture.h"
#include "root_records.h"
#include "scan_pool.h"

namespace {

struct Scanned {
    bool labelled = false;
    std::string label;                 // as the label search read it
    std::vector<std::string> records;  // the 40 bytes of each, in the order of insertion
};

std::vector<std::string> texts(const std::vector<CatalogRecord>& records) {
    std::vector<std::string> out;
    for (const CatalogRecord& r : records) out.emplace_back(reinterpret_cast<const char*>(r.bytes), CATALOG_RECORD_SIZE);
    return out;
}

// F1's way: the image in drive A, its label read, its root scanned into the catalogue under that
// label (`label`: under another for an unlabelled disk) inside a transaction that is rolled back
// once the records are read back.
Scanned machine_scan(Catalog& catalog, const std::string& image, char label[DISK_LABEL_SIZE + 1]) {
    Scanned s;
    insert_image(image.c_str());
    char name[DISK_LABEL_SIZE + 1];
    s.labelled = read_volume_label(IMAGE_DRIVE, name);
    if (s.labelled) s.label = name;
    pack_name(s.labelled ? name : "UNLABELLED", label);
    uint8_t* block = catalog.position_block;
    EXPECT_EQ(begin_catalog_status(block, false), STATUS_OK);
    EXPECT_EQ(scan_disk(label, IMAGE_DRIVE, block), SCAN_COMPLETE) << image;
    CatalogRecord record;
    char key[KEY_BUFFER_SIZE] = {};
    std::memcpy(key, label, DISK_LABEL_SIZE);
    uint16_t length = CATALOG_RECORD_SIZE;
    uint16_t status = record_manager_call(OP_GET_EQUAL, block, record.bytes, &length, key, KEY_LABEL);
    while (status == STATUS_OK && std::memcmp(key, label, DISK_LABEL_SIZE) == 0) {
        s.records.emplace_back(reinterpret_cast<const char*>(record.bytes), CATALOG_RECORD_SIZE);
        length = CATALOG_RECORD_SIZE;
        status = record_manager_call(OP_GET_NEXT, block, record.bytes, &length, key, KEY_LABEL);
    }
    finish_catalog_work(block, false);
    return s;
}

// The scan pool's way, from the volume; false when it would leave the image to the machine.
bool volume_scan(const std::string& image, const char* label, Scanned& s) {
    ImageScan scan = scan_image(image, {false, false});
    if (!scan.read) return false;
    s.labelled = scan.root.labelled;
    if (scan.root.labelled) s.label = scan.root.label;
    label_records(scan.root.records, label);
    s.records = texts(scan.root.records);
    return true;
}

void patch(const std::string& image, uint64_t at, std::initializer_list<uint8_t> bytes) {
    std::string content = file_bytes(image);
    for (uint8_t b : bytes) content[at++] = static_cast<char>(b);
    write_file(image, content);
}

constexpr uint64_t FIRST_BYTE = 0, ATTRIBUTE_BYTE = 11;

struct Case {
    const char* name;
    void (*make)(const std::string& image);
};

void replace_with(const std::string& made, const std::string& image) { std::filesystem::rename(made, image); }

const std::vector<ImageEntry> ODD_ROOT = {
    {"PLAIN.TXT", 10, ""},        {"HIDDEN.SYS", 20, "+h"},    {"SYSTEM.COM", 30, "+s"},
    {"BOTH.BIN", 40, "+h +s"},    {"READ.ME", 50, "+r"},       {"NOARC.DAT", 60, "-a"},
    {"DIR/", 0, ""},              {"HIDDIR/", 0, "+h"},        {"A long file name.txt", 70, ""},
    {"lower.txt", 80, ""},        {"GONE.TMP", 90, ""},        {"E5NAME.TXT", 100, ""},
    {"LAST", 110, "+r +h +s"},
};

// The odd root of the first case in a raw image beside `image`, to be packed.
std::string odd_raw(const std::string& image) {
    std::string raw = image + ".raw";
    make_image(raw, {"ODD MEDIUM", ODD_ROOT});
    return raw;
}

const Case CASES[] = {
    {"OddEntriesLabelAfterThem",
     [](const std::string& image) {
         make_image(image, {"", ODD_ROOT});
         must("MTOOLS_SKIP_CHECK=1 mdel -i " + shell_quoted(image) + " ::GONE.TMP");
         must("MTOOLS_SKIP_CHECK=1 mlabel -i " + shell_quoted(image) + " '::ODD DISK 1'");
         patch(image, entry_anywhere(image, "E5NAME  TXT") + FIRST_BYTE, {0x05});
     }},
    {"DeletedLabelNoOther",
     [](const std::string& image) {
         make_image(image, {"WAS LABEL", {{"KEEP.TXT", 5, ""}, {"SUB/", 0, "+s"}}});
         must("MTOOLS_SKIP_CHECK=1 mlabel -c -i " + shell_quoted(image) + " ::");
     }},
    {"NeverLabelled", [](const std::string& image) { make_image(image, {"", {{"ONLY.TXT", 1, ""}}}); }},
    {"LabelAlone", [](const std::string& image) { make_image(image, {"EMPTY", {}}); }},
    {"BitsNoToolSetsAndASecondLabel",
     [](const std::string& image) {
         make_image(image, {"BITS", {{"DEVICE.TXT", 1, ""}, {"ARCLBL.TXT", 2, ""}, {"SLOT.TXT", 3, ""},
                                     {"AFTER.TXT", 4, ""}}});
         patch(image, entry_anywhere(image, "DEVICE  TXT") + ATTRIBUTE_BYTE, {0x40 | 0x20});
         patch(image, entry_anywhere(image, "ARCLBL  TXT") + ATTRIBUTE_BYTE, {0x08 | 0x20});
         patch(image, entry_anywhere(image, "SLOT    TXT") + ATTRIBUTE_BYTE, {0x0F});
     }},
    {"EndMarkPlantedMidway",
     [](const std::string& image) {
         make_image(image, {"ENDMARK", {{"BEFORE.TXT", 1, ""}, {"MARK.TXT", 2, ""}, {"HIDDEN.TXT", 3, ""}}});
         patch(image, entry_anywhere(image, "MARK    TXT") + FIRST_BYTE, {0x00});
     }},
    {"Fat16RootOfManySectors",
     [](const std::string& image) {
         std::vector<ImageEntry> entries;
         for (int i = 0; i < 300; ++i) entries.push_back({"F" + std::to_string(i) + (i % 3 ? ".DAT" : " long name.txt"),
                                                          static_cast<uint32_t>(i), i % 7 ? "" : "+h"});
         make_image(image, {"FAT16 DISK", entries, "-F 16", 20000});
     }},
    {"Fat32RootOverManyClusters",
     [](const std::string& image) {
         std::vector<ImageEntry> entries;
         for (int i = 0; i < 120; ++i) entries.push_back({"Long name number " + std::to_string(i) + ".txt",
                                                          static_cast<uint32_t>(i), i % 5 ? "" : "+s"});
         entries.push_back({"SUBDIR/", 0, ""});
         make_image(image, {"FAT32 DISK", entries, "-F 32 -s 1", 34000});
     }},
    {"Gzipped",
     [](const std::string& image) {
         TempDir dir;
         replace_with(media_test::gzipped(dir, odd_raw(image)), image);
     }},
    {"InAZip",
     [](const std::string& image) {
         TempDir dir;
         replace_with(media_test::zipped(dir, "one.zip", {odd_raw(image)}), image);
     }},
    {"ImageDiskContainer",
     [](const std::string& image) {
         TempDir dir;
         replace_with(media_test::container(dir, media_test::raw_floppy(dir, "f.img", "CONTAINED"), "imd"), image);
     }},
    {"FirstPartition",
     [](const std::string& image) {
         TempDir dir;
         replace_with(media_test::partitioned(dir, false), image);
     }},
    {"Dos1WithoutParameterBlock",
     [](const std::string& image) {
         TempDir dir;
         replace_with(media_test::dos1_disk(dir, 320), image);
     }},
};

TEST(RootRecords, TheVolumesRecordsAreTheScansByteForByte) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    make_catalog(path);
    Catalog catalog;
    ASSERT_TRUE(open_catalog("test", path.c_str(), CatalogUse::write, catalog));
    for (const Case& c : CASES) {
        char label[DISK_LABEL_SIZE + 1];
        SCOPED_TRACE(c.name);
        std::string image = dir.at(std::string(c.name) + ".img");
        c.make(image);
        Scanned by_machine = machine_scan(catalog, image, label), by_volume;
        ASSERT_TRUE(volume_scan(image, label, by_volume)) << "a clean image was left to the machine";
        EXPECT_EQ(by_volume.labelled, by_machine.labelled);
        EXPECT_EQ(by_volume.label, by_machine.label);
        EXPECT_EQ(by_volume.records, by_machine.records);
    }
    close_catalog(catalog);
}

// A short image and a root whose chain breaks are read by the machine, which warns of them.
TEST(RootRecords, AnImageNotReadCleanlyIsLeftToTheMachine) {
    TempDir dir;
    std::string cut = dir.at("cut.img");
    make_image(cut, {"CUT", {{"A.TXT", 1, ""}}});
    std::filesystem::resize_file(cut, 18000);
    std::string broken = dir.at("broken.img");
    std::vector<ImageEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({"F" + std::to_string(i) + ".TXT", 1, ""});
    make_image(broken, {"BROKEN", entries, "-F 32 -s 1", 34000});
    std::vector<uint8_t> bytes = read_bytes(broken);
    size_t fat = (bytes[14] + bytes[15] * 256u) * 512u;  // reserved sectors: the FAT follows
    patch(broken, fat + 2 * 4, {0, 0, 0, 0});             // the root's first cluster made free
    for (const std::string& image : {cut, broken}) {
        Scanned s;
        EXPECT_FALSE(volume_scan(image, "ANY LABEL  ", s)) << image;
    }
}

}  // namespace
