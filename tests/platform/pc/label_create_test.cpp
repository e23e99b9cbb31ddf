// The label create (3Ch with attribute 08h): a root entry with attribute 28h and the boot sector's
// label field, nothing else changed, read back by mlabel and fatlabel, and clean for fsck.fat.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "dos_driver.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;
using Prepare = std::function<void(const TempDir&, const std::string&)>;

// Packs the local time as a directory entry does, with the date in the upper half, so that
// comparing two values compares moments. 4 March 2001 gives 21 * 512 + 3 * 32 + 4 = 10852 as the
// date. Odd seconds round down.
uint32_t dos_now() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    uint32_t date = ((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
    uint32_t time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
    return date << 16 | time;
}

uint32_t word_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// The boot sector's label fields of `image`: 43 (FAT12/16) or 71 and the backup's (FAT32).
std::vector<uint64_t> boot_label_fields(const std::vector<uint8_t>& b) {
    // The 16-bit count of sectors per FAT at offset 22 is zero only on FAT32, which keeps its
    // count elsewhere.
    bool fat32 = word_at(b, 22) == 0;
    // Signature 29h at offset 38 says that the label field exists. Without it the list is empty,
    // and a change at offset 43 counts as a stray write.
    if (!fat32) return b[38] == 0x29 ? std::vector<uint64_t>{43} : std::vector<uint64_t>{};
    std::vector<uint64_t> fields{71};
    // Offset 50 holds the sector number of the backup boot sector, offset 11 the sector size.
    // Sector 6 with 512 bytes puts the second field at 6 * 512 + 71 = 3143. Zero means no backup.
    uint64_t backup = word_at(b, 50) * static_cast<uint64_t>(word_at(b, 11));
    if (backup != 0) fields.push_back(backup + 71);
    return fields;
}

std::string text_at(const std::vector<uint8_t>& b, uint64_t at, size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Expects that `after` differs from `before` only in one sector and in the boot label fields,
// which hold `label`.
void expect_only_label_written(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                               const std::string& label) {
    ASSERT_EQ(before.size(), after.size());
    std::vector<uint64_t> fields = boot_label_fields(before);
    uint64_t sector_size = word_at(before, 11);
    // Start values for a range that is still empty: `first` keeps UINT64_MAX if nothing outside
    // the label fields changed, which the assertion below reports.
    uint64_t first = UINT64_MAX, last = 0;
    for (uint64_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        bool in_field = false;
        for (uint64_t f : fields) in_field |= i >= f && i < f + 11;
        if (in_field) continue;
        first = std::min(first, i);
        last = std::max(last, i);
    }
    ASSERT_NE(first, UINT64_MAX) << "no directory entry written";
    // Comparing the two ends is enough, since every other changed byte lies between them.
    EXPECT_EQ(first / sector_size, last / sector_size) << "bytes changed outside one directory sector";
    for (uint64_t f : fields) EXPECT_EQ(text_at(after, f, 11), label) << "boot label field at " << f;
}

void expect_unchanged(const std::string& image, const std::vector<uint8_t>& before) {
    // Compared inside EXPECT_TRUE, so a failure prints the path and not the bytes of two images.
    EXPECT_TRUE(read_bytes(image) == before) << image << " was changed";
}

TEST(LabelCreate, WritesTheRootEntryAndTheBootFieldOnEveryFatType) {
    const Prepare none;
    // The cases vary what decides where the label goes: FAT type, sector size, presence of the
    // boot field, and entries already in the root. In the old-label case the root entry is marked
    // deleted with E5h while the boot field keeps the old text, so the create must succeed and
    // replace that text.
    struct Case {
        const char* what;
        const char* options;
        int kilobytes;
        Prepare prepare;
    } cases[] = {
        {"FAT12, boot field NO NAME", "", 1440, none},
        {"FAT12, boot field holding an old label", "-n OLDNAME", 1440,
         [](const TempDir&, const std::string& i) { patch(i, entry_offset(i, "OLDNAME    "), {0xE5}); }},
        {"FAT12, files before", "", 1440,
         [](const TempDir&, const std::string& i) {
             add_files(i, 5);
             // This name does not fit 8.3, so it takes long-name entries besides its short one.
             // They carry attribute 0Fh, which includes the label bit, and must not be taken for a
             // label.
             add_file(i, "A long file name.text", 5);
         }},
        {"FAT12, no extended BPB", "", 1440, [](const TempDir&, const std::string& i) { patch(i, 38, {0x00}); }},
        {"FAT12, 4096-byte sectors", "-S 4096 -r 128", 1440, none},
        {"FAT16", "-F 16 -s 1", 4096, none},
        {"FAT16, 4096-byte sectors", "-F 16 -s 2 -S 4096", 40000, none},
        {"FAT32", "-F 32 -s 1", 34000, none},
        {"FAT32, a root of three clusters", "-F 32 -s 1", 34000,
         [](const TempDir&, const std::string& i) { add_files(i, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string image = dir.at("c.img");
        make_image(image, c.options, c.kilobytes);
        if (c.prepare) c.prepare(dir, image);
        // A prepared image may already fail the check. It is asked here, before the create, so
        // that only damage done by the create counts later.
        bool clean_before = fsck_clean(image);
        // Taken after the preparation, so the preparation's own changes do not show up as
        // differences.
        std::vector<uint8_t> before = read_bytes(image);
        boot_machine({{'A', image}});

        uint32_t earliest = dos_now();
        DosResult r = create("A:\\ABCDEFGH.IJK");
        uint32_t latest = dos_now();
        EXPECT_FALSE(r.carry);
        // With carry clear this is the file handle, the first after the five standard ones, 0 to
        // 4. With carry set the same 5 would mean access denied, so both checks are needed.
        EXPECT_EQ(r.ax, 5);
        EXPECT_TRUE(critical_calls().empty());

        std::vector<uint8_t> after = read_bytes(image);
        expect_only_label_written(before, after, "ABCDEFGHIJK");
        std::string label;
        EXPECT_EQ(search_label(1, &label), 0x00);
        EXPECT_EQ(label, "ABCDEFGHIJK");
        EXPECT_EQ(image_label(image), "ABCDEFGHIJK");
        EXPECT_EQ(fatlabel_label(image), "ABCDEFGHIJK");
        std::string report;
        if (clean_before) {
            EXPECT_TRUE(fsck_clean(image, &report)) << report;
        }

        // Mask 08h adds the label to the ordinary files and does not select it alone, so the loop
        // below picks the entry with the label bit.
        std::vector<Entry> labels = find_all("a:*.*", 0x08);
        ASSERT_FALSE(labels.empty());
        const Entry* entry = nullptr;
        for (const Entry& e : labels)
            if (e.attribute & 0x08) entry = &e;
        ASSERT_NE(entry, nullptr);
        // The find puts a dot between the eighth and ninth characters, though the label is stored
        // as eleven characters without one.
        EXPECT_EQ(entry->name, "ABCDEFGH.IJK");
        // The label bit 08h together with the archive bit 20h.
        EXPECT_EQ(entry->attribute, 0x28);
        EXPECT_EQ(entry->size, 0u);
        uint32_t stamp = static_cast<uint32_t>(entry->date) << 16 | entry->time;
        // The clock was read before and after the create, and the entry's time must lie between.
        // All three values are rounded down to two seconds, so the limits hold for a create within
        // the same second.
        EXPECT_LE(earliest, stamp);
        EXPECT_GE(latest, stamp);
    }
}

TEST(LabelCreate, NamesBecomeTheElevenCharacterLabel) {
    // The part before the dot is padded to eight characters and the rest to three: MYDISK.X
    // becomes MYDISK, two blanks, X and two blanks. Letters become upper case, and the backslash
    // after the drive may be left out.
    struct Case {
        const char* path;
        const char* label;
    } cases[] = {
        {"A:\\ABC", "ABC        "}, {"a:\\abc", "ABC        "}, {"A:\\MYDISK.X", "MYDISK  X  "},
        {"A:NOSLASH", "NOSLASH    "}, {"A:\\ABCDEFGH.I", "ABCDEFGHI  "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string image = dir.at("c.img");
        make_image(image, "", 1440);
        boot_machine({{'A', image}});
        EXPECT_FALSE(create(c.path).carry) << c.path;
        std::string label;
        EXPECT_EQ(search_label(1, &label), 0x00) << c.path;
        EXPECT_EQ(label, c.label) << c.path;
        std::string trimmed = c.label;
        // image_label gives the label without padding, so the blanks are cut from the expected
        // text as well.
        EXPECT_EQ(image_label(image), trimmed.erase(trimmed.find_last_not_of(' ') + 1)) << c.path;
    }
}

TEST(LabelCreate, TakesTheFirstFreeSlot) {
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "", 1440);
    add_files(image, 3);
    // Looked up before the deletion, because deleting overwrites the first character and the name
    // would no longer be found. F1 lies between two files, so a label added at the end would have
    // another offset.
    uint64_t freed = entry_offset(image, "F1      DAT");
    must("mdel -i " + image + " ::F1.DAT");
    boot_machine({{'A', image}});
    ASSERT_FALSE(create("A:\\SLOT").carry);
    EXPECT_EQ(entry_offset(image, "SLOT       "), freed);
    std::vector<std::string> names;
    for (const Entry& e : find_all("a:*.*", 0x16)) names.push_back(e.name);
    // Mask 16h leaves the label out, so only the two remaining files are listed, still in their
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"F0.DAT", "F2.DAT"}));
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

TEST(LabelCreate, RefusedWhenTheRootHasALabelOrNoRoom) {
    // The first two cases have a label already and the last two have no free entry. With -F 32 -s
    // 1 a cluster holds 16 entries, so 16 files fill it; the create must refuse and not add a
    // cluster to the root.
    struct Case {
        const char* what;
        const char* options;
        int kilobytes;
        Prepare prepare;
    } cases[] = {
        {"labelled by mkfs", "-n MIXED", 1440, nullptr},
        {"labelled, no boot field", "-n MIXED", 1440, [](const TempDir&, const std::string& i) { patch(i, 38, {0}); }},
        {"full root of 16 entries", "-r 16", 1440, [](const TempDir&, const std::string& i) { add_files(i, 16); }},
        {"FAT32 root cluster full", "-F 32 -s 1", 34000,
         [](const TempDir&, const std::string& i) { add_files(i, 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string image = dir.at("c.img");
        make_image(image, c.options, c.kilobytes);
        if (c.prepare) c.prepare(dir, image);
        std::vector<uint8_t> before = read_bytes(image);
        if (std::string(c.options).find("-F 32") != std::string::npos) {
            // The root must still be one cluster: FAT entry 2 marks the chain's end.
            uint64_t fat = fat_offset(image);
            // FAT32 entries take four bytes, so entry 2 starts at offset 8. The bytes are joined
            // low byte first and the top four bits, which are reserved, are masked off. Without
            // this check the root might have grown already, and the refusal would prove nothing.
            ASSERT_GE(before[fat + 8] | before[fat + 9] << 8 | before[fat + 10] << 16 | (before[fat + 11] & 0x0F) << 24,
                      0x0FFFFFF8);
        }
        boot_machine({{'A', image}});
        DosResult r = create("A:\\NEWLABEL");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 0x05);
        expect_unchanged(image, before);
        EXPECT_TRUE(critical_calls().empty());
    }
}

TEST(LabelCreate, AFullRootWithADeletedEntryTakesTheLabelThere) {
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "-r 16", 1440);
    // Sixteen files fill all the entries, so after the deletion F15.DAT's entry is the only place
    // left.
    add_files(image, 16);
    must("mdel -i " + image + " ::F15.DAT");
    boot_machine({{'A', image}});
    ASSERT_FALSE(create("A:\\LAST").carry);
    EXPECT_EQ(image_label(image), "LAST");
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    EXPECT_TRUE(create("A:\\AGAIN").carry);  // and now the root has a label
}

TEST(LabelCreate, OnlyLabelsOnImageDrivesWithGoodNames) {
    // An attribute other than 08h is refused with 05h, a bad label name with 03h. TOOLONGNAME has
    // eleven characters, but more than eight stand before a dot. C: and a path without a drive
    // give 05h, and a drive that does not exist gives 0Fh.
    struct Case {
        const char* path;
        uint16_t attribute;
        uint16_t code;
    } cases[] = {
        {"A:\\FILE.TXT", 0x00, 0x05}, {"A:\\FILE.TXT", 0x20, 0x05}, {"A:\\FILE.TXT", 0x01, 0x05},
        {"A:\\", 0x08, 0x03},         {"A:\\A*", 0x08, 0x03},        {"A:\\SUB\\X", 0x08, 0x03},
        {"A:\\TOOLONGNAME", 0x08, 0x03}, {"A:\\A.B.C", 0x08, 0x03},  {"A:\\A+B", 0x08, 0x03},
        {"C:\\X", 0x08, 0x05},        {"X", 0x08, 0x05},            {"E:\\X", 0x08, 0x0F},
    };
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "", 1440);
    std::vector<uint8_t> before = read_bytes(image);
    // One boot serves all the cases, since none may change the image; the comparison after the
    // loop covers them together.
    boot_machine({{'A', image}});
    for (const Case& c : cases) {
        DosResult r = create(c.path, c.attribute);
        EXPECT_TRUE(r.carry) << c.path;
        EXPECT_EQ(r.ax, c.code) << c.path << " attribute " << c.attribute;
    }
    expect_unchanged(image, before);
    EXPECT_TRUE(critical_calls().empty());
}

TEST(LabelCreate, AnUnwritableImageIsWriteProtected) {
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "", 1440);
    // Two files give the later find something to read while the image is still protected.
    add_files(image, 2);
    std::vector<uint8_t> before = read_bytes(image);
    if (!make_unwritable(image)) GTEST_SKIP() << "this host cannot make a file unwritable for this user";
    boot_machine({{'A', image}});
    DosResult r = create("A:\\NEWLABEL");
    EXPECT_TRUE(r.carry);
    // An ignored write-protect error ends the create with 13h. The same handler was called once,
    // so there was no second attempt.
    EXPECT_EQ(r.ax, 0x13);
    ASSERT_EQ(critical_calls().size(), 1u);
    EXPECT_EQ(critical_calls()[0].ah & 0x01, 0x01);  // a write
    EXPECT_EQ(critical_calls()[0].al, 0);            // drive A
    EXPECT_EQ(critical_calls()[0].di, 0x00);         // write protect
    expect_unchanged(image, before);
    // Reading needs no write access.
    EXPECT_EQ(search_label(1), 0xFF);
    EXPECT_EQ(find_all("a:*.*", 0x16).size(), 2u);
    EXPECT_EQ(critical_calls().size(), 1u);
}

}  // namespace
