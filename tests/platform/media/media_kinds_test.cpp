// Every kind of medium a drive reads, made with the real tools, through dsklog's drive (find first
// and next, the label search) and through dskutil add and find: each must show the root and the
// label of the volume it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "disk_fixture.h"
#include "dskutil_run.h"
#include "files.h"
#include "media_fixture.h"
#include "shell.h"

namespace {

using namespace media_test;

// One row of the table. Each test calls make in a fresh directory, so a test that writes to its
// medium cannot disturb another.
struct KindCase {
    const char* name;
    // Makes the medium in `dir`; the drive PATH that names it.
    std::function<std::string(const TempDir& dir)> make;
    std::string label;  // the volume's; "" for none
    // Looked at only for rows without a label, where F1 has to write one first; labelled rows
    // leave it false whatever their medium allows.
    bool read_only = false;  // a write is refused
};

std::string floppy(const TempDir& dir) { return raw_floppy(dir, "floppy.img", "FLOPPY"); }

const KindCase KINDS[] = {
    {"raw image", floppy, "FLOPPY"},
    {"ImageDisk", [](const TempDir& d) { return container(d, floppy(d), "imd"); }, "FLOPPY"},
    {"TeleDisk", [](const TempDir& d) { return container(d, floppy(d), "tele"); }, "FLOPPY"},
    {"CopyQM", [](const TempDir& d) { return container(d, floppy(d), "copyqm"); }, "FLOPPY"},
    {"CPCEMU DSK", [](const TempDir& d) { return container(d, floppy(d), "dsk"); }, "FLOPPY"},
    {"extended DSK", [](const TempDir& d) { return container(d, floppy(d), "edsk"); }, "FLOPPY"},
    {"DOS 1.x 160K", [](const TempDir& d) { return dos1_disk(d, 160); }, ""},
    {"DOS 1.x 180K", [](const TempDir& d) { return dos1_disk(d, 180); }, ""},
    {"DOS 1.x 320K", [](const TempDir& d) { return dos1_disk(d, 320); }, ""},
    {"DOS 1.x 360K", [](const TempDir& d) { return dos1_disk(d, 360); }, ""},
    {"DOS 1.x 160K as ImageDisk", [](const TempDir& d) { return container(d, dos1_disk(d, 160), "imd", "ibm160"); }, "",
     true},
    {"DOS 1.x 360K as TeleDisk", [](const TempDir& d) { return container(d, dos1_disk(d, 360), "tele", "ibm360"); }, "",
     true},
    {"MBR: the first FAT partition", [](const TempDir& d) { return partitioned(d, Table::mbr); }, "PARTONE"},
    {"MBR: partition 2", [](const TempDir& d) { return partitioned(d, Table::mbr) + "@2"; }, "PARTTWO"},
    {"MBR: logical partition 5", [](const TempDir& d) { return partitioned(d, Table::extended) + "@5"; }, "PARTTWO"},
    {"GPT: the first FAT partition", [](const TempDir& d) { return partitioned(d, Table::gpt); }, "PARTONE"},
    {"GPT: partition 2", [](const TempDir& d) { return partitioned(d, Table::gpt) + "@2"; }, "PARTTWO"},
    {"gzip of a raw image", [](const TempDir& d) { return gzipped(d, floppy(d)); }, "FLOPPY"},
    {"gzip with padding after it",
     [](const TempDir& d) {
         std::string packed = gzipped(d, floppy(d));
         // 512 zero bytes after the gzip trailer are not another member; the image has to open as
         // if they were not there.
         write_file(packed, file_bytes(packed) + std::string(512, '\0'));
         return packed;
     },
     "FLOPPY"},
    {"gzip of two members, the image's halves",
     [](const TempDir& d) {
         std::string image = floppy(d), packed = d.at("halves.gz");
         // A 360K image is 368640 bytes, so head and tail take 184320 each with no overlap.
         // Members written one after another unpack to their joined contents; a reader that
         // stopped after the first would see half a disk.
         must("head -c 184320 " + image + " | gzip -c > " + packed + " && tail -c 184320 " + image + " | gzip -c >> " + packed);
         return packed;
     },
     "FLOPPY"},
    {"gzip of ImageDisk", [](const TempDir& d) { return gzipped(d, container(d, floppy(d), "imd")); }, "FLOPPY"},
    {"ZIP of a raw image", [](const TempDir& d) { return zipped(d, "one.zip", {floppy(d)}); }, "FLOPPY"},
    {"ZIP of TeleDisk", [](const TempDir& d) { return zipped(d, "td.zip", {container(d, floppy(d), "tele")}); },
     "FLOPPY"},
    {"ZIP of a partitioned image",
     [](const TempDir& d) { return zipped(d, "hd.zip", {partitioned(d, Table::mbr)}); }, "PARTONE"},
    {"ZIP of a partitioned image, member and partition named",
     [](const TempDir& d) { return zipped(d, "hd.zip", {partitioned(d, Table::mbr)}) + "@mbr.img@2"; }, "PARTTWO"},
    {"ZIP of a text and an image: the image",
     [](const TempDir& d) {
         // The text goes into the archive first, so taking the first member without looking at its
         // content would fail.
         write_file(d.at("notes.txt"), "not a disk\n");
         return zipped(d, "mixed.zip", {d.at("notes.txt"), floppy(d)});
     },
     "FLOPPY"},
    {"ZIP of two images: the second by name",
     [](const TempDir& d) {
         return zipped(d, "two.zip", {floppy(d), raw_floppy(d, "second.img", "SECOND")}) + "@second.img";
     },
     "SECOND"},
    {"a file whose name has an @ in it", [](const TempDir& d) { return raw_floppy(d, "disk@2.img", "AT"); }, "AT"},
};

class MediaKinds : public ::testing::TestWithParam<KindCase> {};

// F1 in the whole program: a labelled disk's root recorded under its label; an unlabelled one
// labelled first (written on a raw image; on a read-only kind refused as on a write-protected
// disk, and nothing recorded).
TEST_P(MediaKinds, F1RecordsTheRoot) {
    const KindCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"));
    std::string path = c.make(dir);
    // The same keys go to a writable and a read-only unlabelled disk; only the expected records
    // differ. The label is typed in lower case and expected back as NAMED.
    pc::HeadlessResult result = run_dsklog(dir, c.label.empty() ? R"(F1 "named" Enter Enter F10)" : "F1 F10", path);
    ASSERT_EQ(result.error, "");
    std::string label = c.label.empty() ? "NAMED" : c.label;
    std::vector<std::string> expected;
    // Stays empty for an unlabelled read-only medium: the label cannot be written, so no record
    // may appear either.
    if (!c.label.empty() || !c.read_only)
        for (const std::string& name : root_names()) expected.push_back(label + "/" + name);
    std::vector<std::string> recorded;
    // Cuts each record at its last slash, which leaves label and name, such as NAMED/GAME.EXE, to
    // compare.
    for (const std::string& record : contents(read_catalog(dir.at("dsklog.dbf"))))
        recorded.push_back(record.substr(0, record.rfind('/')));
    // Only the expected list is sorted, so the records must already come in that order:
    // FLOPPY/DATA, FLOPPY/GAME.EXE, FLOPPY/README.TXT.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
    // Reached by the raw DOS 1.x images alone. Reading the image file with another tool shows that
    // the label got into the file and not just into the catalogue.
    if (c.label.empty() && !c.read_only) {
        EXPECT_EQ(image_label(path), "NAMED") << "the label as mtools reads it";
    }
}

TEST_P(MediaKinds, DrivesShowTheRootAndLabel) {
    const KindCase& c = GetParam();
    TempDir dir;
    std::string path = c.make(dir);
    // An ordered comparison: the drive has to give the entries in the order they stand in the
    // directory, not sorted.
    EXPECT_EQ(drive_root(path), root_names());
    EXPECT_EQ(drive_label(path), c.label);
}

// The CSV rows of dskutil find '*.*': label and path.
std::vector<std::pair<std::string, std::string>> found_rows(const std::string& csv) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        // getline stops at the line feed, so a CRLF line still ends in a carriage return, which
        // would stick to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at plain commas and knows no quoting, which is enough for the labels and names in
        // these media. A row that starts FLOPPY,\GAME.EXE, gives FLOPPY and \GAME.EXE.
        size_t comma = line.find(',');
        // With no second comma next is npos, and the length is then large enough for substr to
        // take the rest of the line.
        size_t next = line.find(',', comma + 1);
        rows.emplace_back(line.substr(0, comma), line.substr(comma + 1, next - comma - 1));
    }
    return rows;
}

TEST_P(MediaKinds, DskutilCataloguesTheWholeDisk) {
    const KindCase& c = GetParam();
    TempDir dir;
    std::string path = c.make(dir);
    std::string catalog = dir.at("cat.dbf");
    ASSERT_EQ(run_dskutil({{"create", catalog}, dir.path}).exit_code, 0);
    // The option gives the unlabelled disks a label taken from the file name; a disk with a label
    // of its own keeps it, as the check below requires.
    RunResult added = run_dskutil({{"add", "--label-from-name", "--catalog=" + catalog, path}, dir.path});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    // A disk catalogued with a warning also exits with 0, so the empty error output is what shows
    // that nothing, such as a sector without data, was reported.
    EXPECT_EQ(added.err, "");
    RunResult found = run_dskutil({{"find", "--format=csv", "--catalog=" + catalog, "*.*"}, dir.path});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    std::vector<std::pair<std::string, std::string>> rows = found_rows(found.out);
    // DATA is an empty directory, so the whole disk has just the root's three entries.
    ASSERT_EQ(rows.size(), root_names().size()) << found.out;
    for (const auto& [label, entry] : rows) {
        // For an unlabelled disk the label depends on the file name that make chose, so it is not
        // compared.
        if (!c.label.empty()) {
            EXPECT_EQ(label, c.label);
        }
        EXPECT_NE(std::find(root_names().begin(), root_names().end(), entry.substr(1)), root_names().end()) << entry;
    }
}

// gtest accepts only letters, digits and underscores in these names and wants them unique, so two
// rows must not differ in punctuation alone: "GPT: partition 2" becomes GPT__partition_2. The cast
// is there because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Kinds, MediaKinds, ::testing::ValuesIn(KINDS), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace

namespace {

// A CD-ROM image in the stack: a partition table that names no FAT partition leaves the whole
// image to the volume readers (xorriso -partition_offset writes an MBR before the volume), and a
// packed one is unpacked as any image is.
struct CdCase {
    const char* name;
    // Gets the finished CD-ROM image and returns the path to mount: the image itself or a packed
    // copy in the same directory.
    std::function<std::string(const TempDir&, const std::string& iso)> make;
};

const CdCase CD_KINDS[] = {
    {"a hybrid CD-ROM image", [](const TempDir&, const std::string& iso) { return iso; }},
    {"a ZIP of a CD-ROM image", [](const TempDir& d, const std::string& iso) { return zipped(d, "cd.zip", {iso}); }},
    {"a gzip of a CD-ROM image", [](const TempDir& d, const std::string& iso) { return gzipped(d, iso); }},
};

class CdInTheStack : public ::testing::TestWithParam<CdCase> {};

TEST_P(CdInTheStack, IsReadAsTheCdRom) {
    TempDir dir;
    write_file(dir.at("readme.txt"), "on a CD\n");
    std::string iso = dir.at("hybrid.iso");
    must("xorriso -as mkisofs -quiet -V HYBRID -partition_offset 16 -o " + iso + " " + dir.at("readme.txt") + " 2>/dev/null");
    // Bytes 510 and 511 hold the MBR signature. Without this check an image that got no partition
    // table would pass the test without trying the case it is for.
    ASSERT_EQ(file_bytes(iso).substr(510, 2), "\x55\xAA") << "no partition table";
    std::string path = GetParam().make(dir, iso);
    EXPECT_EQ(drive_label(path), "HYBRID");
    // The file went in as readme.txt; the drive has to show it in upper case and with nothing else
    // beside it.
    EXPECT_EQ(drive_root(path), std::vector<std::string>{"README.TXT"});
}

// The prefix Kinds can be used again because the suite's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Kinds, CdInTheStack, ::testing::ValuesIn(CD_KINDS), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
