// dskutil on media: a ZIP of several images is a disk each under FILE@MEMBER, a folder is walked
// for images by content (a CD-ROM image among them; other files passed over, an unreadable one
// named), --partition picks a
// partition for add and verify, a bomb is refused with its limit named.
#include <gtest/gtest.h>

#include <filesystem>

#include "dskutil_run.h"
#include "files.h"
#include "media_fixture.h"
#include "shell.h"

namespace {

using namespace media_test;

struct Catalogue {
    TempDir dir;
    std::string path = dir.at("cat.dbf");
    Catalogue() { EXPECT_EQ(run_dskutil({{"create", path}, dir.path}).exit_code, 0); }
    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, "--catalog=" + path);
        return run_dskutil({args, dir.path});
    }
    // The deep catalogue's disks: "LABEL image_path", in label order.
    std::vector<std::string> disks() {
        return lines_of(must("sqlite3 -separator ' ' " + shell_quoted(path) +
                             " \"SELECT trim(label), image_path FROM deep_disks ORDER BY label\""));
    }
};

TEST(MediaDskutil, AZipOfTwoImagesIsTwoDisksNamedByMember) {
    Catalogue c;
    std::string zip = zipped(c.dir, "pair.zip", {raw_floppy(c.dir, "first.img", "FIRST"), raw_floppy(c.dir, "second.img", "SECOND")});
    RunResult added = c.run({"add", zip});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(lines_of(added.out).back(), "added 2, updated 0, skipped 0, failed 0; entries catalogued: 6");
    EXPECT_EQ(c.disks(), (std::vector<std::string>{"FIRST " + zip + "@first.img", "SECOND " + zip + "@second.img"}));
    RunResult verified = c.run({"verify", zip});
    EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
    EXPECT_EQ(lines_of(verified.out), (std::vector<std::string>{zip + "@first.img: the same as FIRST",
                                                                zip + "@second.img: the same as SECOND"}));
}

TEST(MediaDskutil, AFolderIsWalkedForImagesByContent) {
    Catalogue c;
    TempDir collection;
    std::filesystem::create_directories(collection.at("sub/deeper"));
    raw_floppy(collection, "plain.bin", "PLAIN");  // a name that says nothing
    std::string imd = container(collection, raw_floppy(collection, "for-imd.tmp", "INIMD"), "imd");
    std::filesystem::remove(collection.at("for-imd.tmp"));
    std::string gz = gzipped(collection, raw_floppy(collection, "sub/packed.img", "PACKED"));
    std::filesystem::remove(collection.at("sub/packed.img"));
    std::filesystem::rename(gz, collection.at("sub/deeper/packed.gz"));
    write_file(collection.at("notes.txt"), "a text, not a disk\n");
    write_file(collection.at("sub/empty.img"), "");
    gzipped(collection, collection.at("notes.txt"));                                   // a gzip of a text
    write_file(collection.at("sub/broken.imd"), std::string("IMD 1.18: damaged\x1A", 18) + std::string(40, '\xFF'));
    std::filesystem::create_directories(c.dir.at("cd"));
    write_file(c.dir.at("cd/readme.txt"), "on a CD\n");
    must("xorriso -as mkisofs -quiet -V ONCD -o " + collection.at("sub/disc.bin") + " " + c.dir.at("cd"));
    RunResult added = c.run({"add", collection.path});
    EXPECT_EQ(added.exit_code, 1) << added.err;
    EXPECT_EQ(lines_of(added.out).back(), "added 4, updated 0, skipped 0, failed 1; entries catalogued: 10") << added.out;
    std::vector<std::string> errors = lines_of(added.err);
    ASSERT_EQ(errors.size(), 1u) << added.err;
    EXPECT_EQ(errors[0].rfind("dskutil add: " + collection.at("sub/broken.imd") + ": the image cannot be read (", 0), 0u)
        << errors[0];
    EXPECT_EQ(c.disks(), (std::vector<std::string>{"INIMD " + imd, "ONCD " + collection.at("sub/disc.bin"),
                                                   "PACKED " + collection.at("sub/deeper/packed.gz"),
                                                   "PLAIN " + collection.at("plain.bin")}));
}

// Each container is decoded by one run of the floppy image reader, whether named or found in a
// folder, and whole or root only: the reader is libdsk in a process of its own, so every run
// counts, and a container that hangs it would be waited on each time.
TEST(MediaDskutil, AContainerIsDecodedOnce) {
    Catalogue c;
    TempDir collection;
    container(collection, raw_floppy(collection, "a.tmp", "FIRST"), "imd");
    container(collection, raw_floppy(collection, "b.tmp", "SECOND"), "td0");
    std::filesystem::remove(collection.at("a.tmp"));
    std::filesystem::remove(collection.at("b.tmp"));
    std::string runs = c.dir.at("runs");
    std::string counting = c.dir.at("counting-reader");
    write_file(counting, "#!/bin/sh\necho run >> " + runs + "\nexec " FLOPPY_READER_PATH " \"$@\"\n");
    std::filesystem::permissions(counting, std::filesystem::perms::owner_all);
    setenv("DSKLOG_FLOPPY_READER", counting.c_str(), 1);
    const std::pair<std::vector<std::string>, const char*> adds[] = {
        {{"add", collection.path}, "added 2, updated 0, skipped 0, failed 0; entries catalogued: 6"},
        {{"add", "--update", "--root-only", collection.path}, "added 0, updated 2, skipped 0, failed 0; entries catalogued: 6"}};
    for (const auto& [add, summary] : adds) {
        std::filesystem::remove(runs);
        RunResult added = c.run(add);
        EXPECT_EQ(added.exit_code, 0) << added.err;
        EXPECT_EQ(lines_of(added.out).back(), summary);
        EXPECT_EQ(lines_of(file_bytes(runs)).size(), 2u) << summary;
    }
    unsetenv("DSKLOG_FLOPPY_READER");
}

TEST(MediaDskutil, PartitionOptionPicksThePartitionForAddAndVerify) {
    Catalogue c;
    std::string image = partitioned(c.dir, Table::mbr);
    RunResult added = c.run({"add", "--partition=2", image});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(c.disks(), (std::vector<std::string>{"PARTTWO " + image + "@2"}));
    EXPECT_EQ(lines_of(c.run({"verify", "--partition=2", image}).out),
              (std::vector<std::string>{image + "@2: the same as PARTTWO"}));
    EXPECT_EQ(c.run({"add", "--partition=two", image}).exit_code, 2);
    RunResult missing = c.run({"add", "--partition=3", image});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("the image has no partition 3"), std::string::npos) << missing.err;
}

TEST(MediaDskutil, ABombIsRefusedWithItsLimitNamed) {
    Catalogue c;
    std::string zeros = c.dir.at("zeros.img");
    must("head -c 20M /dev/zero > " + zeros);
    std::string bomb = gzipped(c.dir, zeros);
    RunResult added = c.run({"add", bomb});
    EXPECT_EQ(added.exit_code, 1);
    EXPECT_EQ(lines_of(added.err),
              (std::vector<std::string>{"dskutil add: " + bomb + ": the image cannot be read (a packed image unpacks past "
                                        "1000 times its packed size); nothing of it was catalogued"}));
}

}  // namespace

namespace {

// --label-from-name takes a ZIP member's own name, and a partition's number after the name.
TEST(MediaDskutil, LabelsFromNamesOfMembersAndPartitions) {
    Catalogue c;
    std::string zip = zipped(c.dir, "pair.zip", {raw_floppy(c.dir, "first.img", ""), raw_floppy(c.dir, "second.img", "")});
    std::string disk = partitioned(c.dir, Table::mbr);
    for (const char* partition : {"1", "2"}) must("mlabel -c -i " + disk + "@@" + (partition[0] == '1' ? "1M" : "5M") + " ::");
    RunResult added = c.run({"add", "--label-from-name", zip, disk, disk + "@2"});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(c.disks(), (std::vector<std::string>{"FIRST " + zip + "@first.img", "MBR " + disk, "MBR_2 " + disk + "@2",
                                                   "SECOND " + zip + "@second.img"}));
}

}  // namespace

namespace {

// Marks the first sector of a cylinder (head 0) of an ImageDisk file as one without data: its
// record becomes type 0 and loses its bytes.
constexpr const char* UNAVAILABLE_SECTOR = R"(import sys
path, cyl = sys.argv[1], int(sys.argv[2])
b = bytearray(open(path, 'rb').read())
i = b.index(0x1A) + 1
while i < len(b):
    mode, c, h, n, size = b[i:i + 5]
    j = i + 5 + n
    if h & 0x80: j += n
    if h & 0x40: j += n
    for s in range(n):
        kind = b[j]
        length = 0 if kind == 0 else (1 if kind % 2 == 0 else 128 << size)
        if c == cyl and (h & 1) == 0 and s == 0:
            del b[j + 1:j + 1 + length]
            b[j] = 0
            open(path, 'wb').write(b)
            sys.exit(0)
        j += 1 + length
    i = j
sys.exit(1)
)";

// A container's sector without data reads as zeros: the disk is catalogued with a warning saying so.
TEST(MediaDskutil, AContainerSectorWithoutDataIsAWarning) {
    Catalogue c;
    std::string imd = container(c.dir, raw_floppy(c.dir, "floppy.img", "GAPS"), "imd");
    write_file(c.dir.at("patch.py"), UNAVAILABLE_SECTOR);
    must("python3 " + c.dir.at("patch.py") + " " + imd + " 10");
    RunResult added = c.run({"add", imd});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(lines_of(added.err), (std::vector<std::string>{"dskutil add: " + imd + ": warning: \\: the image container "
                                                             "holds no data for 1 sector, which reads as zeros"}));
    EXPECT_EQ(c.disks(), (std::vector<std::string>{"GAPS " + imd}));
}

}  // namespace
