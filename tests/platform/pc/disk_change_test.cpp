// A disk changed behind a drive letter whose volume the drive keeps mounted: another image renamed
// over the path, or the file rewritten in place, between two searches (read as the new disk) or
// between the steps of one (the search fails: "invalid disk change"); new media under the same
// block device; a label written in the middle of a search by the drive itself (the same disk).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <functional>

#include "dos_driver.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

// File times come from the kernel's coarse clock, so a write in the tick of the file's last change
// could leave its times as they were. Waiting for the next tick makes every change show in them.
void wait_for_next_tick() {
    timespec start{}, now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    do {
        timespec nap{0, 1000000};
        nanosleep(&nap, nullptr);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

// Ways the image at `drive` becomes the image `other`, which has the same size.
struct Change {
    const char* what;
    std::function<void(const std::string& drive, const std::string& other)> apply;
};

const Change CHANGES[] = {
    {"another image renamed over it",
     [](const std::string& drive, const std::string& other) {
         std::filesystem::copy_file(other, drive + ".new");
         std::filesystem::rename(drive + ".new", drive);
     }},
    {"rewritten in place with the same size",
     [](const std::string& drive, const std::string& other) { patch(drive, 0, read_bytes(other)); }},
    {"rewritten in place and its times put back",
     [](const std::string& drive, const std::string& other) {
         struct stat before;
         ASSERT_EQ(::stat(drive.c_str(), &before), 0);
         patch(drive, 0, read_bytes(other));
         timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, drive.c_str(), times, 0), 0);
     }},
};

// Two volumes of one size and layout: ONE with files A0.DAT ..., TWO with BIG.BIN and then files
// B0.DAT ..., so that TWO's root entries stand at other places and, on FAT32, its root's chain
// goes on in other clusters than ONE's.
class ChangedImage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string options = GetParam();
        bool fat32 = options.find("-F 32") != std::string::npos;
        int kilobytes = fat32 ? 34000 : 1440, files = fat32 ? 40 : 12;
        make_image(one, options + " -n ONE", kilobytes);
        add_files(one, files, 'A');
        make_image(two, options + " -n TWO", kilobytes);
        add_file(two, "BIG.BIN", 20000);
        add_files(two, files, 'B');
        boot_machine({{'A', one}, {'B', two}});
        one_names = names_of(find_all("a:*.*", 0x16));
        two_names = names_of(find_all("b:*.*", 0x16));
        ASSERT_EQ(one_names.size(), static_cast<size_t>(files));
        ASSERT_EQ(two_names.size(), static_cast<size_t>(files + 1));
    }

    // A fresh copy of ONE behind drive A.
    void mount_one() {
        std::filesystem::remove(drive);
        std::filesystem::copy_file(one, drive);
        boot_machine({{'A', drive}});
    }

    TempDir dir;
    std::string one = dir.at("one.img"), two = dir.at("two.img"), drive = dir.at("drive.img");
    std::vector<std::string> one_names, two_names;
};

TEST_P(ChangedImage, BetweenTwoSearchesTheSecondReadsTheNewDisk) {
    for (const Change& change : CHANGES) {
        SCOPED_TRACE(change.what);
        mount_one();
        std::string label;
        ASSERT_EQ(search_label(1, &label), 0x00);
        EXPECT_EQ(label, "ONE        ");
        EXPECT_EQ(names_of(find_all("a:*.*", 0x16)), one_names);
        wait_for_next_tick();
        change.apply(drive, two);
        EXPECT_EQ(names_of(find_all("a:*.*", 0x16)), two_names);
        ASSERT_EQ(search_label(1, &label), 0x00);
        EXPECT_EQ(label, "TWO        ");
        EXPECT_TRUE(critical_calls().empty());
    }
}

// The entries of a search of drive A, begun with find first and carried on with find next until
// `stop` of them are found (or none is left).
std::vector<std::string> search_until(size_t stop) {
    set_dta(SEARCH_AREA);
    std::vector<std::string> names;
    for (DosResult r = find_first("a:*.*", 0x16); !r.carry; r = find_next()) {
        names.push_back(found_entry().name);
        if (names.size() == stop) break;
    }
    return names;
}

void expect_invalid_disk_change(const DosResult& r) {
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x22);
    ASSERT_EQ(critical_calls().size(), 1u);
    EXPECT_EQ(critical_calls()[0].di, 0x0F);
    EXPECT_EQ(critical_calls()[0].al, 0);
}

TEST_P(ChangedImage, BetweenFindFirstAndFindNextTheSearchFailsAsAnInvalidDiskChange) {
    // Half of ONE is found, or all of it (the next find would say there are no more); the find
    // after the change fails rather than go on in TWO, and a search begun afresh reads TWO.
    for (size_t found : {one_names.size() / 2, one_names.size()}) {
        for (const Change& change : CHANGES) {
            SCOPED_TRACE(change.what + std::string(", after ") + std::to_string(found) + " entries");
            mount_one();
            ASSERT_EQ(search_until(found), std::vector<std::string>(one_names.begin(), one_names.begin() + found));
            wait_for_next_tick();
            change.apply(drive, two);
            DosResult r = find_next();
            expect_invalid_disk_change(r);
            EXPECT_EQ(names_of(find_all("a:*.*", 0x16)), two_names);
        }
    }
}

TEST_P(ChangedImage, AWriteThroughAMemoryMapDuringASearchFailsItsLastFind) {
    // No event reports such a write while the writer keeps its map, so the search goes on; the
    // file's times show it when the disk is compared at the search's end. The byte written is in
    // the last sector, which no file uses, so that the rest of the search reads as before.
    mount_one();
    ASSERT_EQ(search_until(one_names.size() / 2).size(), one_names.size() / 2);
    wait_for_next_tick();
    struct stat before, after;
    ASSERT_EQ(::stat(drive.c_str(), &before), 0);
    int fd = ::open(drive.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* map = ::mmap(nullptr, static_cast<size_t>(before.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    static_cast<uint8_t*>(map)[before.st_size - 1] ^= 0xFF;
    ASSERT_EQ(::stat(drive.c_str(), &after), 0);
    bool marked = after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    DosResult last{};
    for (size_t steps = 0; marked && steps <= one_names.size() && !(last = find_next()).carry; ++steps) {
    }
    ::munmap(map, static_cast<size_t>(before.st_size));  // which reports the write
    if (!marked) GTEST_SKIP() << "this file system does not mark a file written through a map";
    expect_invalid_disk_change(last);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ChangedImage, ::testing::Values("", "-F 32 -s 1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Fat12Floppy" : "Fat32RootOfThreeClusters");
                         });

// An unlabelled floppy with F0.DAT, F1.DAT and F2.DAT: a label created after find first lands in
// the slot after F2.DAT, and the search, which asks for labels too, comes to it.
void expect_search_finds_label_written_meanwhile(const std::string& path) {
    boot_machine({{'A', path}});
    set_dta(SEARCH_AREA);
    std::vector<std::string> names;
    DosResult r = find_first("a:*.*", 0x3F);
    ASSERT_FALSE(r.carry);
    names.push_back(found_entry().name);
    ASSERT_FALSE(create("A:\\MIDDLE").carry);
    for (r = find_next(); !r.carry && names.size() < 10; r = find_next()) names.push_back(found_entry().name);
    EXPECT_EQ(names, (std::vector<std::string>{"F0.DAT", "F1.DAT", "F2.DAT", "MIDDLE"}));
    EXPECT_EQ(r.ax, 0x12);
    EXPECT_TRUE(critical_calls().empty());
}

TEST(LabelWrittenDuringASearch, IsFoundByTheSearchOnAnImageFile) {
    TempDir dir;
    std::string image = dir.at("u.img");
    make_image(image, "", 1440);
    add_files(image, 3);
    expect_search_finds_label_written_meanwhile(image);
}

TEST(LabelWrittenDuringASearch, IsFoundByTheSearchOnABlockDevice) {
    TempDir dir;
    std::string image = dir.at("u.img");
    make_image(image, "", 1440);
    add_files(image, 3);
    LoopDevice device(image);
    if (device.path.empty()) GTEST_SKIP() << "no loop device can be attached here";
    expect_search_finds_label_written_meanwhile(device.path);
    EXPECT_EQ(image_label(image), "MIDDLE");
}

// New media keep a block device's identity, times included: TWO is written into the loop device's
// backing file, not through the device, and the device's buffers dropped, as a disk change does.
void swap_media(const LoopDevice& device, const std::string& backing, const std::string& other) {
    struct stat before, after;
    ASSERT_EQ(::stat(device.path.c_str(), &before), 0);
    patch(backing, 0, read_bytes(other));
    must("blockdev --flushbufs " + device.path);
    ASSERT_EQ(::stat(device.path.c_str(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST(BlockDevice, NewMediaDuringASearchFailItsLastFind) {
    // The device cannot tell; its media are compared when the search comes to its end. TWO's root
    // has as many entries as ONE's, so that only that comparison can see the change.
    TempDir dir;
    std::string one = dir.at("one.img"), two = dir.at("two.img");
    make_image(one, "-n ONE", 1440);
    add_files(one, 6, 'A');
    make_image(two, "-n TWO", 1440);
    add_files(two, 6, 'B');
    LoopDevice device(one);
    if (device.path.empty()) GTEST_SKIP() << "no loop device can be attached here";
    boot_machine({{'A', device.path}});
    ASSERT_EQ(search_until(3).size(), 3u);
    swap_media(device, one, two);
    DosResult last{};
    for (int steps = 0; steps < 10 && !(last = find_next()).carry; ++steps) {
    }
    expect_invalid_disk_change(last);
    EXPECT_EQ(find_all("a:*.*", 0x16).size(), 6u);
}

TEST(BlockDevice, NewMediaUnderTheSameDeviceAreReadByTheNextRequest) {
    // TWO has one FAT, so its root stands where ONE's second FAT was.
    TempDir dir;
    std::string one = dir.at("one.img"), two = dir.at("two.img");
    make_image(one, "-n ONE", 1440);
    add_files(one, 4, 'A');
    make_image(two, "-f 1 -n TWO", 1440);
    add_files(two, 2, 'B');
    LoopDevice device(one);
    if (device.path.empty()) GTEST_SKIP() << "no loop device can be attached here";
    boot_machine({{'A', device.path}});
    std::string label;
    ASSERT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "ONE        ");
    EXPECT_EQ(find_all("a:*.*", 0x16).size(), 4u);

    swap_media(device, one, two);
    ASSERT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "TWO        ");
    EXPECT_EQ(names_of(find_all("a:*.*", 0x16)), (std::vector<std::string>{"B0.DAT", "B1.DAT"}));
    EXPECT_TRUE(critical_calls().empty());
}

}  // namespace
