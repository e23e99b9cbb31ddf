// F1 add, F2 update, F3 remove and F4 label, end to end: the whole program on the headless PC
// with real FAT images, the catalogue read back afterwards, the images checked with the FAT tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "disk_fixture.h"

namespace {

using Lines = std::vector<std::string>;
// Each constant is one whole message box, one string per line, so a line broken at another word
// fails the comparison just as a changed text does.
const Lines NOT_LABELLED = {"Disk not labeled. Use F4", "to label."};
const Lines NOT_IN_CATALOG = {"Disk is not in catalog"};
const Lines ALREADY_CATALOGUED = {"A disk with that label is", "already in catalog.  Use", "Update or Relabel"};
const Lines RELABEL = {"Can't relabel disk - future release"};
const Lines WRITE_ERROR = {"DOS Write Error.  Check write", "Protect tab"};

// Records of other disks, which no command on WORK or FRESH may touch: labels that share a
// prefix with them, or differ only after the eighth character.
const std::vector<CatalogRecord> neighbours = {
    catalog_entry("WORK1", "KEEP.TXT", 1),
    catalog_entry("WOR", "KEEP.TXT", 2),
    catalog_entry("WORKDISKAB1", "KEEP.TXT", 3),
};

// The list is taken by value, so the caller's stays as it was. Using this for both the before and
// the after catalogue of a case makes the test demand that the neighbours come through unchanged.
std::vector<CatalogRecord> with_neighbours(std::vector<CatalogRecord> records) {
    records.insert(records.end(), neighbours.begin(), neighbours.end());
    return records;
}

// A root directory of 16 entries, all taken: no label can be added.
ImageRecipe full_root() {
    // A volume label takes up a root directory entry of its own, and a FAT12 root has a fixed
    // size. With -r 16 and 16 files no entry is left, so writing the label must fail although the
    // disk is writable.
    ImageRecipe layout;
    layout.format = "-F 12 -r 16";
    for (int i = 0; i < 16; ++i) layout.entries.push_back({"F" + std::to_string(i) + ".TXT", 1, ""});
    return layout;
}

// With drive false the image is never made and label_after is not looked at; such cases leave both
// empty. write_protected stands last with a default so that a case names it only when it needs it.
struct CommandCase {
    const char* what;
    std::vector<CatalogRecord> before;  // the catalogue before the run
    bool drive;                         // an image in drive A
    ImageRecipe image;
    const char* keys;                   // F10 ends every script
    std::vector<Lines> boxes;           // message boxes shown, in order
    std::vector<CatalogRecord> after;   // the catalogue after the run
    std::string label_after;            // the image's label after the run
    bool write_protected = false;
};

// GoogleTest finds this by argument type and prints the description for a failed case instead of
// the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.what; }

class DiskCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DiskCommands, ShowMessagesAndChangeTheCatalogueAsTheySay) {
    const CommandCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"), c.before);
    // An empty path stands for a run without a disk in drive A, as F3 needs none.
    std::string image = c.drive ? dir.at("a.img") : "";
    if (c.drive) make_image(image, c.image);
    // This has to follow make_image, which still writes the file. Where the file cannot be made
    // unwritable, the label would be written after all and the expected error box would not come,
    // so the case is skipped.
    if (c.write_protected && !make_unwritable(image)) GTEST_SKIP() << "cannot write-protect a file here";

    pc::HeadlessResult result = run_dsklog(dir, c.keys, image);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 0);
    // The whole list is compared, so a case with no boxes also fails when an unexpected message
    // shows.
    EXPECT_EQ(message_boxes(result), c.boxes);
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(c.after));
    if (c.drive) {
        EXPECT_EQ(image_label(image), c.label_after);
        // The label is written into the image's root directory, so the file system is checked for
        // damage after each run with a disk, also when the write was refused.
        EXPECT_TRUE(fsck_clean(image));
    }
}

// The sizes tell new records from old ones. The F2 case starts with A.TXT at 1 and GONE.TXT at 9;
// afterwards A.TXT must have 5, NEW.COM must be there with 7 and GONE.TXT must have gone.
const ImageRecipe work_disk = {"WORK", {{"A.TXT", 5, ""}, {"NEW.COM", 7, ""}}};

// The key scripts follow the screens: after a typed label the first Enter ends the entry, and a
// further Enter closes a message box. So F1 "fresh" Enter F10 expects no box, while F1 "fresh"
// Enter Enter F10 expects one. Labels are typed in small letters and expected in capitals; "new
// disk" becomes NEWDISK, without its blank. Tests are named by number because the descriptions
// hold blanks and punctuation, which GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskCommands,
    ::testing::Values(
        CommandCase{"F1 records every entry of a labelled disk", neighbours, true, work_disk, "F1 F10", {},
                    with_neighbours({catalog_entry("WORK", "A.TXT", 5), catalog_entry("WORK", "NEW.COM", 7)}), "WORK"},
        CommandCase{"F1 on a catalogued label changes nothing", with_neighbours({catalog_entry("WORK", "OLD.TXT")}),
                    true, work_disk, "F1 Enter F10", {ALREADY_CATALOGUED},
                    with_neighbours({catalog_entry("WORK", "OLD.TXT")}), "WORK"},
        CommandCase{"F1 on an unlabelled disk asks, writes the label, then records", neighbours, true,
                    {"", {{"A.TXT", 5, ""}}}, R"(F1 "fresh" Enter F10)", {},
                    with_neighbours({catalog_entry("FRESH", "A.TXT", 5)}), "FRESH"},
        CommandCase{"F1 writes a long entered label as DOS keeps it", {}, true, {"", {{"A.TXT", 5, ""}}},
                    R"(F1 "abcdefghijk" Enter F10)", {}, {catalog_entry("ABCDEFGHIJK", "A.TXT", 5)}, "ABCDEFGHIJK"},
        CommandCase{"F1 keeps the written label when it is already catalogued",
                    with_neighbours({catalog_entry("FRESH", "OLD.TXT")}), true, {"", {{"A.TXT", 5, ""}}},
                    R"(F1 "fresh" Enter Enter F10)", {ALREADY_CATALOGUED},
                    with_neighbours({catalog_entry("FRESH", "OLD.TXT")}), "FRESH"},
        CommandCase{"F1 when the label cannot be written", neighbours, true, full_root(),
                    R"(F1 "fresh" Enter Enter F10)", {WRITE_ERROR}, neighbours, ""},
        CommandCase{"F1 on an unlabelled, write-protected disk", neighbours, true, {"", {{"A.TXT", 5, ""}}},
                    R"(F1 "fresh" Enter Enter F10)", {WRITE_ERROR}, neighbours, "", true},
        CommandCase{"F1 on an empty labelled disk records nothing, so F2 then finds no disk", neighbours, true,
                    {"EMPTY", {}}, "F1 F2 Enter F10", {NOT_IN_CATALOG}, neighbours, "EMPTY"},
        CommandCase{"F2 on an unlabelled disk", neighbours, true, {"", {{"A.TXT", 5, ""}}}, "F2 Enter F10",
                    {NOT_LABELLED}, neighbours, ""},
        CommandCase{"F2 on a disk that is not catalogued", neighbours, true, work_disk, "F2 Enter F10",
                    {NOT_IN_CATALOG}, neighbours, "WORK"},
        CommandCase{"F2 replaces the records by the disk's directory",
                    with_neighbours({catalog_entry("WORK", "A.TXT", 1), catalog_entry("WORK", "GONE.TXT", 9)}), true,
                    work_disk, "F2 F10", {},
                    with_neighbours({catalog_entry("WORK", "A.TXT", 5), catalog_entry("WORK", "NEW.COM", 7)}), "WORK"},
        CommandCase{"F2 on a catalogued disk that is now empty removes it",
                    with_neighbours({catalog_entry("WORK", "A.TXT", 1), catalog_entry("WORK", "B.TXT", 2)}), true,
                    {"WORK", {}}, "F2 F2 Enter F10", {NOT_IN_CATALOG}, neighbours, "WORK"},
        CommandCase{"F3 with a label that is not catalogued", neighbours, false, {}, R"(F3 "work" Enter Enter F10)",
                    {NOT_IN_CATALOG}, neighbours, ""},
        CommandCase{"F3 removes every record of the label and no other, with no disk at hand",
                    with_neighbours({catalog_entry("WORK", "A.TXT"), catalog_entry("WORK", "B.TXT"),
                                     catalog_entry("WORK", "C.TXT")}),
                    false, {}, R"(F3 "work" Enter F10)", {}, neighbours, ""},
        CommandCase{"F3 with a label that differs from another only after its eighth character",
                    with_neighbours({catalog_entry("WORKDISKAB2", "A.TXT")}), false, {},
                    R"(F3 "workdiskab2" Enter F10)", {}, neighbours, ""},
        CommandCase{"F4 on a labelled disk", neighbours, true, work_disk, "F4 Enter F10", {RELABEL}, neighbours, "WORK"},
        CommandCase{"F4 writes a label and leaves the catalogue alone", neighbours, true, {"", {{"A.TXT", 5, ""}}},
                    R"(F4 "new disk" Enter F10)", {}, neighbours, "NEWDISK"},
        CommandCase{"F4 when the label cannot be written", neighbours, true, full_root(),
                    R"(F4 "fresh" Enter Enter F10)", {WRITE_ERROR}, neighbours, ""}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

// Every kind of entry on one disk: the records carry what DOS finds, in its order, as mdir lists it.
TEST(DiskScan, RecordsEveryKindOfEntryAsDosFindsIt) {
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"));
    std::string image = dir.at("mixed.img");
    make_image(image, {"MIXED",
                       {{"NORMAL.TXT", 10, ""},
                        {"READONLY.DOC", 11, "+r"},
                        {"HIDDEN.SYS", 12, "+h"},
                        {"SYSTEM.BIN", 13, "+s"},
                        {"PLAIN", 14, "-a"},
                        {"DELETED.TMP", 15, ""},
                        {"Long file name.txt", 16, ""},
                        {"SUBDIR/", 0, ""},
                        {"QAMPLE.TXT", 17, ""}}});
    // The entry is deleted after it was made, so the directory keeps a slot marked as deleted that
    // the scan must pass over. Nine entries less this one leave the eight expected below.
    ASSERT_EQ(shell_status("mdel -i " + image + " ::DELETED.TMP"), 0);
    // A name that begins with E5h is kept with 05h in its first byte.
    {
        // Opened for reading and writing together, so the image is not truncated. The enclosing
        // braces close the stream, which puts the changed byte on disk before the program runs.
        std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A directory entry holds the name as eight characters and three, padded with blanks and
        // without the dot. QAMPLE.TXT is a placeholder whose first byte is replaced, since E5h
        // there would mark the entry as deleted.
        size_t at = bytes.find("QAMPLE  TXT");
        ASSERT_NE(at, std::string::npos);
        file.seekp(static_cast<std::streamoff>(at));
        file.put('\x05');
    }

    pc::HeadlessResult result = run_dsklog(dir, "F1 F10", image);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(message_boxes(result), std::vector<Lines>{});

    // Attributes are bit sums: 0x21 is archive (0x20) plus read-only (0x01), and PLAIN has 0x00
    // because its archive bit was taken off. The long name appears only as its short alias. "\xE5"
    // is a string of its own because the A after it would otherwise be read as another hex digit.
    struct Expected {
        const char* name;
        uint8_t attribute;
        uint32_t size;
    } expected[] = {
        {"NORMAL  TXT", 0x20, 10}, {"READONLYDOC", 0x21, 11}, {"HIDDEN  SYS", 0x22, 12},
        {"SYSTEM  BIN", 0x24, 13}, {"PLAIN      ", 0x00, 14}, {"LONGFI~1TXT", 0x20, 16},
        {"SUBDIR     ", 0x10, 0},  {"\xE5" "AMPLE  TXT", 0x20, 17},
    };
    std::vector<CatalogRecord> records = read_catalog(dir.at("dsklog.dbf"));
    // The names below are all different, so eight records with each name found leave no room for
    // an extra one, such as the volume label or a long-name slot.
    ASSERT_EQ(records.size(), std::size(expected));
    for (const Expected& e : expected) {
        auto found = std::find_if(records.begin(), records.end(), [&](const CatalogRecord& r) {
            return std::memcmp(r.bytes, e.name, 11) == 0;
        });
        // Stops the test before found is dereferenced, which would be invalid at the end of the
        // list.
        ASSERT_NE(found, records.end()) << e.name;
        // Offsets in the record: name 0 to 10, disk label 11 to 21, attribute 22, date 23 and 24,
        // time 25 and 26, size 27 to 30. Date and time have their low byte first.
        const uint8_t* b = found->bytes;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 11), 11), "MIXED      ") << e.name;
        EXPECT_EQ(b[22], e.attribute) << e.name;
        uint32_t size = 0;
        // Offset 27 is not aligned for a 32-bit value, hence the copy instead of a cast.
        std::memcpy(&size, b + 27, 4);
        EXPECT_EQ(size, e.size) << e.name;
        if (e.attribute & 0x10) continue;  // a directory's time is when mmd made it
        EXPECT_EQ(b[23] | b[24] << 8, FILE_DATE_WORD) << e.name;
        EXPECT_EQ(b[25] | b[26] << 8, FILE_TIME_WORD) << e.name;
    }
    // Cross-check with mtools: the same short names (mdir shows the E5h name its own way).
    std::vector<std::string> listed = mdir_names(image), recorded;
    for (const CatalogRecord& r : records) {
        std::string text = describe(r);
        // Takes the part between the first and the last slash: in MIXED/NORMAL.TXT/10 these are at
        // 5 and 16, so 10 characters from position 6 give NORMAL.TXT.
        size_t first = text.find('/'), last = text.rfind('/');
        std::string name = text.substr(first + 1, last - first - 1);
        if (name[0] != '\xE5') recorded.push_back(name);
    }
    // The E5h name is dropped here by its unchanged part, as its first character may be shown
    // differently; the loop above has left it out of recorded. Seven names remain to compare on
    // each side.
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [](const std::string& n) { return n.find("AMPLE") != std::string::npos; }),
                 listed.end());
    // Both lists are sorted because only the names are compared here, not their order.
    std::sort(listed.begin(), listed.end());
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, listed);
}

}  // namespace
